// The stored records of a database as merge keeps them, and the GEDCOM lines
// it writes.
#include "merge.h"

#include <algorithm>
#include <cstring>

#include "../../src/ged/node.h"

namespace {

// The kinds of record file a database holds, with their committed lengths,
// in the order they are written. Every record is handled by its own level-0
// tag, so a kind added here needs nothing else.
struct StoredKind {
    DbKind kind;
    uint64_t DbInfo::*length;
};
constexpr StoredKind STORED_KINDS[] = {{DbKind::indi, &DbInfo::indiLength},
                                       {DbKind::fam, &DbInfo::famLength},
                                       {DbKind::misc, &DbInfo::miscLength}};

void append_level(std::string* out, int level)
{
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + level % 10);
        level /= 10;
    } while (level > 0);
    while (n > 0)
        out->push_back(digits[--n]);
}

// Splits the text of a line (without its level) into xref, tag and value.
void split_text(std::string_view text, int level, StoredLine* line)
{
    line->level = level;
    line->xref = std::string_view();
    if (level == 0 && !text.empty() && text[0] == '@') {
        size_t blank = text.find(' ');
        if (blank != std::string_view::npos && blank >= 2 && text[blank - 1] == '@') {
            line->xref = text.substr(0, blank);
            text.remove_prefix(blank + 1);
        }
    }
    size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
        line->tag = text;
        line->value = std::string_view();
        line->delimited = false;
    } else {
        line->tag = text.substr(0, blank);
        line->value = text.substr(blank + 1);
        line->delimited = true;
    }
}

// Whether xref is "@" + a capital letter + a number below 2^31 + "@".
bool numbered(std::string_view xref, char* letter, uint32_t* n)
{
    if (xref.size() < 4 || xref.size() > 12 || xref[0] != '@' || xref.back() != '@'
        || xref[1] < 'A' || xref[1] > 'Z')
        return false;
    uint64_t v = 0;
    for (size_t i = 2; i + 1 < xref.size(); ++i) {
        if (xref[i] < '0' || xref[i] > '9')
            return false;
        v = v * 10 + static_cast<uint64_t>(xref[i] - '0');
    }
    if (v >= (uint64_t{1} << 31))
        return false;
    *letter = xref[1];
    *n = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

uint32_t RecordSet::find(std::string_view xref) const
{
    char letter = 0;
    uint32_t n = 0;
    if (numbered(xref, &letter, &n)) {
        const std::vector<uint32_t>& v = byNumber[letter - 'A'];
        if (n < v.size() && v[n] != UINT32_MAX)
            return v[n];
    }
    auto it = byXref.find(xref);
    return it == byXref.end() ? UINT32_MAX : it->second;
}

bool merge_read_records(const DbInfo& info, RecordSet* set, std::string* error)
{
    set->text.clear();
    set->records.clear();
    set->byXref.clear();
    for (std::vector<uint32_t>& v : set->byNumber)
        v.clear();
    set->text.reserve(info.indiLength + info.famLength + info.indiLength / 8);
    for (const StoredKind& stored : STORED_KINDS) {
        bool ok = db_read_range(info, stored.kind, 0, info.*stored.length, [&](GedNode* record) {
            RecordSet::Record r{set->text.size(), 0, {}, {}};
            // Pre-order, with the depth of each node.
            int depth = 0;
            GedNode* node = record;
            while (node) {
                append_level(&set->text, depth);
                set->text.push_back(' ');
                if (node->text)
                    set->text.append(node->text);
                set->text.push_back('\0');
                if (node->child) {
                    node = node->child;
                    ++depth;
                    continue;
                }
                while (node && node != record && !node->sibling) {
                    node = node->parent;
                    --depth;
                }
                node = node && node != record ? node->sibling : nullptr;
            }
            r.end = set->text.size();
            set->records.push_back(r);
            return true;
        }, error);
        if (!ok)
            return false;
    }
    // The views, now that the text no longer moves.
    set->byXref.reserve(set->records.size());
    std::vector<StoredLine> first;
    for (uint32_t i = 0; i < set->records.size(); ++i) {
        RecordSet::Record& r = set->records[i];
        const char* at = set->text.data() + r.begin;
        const char* text = std::strchr(at, ' ') + 1;
        StoredLine line;
        split_text(text, 0, &line);
        r.xref = line.xref;
        r.tag = line.tag;
        if (r.xref.empty())
            continue;
        set->byXref.emplace(r.xref, i);
        uint32_t n = 0;
        char letter = 0;
        if (numbered(r.xref, &letter, &n)) {
            std::vector<uint32_t>& v = set->byNumber[letter - 'A'];
            if (v.size() <= n)
                v.resize(std::max<size_t>(n + 1, v.size() * 2), UINT32_MAX);
            v[n] = i;
        }
    }
    return true;
}

void merge_record_lines(const RecordSet& set, uint32_t r, std::vector<StoredLine>* lines)
{
    lines->clear();
    const RecordSet::Record& rec = set.records[r];
    const char* at = set.text.data() + rec.begin;
    const char* end = set.text.data() + rec.end;
    while (at < end) {
        int level = 0;
        while (*at >= '0' && *at <= '9')
            level = level * 10 + (*at++ - '0');
        ++at;  // the blank
        size_t n = std::strlen(at);
        StoredLine line;
        split_text(std::string_view(at, n), level, &line);
        lines->push_back(line);
        at += n + 1;
    }
}

bool merge_is_pointer(std::string_view value)
{
    if (value.size() < 3 || value.front() != '@' || value.back() != '@' || value[1] == '#')
        return false;
    for (size_t i = 1; i + 1 < value.size(); ++i)
        if (value[i] == '@' || value[i] == ' ')
            return false;
    return true;
}

// ---- Records that both databases hold ----

namespace {

// The kinds of record that two trees can share as they are, in an order in
// which a record comes after those it usually points at (a source names its
// repository, a note or a media object).
constexpr std::string_view SHARED_KINDS[] = {"REPO", "NOTE", "SNOTE", "OBJE", "SOUR"};

// What a record says, as one string: its lines apart from the database's
// own (DB_TAG_SOURCE, DB_TAG_XREF) and CHAN and RIN, NUL between the fields
// (the text never holds one); a pointer as the record of database 1 it
// leads to, "1:<index>", or one of database 2 that is nobody else's,
// "2:<index>". point returns that string for a pointer value.
template <typename Point>
std::string content_key(const RecordSet& set, uint32_t r, const Point& point,
                        std::vector<StoredLine>* lines)
{
    merge_record_lines(set, r, lines);
    std::string key;
    for (size_t i = 0; i < lines->size(); ++i) {
        const StoredLine& l = (*lines)[i];
        if (l.level == 1 && (l.tag == DB_TAG_SOURCE || l.tag == DB_TAG_XREF || l.tag == "CHAN"
                             || l.tag == "RIN")) {
            while (i + 1 < lines->size() && (*lines)[i + 1].level > 1)
                ++i;
            continue;
        }
        key += std::to_string(l.level);
        key += '\0';
        key += l.tag;
        key += l.delimited ? '\1' : '\0';
        if (merge_is_pointer(l.value))
            key += point(l.value);
        else
            key += l.value;
        key += '\0';
    }
    return key;
}

}  // namespace

void merge_same_records(const RecordSet& r1, const RecordSet& r2, std::vector<int64_t>* into2)
{
    std::vector<StoredLine> lines;
    for (std::string_view kind : SHARED_KINDS) {
        auto point1 = [&](std::string_view v) {
            uint32_t t = r1.find(v);
            return t == UINT32_MAX ? "?" + std::string(v) : "1:" + std::to_string(t);
        };
        auto point2 = [&](std::string_view v) {
            uint32_t t = r2.find(v);
            if (t == UINT32_MAX)
                return "?" + std::string(v);
            int64_t one = (*into2)[t];
            return one >= 0 ? "1:" + std::to_string(one) : "2:" + std::to_string(t);
        };
        auto of_kind = [kind](const RecordSet::Record& rec) { return rec.tag == kind; };
        if (std::none_of(r2.records.begin(), r2.records.end(), of_kind))
            continue;
        std::unordered_map<std::string, uint32_t> ones;
        for (uint32_t r = 0; r < r1.records.size(); ++r)
            if (r1.records[r].tag == kind)
                ones.emplace(content_key(r1, r, point1, &lines), r);
        if (ones.empty())
            continue;
        for (uint32_t r = 0; r < r2.records.size(); ++r) {
            if (r2.records[r].tag != kind || (*into2)[r] >= 0)
                continue;
            auto it = ones.find(content_key(r2, r, point2, &lines));
            if (it != ones.end())
                (*into2)[r] = it->second;
        }
    }
}

// ---- Lines ----

namespace {

// Where a piece of at most room bytes of text may end: not inside a UTF-8
// sequence, and not beside a blank. Falls back to any character boundary.
size_t split_point(std::string_view text, size_t room)
{
    if (text.size() <= room)
        return text.size();
    auto boundary = [&](size_t k) {
        return (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80;
    };
    for (size_t k = room; k > room / 2; --k)
        if (boundary(k) && text[k] != ' ' && text[k - 1] != ' ')
            return k;
    size_t k = room;
    while (k > 1 && !boundary(k))
        --k;
    return k;
}

void put_one(std::string* out, int level, std::string_view xref, std::string_view tag,
             std::string_view value, bool delimited)
{
    append_level(out, level);
    out->push_back(' ');
    if (!xref.empty()) {
        out->append(xref);
        out->push_back(' ');
    }
    out->append(tag);
    if (delimited) {
        out->push_back(' ');
        out->append(value);
    }
    out->append("\r\n");
}

// Puts value as the value of one line and of CONC lines at concLevel after
// it.
void put_concatenated(std::string* out, int level, std::string_view xref, std::string_view tag,
                      std::string_view value, bool delimited, int concLevel)
{
    auto room_for = [](int lvl, std::string_view x, std::string_view t) {
        size_t digits = 1;
        for (int l = lvl; l >= 10; l /= 10)
            ++digits;
        size_t used = digits + 1 + (x.empty() ? 0 : x.size() + 1) + t.size() + 1 + 2;  // blanks, CR LF
        return used < MERGE_LINE_LIMIT ? MERGE_LINE_LIMIT - used : 1;
    };
    size_t k = split_point(value, room_for(level, xref, tag));
    put_one(out, level, xref, tag, value.substr(0, k), delimited);
    value.remove_prefix(k);
    size_t concRoom = room_for(concLevel, {}, "CONC");
    while (!value.empty()) {
        k = split_point(value, concRoom);
        put_one(out, concLevel, {}, "CONC", value.substr(0, k), true);
        value.remove_prefix(k);
    }
}

}  // namespace

void merge_put_line(std::string* out, int level, std::string_view xref, std::string_view tag,
                    std::string_view value, bool delimited)
{
    // A line break inside a value (the record library keeps a break
    // followed by "+" in the text) goes on in a CONT line; what does not fit
    // on a line goes on in CONC lines beside it.
    size_t brk = value.find_first_of("\r\n");
    // The pieces of a CONC or CONT line are its siblings; those of any other
    // line its children. A line break in a value is its own CONT line.
    int below = tag == "CONC" || tag == "CONT" ? level : level + 1;
    put_concatenated(out, level, xref, tag, value.substr(0, brk), delimited, below);
    while (brk != std::string_view::npos) {
        size_t next = brk + 1;
        if (value[brk] == '\r' && next < value.size() && value[next] == '\n')
            ++next;
        if (next < value.size() && value[next] == '+')
            ++next;
        value.remove_prefix(next);
        brk = value.find_first_of("\r\n");
        std::string_view piece = value.substr(0, brk);
        put_concatenated(out, below, {}, "CONT", piece, !piece.empty(), below);
    }
}

std::string merge_escape_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out.push_back(c);
        if (c == '@')
            out.push_back('@');
    }
    return out;
}
