// load.exe: the two runs of a load, the maps they share, the log and the
// progress line.
//
// Each run makes one pass over the file, reading with the record reader the
// records it stores and passing over the others (see "Finding records
// without the reader"). Run 1 gives every INDI its database id and reserves
// one for every FAM as it meets them (from the FAM's first line alone), and
// keeps the persons in memory with their pointers left open, since a link
// usually names a family further on; once the file is read, the pointers
// are settled and the persons appended. (Measured with bench/load/run.sh on
// a 300 000-person file: one pass instead of two saves about a seventh of
// run 1's time, at the cost of holding its output.) Run 2 reads the families
// and appends them, every link resolved through the maps run 1 left.
// Nothing is committed until the appended data is on disk; then the master
// is replaced (db_commit). A failure at any point before that leaves the
// database as it was.

#include "load.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db.h"
#include "ged/pool.h"
#include "ged/reader.h"
#include "ged/text.h"
#include "platform/platform.h"

namespace {

// ---- Modes, failures, names as shown ----

struct Mode {
    const char* name;  ///< as the front end passes it
    int number;        ///< database 1 or 2
    int run;           ///< 1: individuals, 2: families
};

const Mode kModes[] = {
    {"loaddata", 1, 1}, {"loadfam", 1, 2}, {"loaddat2", 2, 1}, {"loadfam2", 2, 2}};

// A run that cannot go on: its exit status and the one line for standard error.
struct Failure {
    int status = LOAD_EXIT_OK;
    std::string message;
};

// Outside text (file names, xrefs) as it appears in a message: control
// characters become '?', so a name can never break the line or move the
// terminal's cursor.
std::string shown(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return out;
}

std::string at_line(const std::string& file, int64_t line)
{
    return shown(file) + ":" + std::to_string(line);
}

// ---- The log ----

// Appends to the LOGGING file in the current directory; does nothing when
// LOGGING is empty.
struct Log {
    FILE* file = nullptr;

    void line(const std::string& text)
    {
        if (file != nullptr)
            std::fprintf(file, "%s\n", text.c_str());
    }
    ~Log()
    {
        if (file != nullptr)
            std::fclose(file);
    }
};

// The log goes in the current directory: a value naming anything else, or a
// file of the workspace that appending to would damage, is refused.
bool log_name_ok(std::string_view name, std::string_view gedcom, std::string* why)
{
    static const char* const workspaceFiles[] = {"configm", "tivmor.doc", "tivmor",
                                                 "load.exe", "match",     "data"};
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        name == "." || name == "..") {
        *why = "is a path; give a plain file name (the log goes in the current directory)";
        return false;
    }
    for (const char* f : workspaceFiles)
        if (name == f) {
            *why = "names a file of the workspace";
            return false;
        }
    if (name == gedcom) {
        *why = "names the GEDCOM file";
        return false;
    }
    return true;
}

// ---- Progress on the status line ----

// On a terminal, a run over a large file shows its percentage in the front
// end's status-line format; otherwise it shows nothing.
struct Progress {
    bool on = false;
    int shownPercent = -1;
    const char* label = "";

    void start(const char* what, std::size_t inputSize)
    {
        label = what;
        on = inputSize >= (256u << 10) && platform_is_terminal(stdout);
    }
    // done and total in any unit; passes counts 0-based pass of passes.
    void show(std::size_t done, std::size_t total, int pass, int passes)
    {
        if (!on || total == 0)
            return;
        int percent = static_cast<int>((100.0 * pass + 100.0 * static_cast<double>(done) /
                                                           static_cast<double>(total)) /
                                       passes);
        if (percent == shownPercent)
            return;
        shownPercent = percent;
        std::printf("\r                                                                  \r%s %d%%",
                    label, percent);
        std::fflush(stdout);
    }
};

// ---- Reading the input ----

bool read_whole_file(const std::string& path, std::string* raw, Failure* failure)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        *failure = {LOAD_EXIT_INPUT, shown(path) + ": cannot be opened: " + std::strerror(errno)};
        return false;
    }
    raw->clear();
    int64_t size = platform_file_size(path.c_str());
    if (size > 0)
        raw->reserve(static_cast<std::size_t>(size));
    std::vector<char> chunk(1 << 16);
    std::size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), f.get())) > 0)
        raw->append(chunk.data(), got);
    if (std::ferror(f.get())) {
        *failure = {LOAD_EXIT_INPUT, shown(path) + ": cannot be read: " + std::strerror(errno)};
        return false;
    }
    return true;
}

// The GEDCOM file's bytes: a read-only mapping of it where the system gives
// one, else a copy read with stdio. (bench/load/run.sh, 300 000 persons,
// 61 MB: reading the file into memory took 70 ms of each run, mapping it
// 7 ms.) Not copyable: the mapping goes with its one owner.
struct InputBytes {
    const char* mapped = nullptr;
    uint64_t mappedSize = 0;
    std::string copy;

    InputBytes() = default;
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;
    ~InputBytes() { release(); }

    std::string_view bytes() const
    {
        return mapped != nullptr ? std::string_view(mapped, static_cast<std::size_t>(mappedSize))
                                 : std::string_view(copy);
    }
    // True when view lies in these bytes.
    bool holds(std::string_view view) const
    {
        std::string_view all = bytes();
        std::less<const char*> before;  // a total order even for unrelated pointers
        return !view.empty() && !before(view.data(), all.data()) &&
               before(view.data(), all.data() + all.size());
    }
    void release()
    {
        if (mapped != nullptr)
            platform_unmap_file(mapped, mappedSize);
        mapped = nullptr;
        mappedSize = 0;
        std::string().swap(copy);
    }
};

// A file that cannot be mapped (a directory, an empty file, a pipe) is read
// the ordinary way, which also finds the words for what is wrong with it.
bool read_input(const std::string& path, InputBytes* input, Failure* failure)
{
    input->mapped = platform_map_file(path.c_str(), &input->mappedSize);
    return input->mapped != nullptr || read_whole_file(path, &input->copy, failure);
}

// Line breaks in [p, end), eight bytes at a time. (Over the 61 MB of the
// 300 000-person file: std::count 40-48 ms at -O2, this 13-15 ms.)
int64_t count_newlines(const char* p, const char* end)
{
    constexpr uint64_t ones = 0x0101010101010101ull, lows = 0x7f7f7f7f7f7f7f7full;
    int64_t n = 0;
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        uint64_t t = w ^ (ones * '\n');              // zero where w holds a line break
        uint64_t zero = ~(((t & lows) + lows) | t | lows);  // top bit of exactly those bytes
        n += static_cast<int64_t>(((zero >> 7) * ones) >> 56);  // their number (no popcnt in x86-64 baseline)
        p += 8;
    }
    for (; p < end; ++p)
        n += *p == '\n';
    return n;
}

// One record of the input, read with the record library.
struct InputRecord {
    GedNode* root = nullptr;
    int64_t line = 0;      ///< line of its first line in the file (1-based)
    int level = 0;         ///< level number of its first line
    std::string_view xref; ///< "@...@" of its first line, or empty
    std::string_view tag;  ///< tag of its first line
    std::string_view source;  ///< its text as the reader went over it
};

std::string_view word_at(const char* p)
{
    if (p == nullptr)
        return {};
    std::size_t n = 0;
    while (p[n] != '\0' && p[n] != ' ' && p[n] != '\t' && !(p[n] >= '\n' && p[n] <= '\r'))
        ++n;
    return {p, n};
}

// Reads the decoded text record by record: a record buffer held for the
// whole run in a pool of its own, the nodes in a pool emptied before every
// record. Line numbers are counted from the text as the reader moves on.
class InputReader {
public:
    InputReader(const std::string& file, std::string_view text) : file_(file), text_(text) {}
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    ~InputReader()
    {
        if (stream_ != nullptr)
            std::fclose(stream_);
        for (Pool* p : {nodePool_, bufferPool_})
            if (p != nullptr) {
                set_current_pool(p);
                p->destroy();
            }
        set_current_pool(nullptr);
    }

    bool open(Failure* failure)
    {
        bufferPool_ = pool_create(64, sizeof(GedNode));
        nodePool_ = pool_create(32000, sizeof(GedNode));
        if (bufferPool_ != nullptr) {
            set_current_pool(bufferPool_);
            buffer_ = static_cast<char*>(current_pool()->alloc(LOAD_RECORD_LIMIT));
        }
        if (buffer_ == nullptr || nodePool_ == nullptr) {
            *failure = {LOAD_EXIT_INPUT, shown(file_) + ": no memory for the record buffer"};
            return false;
        }
        set_current_pool(nodePool_);
        return rewind(failure);
    }

    // Back to the start of the text for another pass.
    bool rewind(Failure* failure)
    {
        if (stream_ != nullptr)
            std::fclose(stream_);
        stream_ = nullptr;
        pos_ = counted_ = 0;
        line_ = 1;
        if (text_.empty())
            return true;
        stream_ = fmemopen(const_cast<char*>(text_.data()), text_.size(), "rb");
        if (stream_ == nullptr) {
            *failure = {LOAD_EXIT_INPUT, shown(file_) + ": cannot be read: " + std::strerror(errno)};
            return false;
        }
        return true;
    }

    std::size_t position() const { return pos_; }

    // Goes on at at, the first digit of a record further on, passing over
    // what lies between unread.
    bool skip_to(std::size_t at, Failure* failure)
    {
        if (std::fseek(stream_, static_cast<long>(at), SEEK_SET) != 0) {
            *failure = {LOAD_EXIT_INPUT, shown(file_) + ": cannot be read: " + std::strerror(errno)};
            return false;
        }
        pos_ = at;
        return true;
    }

    // The next record, or false at the end of the text (failure->status
    // stays 0) or on a failure.
    bool next(InputRecord* record, Failure* failure)
    {
        std::size_t start = pos_;
        while (start < text_.size() && (text_[start] < '0' || text_[start] > '9'))
            ++start;
        if (stream_ == nullptr || start == text_.size())
            return false;
        line_ += count_lines(start);
        current_pool()->reset();
        int16_t status = GED_READ_SHORT;
        GedNode* root = ged_read_record(stream_, buffer_, LOAD_RECORD_LIMIT, &status);
        long at = std::ftell(stream_);
        pos_ = at < 0 ? text_.size() : static_cast<std::size_t>(at);
        if (status == GED_READ_BUDGET) {
            *failure = {LOAD_EXIT_INPUT, at_line(file_, line_) + ": record longer than " +
                                             std::to_string(LOAD_RECORD_LIMIT) +
                                             " bytes, the longest load.exe reads"};
            return false;
        }
        if (root == nullptr) {
            *failure = {LOAD_EXIT_INPUT,
                        at_line(file_, line_) + ": no memory to read the record"};
            return false;
        }
        record->root = root;
        record->line = line_;
        record->level = 0;
        for (const char* p = buffer_; *p >= '0' && *p <= '9' && record->level < 100000; ++p)
            record->level = record->level * 10 + (*p - '0');
        record->xref = word_at(ged_xref(root));
        record->tag = word_at(ged_tag(root));
        record->source = text_.substr(start, pos_ > start ? pos_ - start : 0);
        return true;
    }

private:
    int64_t count_lines(std::size_t upTo)
    {
        int64_t n = count_newlines(text_.data() + counted_, text_.data() + upTo);
        counted_ = upTo;
        return n;
    }

    const std::string& file_;
    std::string_view text_;
    Pool* bufferPool_ = nullptr;
    Pool* nodePool_ = nullptr;
    char* buffer_ = nullptr;
    FILE* stream_ = nullptr;
    std::size_t pos_ = 0;      ///< where the stream stands in text_
    std::size_t counted_ = 0;  ///< line breaks counted up to here
    int64_t line_ = 1;         ///< line number at counted_
};

// ---- Finding records without the reader ----
//
// The reader's own rules, on a text that has no CR and no NUL: between
// lines, everything up to the next digit is passed over (blank lines, lines
// without a level number); the digits are the level number; the line then
// goes on to the first line break that is not followed by "+". A record of
// level 0 begins at every level number 0, and only there. With these the
// runs find the records they have no use for and pass over them unread:
// run 1 the families (it needs only their xrefs, from their first lines)
// and every record that is neither person nor family, run 2 everything but
// the families. (bench/load/run.sh, 300 000 persons, families after the
// persons as most programs write them: run 2 took 0.62-0.79 s reading every
// record, 0.29-0.47 s passing over the persons, against 0.40-0.45 s for one
// reader pass; run 1 went from 0.98 to 0.84 s, best of four, passing over
// the families.)

// One line of the text as the reader finds it.
struct TextLine {
    std::size_t digits;  ///< where its level number begins
    std::size_t rest;    ///< where the line goes on behind the level number
    std::size_t end;     ///< one past its line break, or the end of the text
    bool zero;           ///< its level number is 0
};

// The next line from pos, a position between lines; false at the end.
bool next_line(std::string_view text, std::size_t pos, TextLine* line)
{
    const std::size_t n = text.size();
    while (pos < n && (text[pos] < '0' || text[pos] > '9'))
        ++pos;
    if (pos == n)
        return false;
    line->digits = pos;
    line->zero = true;
    for (; pos < n && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        line->zero = line->zero && text[pos] == '0';
    line->rest = pos;
    for (;;) {
        const void* nl = std::memchr(text.data() + pos, '\n', n - pos);
        pos = nl == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1;
        if (pos == n || text[pos] != '+')
            break;
    }
    line->end = pos;
    return true;
}

// The next line of level 0 from from, a position between lines; false at
// the end. *passed tells whether any line was passed over to get there.
bool next_record_line(std::string_view text, std::size_t from, TextLine* line, bool* passed)
{
    *passed = false;
    for (std::size_t pos = from; next_line(text, pos, line); pos = line->end) {
        if (line->zero)
            return true;
        *passed = true;
    }
    return false;
}

// Where the next record that run 2 may store begins: the first digit of the
// next level-0 line whose text holds "FAM" (a FAM record's first line
// always does), or npos; *passed as above.
std::size_t next_family(std::string_view text, std::size_t from, bool* passed)
{
    *passed = false;
    TextLine line;
    bool skipped = false;
    for (std::size_t pos = from; next_record_line(text, pos, &line, &skipped); pos = line.end) {
        *passed = *passed || skipped;
        if (text.substr(line.rest, line.end - line.rest).find("FAM") != std::string_view::npos)
            return line.digits;
        *passed = true;
    }
    return std::string_view::npos;
}

// The xref and tag of a record's first line, as the record library finds
// them in the text the reader would give that line; views into *scratch.
void first_line_words(std::string_view text, const TextLine& line, std::string* scratch,
                      std::string_view* xref, std::string_view* tag)
{
    std::size_t end = line.end;
    if (end > line.rest && text[end - 1] == '\n')
        --end;
    scratch->assign(text.data() + line.rest, end - line.rest);
    const char* p = scratch->c_str();
    while (*p == ' ' || *p == '\t')
        ++p;  // as ged_split_line
    GedNode node{};
    node.text = p;
    *xref = word_at(ged_xref(&node));
    *tag = word_at(ged_tag(&node));
}

// ---- The maps shared by the two runs ----

// The file's xrefs of persons and families, in one table so that every
// lookup is one probe: a person's database id, or minus a family's; 0 is
// never an id and stands for "not there".
//
// Nearly every program numbers its records: @I1@, @F27@, @I0042@. Such an
// xref goes to an array of its prefix ("@I", "@I00"), indexed by its number,
// so that the lookups, which mostly follow the file's order, stay in the
// cache. Any other xref, and a number far beyond what its prefix has yet,
// goes to a hash table (open addressing, linear probing, at most half full;
// 8-byte slots holding 32 bits of the hash, so an entry is looked at only
// when those agree; keys of up to 16 bytes inside their entry). Every lookup
// looks in both places, so where a key went never depends on what came
// before. (bench/load/run.sh, 300 000 persons: std::unordered_map<
// std::string, int32_t> took an eighth of run 1 and a hash table alone
// still a tenth, nearly all of it in one cache miss per lookup; with the
// arrays, run 1 went from 1.02-1.23 s to 0.84-0.88 s and the table from 12 %
// of its profile to 2 %.)
class XrefTable {
public:
    // The id stored for key, or 0 when key is not in the table.
    int32_t find(std::string_view key) const
    {
        Numbered n;
        if (numbered(key, &n)) {
            int c = class_of(n);
            if (c >= 0 && n.number < classes_[static_cast<std::size_t>(c)].ids.size()) {
                int32_t id = classes_[static_cast<std::size_t>(c)].ids[n.number];
                if (id != 0 || entries_.empty())
                    return id;
            }
        }
        if (entries_.empty())
            return 0;
        std::size_t i = hashed(key);
        return i == kNone ? 0 : entries_[i].id;
    }

    // Where the id of key is kept, valid until the next insert; *fresh tells
    // whether key was new (its id then 0, for the caller to set).
    int32_t* insert(std::string_view key, bool* fresh)
    {
        Numbered n;
        int c = -1;
        if (numbered(key, &n)) {
            c = class_of(n);
            if (c < 0 && classes_.size() < kMaxClasses) {
                classes_.push_back({n.prefix, n.prefixLength, {}, 0});
                c = static_cast<int>(classes_.size() - 1);
            }
        }
        int32_t* slot = nullptr;
        if (c >= 0) {
            Class& k = classes_[static_cast<std::size_t>(c)];
            if (n.number < k.ids.size()) {
                slot = &k.ids[n.number];
            } else if (n.number < 2 * k.count + 65536) {  // dense enough for an array
                k.ids.resize(std::max<std::size_t>(n.number + 1, 2 * k.ids.size()), 0);
                slot = &k.ids[n.number];
            }
        }
        std::size_t i = entries_.empty() ? kNone : hashed(key);
        if (i != kNone) {
            *fresh = false;
            return &entries_[i].id;
        }
        if (slot != nullptr) {
            *fresh = *slot == 0;
            if (*fresh)
                ++classes_[static_cast<std::size_t>(c)].count;
            return slot;
        }
        *fresh = true;
        return &add_hashed(key)->id;
    }

private:
    static constexpr std::size_t kNone = SIZE_MAX;
    static constexpr std::size_t kMaxClasses = 16;

    // An xref "@", prefix, number, "@": the prefix (the at-sign, anything up
    // to the digits, and their leading zeros) in one word, and the number.
    struct Numbered {
        uint64_t prefix = 0;
        uint32_t prefixLength = 0;
        std::size_t number = 0;
    };
    struct Class {
        uint64_t prefix;
        uint32_t prefixLength;
        std::vector<int32_t> ids;  ///< by number; 0 where none
        std::size_t count;         ///< ids set
    };

    static bool numbered(std::string_view key, Numbered* n)
    {
        if (key.size() < 3 || key.front() != '@' || key.back() != '@')
            return false;
        std::size_t end = key.size() - 1, digits = end;
        while (digits > 1 && key[digits - 1] >= '0' && key[digits - 1] <= '9')
            --digits;
        while (digits + 1 < end && key[digits] == '0')
            ++digits;  // leading zeros belong to the prefix: @I0042@ is not @I42@
        if (digits == end || end - digits > 9 || digits > sizeof n->prefix)
            return false;
        n->prefix = 0;
        std::memcpy(&n->prefix, key.data(), digits);
        n->prefixLength = static_cast<uint32_t>(digits);
        n->number = 0;
        for (std::size_t i = digits; i < end; ++i)
            n->number = n->number * 10 + static_cast<std::size_t>(key[i] - '0');
        return true;
    }

    int class_of(const Numbered& n) const
    {
        if (last_ < classes_.size() && classes_[last_].prefix == n.prefix &&
            classes_[last_].prefixLength == n.prefixLength)
            return static_cast<int>(last_);
        for (std::size_t c = 0; c < classes_.size(); ++c)
            if (classes_[c].prefix == n.prefix && classes_[c].prefixLength == n.prefixLength) {
                last_ = c;
                return static_cast<int>(c);
            }
        return -1;
    }

    // ---- The hash table for the rest ----

    struct Slot {
        uint32_t hash = 0;   ///< the upper half of the key's hash
        uint32_t entry = 0;  ///< 1 + its number in entries_; 0: an empty slot
    };
    struct KeyEntry {
        union {
            char inside[16];      ///< a key of up to 16 bytes
            const char* outside;  ///< a longer one, in blocks_
        };
        uint32_t length = 0;
        int32_t id = 0;
    };

    static std::string_view view(const KeyEntry& e)
    {
        return {e.length <= sizeof e.inside ? e.inside : e.outside, e.length};
    }

    static uint64_t hash_of(std::string_view key)
    {
        uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a, then a final mix for the low bits
        for (unsigned char c : key) {
            h ^= c;
            h *= 0x100000001b3ull;
        }
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return h;
    }

    // The number of key's entry, or kNone.
    std::size_t hashed(std::string_view key) const
    {
        uint64_t hash = hash_of(key);
        std::size_t mask = index_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = index_[i];
            if (slot.entry == 0)
                return kNone;
            const KeyEntry& e = entries_[slot.entry - 1];
            if (slot.hash == static_cast<uint32_t>(hash >> 32) && e.length == key.size() &&
                std::memcmp(view(e).data(), key.data(), key.size()) == 0)
                return slot.entry - 1;
        }
    }

    KeyEntry* add_hashed(std::string_view key)
    {
        if (2 * (entries_.size() + 1) > index_.size())
            grow();
        uint64_t hash = hash_of(key);
        std::size_t mask = index_.size() - 1, i = hash & mask;
        while (index_[i].entry != 0)
            i = (i + 1) & mask;
        KeyEntry e;
        e.length = static_cast<uint32_t>(key.size());
        if (key.size() <= sizeof e.inside)
            std::memcpy(e.inside, key.data(), key.size());
        else
            e.outside = keep(key);
        entries_.push_back(e);
        index_[i] = {static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(entries_.size())};
        return &entries_.back();
    }

    const char* keep(std::string_view key)
    {
        if (key.size() > left_) {
            std::size_t size = std::max<std::size_t>(key.size(), 1 << 20);
            blocks_.emplace_back(new char[size]);
            free_ = blocks_.back().get();
            left_ = size;
        }
        char* copy = free_;
        std::memcpy(copy, key.data(), key.size());
        free_ += key.size();
        left_ -= key.size();
        return copy;
    }

    void grow()
    {
        std::vector<Slot> old(std::max<std::size_t>(1024, index_.size() * 2));
        old.swap(index_);
        std::size_t mask = index_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.entry == 0)
                continue;
            std::size_t i = hash_of(view(entries_[slot.entry - 1])) & mask;
            while (index_[i].entry != 0)
                i = (i + 1) & mask;
            index_[i] = slot;
        }
    }

    std::vector<Class> classes_;
    mutable std::size_t last_ = 0;  ///< the class used last: the next key is likely of it too
    std::vector<Slot> index_;
    std::vector<KeyEntry> entries_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
};

// The xrefs of run 1 that got ids, in the order of the file: what the maps
// hold. The keys are copied into blocks that never move.
struct IdList {
    struct Item {
        const char* key;
        uint32_t length;
        int32_t id;  ///< a person's id, or minus a family's
    };
    std::vector<Item> items;
    std::vector<std::unique_ptr<char[]>> blocks;
    char* free = nullptr;
    std::size_t left = 0;

    void add(std::string_view key, int32_t id)
    {
        if (key.size() > left) {
            std::size_t size = std::max<std::size_t>(key.size(), 1 << 20);
            blocks.emplace_back(new char[size]);
            free = blocks.back().get();
            left = size;
        }
        std::memcpy(free, key.data(), key.size());
        items.push_back({free, static_cast<uint32_t>(key.size()), id});
        free += key.size();
        left -= key.size();
    }
};

const char* map_path(DbKind kind)
{
    return kind == DbKind::indi ? "data/foreign1" : "data/foreign2";
}

const char* kind_tag(DbKind kind)
{
    return kind == DbKind::indi ? "INDI" : "FAM";
}

// data/foreign1 or data/foreign2: a header naming the database and the file,
// one "xref id" line per record, and an END line with the count, so that a
// cut or foreign map is never taken for the right one.
std::string map_header(DbKind kind, int number, const std::string& file)
{
    return "TIVMOR MAP " + std::to_string(number) + " " + kind_tag(kind) + " " +
           db_escape_name(file);
}

// The entries of one kind, in the order the records came in the file.
bool write_map(DbKind kind, int number, const std::string& file, const IdList& ids,
               Failure* failure)
{
    std::string path = map_path(kind), temp = path + ".new";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        *failure = {LOAD_EXIT_DATABASE, temp + ": cannot be written: " + std::strerror(errno)};
        return false;
    }
    // Formatted by hand into one buffer: fprintf per line took 80 ms for the
    // 420 000 lines of the 300 000-person file (perf).
    std::string text = map_header(kind, number, file) + "\n";
    char digits[16];
    std::size_t count = 0;
    for (const IdList::Item& item : ids.items) {
        if (kind == DbKind::indi ? item.id <= 0 : item.id >= 0)
            continue;
        text.append(item.key, item.length);
        text += ' ';
        auto end = std::to_chars(digits, digits + sizeof digits, item.id > 0 ? item.id : -item.id).ptr;
        text.append(digits, static_cast<std::size_t>(end - digits));
        text += '\n';
        ++count;
    }
    text += "END " + std::to_string(count) + "\n";
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = platform_sync(f) == 0 && ok;
    int saved = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || platform_replace_file(temp.c_str(), path.c_str()) != 0) {
        if (ok)
            saved = errno;
        platform_remove(temp.c_str());
        *failure = {LOAD_EXIT_DATABASE, path + ": cannot be written: " + std::strerror(saved)};
        return false;
    }
    return true;
}

// Families' ids also widen [*firstFamily, *lastFamily].
bool read_map(DbKind kind, const Mode& mode, const std::string& file, XrefTable* map,
              int32_t* firstFamily, int32_t* lastFamily, Failure* failure)
{
    std::string path = map_path(kind);
    const char* first = mode.number == 1 ? "loaddata" : "loaddat2";
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        *failure = {LOAD_EXIT_DATABASE, path + ": cannot be opened: " + std::strerror(errno) +
                                            " (" + mode.name + " needs the maps of a " + first +
                                            " run of " + shown(file) + ")"};
        return false;
    }
    std::string header = map_header(kind, mode.number, file);
    bool headerOk = false, ended = false;
    std::size_t count = 0;
    auto take_line = [&](std::string_view text) {
        if (!headerOk) {
            headerOk = text == header;
            return headerOk;
        }
        if (ended)
            return false;
        if (text.substr(0, 4) == "END ") {
            ended = text == "END " + std::to_string(count);
            return ended;
        }
        std::size_t space = text.rfind(' ');
        if (space == std::string_view::npos || space == 0)
            return false;
        int32_t id = 0;
        for (std::size_t i = space + 1; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9' || id > (INT32_MAX - 9) / 10)
                return false;
            id = id * 10 + (text[i] - '0');
        }
        bool fresh;
        *map->insert(text.substr(0, space), &fresh) = kind == DbKind::indi ? id : -id;
        if (kind == DbKind::fam && id > 0) {
            *firstFamily = std::min(*firstFamily, id);
            *lastFamily = std::max(*lastFamily, id);
        }
        ++count;
        return true;
    };
    // Read whole and split in place: a copy per line cost more than the
    // lookups (perf, 300 000 persons).
    std::string all;
    std::vector<char> chunk(1 << 16);
    std::size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), f.get())) > 0)
        all.append(chunk.data(), got);
    bool ok = std::ferror(f.get()) == 0;
    std::string_view pending(all);
    for (std::size_t end; ok && (end = pending.find('\n')) != std::string_view::npos;) {
        ok = take_line(pending.substr(0, end));
        pending.remove_prefix(end + 1);
    }
    if (!ok || !ended || !pending.empty()) {
        *failure = {LOAD_EXIT_DATABASE,
                    path + ": " +
                        (headerOk ? std::string("damaged")
                                  : std::string("not the maps of a ") + first + " run of " +
                                        shown(file) + " into database " +
                                        std::to_string(mode.number))};
        return false;
    }
    return true;
}

// ---- Writing records ----

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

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
    if (v.size() < 3 || v.front() != '@' || v.back() != '@')
        return {};
    for (std::size_t i = 1; i + 1 < v.size(); ++i)
        if (v[i] == '@' || is_blank(v[i]))
            return {};
    return v;
}

enum class Target { any, person, family };

Target target_of(std::string_view tag)
{
    if (tag == "FAMC" || tag == "FAMS")
        return Target::family;
    if (tag == "HUSB" || tag == "WIFE" || tag == "CHIL" || tag == "ASSO" || tag == "ALIA")
        return Target::person;
    return Target::any;
}

// (to_chars rather than printf: these run for every stored line.)
void append_level(std::string* out, int depth)
{
    char buf[12];
    auto end = std::to_chars(buf, buf + sizeof buf, depth).ptr;
    out->append(buf, static_cast<std::size_t>(end - buf));
}

void append_id(std::string* out, char letter, int32_t id)
{
    *out += '@';
    *out += letter;
    append_level(out, id);
    *out += '@';
}

// The file name as our own last lines carry it: a line break in the name
// goes on in a CONT line, as GEDCOM does for any text.
void append_source(std::string* out, const std::string& file)
{
    *out += "1 ";
    *out += DB_TAG_SOURCE;
    *out += ' ';
    for (char c : file) {
        if (c == '\n' || c == '\r')
            *out += "\n2 CONT ";
        else
            *out += c;
    }
    *out += '\n';
}

struct Maps {
    const XrefTable* ids;
};

struct Counters {
    int64_t danglingSkipped = 0;
    int64_t linesLost = 0;  ///< lines of the file the record reader could not place
};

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
    int64_t levelLines = 0, textLines = 0;
    bool lineStart = true;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '\n') {
            lineStart = true;
            continue;
        }
        if (!lineStart)
            continue;
        if (c == ' ' || c == '\t')
            continue;
        lineStart = false;
        if (c >= '0' && c <= '9')
            ++levelLines;
        else if (c != '+' || i == 0 || rest[i - 1] != '\n')
            ++textLines;  // a '+' right after a break goes on with the line before
    }
    int64_t misplaced = levelLines > nodes ? levelLines - nodes : 0;
    std::string what = shown(record.tag) + " " + shown(record.xref);
    if (misplaced > 0)
        log->line(at_line(file, record.line) + ": " + std::to_string(misplaced) + " line" +
                  (misplaced == 1 ? "" : "s") + " of " + what +
                  " skipped: level more than one below the line before");
    if (textLines > 0)
        log->line(at_line(file, record.line) + ": " + std::to_string(textLines) + " line" +
                  (textLines == 1 ? "" : "s") + " without a level number in " + what + " skipped");
    counters->linesLost += misplaced + textLines;
}

// A pointer of run 1, whose target may lie further on in the file: its line
// is written up to the value, and what follows there (the id, the value as it
// was, or the removal of the line with the lines below it) is settled once
// the whole file has been read.
struct Fixup {
    std::size_t lineStart;  ///< where its line begins in Deferred::pending
    std::size_t at;         ///< where the id goes, right after the line's prefix
    std::size_t skipTo;     ///< end of the lines below it: where a removal resumes
    int64_t line;           ///< its line in the file
    std::size_t value;      ///< the line's value, from its "@", in Deferred::names
    std::size_t valueLen;
    std::size_t pointerLen; ///< of which the pointer, trailing blanks left off
    std::size_t owner;      ///< the record's xref in Deferred::names
    std::size_t ownerLen;
    Target want;
};

// The persons of run 1, stored in one pass: their text with the pointer
// values cut out, and the pointers to settle.
struct Deferred {
    std::string pending;
    std::vector<Fixup> fixups;
    std::string names;
};

void log_dangling(Log* log, const std::string& file, int64_t line, std::string_view lineTag,
                  std::string_view pointer, std::string_view recordTag, std::string_view recordXref,
                  Target want)
{
    log->line(at_line(file, line) + ": " + shown(lineTag) + " " + shown(pointer) + " in " +
              shown(recordTag) + " " + shown(recordXref) + " names no " +
              (want == Target::family ? "family" : "person") + " of the file: line skipped");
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
    out->append("0 ");
    append_id(out, letter, id);
    const char* tag = ged_tag(record.root);
    if (tag != nullptr && *tag != '\0') {
        *out += ' ';
        *out += tag;
    }
    *out += '\n';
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
            int32_t target = maps.ids->find(pointer);
            if ((want != Target::family && target > 0) || (want != Target::person && target < 0)) {
                append_level(out, depth);
                *out += ' ';
                out->append(text, prefix);
                append_id(out, target > 0 ? 'I' : 'F', target > 0 ? target : -target);
                *out += '\n';
            } else if (want != Target::any) {
                keep = false;
                ++counters->danglingSkipped;
                log_dangling(log, file, record.line + index, lineTag, pointer, record.tag,
                             record.xref, want);
            } else {
                pointer = {};  // a note, source or other record: kept as it is
            }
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
    append_source(out, file);
    *out += "1 ";
    *out += DB_TAG_XREF;
    *out += ' ';
    out->append(record.xref);
    *out += '\n';
}

// ---- One run ----

struct Run {
    const Mode* mode;
    std::string file;
    Log log;
    Progress progress;
    DbInfo info;
    InputBytes raw;  ///< the file as it is; kept while input.text points into it
    Decoded input;
};

// Opens the log, makes sure data/ is there, reads the master and cuts off
// what an interrupted load left; then reads and converts the GEDCOM file.
bool prepare(Run* run, const std::string& logging, Failure* failure)
{
    if (!logging.empty()) {
        std::string why;
        if (!log_name_ok(logging, run->file, &why)) {
            *failure = {LOAD_EXIT_USAGE, "LOGGING value " + shown(logging) + " " + why};
            return false;
        }
        run->log.file = std::fopen(logging.c_str(), "a");
        if (run->log.file == nullptr) {
            *failure = {LOAD_EXIT_USAGE,
                        shown(logging) + ": cannot be opened for the log: " + std::strerror(errno)};
            return false;
        }
    }
    if (platform_make_dir("data") != 0) {
        *failure = {LOAD_EXIT_DATABASE, std::string("data: cannot be made: ") + std::strerror(errno)};
        return false;
    }
    std::string error;
    DbState state = db_read_info(run->mode->number, &run->info, &error);
    if (state == DbState::damaged) {
        *failure = {LOAD_EXIT_DATABASE, error + " (database " + std::to_string(run->mode->number) +
                                            " is damaged; start it anew)"};
        return false;
    }
    if (!db_cut_uncommitted(run->info, &error)) {
        *failure = {LOAD_EXIT_DATABASE, error};
        return false;
    }
    if (!read_input(run->file, &run->raw, failure))
        return false;
    if (run->raw.bytes().empty()) {
        *failure = {LOAD_EXIT_INPUT, shown(run->file) + ": not a GEDCOM file (it is empty)"};
        return false;
    }
    decode_gedcom(run->raw.bytes(), &run->input);
    if (!run->raw.holds(run->input.text))
        run->raw.release();  // converted: the file's own bytes are no longer needed
    if (!run->input.note.empty())
        run->log.line(shown(run->file) + ": read as " + run->input.charset + " (" +
                      run->input.note + ")");
    if (run->input.replaced > 0)
        run->log.line(at_line(run->file, run->input.firstBadLine) + ": " +
                      std::to_string(run->input.replaced) + " bytes not valid in " +
                      run->input.charset + " replaced by U+FFFD (the first on this line)");
    return true;
}

bool check_head(const Run& run, const InputRecord& record, Failure* failure)
{
    if (record.level == 0 && record.tag == "HEAD")
        return true;
    *failure = {LOAD_EXIT_INPUT, at_line(run.file, record.line) +
                                     ": not a GEDCOM file (it does not begin with a HEAD record)"};
    return false;
}

// Appends stored records to a database file and forces them to disk; until
// the master is replaced they lie beyond the committed length.
// A buffer of 1 MiB instead of stdio's 4 KiB: the 63 MB of persons of the
// 300 000-person file went out in 15 000 write calls, a twentieth of run 1
// (perf); now in 60.
struct Appender {
    std::string path;
    FILE* file = nullptr;
    uint64_t bytes = 0;
    uint64_t started = 0;  ///< bytes the disk has been asked to start writing
    std::unique_ptr<char[]> buffer;  ///< the stream's; freed only after it is closed

    bool open(const std::string& to, Failure* failure)
    {
        path = to;
        file = std::fopen(path.c_str(), "ab");
        if (file == nullptr) {
            *failure = {LOAD_EXIT_DATABASE, path + ": cannot be written: " + std::strerror(errno)};
            return false;
        }
        constexpr std::size_t size = 1 << 20;
        buffer.reset(new char[size]);
        std::setvbuf(file, buffer.get(), _IOFBF, size);
        return true;
    }
    bool write(const std::string& data, Failure* failure)
    {
        return write(data.data(), data.size(), failure);
    }
    bool write(const char* data, std::size_t size, Failure* failure)
    {
        if (size == 0 || std::fwrite(data, 1, size, file) == size) {
            bytes += size;
            // Have the disk start on what is written every 8 MiB, so that
            // finish's sync waits for the last part only: the sync of the
            // 63 MB of persons of the 300 000-person file went from 84 ms
            // to 33 ms (strace -T).
            if (bytes - started >= (8u << 20)) {
                started = bytes;
                if (platform_start_sync(file) != 0) {
                    *failure = {LOAD_EXIT_DATABASE, path + ": cannot be written: " + std::strerror(errno)};
                    return false;
                }
            }
            return true;
        }
        *failure = {LOAD_EXIT_DATABASE, path + ": cannot be written: " + std::strerror(errno)};
        return false;
    }
    bool finish(Failure* failure)
    {
        bool ok = platform_sync(file) == 0;
        int saved = errno;
        ok = std::fclose(file) == 0 && ok;
        file = nullptr;
        if (!ok) {
            *failure = {LOAD_EXIT_DATABASE, path + ": cannot be written: " + std::strerror(saved)};
            return false;
        }
        return true;
    }
    ~Appender()
    {
        if (file != nullptr)
            std::fclose(file);
    }
};

// Writes the persons of run 1 with every pointer settled, in file order:
// the id of the person or family it names, the value as it was for a pointer
// to another kind of record, or, for a link that names nothing of the file,
// the line and the lines below it left out and logged.
bool settle_pointers(const Deferred& d, const XrefTable& ids, const std::string& file, Log* log,
                     Counters* counters, Appender* out, Failure* failure)
{
    std::size_t cursor = 0;  // d.pending is written up to here
    std::string piece;
    for (const Fixup& f : d.fixups) {
        if (f.lineStart < cursor)
            continue;  // below a line already left out
        std::string_view value(d.names.data() + f.value, f.valueLen);
        std::string_view pointer = value.substr(0, f.pointerLen);
        int32_t target = ids.find(pointer);
        bool link = (f.want != Target::family && target > 0) ||
                    (f.want != Target::person && target < 0);
        piece.clear();
        if (link) {
            append_id(&piece, target > 0 ? 'I' : 'F', target > 0 ? target : -target);
            piece += '\n';
        } else if (f.want == Target::any) {
            piece.append(value);  // a note, source or other record: kept as it is
            piece += '\n';
        }
        if (link || f.want == Target::any) {
            if (!out->write(d.pending.data() + cursor, f.at - cursor, failure) ||
                !out->write(piece.data(), piece.size(), failure))
                return false;
            cursor = f.at;
            continue;
        }
        if (!out->write(d.pending.data() + cursor, f.lineStart - cursor, failure))
            return false;
        cursor = f.skipTo;
        ++counters->danglingSkipped;
        std::string_view prefix(d.pending.data() + f.lineStart, f.at - f.lineStart);
        std::string_view tag = prefix.substr(std::min(prefix.size(), prefix.find(' ') + 1));
        tag = tag.substr(0, tag.find(' '));
        log_dangling(log, file, f.line, tag, pointer, "INDI",
                     std::string_view(d.names.data() + f.owner, f.ownerLen), f.want);
    }
    return out->write(d.pending.data() + cursor, d.pending.size() - cursor, failure);
}

// Checks one stored record against the limit readers use.
bool fits(const Run& run, const InputRecord& record, std::size_t stored, Failure* failure)
{
    if (stored + 16 < static_cast<std::size_t>(DB_RECORD_LIMIT))
        return true;
    *failure = {LOAD_EXIT_INPUT, at_line(run.file, record.line) + ": record too long to store"};
    return false;
}

std::string id_range(char letter, int32_t first, int32_t count)
{
    if (count == 0)
        return "none";
    return "@" + std::string(1, letter) + std::to_string(first) + "@..@" + letter +
           std::to_string(first + count - 1) + "@";
}

// Run 1: the individuals.
bool run_individuals(Run* run, Failure* failure)
{
    const std::string& file = run->file;
    InputReader reader(file, run->input.text);
    if (!reader.open(failure))
        return false;
    run->progress.start("Loading individuals:", run->input.text.size());
    std::size_t total = run->input.text.size();

    // One pass: ids for persons, reserved ids for families, the persons
    // stored with their pointers left open.
    XrefTable ids;
    IdList idList;
    idList.items.reserve(run->input.text.size() / 128);
    int32_t nextPerson = run->info.nextPerson, nextFamily = run->info.nextFamily;
    int64_t indiRead = 0, famRead = 0, indiSkipped = 0, strays = 0;
    Maps maps{&ids};
    Counters counters;
    Deferred deferred;
    // Room for all of it at once: growing by copies would cost as much again.
    deferred.pending.reserve(run->input.text.size() + run->input.text.size() / 4);
    deferred.names.reserve(run->input.text.size() / 16);
    deferred.fixups.reserve(run->input.text.size() / 64);
    // Large pages for what is filled once from start to end: a page fault
    // per 4 KiB was a tenth of run 1 (perf); with them run 1 went from
    // 0.82 to 0.74 s (best of four, 300 000 persons).
    platform_advise_large_pages(deferred.pending.data(), deferred.pending.capacity());
    platform_advise_large_pages(deferred.fixups.data(), deferred.fixups.capacity() * sizeof(Fixup));
    int32_t storedCount = 0;
    InputRecord record;
    bool first = true;
    const std::string_view text = run->input.text;
    std::size_t cursor = 0;  // between lines: where the next record is looked for
    bool behind = false;     // the reader stands before records passed over
    std::string scratch;
    for (;;) {
        if (!first) {
            // Families and other records are passed over unread unless they
            // may be too long for the reader, which then says so as before.
            TextLine line, next;
            bool passed = false, unused = false;
            if (!next_record_line(text, cursor, &line, &passed))
                break;
            std::string_view xref, tag;
            first_line_words(text, line, &scratch, &xref, &tag);
            if (tag != "INDI") {
                std::size_t end = next_record_line(text, line.end, &next, &unused) ? next.digits : text.size();
                std::size_t nextDigits = end < text.size() ? next.rest - next.digits : 0;
                if (end - line.digits + nextDigits + 2 < static_cast<std::size_t>(LOAD_RECORD_LIMIT)) {
                    cursor = end;
                    behind = true;
                    run->progress.show(cursor, total, 0, 1);
                    if (tag != "FAM")
                        continue;
                    ++famRead;
                    bool fresh = false;
                    int32_t* entry = xref.empty() ? nullptr : ids.insert(xref, &fresh);
                    if (!fresh)
                        continue;
                    if (nextFamily == INT32_MAX) {
                        int64_t at = 1 + count_newlines(text.data(), text.data() + line.digits);
                        *failure = {LOAD_EXIT_DATABASE, at_line(file, at) + ": database " +
                                                            std::to_string(run->mode->number) + " is full"};
                        return false;
                    }
                    *entry = -nextFamily++;
                    idList.add(xref, *entry);
                    continue;
                }
            }
            if ((behind || passed) && !reader.skip_to(line.digits, failure))
                return false;
        }
        if (!reader.next(&record, failure))
            break;
        cursor = reader.position();
        behind = false;
        run->progress.show(reader.position(), total, 0, 1);
        if (first && !check_head(*run, record, failure))
            return false;
        first = false;
        if (record.level != 0) {
            ++strays;
            run->log.line(at_line(file, record.line) + ": a line of level " +
                          std::to_string(record.level) + " outside any record: skipped");
            continue;
        }
        bool indi = record.tag == "INDI";
        if (!indi && record.tag != "FAM")
            continue;
        (indi ? indiRead : famRead)++;
        std::string_view xref = record.xref;
        bool fresh = false;
        int32_t* entry = xref.empty() ? nullptr : ids.insert(xref, &fresh);
        if (!fresh) {
            if (indi) {
                ++indiSkipped;
                run->log.line(at_line(file, record.line) + ": INDI " +
                              (xref.empty() ? std::string("without an xref")
                                            : shown(xref) + " has the xref of an earlier record") +
                              ": skipped");
            }
            continue;
        }
        if ((indi ? nextPerson : nextFamily) == INT32_MAX) {
            *failure = {LOAD_EXIT_DATABASE, at_line(file, record.line) + ": database " +
                                                std::to_string(run->mode->number) + " is full"};
            return false;
        }
        int32_t id = indi ? nextPerson++ : nextFamily++;
        *entry = indi ? id : -id;
        idList.add(xref, *entry);
        if (!indi)
            continue;
        std::size_t start = deferred.pending.size(), pointers = deferred.fixups.size();
        store_record(record, 'I', id, maps, file, &run->log, &counters, &deferred.pending,
                     &deferred);
        // each settled pointer may grow by an id of up to 12 characters
        std::size_t size = deferred.pending.size() - start + 12 * (deferred.fixups.size() - pointers);
        if (!fits(*run, record, size, failure))
            return false;
        ++storedCount;
    }
    if (failure->status != LOAD_EXIT_OK)
        return false;
    if (first) {
        *failure = {LOAD_EXIT_INPUT, shown(file) + ": not a GEDCOM file (it holds no records)"};
        return false;
    }
    if (!write_map(DbKind::indi, run->mode->number, file, idList, failure) ||
        !write_map(DbKind::fam, run->mode->number, file, idList, failure))
        return false;

    // The persons, their pointers settled, appended and then committed.
    Appender out;
    if (!out.open(db_path(run->mode->number, DbKind::indi), failure) ||
        !settle_pointers(deferred, ids, file, &run->log, &counters, &out, failure) ||
        !out.finish(failure))
        return false;
    DbInfo next = run->info;
    next.indiLength += out.bytes;
    next.persons += storedCount;
    next.nextPerson = nextPerson;
    next.nextFamily = nextFamily;
    next.sources.push_back({file, storedCount, 0});
    std::string error;
    if (!db_commit(next, &error)) {
        *failure = {LOAD_EXIT_DATABASE, error};
        return false;
    }
    int32_t reserved = nextFamily - run->info.nextFamily;
    run->log.line(shown(file) + ": " + run->mode->name + ", database " +
                  std::to_string(run->mode->number) + ": INDI " + std::to_string(indiRead) +
                  " read = " + std::to_string(storedCount) + " stored (" +
                  id_range('I', run->info.nextPerson, storedCount) + ") + " +
                  std::to_string(indiSkipped) + " skipped; FAM " + std::to_string(famRead) +
                  " read, " + std::to_string(reserved) + " ids reserved (" +
                  id_range('F', run->info.nextFamily, reserved) + "); links skipped: " +
                  std::to_string(counters.danglingSkipped) +
                  (counters.linesLost > 0 ? "; unreadable lines skipped: " + std::to_string(counters.linesLost) : "") +
                  (strays > 0 ? "; stray lines skipped: " + std::to_string(strays) : ""));
    return true;
}

// Run 2: the families.
bool run_families(Run* run, Failure* failure)
{
    const std::string& file = run->file;
    XrefTable ids;
    int32_t firstFamily = INT32_MAX, lastFamily = 0;
    if (!read_map(DbKind::indi, *run->mode, file, &ids, &firstFamily, &lastFamily, failure) ||
        !read_map(DbKind::fam, *run->mode, file, &ids, &firstFamily, &lastFamily, failure))
        return false;
    InputReader reader(file, run->input.text);
    if (!reader.open(failure))
        return false;
    run->progress.start("Loading families:", run->input.text.size());
    std::size_t total = run->input.text.size();
    std::vector<bool> stored(
        lastFamily == 0 ? 0 : static_cast<std::size_t>(lastFamily - firstFamily) + 1, false);
    Maps maps{&ids};
    Counters counters;
    std::string one;
    int64_t famRead = 0, famSkipped = 0;
    int32_t storedCount = 0;
    Appender out;
    if (!out.open(db_path(run->mode->number, DbKind::fam), failure))
        return false;
    InputRecord record;
    bool first = true;
    for (;;) {
        if (!first) {
            bool passed = false;
            std::size_t at = next_family(run->input.text, reader.position(), &passed);
            if (at == std::string_view::npos)
                break;
            if (passed && !reader.skip_to(at, failure))
                return false;
        }
        if (!reader.next(&record, failure))
            break;
        run->progress.show(reader.position(), total, 0, 1);
        if (first && !check_head(*run, record, failure))
            return false;
        first = false;
        if (record.level != 0 || record.tag != "FAM")
            continue;
        ++famRead;
        int32_t found = record.xref.empty() ? 0 : ids.find(record.xref);
        bool known = found < 0;
        std::size_t slot = known ? static_cast<std::size_t>(-found - firstFamily) : 0;
        if (!known || stored[slot]) {
            ++famSkipped;
            run->log.line(at_line(file, record.line) + ": FAM " +
                          (record.xref.empty()
                               ? std::string("without an xref")
                               : shown(record.xref) + " has the xref of an earlier record") +
                          ": skipped");
            continue;
        }
        stored[slot] = true;
        one.clear();
        store_record(record, 'F', -found, maps, file, &run->log, &counters, &one, nullptr);
        if (!fits(*run, record, one.size(), failure) || !out.write(one, failure))
            return false;
        ++storedCount;
    }
    if (failure->status != LOAD_EXIT_OK)
        return false;
    if (first) {
        *failure = {LOAD_EXIT_INPUT, shown(file) + ": not a GEDCOM file (it holds no records)"};
        return false;
    }
    run->progress.show(total, total, 0, 1);
    if (!out.finish(failure))
        return false;
    DbInfo next = run->info;
    next.famLength += out.bytes;
    next.families += storedCount;
    if (!next.sources.empty() && next.sources.back().file == file &&
        next.sources.back().families == 0)
        next.sources.back().families = storedCount;
    else
        next.sources.push_back({file, 0, storedCount});
    std::string error;
    if (!db_commit(next, &error)) {
        *failure = {LOAD_EXIT_DATABASE, error};
        return false;
    }
    run->log.line(shown(file) + ": " + run->mode->name + ", database " +
                  std::to_string(run->mode->number) + ": FAM " + std::to_string(famRead) +
                  " read = " + std::to_string(storedCount) + " stored + " +
                  std::to_string(famSkipped) + " skipped; links skipped: " +
                  std::to_string(counters.danglingSkipped) +
                  (counters.linesLost > 0 ? "; unreadable lines skipped: " + std::to_string(counters.linesLost) : ""));
    return true;
}

}  // namespace

// ---- The program ----

int load_main(int argc, const char* const* argv)
{
    auto fail = [](const Failure& f, Log* log) {
        std::fprintf(stderr, "load.exe: %s\n", f.message.c_str());
        if (log != nullptr)
            log->line("load.exe: " + f.message);
        return f.status;
    };
    if (argc != 4) {
        return fail({LOAD_EXIT_USAGE, "usage: load.exe MODE FILE LOGGING (MODE: loaddata, "
                                      "loadfam, loaddat2 or loadfam2; " +
                                          std::to_string(argc > 0 ? argc - 1 : 0) +
                                          " arguments given)"},
                    nullptr);
    }
    const Mode* mode = nullptr;
    for (const Mode& m : kModes)
        if (std::strcmp(argv[1], m.name) == 0)
            mode = &m;
    if (mode == nullptr)
        return fail({LOAD_EXIT_USAGE, "unknown mode " + shown(argv[1]) +
                                          " (loaddata, loadfam, loaddat2 or loadfam2)"},
                    nullptr);
    Run run;
    run.mode = mode;
    run.file = argv[2];
    Failure failure;
    // configm keeps blanks after a value; a log name never ends in them.
    std::string logging = argv[3];
    while (!logging.empty() && (logging.back() == ' ' || logging.back() == '\t'))
        logging.pop_back();
    if (!prepare(&run, logging, &failure))
        return fail(failure, &run.log);
    bool ok = mode->run == 1 ? run_individuals(&run, &failure) : run_families(&run, &failure);
    if (!ok)
        return fail(failure, &run.log);
    return LOAD_EXIT_OK;
}
