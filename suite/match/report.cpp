// The report on standard output, section by section (match.csv is
// csv.cpp's; a pair's lines are report_pair.cpp's).
//
// The report is plain text that fits an 80-column terminal (no line is longer
// than 79 columns, counted in characters, not bytes) and depends on nothing
// but the databases and the settings: no dates, paths or timings in it.
#include "report.h"
#include "decisions.h"
#include "match.h"
#include "report_parts.h"
#include "workers.h"

#include <cstdio>

using namespace match_report;

namespace {

// What became of each row of decisions.csv.
void put_decisions(std::string* out, const Database& d1, const Database& d2,
                   const MatchDecisions& decisions)
{
    // Only the used rows are counted and the rest follow by subtraction, so the two figures in the
    // heading add up to the number of rows: 10 rows of which 7 were used read "7 used, 3 not
    // used".
    size_t used = 0;
    for (const DecisionOutcome& o : decisions.rows)
        used += o.fate == DecisionFate::used;
    put_heading(out, std::string("Decisions in ") + MATCH_DECISIONS_FILE + ": "
                         + std::to_string(used) + " used, "
                         + std::to_string(decisions.rows.size() - used) + " not used");
    out->push_back('\n');
    for (const DecisionOutcome& o : decisions.rows) {
        std::string what = o.row.decision == Decision::same ? "same" : "different";
        std::string line = "line " + std::to_string(o.row.line) + ": " + what + ": ";
        auto person = [](const std::string& file, const std::string& xref) {
            return file + " " + xref;
        };
        // Only used and contradicts look up o.a and o.b as indices into persons. The three missing
        // fates print the file and xref as the row gives them, so they need no person to exist in
        // the database.
        switch (o.fate) {
        case DecisionFate::used:
            line += pair_title(d1.persons[static_cast<size_t>(o.a)],
                               d2.persons[static_cast<size_t>(o.b)]);
            break;
        case DecisionFate::missing1:
            line += "not used: database 1 holds no " + person(o.row.file1, o.row.xref1);
            break;
        case DecisionFate::missing2:
            line += "not used: database 2 holds no " + person(o.row.file2, o.row.xref2);
            break;
        case DecisionFate::missing_both:
            line += "not used: database 1 holds no " + person(o.row.file1, o.row.xref1)
                    + " and database 2 no " + person(o.row.file2, o.row.xref2);
            break;
        case DecisionFate::contradicts:
            line += "not used: " + pair_title(d1.persons[static_cast<size_t>(o.a)],
                                              d2.persons[static_cast<size_t>(o.b)])
                    + " contradicts line " + std::to_string(o.otherLine);
            break;
        }
        put_wrapped(out, line, 2, 4);
    }
}

// The singular is for exactly 1, so zero takes the plural: 0 gives "0 persons", 1 gives "1
// person".
std::string count_text(int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void put_database(std::string* out, const Database& db)
{
    // The strings behind both c_str() calls are temporaries that live until the end of this
    // statement, long enough for the formatting.
    put_text(out, "Database %d: %s, %s\n", db.number,
                 count_text(static_cast<int64_t>(db.persons.size()), "person", "persons").c_str(),
                 count_text(static_cast<int64_t>(db.families.size()), "family", "families").c_str());
    for (const DbSource& s : db.info.sources)
        put_wrapped(out, s.file + ": " + count_text(s.persons, "person", "persons") + ", "
                             + count_text(s.families, "family", "families"),
                    2, 4);
}

// put_pairs, each block made safe for the terminal on the worker that
// formatted it.
template <typename Format>
size_t put_visible(FILE* out, const std::vector<MatchPair>& pairs, const Format& format)
{
    // The offset is taken before format runs, so only what this pair appended is scanned and text
    // already in s is left alone. The result of format is passed on, since sections 2 and 3 use
    // the returned total as the number of pairs that had something to say.
    return put_pairs(out, pairs, [&](const MatchPair& p, std::string* s) {
        size_t from = s->size();
        bool wrote = format(p, s);
        match_make_visible(s, from);
        return wrote;
    });
}

}  // namespace

void match_write_report(FILE* out, const Database& d1, const Database& d2,
                        const std::vector<MatchPair>& pairs, const MatchSettings& settings,
                        const char* csvName, const MatchDecisions* decisions)
{
    std::vector<MatchPair> matched, probable;
    match_split_pairs(d1, pairs, settings, &matched, &probable);
    // Both directions start at -1, for nobody, and are filled from the matched pairs alone. A
    // relative who is only in a probable pair therefore counts as unmatched in the sections below.
    // The maps must be complete before the first put_visible, whose formatters read them.
    Links links{std::vector<int32_t>(d1.persons.size(), -1), std::vector<int32_t>(d2.persons.size(), -1)};
    for (const MatchPair& p : matched) {
        links.of1[static_cast<size_t>(p.a)] = p.b;
        links.of2[static_cast<size_t>(p.b)] = p.a;
    }

    std::string text;
    // Headings and short lines collect in text, while put_visible writes to out directly. Every
    // put_visible must therefore come after a flush, or its pairs would appear above their own
    // heading. Clearing text afterwards keeps a section from being written twice and lets the next
    // escaping start at offset 0.
    auto flush = [out, &text]() {
        match_make_visible(&text, 0);
        std::fwrite(text.data(), 1, text.size(), out);
        text.clear();
    };
    put_text(&text, "Tivmor match report\n");
    put_rule(&text);
    put_database(&text, d1);
    put_database(&text, d2);
    put_text(&text, "Matched from score %d, probable from %d; relational evidence %s.\n",
             settings.threshold, settings.probable, settings.relational ? "on" : "off");

    // The pointer may be null, its default, so it is tested before it is followed. Without rows
    // the section is left out, heading included.
    if (decisions && !decisions->empty())
        put_decisions(&text, d1, d2, *decisions);

    put_heading(&text, "1. Persons in both databases: " + std::to_string(matched.size()));
    if (matched.empty())
        put_text(&text, "\n  None.\n");
    flush();
    put_visible(out, matched, [&](const MatchPair& p, std::string* s) {
        put_pair(s, d1, d2, p, links, decisions);
        return true;
    });

    put_heading(&text, "2. What one database adds to the other");
    flush();
    // The formatter runs on the workers, so each thread keeps its own two lists and reuses their
    // memory from pair to pair. Nothing carries over, because match_relatives_of clears its list
    // first.
    size_t adding = put_visible(out, matched, [&](const MatchPair& p, std::string* s) {
        // each side's relatives listed once for both lists
        thread_local std::vector<MatchRelative> r1, r2;
        match_relatives_of(d1, p.a, &r1);
        match_relatives_of(d2, p.b, &r2);
        std::vector<std::string> add1 = added_relatives(d1, d2, r1, r2, links.of1, 2);
        // The mirror of the call above: databases, relatives and link map all change sides
        // together. Swapping only some of them would look up ids of one database in the other's
        // map.
        std::vector<std::string> add2 = added_relatives(d2, d1, r2, r1, links.of2, 1);
        // Leaving before anything is appended keeps the pair out of the section and out of adding.
        if (add1.empty() && add2.empty())
            return false;
        s->push_back('\n');
        put_wrapped(s, pair_title(d1.persons[static_cast<size_t>(p.a)],
                                  d2.persons[static_cast<size_t>(p.b)]),
                    2, 4);
        for (const std::string& line : add1)
            put_wrapped(s, "database 1 adds: " + line, EVIDENCE_INDENT, 4);
        for (const std::string& line : add2)
            put_wrapped(s, "database 2 adds: " + line, EVIDENCE_INDENT, 4);
        return true;
    });
    // Whether the section is empty is known only once every pair has been formatted, unlike
    // sections 1 and 4, which can test their vectors beforehand. The line waits in text and goes
    // out with the heading of section 3. It also appears when there are no matched pairs.
    if (adding == 0)
        put_text(&text, "\n  Nothing: the relatives of every matched pair are matched too.\n");

    put_heading(&text, "3. Conflicts of matched pairs");
    flush();
    size_t conflicting = put_visible(out, matched, [&](const MatchPair& p, std::string* s) {
        const Person& a = d1.persons[static_cast<size_t>(p.a)];
        const Person& b = d2.persons[static_cast<size_t>(p.b)];
        // Conflicts come from two sources: the pair's own conflict bits, and its parents compared
        // through links. A pair with lines from both is still counted once in conflicting, which
        // the summary reuses.
        std::vector<std::string> lines = conflict_lines(a, b, p.conflicts);
        for (const std::string& line : parent_conflicts(d1, d2, p, links))
            lines.push_back(line);
        if (lines.empty())
            return false;
        s->push_back('\n');
        put_wrapped(s, pair_title(a, b), 2, 4);
        for (const std::string& line : lines)
            put_wrapped(s, line, EVIDENCE_INDENT, 4);
        return true;
    });
    if (conflicting == 0)
        put_text(&text, "\n  None.\n");

    put_heading(&text, "4. Probable pairs, for you to judge: " + std::to_string(probable.size()));
    if (probable.empty())
        put_text(&text, "\n  None.\n");
    flush();
    put_visible(out, probable, [&](const MatchPair& p, std::string* s) {
        put_pair(s, d1, d2, p, links, decisions);
        return true;
    });

    put_heading(&text, "Summary");
    // Two spaces, a label padded to 34 columns and a number right-aligned in 8 make rows 44
    // columns wide. The longest labels here have 32 characters, so a longer one has two columns to
    // spare before the numbers shift.
    auto row = [&text](const char* label, size_t n) {
        put_text(&text, "  %-34s%8zu\n", label, n);
    };
    row("Persons in database 1", d1.persons.size());
    row("Persons in database 2", d2.persons.size());
    row("Matched pairs", matched.size());
    row("Matched pairs with conflicts", conflicting);
    row("Probable pairs", probable.size());
    // Relies on a person being in at most one matched pair; otherwise the unsigned difference
    // would be too small or wrap around. Persons of probable pairs are included: of 100 persons
    // with 60 matched and 10 probable, 40 are counted here.
    row("Only in database 1 (not matched)", d1.persons.size() - matched.size());
    row("Only in database 2 (not matched)", d2.persons.size() - matched.size());
    put_text(&text, "\nThe %zu matched and probable pairs are in %s in the current directory.\n",
             matched.size() + probable.size(), csvName);
    // The summary is still only in text at this point, and nothing else writes it out.
    flush();
}
