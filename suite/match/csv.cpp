// match.csv: every reported pair, one row each (RFC 4180), written to a
// temporary name and renamed over the file.
#include "report.h"
#include "match.h"
#include "workers.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "../../src/platform/platform.h"

namespace {

// The first bytes of a cell a spreadsheet takes for the start of a formula.
bool looks_like_formula(std::string_view text)
{
    return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' ||
                             text[0] == '@' || text[0] == '\t' || text[0] == '\r');
}

// match_csv_field appended to out.
void append_csv_field(std::string* out, std::string_view text)
{
    bool formula = looks_like_formula(text);
    bool plain = !formula;
    for (size_t i = 0; plain && i < text.size(); ++i)
        plain = text[i] != ',' && text[i] != '"' && text[i] != '\r' && text[i] != '\n';
    if (plain) {
        out->append(text);
        return;
    }
    out->push_back('"');
    if (formula)
        out->push_back('\'');
    // the text between the quotes it holds appended whole, each quote
    // doubled
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '"') {
            out->append(text.substr(from, i + 1 - from));
            out->push_back('"');
            from = i + 1;
        }
    out->append(text.substr(from));
    out->push_back('"');
}

void append_number(std::string* out, long n)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out->append(digits, static_cast<size_t>(end - digits));
}

}  // namespace

// ---- match.csv ----

std::string match_csv_field(std::string_view text)
{
    std::string out;
    append_csv_field(&out, text);
    return out;
}

bool match_csv_begin(const char* path, CsvOutput* out, std::string* error)
{
    out->path = path;
    out->temp = out->path + ".tmp";
    if (platform_atomic_open(out->path.c_str(), out->temp.c_str(), &out->file) != 0) {
        *error = out->temp + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool match_csv_end(CsvOutput* out, const Database& d1, const Database& d2,
                   const std::vector<MatchPair>& pairs, const MatchSettings& settings,
                   std::string* error)
{
    FILE* f = out->file.stream;
    std::fputs("score,status,id1,id2,file1,xref1,file2,xref2,name1,name2,life1,life2\r\n", f);
    auto file_of = [](const Database& db, const Person& p) {
        return p.source < db.info.sources.size() ? std::string_view(db.info.sources[p.source].file)
                                                  : std::string_view();
    };
    std::vector<MatchPair> ordered, probable;
    match_split_pairs(d1, pairs, settings, &ordered, &probable);
    ordered.insert(ordered.end(), probable.begin(), probable.end());
    // Each row appended in place: the rows of a large match are many, and
    // building each field as a string of its own cost most of their time.
    // The disk takes what is written every few megabytes, while the rest is
    // formatted (platform_atomic_write_back).
    long writtenBack = 0;
    auto write_back = [&] {
        long at = std::ftell(f);
        if (at - writtenBack >= WRITE_BACK_BYTES) {
            platform_atomic_write_back(&out->file);
            writtenBack = at;
        }
    };
    put_pairs(f, ordered, [&](const MatchPair& pair, std::string* row) {
        const Person& a = d1.persons[static_cast<size_t>(pair.a)];
        const Person& b = d2.persons[static_cast<size_t>(pair.b)];
        append_number(row, pair.score);
        // the ids begin with @: neutralised like any cell
        row->append(pair.score >= settings.threshold || pair.decided ? ",matched,\"'@I"
                                                                     : ",probable,\"'@I");
        append_number(row, a.id);
        row->append("@\",\"'@I");
        append_number(row, b.id);
        row->append("@\",");
        for (std::string_view field : {file_of(d1, a), a.xref, file_of(d2, b), b.xref, a.name,
                                       b.name}) {
            append_csv_field(row, field);
            row->push_back(',');
        }
        thread_local std::string life;
        for (const Person* p : {&a, &b}) {
            life.clear();
            match_append_life_text(&life, *p);
            append_csv_field(row, life);
            row->push_back(p == &a ? ',' : '\r');
        }
        row->push_back('\n');
        return true;
    }, write_back);
    if (const char* failed = platform_atomic_finish(&out->file)) {
        *error = std::string(failed) + ": " + platform_error_text();
        return false;
    }
    return true;
}

bool match_write_csv(const char* path, const Database& d1, const Database& d2,
                     const std::vector<MatchPair>& pairs, const MatchSettings& settings,
                     std::string* error)
{
    CsvOutput out;
    return match_csv_begin(path, &out, error)
           && match_csv_end(&out, d1, d2, pairs, settings, error);
}
