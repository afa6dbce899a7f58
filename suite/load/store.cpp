// Storing a record of the file: the encoding of docs/database.md.

#include "store.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "db.h"
#include "ged/text.h"

namespace loader {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

// A value that is a pointer: "@xref@" and nothing else (trailing blanks aside).
std::string_view pointer_of(const char* value)
{
    // Most values are no pointer: look at the first byte before measuring
    // the value (strlen on every stored line was 3 % of run 1, perf).
    if (value == nullptr || *value != '@')
        return {};
    std::string_view v(value);
    while (!v.empty() && is_blank(v.back()))
        v.remove_suffix(1);
    // "@#D...@" opens a calendar escape of a date, not a pointer
    if (v.size() < 3 || v.front() != '@' || v.back() != '@' || v[1] == '#')
        return {};
    // blanks inside are kept: "@I 1@" names the record whose xref it is
    for (std::size_t i = 1; i + 1 < v.size(); ++i)
        if (v[i] == '@')
            return {};
    return v;
}

Target target_of(std::string_view tag)
{
    if (tag == "FAMC" || tag == "FAMS")
        return Target::family;
    if (tag == "HUSB" || tag == "WIFE" || tag == "CHIL" || tag == "ASSO" || tag == "ALIA")
        return Target::person;
    return Target::any;
}

namespace {

// (to_chars rather than printf: these run for every stored line.)
void append_level(std::string* out, int depth)
{
    char buf[12];
    auto end = std::to_chars(buf, buf + sizeof buf, depth).ptr;
    out->append(buf, static_cast<std::size_t>(end - buf));
}

}  // namespace

void append_id(std::string* out, char letter, int32_t id)
{
    db_append_id(out, letter == 'I' ? DbKind::indi : DbKind::fam, id);
}

namespace {

// The record reader leaves out, without a word, a line more than one level
// below the line before it and a line without a level number (a line break
// inside a note, say). Counting the lines of the record's text against its
// nodes shows them, so that the log can say so.
void check_lines(const InputRecord& record, int64_t nodes, const std::string& file, Log* log,
                 Counters* counters)
{
    // The usual record has every line start with its level number: then its
    // lines are its line breaks (and a last line cut off by the end of the
    // file), and only their number needs counting, which memchr does far
    // faster than the look at every byte below (perf, 300 000 persons: that
    // look was 6 % of run 1, memchr's count is 1.5 %).
    std::string_view rest = record.source;
    int64_t breaks = 0;
    bool plain = true;
    const char* end = rest.data() + rest.size();
    for (const char* p = rest.data(); plain;) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (nl == nullptr)
            break;
        ++breaks;
        p = static_cast<const char*>(nl) + 1;
        plain = p == end || (*p >= '0' && *p <= '9');
    }
    if (plain && !rest.empty()) {
        int64_t lines = breaks + (rest.back() == '\n' ? 0 : 1);
        if (lines <= nodes)
            return;
    }
    int64_t levelLines = 0, textLines = 0, changed = 0;
    int64_t lineNo = record.line;
    bool lineStart = true;
    std::string what = shown(record.tag) + " " + shown(record.xref);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '\n') {
            lineStart = true;
            ++lineNo;
            continue;
        }
        if (!lineStart)
            continue;
        if (c == ' ' || c == '\t')
            continue;
        lineStart = false;
        if (c >= '0' && c <= '9') {
            ++levelLines;
        } else if (c != '+' || i == 0 || rest[i - 1] != '\n') {
            // a '+' right after a break goes on with the line before; any
            // other text is passed over by the reader up to the next digit:
            // on this line, the line is kept without what came before it
            std::size_t lineEnd = rest.find('\n', i);
            std::string_view line = rest.substr(i, lineEnd == std::string_view::npos ? lineEnd : lineEnd - i);
            if (line.find_first_of("0123456789") == std::string_view::npos) {
                ++textLines;
            } else {
                ++levelLines;
                ++changed;
                log->line(at_line(file, lineNo) + ": a line of " + what +
                          " kept without the text before its level number");
            }
        }
    }
    int64_t misplaced = levelLines > nodes ? levelLines - nodes : 0;
    if (misplaced > 0)
        log->line(at_line(file, record.line) + ": " + std::to_string(misplaced) + " line" +
                  (misplaced == 1 ? "" : "s") + " of " + what +
                  " skipped: level more than one below the line before");
    if (textLines > 0)
        log->line(at_line(file, record.line) + ": " + std::to_string(textLines) + " line" +
                  (textLines == 1 ? "" : "s") + " without a level number in " + what + " skipped");
    counters->linesLost += misplaced + textLines;
    counters->linesChanged += changed;
}



}  // namespace

void log_dangling(Log* log, const std::string& file, int64_t line, std::string_view lineTag,
                  std::string_view pointer, std::string_view recordTag, std::string_view recordXref,
                  Target want)
{
    std::string owner = shown(recordTag) + (recordXref.empty() ? std::string(" without an xref")
                                                               : " " + shown(recordXref));
    if (want == Target::any)
        log->line(at_line(file, line) + ": " + shown(lineTag) + " " + shown(pointer) + " in " +
                  owner + " names no record of the file: stored as " + DB_VOID);
    else
        log->line(at_line(file, line) + ": " + shown(lineTag) + " " + shown(pointer) + " in " +
                  owner + " names no " + (want == Target::family ? "family" : "person") +
                  " of the file: line skipped");
}

Settled settle_pointer(const Maps& maps, std::string_view pointer, Target want, std::string* out)
{
    if (want == Target::any && maps.others != nullptr) {
        if (const OtherIds::Ref* ref = maps.others->find(pointer)) {
            db_append_other_id(out, ref->kind, ref->id);
            return Settled::linked;
        }
    }
    int32_t target = maps.ids->find(pointer);
    if ((want != Target::family && target > 0) || (want != Target::person && target < 0)) {
        append_id(out, target > 0 ? 'I' : 'F', target > 0 ? target : -target);
        return Settled::linked;
    }
    if (want != Target::any)
        return Settled::dropped;
    out->append(DB_VOID);
    return Settled::voided;
}

// One record as it is stored: its lines at their depth, the first line with
// its database xref, pointers to persons and families rewritten to database
// ids, links that point nowhere logged and left out with the lines below
// them, and our two lines at the end, appended to out. With deferred, the
// pointers are left for settle_pointers instead. Iterative, so deep records
// cannot exhaust the stack.
void store_record(const InputRecord& record, char letter, int32_t id, const Maps& maps,
                  const std::string& file, Log* log, Counters* counters, std::string* out,
                  Deferred* deferred)
{
    // the tag and what follows it on the first line (record.tag points into
    // the line, behind an xref even when it holds blanks)
    const char* tag = record.tag.empty() ? ged_tag(record.root) : record.tag.data();
    if (letter == 'I' || letter == 'F')
        db_append_record_head(out, letter == 'I' ? DbKind::indi : DbKind::fam, id,
                              tag != nullptr ? tag : "");
    else
        db_append_other_head(out, db_other_kind_of_letter(letter), id, tag != nullptr ? tag : "");
    std::size_t owner = 0;
    if (deferred != nullptr) {
        owner = deferred->names.size();
        deferred->names.append(record.xref);
    }
    std::vector<std::pair<int, std::size_t>> open;  // deferred pointers whose lines below go on
    auto close_to = [&](int depth) {
        while (!open.empty() && open.back().first >= depth) {
            deferred->fixups[open.back().second].skipTo = out->size();
            open.pop_back();
        }
    };
    GedNode* node = record.root->child;
    int depth = 1;
    int64_t index = 1;  // lines of the record before this one
    while (node != nullptr) {
        close_to(depth);
        bool keep = true;
        const char* text = node->text != nullptr ? node->text : "";
        const char* value = ged_value(node);
        std::string_view pointer = pointer_of(value);
        if (pointer == DB_VOID)
            pointer = {};  // a pointer to nothing, kept as it is
        std::size_t prefix = value != nullptr ? static_cast<std::size_t>(value - text) : 0;
        if (!pointer.empty() && deferred != nullptr) {
            Fixup f;
            f.lineStart = out->size();
            append_level(out, depth);
            *out += ' ';
            out->append(text, prefix);
            f.at = out->size();
            f.skipTo = f.at;
            f.line = record.line + index;
            f.value = deferred->names.size();
            deferred->names.append(value);
            f.valueLen = deferred->names.size() - f.value;
            f.pointerLen = pointer.size();
            f.owner = owner;
            f.ownerLen = record.xref.size();
            f.want = target_of(word_at(ged_tag(node)));
            open.emplace_back(depth, deferred->fixups.size());
            deferred->fixups.push_back(f);
        } else if (!pointer.empty()) {
            std::string_view lineTag = word_at(ged_tag(node));
            Target want = target_of(lineTag);
            std::size_t lineStart = out->size();
            append_level(out, depth);
            *out += ' ';
            out->append(text, prefix);
            Settled settled = settle_pointer(maps, pointer, want, out);
            if (settled == Settled::dropped) {
                out->resize(lineStart);
                keep = false;
                ++counters->danglingSkipped;
            } else {
                *out += '\n';
                if (settled == Settled::voided)
                    ++counters->voided;
            }
            if (settled != Settled::linked)
                log_dangling(log, file, record.line + index, lineTag, pointer, record.tag,
                             record.xref, want);
        }
        if (keep && pointer.empty()) {
            append_level(out, depth);
            if (*text != '\0') {
                *out += ' ';
                out->append(text, node->length < UINT16_MAX ? node->length : std::strlen(text));
            }
            *out += '\n';
        }
        // Next line in order; a line left out takes the lines below it along.
        GedNode* skipped = nullptr;
        if (keep && node->child != nullptr) {
            node = node->child;
            ++depth;
            ++index;
            continue;
        }
        if (!keep)
            skipped = node;
        ++index;
        if (skipped != nullptr) {
            // count the lines below a skipped line so later line numbers stay right
            for (GedNode* n = skipped->child; n != nullptr;) {
                ++index;
                if (n->child != nullptr) {
                    n = n->child;
                    continue;
                }
                while (n != nullptr && n != skipped && n->sibling == nullptr)
                    n = n->parent;
                n = (n == nullptr || n == skipped) ? nullptr : n->sibling;
            }
        }
        while (node != nullptr && node != record.root && node->sibling == nullptr) {
            node = node->parent;
            --depth;
        }
        node = (node == nullptr || node == record.root) ? nullptr : node->sibling;
    }
    close_to(0);
    check_lines(record, index, file, log, counters);
    db_append_record_tail(out, file, record.xref);
}

}  // namespace loader
