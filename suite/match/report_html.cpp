// match.html: the page's data (JSON), section by section, and the file
// written around it.
//
// The data is compact so that a page of tens of thousands of pairs loads in
// a moment: persons are rows of a table per database holding only the
// persons of pairs and their relatives, and pairs point into those tables.
// The layout is described in suite/match/page/page.js, which reads it.
#include "report_html.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "../../src/platform/platform.h"
#include "page_data.h"
#include "report.h"
#include "workers.h"

using namespace match_page;

namespace {

// The data as pieces handed to put one after another as they are made: the
// rows of the persons are formatted on the workers in blocks that are written
// as they are, never copied into one text (300 000 persons per side: 77 MB).
struct Pieces {
    const std::function<void(std::string&&)>& put;
    std::string out;  ///< the piece being written

    // out, then the blocks of chunks, handed on.
    void add(std::vector<std::vector<std::string>>* chunks)
    {
        put(std::move(out));
        out.clear();
        for (auto& chunk : *chunks)
            for (std::string& text : chunk)
                put(std::move(text));
    }
};

// The identity of the two databases that the page keeps its decisions
// under: their files and what the masters say was committed, so the same
// loads give the same key and any other load another one.
std::string identity(const Database& d1, const Database& d2)
{
    std::string text;
    for (const Database* db : {&d1, &d2}) {
        text += "db" + std::to_string(db->number) + ":" + std::to_string(db->info.persons) + "/"
                + std::to_string(db->info.families) + "/" + std::to_string(db->info.indiLength)
                + "/" + std::to_string(db->info.famLength);
        for (const DbSource& s : db->info.sources)
            text += "|" + s.file + ":" + std::to_string(s.persons) + "/"
                    + std::to_string(s.families);
        text += ";";
    }
    return text;
}

void append_database(std::string* out, const Database& db)
{
    out->append("{\"number\":");
    append_number(out, db.number);
    out->append(",\"persons\":");
    append_number(out, static_cast<long>(db.persons.size()));
    out->append(",\"families\":");
    append_number(out, static_cast<long>(db.families.size()));
    out->append(",\"sources\":[");
    for (size_t k = 0; k < db.info.sources.size(); ++k) {
        const DbSource& s = db.info.sources[k];
        out->append(k ? ",[" : "[");
        append_string(out, s.file);
        out->push_back(',');
        append_number(out, s.persons);
        out->push_back(',');
        append_number(out, s.families);
        out->push_back(']');
    }
    out->append("]}");
}

// What the data is of: the databases (by their identity, which the page
// keeps its decisions under), match.csv's name and the settings.
void put_head(std::string* out, const Database& d1, const Database& d2,
              const MatchSettings& settings, const char* csvName)
{
    out->append("{\"version\":1,\"identity\":");
    append_string(out, identity(d1, d2));
    out->append(",\"csv\":");
    append_string(out, csvName);
    out->append(",\"settings\":{\"threshold\":");
    append_number(out, settings.threshold);
    out->append(",\"probable\":");
    append_number(out, settings.probable);
    out->append(settings.relational ? ",\"relational\":true}" : ",\"relational\":false}");
    out->append(",\"databases\":[");
    append_database(out, d1);
    out->push_back(',');
    append_database(out, d2);
    out->append("]");
}

// The summary counted the report's way, and a histogram of the scores in
// bins of five from the probable score down to a multiple of five, 100 in a
// bin of its own.
void put_summary(std::string* out, const Database& d1, const Database& d2,
                 const MatchSettings& settings, const std::vector<MatchPair>& ordered,
                 size_t matched, const std::vector<uint32_t>& conflicts)
{
    size_t conflicting = static_cast<size_t>(std::count_if(
        conflicts.begin(), conflicts.begin() + static_cast<long>(matched),
        [](uint32_t bits) { return bits != 0; }));
    int from = std::clamp(settings.probable, 0, 100) / 5 * 5;
    std::vector<long> bins(static_cast<size_t>((100 - from) / 5 + 1), 0);
    for (const MatchPair& p : ordered) {
        int score = std::clamp(static_cast<int>(p.score), from, 100);
        ++bins[static_cast<size_t>(score == 100 ? bins.size() - 1 : (score - from) / 5)];
    }
    out->append(",\"summary\":{\"matched\":");
    append_number(out, static_cast<long>(matched));
    out->append(",\"conflicting\":");
    append_number(out, static_cast<long>(conflicting));
    out->append(",\"probable\":");
    append_number(out, static_cast<long>(ordered.size() - matched));
    out->append(",\"only1\":");
    append_number(out, static_cast<long>(d1.persons.size() - matched));
    out->append(",\"only2\":");
    append_number(out, static_cast<long>(d2.persons.size() - matched));
    out->append("},\"histogram\":{\"from\":");
    append_number(out, from);
    out->append(",\"width\":5,\"counts\":[");
    for (size_t k = 0; k < bins.size(); ++k) {
        if (k)
            out->push_back(',');
        append_number(out, bins[k]);
    }
    out->append("]}");
}

// The names of the fields and the parents of the conflict bits, and of the
// relatives' roles.
void put_names(std::string* out)
{
    out->append(",\"fields\":[");
    for (int i = 0; i < MATCH_FIELD_COUNT; ++i) {
        append_string(out, match_field_name(i));
        out->push_back(',');
    }
    out->append("\"father\",\"mother\"],\"roles\":[");
    for (int i = 0; i < MATCH_ROLE_COUNT; ++i) {
        if (i)
            out->push_back(',');
        append_string(out, match_role_name(static_cast<RelativeRole>(i)));
    }
    out->append("]");
}

// How the matcher folds each letter beyond ASCII that the names of the
// pairs hold, so that the page folds a search as the matcher would without
// a folding of its own.
void put_fold(std::string* out, const PersonTable& t1, const PersonTable& t2,
              size_t pairPersons1, size_t pairPersons2)
{
    const Database& d1 = *t1.db;
    const Database& d2 = *t2.db;
    auto letterChunks = run_in_chunks<uint64_t>(
        pairPersons1 + pairPersons2, [&](size_t begin, size_t end, std::vector<uint64_t>* keys) {
            for (size_t r = begin; r < end; ++r)
                collect_letters(r < pairPersons1
                                    ? d1.persons[static_cast<size_t>(t1.people[r])].name
                                    : d2.persons[static_cast<size_t>(t2.people[r - pairPersons1])].name,
                                keys);
            sort_unique(keys);
        });
    std::vector<uint64_t> letters;
    for (const auto& keys : letterChunks)
        letters.insert(letters.end(), keys.begin(), keys.end());
    sort_unique(&letters);
    out->append(",\"fold\":{");
    for (size_t k = 0; k < letters.size(); ++k) {
        if (k)
            out->push_back(',');
        std::string letter = letter_text(letters[k]);
        append_string(out, letter);
        out->push_back(':');
        append_string(out, match_fold(letter));
    }
    out->append("}");
}

// The places of the lines of the cards, each once; 0 is none.
void put_places(std::string* out, const std::vector<std::string_view>& places)
{
    out->append(",\"places\":[");
    for (size_t k = 0; k < places.size(); ++k) {
        if (k)
            out->push_back(',');
        append_string(out, places[k]);
    }
    out->append("]");
}

// Each person: id, xref, source, name, folded name (pair persons only),
// sex, birth line and its place, death line and its place, life dates (0
// when they are the lines' dates), relatives (pair persons only). The rows
// are formatted on the workers (the folding of the names is most of the
// time: 0.24 s on one thread for 80 907 pairs of 100 000 persons a side).
void put_persons(Pieces* pieces, const char* key, const PersonTable& t, const PersonTable& other,
                 size_t pairPersons, const PairRelatives& relatives, bool first,
                 const std::vector<int32_t>& placeNumbers)
{
    std::string& out = pieces->out;
    out.append(",\"");
    out.append(key);
    out.append("\":[");
    auto chunks = run_in_chunks<std::string>(
        t.people.size(),
        [&](size_t begin, size_t end, std::vector<std::string>* result) {
            std::string text;
            for (size_t r = begin; r < end; ++r) {
                const Person& p = t.db->persons[static_cast<size_t>(t.people[r])];
                text.append(r ? ",[" : "[");
                append_number(&text, p.id);
                text.push_back(',');
                append_string(&text, p.xref);
                text.push_back(',');
                append_number(&text, p.source);
                text.push_back(',');
                append_string(&text, p.name);
                text.push_back(',');
                append_string(&text, r < pairPersons ? match_fold(p.name) : std::string());
                text.append(p.sex == 'M' ? ",\"M\"," : p.sex == 'F' ? ",\"F\"," : ",\"U\",");
                EventLine birth = birth_line(p), death = death_line(p);
                append_string(&text, birth.head);
                text.push_back(',');
                append_number(&text, placeNumbers[2 * r]);
                text.push_back(',');
                append_string(&text, death.head);
                text.push_back(',');
                append_number(&text, placeNumbers[2 * r + 1]);
                text.push_back(',');
                thread_local std::string life;
                life.clear();
                match_append_life_text(&life, p);
                if (life_is_lines(life, birth, death))
                    text.push_back('0');
                else
                    append_string(&text, life);
                text.append(",[");
                if (r < pairPersons)
                    relatives.append_of_row(r, first, t, other, &text);
                text.append("]]");
            }
            result->push_back(std::move(text));
        },
        1024);
    pieces->add(&chunks);
    out.append("]");
}

// The rows of decisions.csv to start from: those used and those whose
// persons are gone (not those that contradict others, which the report
// lists for the user to settle), with their lines.
void put_decided(std::string* out, const MatchDecisions* decisions)
{
    out->append(",\"decided\":[");
    bool firstRow = true;
    if (decisions) {
        for (const DecisionOutcome& o : decisions->rows) {
            if (o.fate == DecisionFate::contradicts)
                continue;
            out->append(firstRow ? "[" : ",[");
            firstRow = false;
            append_string(out, o.row.decision == Decision::same ? "same" : "different");
            for (const std::string* field : {&o.row.file1, &o.row.xref1, &o.row.file2, &o.row.xref2,
                                             &o.row.note}) {
                out->push_back(',');
                append_string(out, *field);
            }
            out->push_back(',');
            append_number(out, o.row.line);
            out->push_back(']');
        }
    }
    out->append("]");
}

// Each pair: row in persons1, row in persons2, score, matched (1) or
// probable (0), agreeing fields, conflicts (fields and parents), the line of
// decisions.csv that decided it the same (0: none).
void put_pairs(Pieces* pieces, const std::vector<MatchPair>& ordered, size_t matched,
               const PersonTable& t1, const PersonTable& t2,
               const std::vector<uint32_t>& conflicts, const MatchDecisions* decisions)
{
    pieces->out.append(",\"pairs\":[");
    auto pairChunks = run_in_chunks<std::string>(
        ordered.size(), [&](size_t begin, size_t end, std::vector<std::string>* result) {
            std::string text;
            for (size_t k = begin; k < end; ++k) {
                const MatchPair& p = ordered[k];
                text.append(k ? ",[" : "[");
                append_number(&text, t1.row[static_cast<size_t>(p.a)]);
                text.push_back(',');
                append_number(&text, t2.row[static_cast<size_t>(p.b)]);
                text.push_back(',');
                append_number(&text, p.score);
                text.append(k < matched ? ",1," : ",0,");
                append_number(&text, p.agrees);
                text.push_back(',');
                append_number(&text, static_cast<long>(conflicts[k]));
                text.push_back(',');
                append_number(&text, p.decided && decisions ? decisions->same_line(p.a, p.b) : 0);
                text.push_back(']');
            }
            result->push_back(std::move(text));
        },
        8192);
    pieces->add(&pairChunks);
    pieces->out.append("]");
}

// The data, its sections in order, as pieces handed to put.
void html_data(const Database& d1, const Database& d2, const std::vector<MatchPair>& pairs,
               const MatchSettings& settings, const char* csvName,
               const MatchDecisions* decisions, const std::function<void(std::string&&)>& put)
{
    // The report's order: matched pairs by database 1's id, then the
    // probable ones best first.
    std::vector<MatchPair> ordered, probable;
    match_split_pairs(d1, pairs, settings, &ordered, &probable);
    size_t matched = ordered.size();
    ordered.insert(ordered.end(), probable.begin(), probable.end());

    // The persons of the pairs first, in pair order, then their relatives.
    PersonTable t1(d1), t2(d2);
    for (const MatchPair& p : ordered) {
        t1.add(p.a);
        t2.add(p.b);
    }
    size_t pairPersons1 = t1.people.size(), pairPersons2 = t2.people.size();
    PairRelatives relatives(d1, d2, ordered, matched, &t1, &t2);

    Pieces pieces{put, std::string()};
    put_head(&pieces.out, d1, d2, settings, csvName);
    put_summary(&pieces.out, d1, d2, settings, ordered, matched, relatives.conflicts);
    put_names(&pieces.out);
    put_fold(&pieces.out, t1, t2, pairPersons1, pairPersons2);
    // The places are numbered in the order of the rows first, then the rows
    // are formatted.
    PlaceNumbers placeNumbers;
    std::vector<int32_t> placeNumbers1 = placeNumbers.of_rows(t1);
    std::vector<int32_t> placeNumbers2 = placeNumbers.of_rows(t2);
    put_places(&pieces.out, placeNumbers.places);
    put_persons(&pieces, "persons1", t1, t2, pairPersons1, relatives, true, placeNumbers1);
    put_persons(&pieces, "persons2", t2, t1, pairPersons2, relatives, false, placeNumbers2);
    put_decided(&pieces.out, decisions);
    put_pairs(&pieces, ordered, matched, t1, t2, relatives.conflicts, decisions);
    pieces.out.append("}");
    put(std::move(pieces.out));
}

}  // namespace

std::string match_html_data(const Database& d1, const Database& d2,
                            const std::vector<MatchPair>& pairs, const MatchSettings& settings,
                            const char* csvName, const MatchDecisions* decisions)
{
    std::string data;
    html_data(d1, d2, pairs, settings, csvName, decisions,
              [&data](std::string&& piece) { data.append(piece); });
    return data;
}

bool match_write_html(const char* path, const Database& d1, const Database& d2,
                      const std::vector<MatchPair>& pairs, const MatchSettings& settings,
                      const char* csvName, std::string* error,
                      const MatchDecisions* decisions)
{
    std::string temp = std::string(path) + ".tmp";
    PlatformAtomicFile file;
    if (platform_atomic_open(path, temp.c_str(), &file) != 0) {
        *error = temp + ": " + std::strerror(errno);
        return false;
    }
    // Each piece written as it is made, the disk taking them every few
    // megabytes while the next are made (platform_atomic_write_back).
    std::fwrite(match_page_head, 1, match_page_head_size, file.stream);
    size_t unsent = 0;
    html_data(d1, d2, pairs, settings, csvName, decisions, [&](std::string&& piece) {
        std::fwrite(piece.data(), 1, piece.size(), file.stream);
        unsent += piece.size();
        if (unsent >= static_cast<size_t>(WRITE_BACK_BYTES)) {
            platform_atomic_write_back(&file);
            unsent = 0;
        }
        std::string().swap(piece);  // its memory goes at once, not with the rest
    });
    std::fwrite(match_page_tail, 1, match_page_tail_size, file.stream);
    if (const char* failed = platform_atomic_finish(&file)) {
        *error = std::string(failed) + ": " + platform_error_text();
        return false;
    }
    return true;
}
