// The record scanner of load.exe.

#include "scanner.h"

#include <cerrno>
#include <cstring>

#include "ged/reader.h"
#include "ged/text.h"

namespace loader {

namespace {

// The record reader's budget: a record of LOAD_RECORD_LIMIT bytes and what
// the reader needs beside it (the final NUL, the level number of the next
// record it reads ahead). The limit itself is checked on the record's text.
constexpr int32_t kReaderBudget = LOAD_RECORD_LIMIT + 16;

}  // namespace

RecordKind record_kind(std::string_view tag)
{
    if (tag == "INDI")
        return RecordKind::person;
    if (tag == "FAM")
        return RecordKind::family;
    if (tag == "TRLR")
        return RecordKind::trailer;
    return RecordKind::other;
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

bool first_words(GedNode* first, std::string_view* xref, std::string_view* tag)
{
    *xref = word_at(ged_xref(first));
    *tag = word_at(ged_tag(first));
    if (!xref->empty() || tag->empty() || tag->front() != '@')
        return false;
    // "@I 1@ INDI": the record library sees no xref, and "@I" as the tag;
    // the xref goes on to the next "@" on the line, and the tag follows it.
    std::string_view rest(tag->data());
    std::size_t close = rest.find('@', 1);
    std::size_t lineEnd = rest.find_first_of("\n\r");
    if (close == std::string_view::npos || close > lineEnd)
        return false;
    *xref = rest.substr(0, close + 1);
    std::size_t t = close + 1;
    while (t < rest.size() && (rest[t] == ' ' || rest[t] == '\t'))
        ++t;
    *tag = word_at(rest.data() + t);
    return true;
}

std::string_view word_at(const char* p)
{
    if (p == nullptr)
        return {};
    std::size_t n = 0;
    while (p[n] != '\0' && p[n] != ' ' && p[n] != '\t' && !(p[n] >= '\n' && p[n] <= '\r'))
        ++n;
    return {p, n};
}

InputReader::~InputReader()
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

bool InputReader::open(Failure* failure)
{
    bufferPool_ = pool_create(64, sizeof(GedNode));
    nodePool_ = pool_create(32000, sizeof(GedNode));
    if (bufferPool_ != nullptr) {
        set_current_pool(bufferPool_);
        buffer_ = static_cast<char*>(current_pool()->alloc(kReaderBudget));
    }
    if (buffer_ == nullptr || nodePool_ == nullptr) {
        *failure = {LOAD_EXIT_MEMORY, shown(file_) + ": not enough memory to load it"};
        return false;
    }
    set_current_pool(nodePool_);
    return rewind(failure);
}

bool InputReader::rewind(Failure* failure)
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

bool InputReader::skip_to(std::size_t at, Failure* failure)
{
    if (std::fseek(stream_, static_cast<long>(at), SEEK_SET) != 0) {
        *failure = {LOAD_EXIT_INPUT, shown(file_) + ": cannot be read: " + std::strerror(errno)};
        return false;
    }
    pos_ = at;
    return true;
}

bool InputReader::next(InputRecord* record, Failure* failure)
{
    std::size_t start = pos_;
    while (start < text_.size() && (text_[start] < '0' || text_[start] > '9'))
        ++start;
    if (stream_ == nullptr || start == text_.size())
        return false;
    line_ += count_lines(start);
    current_pool()->reset();
    int16_t status = GED_READ_SHORT;
    GedNode* root = ged_read_record(stream_, buffer_, kReaderBudget, &status);
    long at = std::ftell(stream_);
    pos_ = at < 0 ? text_.size() : static_cast<std::size_t>(at);
    if (status == GED_READ_BUDGET || pos_ - start > static_cast<std::size_t>(LOAD_RECORD_LIMIT)) {
        *failure = {LOAD_EXIT_INPUT, at_line(file_, line_) + ": record longer than " +
                                         std::to_string(LOAD_RECORD_LIMIT) +
                                         " bytes, the longest load.exe reads"};
        return false;
    }
    if (root == nullptr) {
        *failure = {LOAD_EXIT_MEMORY, shown(file_) + ": not enough memory to load it"};
        return false;
    }
    record->root = root;
    record->line = line_;
    record->level = 0;
    for (const char* p = buffer_; *p >= '0' && *p <= '9' && record->level < 100000; ++p)
        record->level = record->level * 10 + (*p - '0');
    record->blankInXref = first_words(root, &record->xref, &record->tag);
    record->source = text_.substr(start, pos_ > start ? pos_ - start : 0);
    return true;
}

int64_t InputReader::count_lines(std::size_t upTo)
{
    int64_t n = count_newlines(text_.data() + counted_, text_.data() + upTo);
    counted_ = upTo;
    return n;
}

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

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The line reads "INDI" as its tag: blanks, an optional "@...@" and blanks,
// then INDI and a blank or the end of the line. Anything less plain is left
// to the reader.
bool plainly_person(std::string_view rest)
{
    std::size_t i = 0;
    while (i < rest.size() && is_blank(rest[i]))
        ++i;
    if (i < rest.size() && rest[i] == '@') {
        std::size_t end = i + 1;
        while (end < rest.size() && !is_blank(rest[end]) && rest[end] != '\n')
            ++end;
        if (end == rest.size() || !is_blank(rest[end]) || rest[end - 1] != '@' || end - i < 3)
            return false;
        i = end;
        while (i < rest.size() && is_blank(rest[i]))
            ++i;
    }
    return rest.compare(i, 4, "INDI") == 0 &&
           (i + 4 == rest.size() || is_blank(rest[i + 4]) || rest[i + 4] == '\n');
}

}  // namespace

std::size_t next_not_person(std::string_view text, std::size_t from, bool* passed)
{
    *passed = false;
    TextLine line;
    bool skipped = false;
    for (std::size_t pos = from; next_record_line(text, pos, &line, &skipped); pos = line.end) {
        *passed = *passed || skipped;
        if (!plainly_person(text.substr(line.rest, line.end - line.rest)))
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
    first_words(&node, xref, tag);
}
}  // namespace loader
