// The reader of decisions.csv and the resolution of its rows against the
// databases. RFC 4180 is small enough that no library of the system would
// save code here, and the errors must name the line, so the fields are
// split by hand.
#include "decisions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

namespace {

// Checks that text is UTF-8; on failure sets *line to the line of the first
// bad byte.
bool valid_utf8(std::string_view text, int* line)
{
    // The count goes up after each newline byte is read, so a bad byte is reported on the line it
    // stands on.
    int at = 1;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
            ++at;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The number of continuation bytes the lead byte calls for: E2 gives 2, so E2 82 AC is one
        // character and i moves on by 3. A stray continuation byte, C0, C1 and F5 to FF give 0,
        // which is an error because plain ASCII was handled above.
        size_t n = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xC2 && c <= 0xDF ? 1 : 0;
        // The last continuation byte would be at i + n, so a character cut off by the end of the
        // text fails here, before the loop below could read past it.
        if (n == 0 || i + n >= text.size()) {
            *line = at;
            return false;
        }
        for (size_t k = 1; k <= n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                *line = at;
                return false;
            }
        }
        unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
        // The lead byte and the continuation bits alone do not rule these out: ED A0 80 would
        // decode to the surrogate U+D800, and F4 90 80 80 to U+110000.
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90)
            || (c == 0xF4 && c1 > 0x8F)) {
            *line = at;  // overlong, a surrogate, or beyond U+10FFFF
            return false;
        }
        i += n + 1;
    }
    return true;
}

// Lowers A to Z only, without the locale, so the bytes of other UTF-8 characters stay as they are.
// It serves the words compared without regard to case: column names and decisions.
std::string lower_trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Keeps the case, unlike lower_trimmed: xrefs are compared exactly, and an error message shows the
// decision as the user wrote it.
std::string trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

// A field written so that a spreadsheet takes it for text: a single quote
// before a character that would begin a formula. The quote is dropped.
void unneutralise(std::string* field)
{
    if (field->size() >= 2 && (*field)[0] == '\'' && std::strchr("=+-@\t\r", (*field)[1]))
        field->erase(0, 1);
}

// Splits text into records of fields; each record with the line it begins
// on. Blank lines give no record.
struct CsvRecord {
    int line;
    std::vector<std::string> fields;
};

// The outer loop makes one record, the inner one a field per turn; i and line run on through both.
// Stops at the first fault with error set, and records then holds those completed before it.
bool split_records(std::string_view text, std::vector<CsvRecord>* records, std::string* error)
{
    int line = 1;
    size_t i = 0;
    auto fail = [&](int at, const std::string& what) {
        *error = "line " + std::to_string(at) + ": " + what;
        return false;
    };
    while (i < text.size()) {
        // The line is taken before any field is read, since a quoted field may hold newlines and
        // move line on while the record is still open.
        CsvRecord record{line, {}};
        bool end = false;
        while (!end) {
            std::string field;
            if (i < text.size() && text[i] == '"') {
                // Kept for the error: an unclosed quote swallows the rest of the text, and by then
                // line would point at the end of the file rather than at the quote.
                int opened = line;
                ++i;
                for (;;) {
                    if (i >= text.size())
                        return fail(opened, "a quoted field is not closed");
                    char c = text[i++];
                    if (c == '"') {
                        // Two quotes within a quoted field stand for one: "a ""b""" is read as a
                        // "b". A quote followed by anything else closes the field.
                        if (i < text.size() && text[i] == '"') {
                            field.push_back('"');
                            ++i;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n')
                        ++line;
                    field.push_back(c);
                }
                // After the closing quote only a comma, a line end or the end of the text may
                // follow; a CR counts as a line end before LF or as the very last byte.
                if (i < text.size() && text[i] != ',' && text[i] != '\n'
                    && !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                    && !(text[i] == '\r' && i + 1 == text.size()))
                    return fail(line, "text after the closing quote of field "
                                          + std::to_string(record.fields.size() + 1));
            } else {
                // A CR elsewhere, with neither LF nor the end of the text after it, is kept as
                // part of the field.
                while (i < text.size() && text[i] != ',' && text[i] != '\n'
                       && !(text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n'))) {
                    if (text[i] == '"')
                        return fail(line, "a quote inside field "
                                              + std::to_string(record.fields.size() + 1)
                                              + ", which does not begin with one");
                    field.push_back(text[i++]);
                }
            }
            unneutralise(&field);
            record.fields.push_back(std::move(field));
            // Tested only after a field was stored, so a text ending in a comma takes one more
            // turn and gets its empty last field, and a last line without a line end still counts.
            if (i >= text.size()) {
                end = true;
            } else if (text[i] == ',') {
                ++i;
            } else {
                // A CR is skipped together with its LF. A CR as the last byte has none, so i would
                // land one past the end: for "x" and CR, 1 + 2 = 3 with a size of 2, and is set
                // back to 2.
                i += text[i] == '\r' ? 2 : 1;
                if (i > text.size())
                    i = text.size();
                ++line;
                end = true;
            }
        }
        // A line holding just "" looks the same here and is dropped too. Its line number has been
        // counted already, so later errors stay right.
        if (record.fields.size() == 1 && record.fields[0].empty())
            continue;  // a blank line
        records->push_back(std::move(record));
    }
    return true;
}

}  // namespace

// The checks run in order: encoding, quoting, header, then row by row. On false, rows may still
// hold the rows read before the fault, so callers must go by the result.
bool match_parse_decisions(std::string_view text, std::vector<DecisionRow>* rows,
                           std::string* error)
{
    rows->clear();
    // Left in place, the mark is valid UTF-8 and would become part of the first column's name,
    // which would then not be found.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    int bad = 0;
    if (!valid_utf8(text, &bad)) {
        *error = "line " + std::to_string(bad) + ": not UTF-8 text";
        return false;
    }
    std::vector<CsvRecord> records;
    if (!split_records(text, &records, error))
        return false;
    if (records.empty())
        return true;  // an empty file: no decisions

    const CsvRecord& header = records[0];
    auto column = [&](const char* name) {
        // The first column of a name wins where the header repeats it. Index 0 is a real column,
        // so absence is -1 and is tested with < 0.
        for (size_t k = 0; k < header.fields.size(); ++k)
            if (lower_trimmed(header.fields[k]) == name)
                return static_cast<int>(k);
        return -1;
    };
    int decision = column("decision");
    // The status column is consulted only when there is no decision column; with both present,
    // status is just another column that is read past.
    bool status = decision < 0;
    if (status)
        decision = column("status");
    int file1 = column("file1"), xref1 = column("xref1"), file2 = column("file2"),
        xref2 = column("xref2"), note = column("note");
    const std::pair<const char*, int> required[] = {
        {"decision", decision}, {"file1", file1}, {"xref1", xref1},
        {"file2", file2},       {"xref2", xref2},
    };
    for (const auto& [name, at] : required) {
        if (at < 0) {
            *error = "line " + std::to_string(header.line) + ": the header has no column "
                     + name + " (decision,file1,xref1,file2,xref2,note)";
            return false;
        }
    }

    for (size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& rec = records[r];
        std::string at = "line " + std::to_string(rec.line) + ": ";
        // This must come before any cell is read: the column indices were found in the header and
        // are valid for the row only if it has as many fields.
        if (rec.fields.size() != header.fields.size()) {
            *error = at + std::to_string(rec.fields.size()) + " fields where the header has "
                     + std::to_string(header.fields.size());
            return false;
        }
        DecisionRow row;
        row.line = rec.line;
        std::string value = lower_trimmed(rec.fields[static_cast<size_t>(decision)]);
        if (value == "same") {
            row.decision = Decision::same;
        } else if (value == "different") {
            // Only under a status header: in a decision column, "matched" is an error. The row is
            // skipped before the check for empty cells, so it may leave those blank.
            row.decision = Decision::different;
        } else if (status && (value == "matched" || value == "probable")) {
            continue;  // a row of match.csv that nobody decided
        } else {
            *error = at + "unknown decision \"" + trimmed(rec.fields[static_cast<size_t>(decision)])
                     + "\" (same or different)";
            return false;
        }
        const std::pair<const char*, int> cells[] = {
            {"file1", file1}, {"xref1", xref1}, {"file2", file2}, {"xref2", xref2}};
        for (const auto& [name, k] : cells) {
            if (trimmed(rec.fields[static_cast<size_t>(k)]).empty()) {
                *error = at + "column " + name + " is empty";
                return false;
            }
        }
        // The file names are kept with any outer spaces, because find_person compares them byte
        // for byte with the names in the database; only the xrefs are trimmed.
        row.file1 = rec.fields[static_cast<size_t>(file1)];
        row.xref1 = trimmed(rec.fields[static_cast<size_t>(xref1)]);
        row.file2 = rec.fields[static_cast<size_t>(file2)];
        row.xref2 = trimmed(rec.fields[static_cast<size_t>(xref2)]);
        if (note >= 0)
            row.note = rec.fields[static_cast<size_t>(note)];
        rows->push_back(std::move(row));
    }
    return true;
}

DecisionsRead match_read_decisions(const char* path, std::vector<DecisionRow>* rows,
                                   std::string* error)
{
    rows->clear();
    // Binary mode hands the line ends over unchanged, which split_records deals with itself. The
    // deleter is not called when the open failed and the pointer is null.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "rb"), std::fclose);
    if (!f) {
        // An absent file is a normal state, so error is left untouched; any other failure to open
        // is reported.
        if (errno == ENOENT)
            return DecisionsRead::missing;
        *error = std::string(path) + ": " + std::strerror(errno);
        return DecisionsRead::malformed;
    }
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
        text.append(buffer, n);
    // fread gives 0 both at the end of the file and on an error; without this check a file read in
    // part would pass for a whole one.
    if (std::ferror(f.get())) {
        *error = std::string(path) + ": " + std::strerror(errno);
        return DecisionsRead::malformed;
    }
    std::string what;
    if (!match_parse_decisions(text, rows, &what)) {
        *error = std::string(path) + " " + what;
        return DecisionsRead::malformed;
    }
    return DecisionsRead::ok;
}

// ---- Resolution ----

namespace {

// The xref as stored: with its @ signs, whether the cell had them or not.
std::string with_at_signs(const std::string& xref)
{
    // I1 becomes @I1@, and @I1@ stays as it is. The size test keeps a lone @ from counting as both
    // the opening and the closing sign.
    if (xref.size() >= 2 && xref.front() == '@' && xref.back() == '@')
        return xref;
    return "@" + xref + "@";
}

// (file, xref) -> the first person loaded with them.
std::unordered_map<std::string, int32_t> person_keys(const Database& db)
{
    std::unordered_map<std::string, int32_t> keys;
    keys.reserve(db.persons.size());
    for (size_t i = 0; i < db.persons.size(); ++i) {
        const Person& p = db.persons[i];
        // Without a valid source there is no file name to build a key from, so no row can name
        // this person.
        if (p.source >= db.info.sources.size())
            continue;
        std::string key = db.info.sources[p.source].file;
        // The zero byte keeps the two parts apart: without it, file "a" with xref "bc" and file
        // "ab" with xref "c" would share a key. find_person must build its key in the same way.
        key.push_back('\0');
        key.append(p.xref);
        // emplace leaves an existing entry alone, which is what makes the first person loaded win.
        keys.emplace(std::move(key), static_cast<int32_t>(i));
    }
    return keys;
}

int32_t find_person(const std::unordered_map<std::string, int32_t>& keys, const std::string& file,
                    const std::string& xref)
{
    std::string key = file;
    key.push_back('\0');
    key += with_at_signs(xref);
    auto it = keys.find(key);
    return it == keys.end() ? -1 : it->second;
}

}  // namespace

// A binary search, which relies on the order match_resolve_decisions leaves the list in. The
// comparison ignores the line, so the 0 in the probe has no effect; 0 can mean "none" because
// lines count from 1.
int MatchDecisions::same_line(int32_t a, int32_t b) const
{
    auto it = std::lower_bound(same.begin(), same.end(), DecidedPair{a, b, 0},
                               [](const DecidedPair& x, const DecidedPair& y) {
                                   return x.a != y.a ? x.a < y.a : x.b < y.b;
                               });
    return it != same.end() && it->a == a && it->b == b ? it->line : 0;
}

bool MatchDecisions::is_different(int32_t a, int32_t b) const
{
    return std::binary_search(different.begin(), different.end(), DecidedPair{a, b, 0},
                              [](const DecidedPair& x, const DecidedPair& y) {
                                  return x.a != y.a ? x.a < y.a : x.b < y.b;
                              });
}

// Works in passes over the rows: find the persons, collect what all rows decide, mark the
// contradictions, then build the two lists from the rows still used. Collecting must be finished
// before marking begins, so that a row is also held against later ones.
MatchDecisions match_resolve_decisions(const Database& d1, const Database& d2,
                                       const std::vector<DecisionRow>& rows)
{
    MatchDecisions out;
    if (rows.empty())
        return out;
    auto keys1 = person_keys(d1);
    auto keys2 = person_keys(d2);
    for (const DecisionRow& row : rows) {
        DecisionOutcome o{row, DecisionFate::used, find_person(keys1, row.file1, row.xref1),
                          find_person(keys2, row.file2, row.xref2), 0};
        if (o.a < 0 || o.b < 0)
            o.fate = o.a < 0 && o.b < 0 ? DecisionFate::missing_both
                     : o.a < 0          ? DecisionFate::missing1
                                        : DecisionFate::missing2;
        out.rows.push_back(std::move(o));
    }
    // The first line of each decision about a pair, and of each "same" that
    // names a person: a row contradicts an earlier or later one that decides
    // its pair otherwise, or that makes one of its persons the same as
    // someone else.
    std::map<std::pair<int32_t, int32_t>, int> firstSame, firstDifferent;
    std::multimap<int32_t, std::pair<int32_t, int>> sameOf1, sameOf2;  // person -> (other, line)
    for (const DecisionOutcome& o : out.rows) {
        // Rows with a person not found carry -1, and would otherwise seem to speak of the same
        // person as each other.
        if (o.fate != DecisionFate::used)
            continue;
        auto& first = o.row.decision == Decision::same ? firstSame : firstDifferent;
        // The rows come in file order and emplace keeps the first entry, so a repeated decision
        // keeps its earliest line.
        first.emplace(std::make_pair(o.a, o.b), o.row.line);
        if (o.row.decision == Decision::same) {
            sameOf1.emplace(o.a, std::make_pair(o.b, o.row.line));
            sameOf2.emplace(o.b, std::make_pair(o.a, o.row.line));
        }
    }
    for (DecisionOutcome& o : out.rows) {
        if (o.fate != DecisionFate::used)
            continue;
        auto pair = std::make_pair(o.a, o.b);
        int other = 0;
        // Keeps the lowest line of all the contradicting rows; 0 means none so far.
        auto consider = [&](int line) {
            if (line && (other == 0 || line < other))
                other = line;
        };
        if (o.row.decision == Decision::same) {
            auto d = firstDifferent.find(pair);
            if (d != firstDifferent.end())
                consider(d->second);
        } else {
            auto s = firstSame.find(pair);
            if (s != firstSame.end())
                consider(s->second);
        }
        if (o.row.decision == Decision::same) {
            auto [b1, e1] = sameOf1.equal_range(o.a);
            for (auto it = b1; it != e1; ++it)
                if (it->second.first != o.b)
                    consider(it->second.second);
            auto [b2, e2] = sameOf2.equal_range(o.b);
            for (auto it = b2; it != e2; ++it)
                if (it->second.first != o.a)
                    consider(it->second.second);
        }
        if (other) {
            o.fate = DecisionFate::contradicts;
            o.otherLine = other;
        }
    }
    // Rows that repeat one another in agreement all stay used in the report; their pair is reduced
    // to one entry below.
    for (const DecisionOutcome& o : out.rows) {
        if (o.fate != DecisionFate::used)
            continue;
        auto& list = o.row.decision == Decision::same ? out.same : out.different;
        list.push_back(DecidedPair{o.a, o.b, o.row.line});
    }
    // Ordered by a and b first, as same_line and is_different search, and then by line, so that of
    // equal pairs the earliest comes first.
    auto by_pair = [](const DecidedPair& x, const DecidedPair& y) {
        return x.a != y.a ? x.a < y.a : x.b != y.b ? x.b < y.b : x.line < y.line;
    };
    auto same_pair = [](const DecidedPair& x, const DecidedPair& y) {
        return x.a == y.a && x.b == y.b;
    };
    for (auto* list : {&out.same, &out.different}) {
        std::sort(list->begin(), list->end(), by_pair);
        list->erase(std::unique(list->begin(), list->end(), same_pair), list->end());
    }
    return out;
}
