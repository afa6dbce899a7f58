// match.html: the page's data (JSON) and the file written around it.
//
// The data is compact so that a page of tens of thousands of pairs loads in
// a moment: persons are rows of a table per database holding only the
// persons of pairs and their relatives, and pairs point into those tables.
// The layout is described in suite/match/page/page.js, which reads it.
#include "report_html.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "../../src/platform/platform.h"
#include "report.h"
#include "workers.h"

namespace {

// ---- JSON text ----

void append_number(std::string* out, long n)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out->append(digits, static_cast<size_t>(end - digits));
}

// A JSON string that can stand inside a script element: '<' is escaped, so
// no "</script" or "<!--" can close or change the element, and so are
// U+2028 and U+2029, which older JavaScript parsers take for line ends.
void append_string(std::string* out, std::string_view text)
{
    out->push_back('"');
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out->append("\\\""); continue;
        case '\\': out->append("\\\\"); continue;
        case '\n': out->append("\\n"); continue;
        case '\r': out->append("\\r"); continue;
        case '\t': out->append("\\t"); continue;
        case '<': out->append("\\u003c"); continue;
        default: break;
        }
        if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out->append("\\u00");
            out->push_back(hex[c >> 4]);
            out->push_back(hex[c & 15]);
        } else if (c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80'
                   && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out->append(text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
            i += 2;
        } else {
            out->push_back(static_cast<char>(c));
        }
    }
    out->push_back('"');
}

// ---- What the cards show ----

// A line of a card ("b. 12 MAR 1842, Salem, Essex") as the data holds it:
// the label with the date ("b. 12 MAR 1842", or "b." without a date) and the
// place apart, for places repeat and the data holds each once.
struct EventLine {
    std::string head;        ///< empty when the line is
    std::string_view place;  ///< empty when none
};

EventLine event_line(const char* label, const MatchEvent& e)
{
    if (e.dateText().empty() && e.place().empty())
        return {};
    std::string head = label;
    if (!e.dateText().empty()) {
        head += ' ';
        head += e.dateText();
    }
    return {head, e.place()};
}

// The events of the birth and death lines, as the report's columns show
// them: christening and burial stand in for a birth or death with neither
// date nor place.
const MatchEvent& birth_event(const Person& p)
{
    return p.birth.dateText().empty() && p.birth.place().empty() ? p.christening : p.birth;
}

const MatchEvent& death_event(const Person& p)
{
    return p.death.dateText().empty() && p.death.place().empty() ? p.burial : p.death;
}

EventLine birth_line(const Person& p)
{
    return event_line(&birth_event(p) == &p.birth ? "b." : "chr.", birth_event(p));
}

EventLine death_line(const Person& p)
{
    return event_line(&death_event(p) == &p.death ? "d." : "bur.", death_event(p));
}

// Whether the life dates (match_life_text) are the dates of the two lines
// joined by ", ", as they nearly always are: the data then leaves them out.
bool life_is_lines(const std::string& life, const EventLine& birth, const EventLine& death)
{
    std::string joined;
    for (const EventLine* line : {&birth, &death}) {
        if (line->head.find(' ') == std::string::npos)
            continue;
        if (!joined.empty())
            joined += ", ";
        joined += line->head;
    }
    return joined == life;
}

// Bits beside the MatchField ones for the conflicts of a card: a parent
// that both sides name but whom match did not pair.
constexpr uint32_t CONFLICT_FATHER = 1u << MATCH_FIELD_COUNT;
constexpr uint32_t CONFLICT_MOTHER = 1u << (MATCH_FIELD_COUNT + 1);

// The persons of one database that the page shows, as rows of a table.
struct PersonTable {
    const Database* db;
    std::vector<int32_t> row;     ///< by person index: row in the table, or -1
    std::vector<int32_t> people;  ///< by row: person index
    explicit PersonTable(const Database& d) : db(&d), row(d.persons.size(), -1) {}
    int32_t add(int32_t person)
    {
        int32_t& r = row[static_cast<size_t>(person)];
        if (r < 0) {
            r = static_cast<int32_t>(people.size());
            people.push_back(person);
        }
        return r;
    }
};

// The letters of text from U+0080 on (the bytes of a sequence from its
// lead byte, as far as the text goes), each as a number that sorts as its
// bytes do: the bytes from the top, then their count.
void collect_letters(std::string_view text, std::vector<uint64_t>* letters)
{
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        n = std::min(n, text.size() - i);
        if (c >= 0xC0) {
            uint64_t key = n;
            for (size_t k = 0; k < n; ++k)
                key |= uint64_t{static_cast<unsigned char>(text[i + k])} << (56 - 8 * k);
            letters->push_back(key);
        }
        i += n;
    }
}

std::string letter_text(uint64_t key)
{
    std::string text;
    for (size_t k = 0; k < (key & 7); ++k)
        text.push_back(static_cast<char>(key >> (56 - 8 * k) & 0xFF));
    return text;
}

void sort_unique(std::vector<uint64_t>* v)
{
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
}

// A number for each place of the cards, each place once and 0 for none, in
// the order of the rows that show them. The events point to places kept
// once per thread of the load, so most are known by their record.
class PlaceNumbers {
public:
    // The numbers of the birth and death lines' places of t's rows, two a
    // row. Each chunk of rows finds its own places, in the order they come,
    // on the workers; numbered chunk after chunk, they are numbered in the
    // order of the rows (300 000 persons per side: 0.12 s for the rows one
    // by one on one thread).
    std::vector<int32_t> of_rows(const PersonTable& t)
    {
        constexpr size_t CHUNK = 4096;
        struct Found {
            std::vector<const EventPlace*> places;  ///< each once, in the order of the rows
            std::vector<uint32_t> at;               ///< by line: 1 + index into places, 0: none
        };
        auto chunks = run_in_chunks<Found>(
            t.people.size(),
            [&](size_t begin, size_t end, std::vector<Found>* result) {
                Found found;
                std::unordered_map<const EventPlace*, uint32_t> seen;
                for (size_t r = begin; r < end; ++r) {
                    const Person& p = t.db->persons[static_cast<size_t>(t.people[r])];
                    for (const MatchEvent* e : {&birth_event(p), &death_event(p)}) {
                        if (e->place().empty()) {
                            found.at.push_back(0);
                            continue;
                        }
                        auto [known, added] =
                            seen.emplace(e->where, static_cast<uint32_t>(found.places.size() + 1));
                        if (added)
                            found.places.push_back(e->where);
                        found.at.push_back(known->second);
                    }
                }
                result->push_back(std::move(found));
            },
            CHUNK);
        std::vector<std::vector<int32_t>> numbers(chunks.size());
        for (size_t c = 0; c < chunks.size(); ++c)
            for (const EventPlace* place : chunks[c][0].places)
                numbers[c].push_back(number(place));
        std::vector<int32_t> lines(2 * t.people.size());
        WorkerPool::instance().run(chunks.size(), [&](size_t c) {
            const std::vector<uint32_t>& at = chunks[c][0].at;
            for (size_t i = 0; i < at.size(); ++i)
                lines[2 * c * CHUNK + i] = at[i] ? numbers[c][at[i] - 1] : 0;
        });
        return lines;
    }
    std::vector<std::string_view> places{std::string_view()};

private:
    int32_t number(const EventPlace* place)
    {
        auto [known, added] = byRecord_.emplace(place, 0);
        if (!added)
            return known->second;
        auto [at, fresh] = byText_.emplace(place->text, static_cast<int32_t>(places.size()));
        if (fresh)
            places.push_back(place->text);
        known->second = at->second;
        return at->second;
    }
    std::unordered_map<const EventPlace*, int32_t> byRecord_;
    std::unordered_map<std::string_view, int32_t> byText_;
};

// For each pair person's row, the pairs it is in: those of row r are
// pairs[start[r]] .. pairs[start[r + 1] - 1].
struct PairsOfRows {
    std::vector<uint32_t> start, pairs;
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

}  // namespace

namespace {

// The data as pieces handed to put one after another as they are made: the
// rows of the persons are formatted on the workers in blocks that are written
// as they are, never copied into one text (300 000 persons per side: 77 MB).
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

    std::vector<int32_t> of1(d1.persons.size(), -1), of2(d2.persons.size(), -1);
    for (size_t k = 0; k < matched; ++k) {
        of1[static_cast<size_t>(ordered[k].a)] = ordered[k].b;
        of2[static_cast<size_t>(ordered[k].b)] = ordered[k].a;
    }

    // The persons of the pairs first, in pair order, then their relatives.
    PersonTable t1(d1), t2(d2);
    for (const MatchPair& p : ordered) {
        t1.add(p.a);
        t2.add(p.b);
    }
    size_t pairPersons1 = t1.people.size(), pairPersons2 = t2.people.size();
    // Each pair person's relatives as rows of numbers: role, row, and the
    // row of the relative on the other side it is joined to as a matched
    // pair (-1 when none), or else the id its matched counterpart has in the
    // other database, where it is no relative of this pair (0 when none).
    // Found on the workers with person indices (0.1 s on one thread for
    // 80 907 pairs), then turned into rows in pair order. A chunk's pairs keep
    // theirs in one list (a list of each pair's own took 0.05 s to free at
    // 300 000 persons per side).
    struct Found {
        std::vector<int32_t> entries;  ///< role, person, joined person or -1, id elsewhere or 0
        std::vector<uint32_t> at;      ///< by pair: where database 1's relatives begin, then 2's; one more at the end
        std::vector<uint32_t> conflicts;
    };
    auto found = run_in_chunks<Found>(
        ordered.size(), [&](size_t begin, size_t end, std::vector<Found>* result) {
            std::vector<MatchRelative> r1, r2;
            Found f;
            auto list = [&f](const std::vector<MatchRelative>& ours,
                             const std::vector<MatchRelative>& theirs,
                             const std::vector<int32_t>& link, const Database& other) {
                f.at.push_back(static_cast<uint32_t>(f.entries.size()));
                for (const MatchRelative& r : ours) {
                    int32_t to = link[static_cast<size_t>(r.person)];
                    bool joined = to >= 0 && match_has_relative(theirs, to);
                    f.entries.insert(f.entries.end(),
                                     {static_cast<int32_t>(r.role), r.person, joined ? to : -1,
                                      !joined && to >= 0 ? other.persons[static_cast<size_t>(to)].id
                                                         : 0});
                }
            };
            for (size_t k = begin; k < end; ++k) {
                const MatchPair& p = ordered[k];
                match_relatives_of(d1, p.a, &r1);
                match_relatives_of(d2, p.b, &r2);
                list(r1, r2, of1, d2);
                list(r2, r1, of2, d1);
                uint32_t conflicts = p.conflicts & ((1u << MATCH_FIELD_COUNT) - 1);  // fields only
                int32_t f1 = match_father(d1, p.a), f2 = match_father(d2, p.b);
                int32_t m1 = match_mother(d1, p.a), m2 = match_mother(d2, p.b);
                if (f1 >= 0 && f2 >= 0 && of1[static_cast<size_t>(f1)] != f2)
                    conflicts |= CONFLICT_FATHER;
                if (m1 >= 0 && m2 >= 0 && of1[static_cast<size_t>(m1)] != m2)
                    conflicts |= CONFLICT_MOTHER;
                f.conflicts.push_back(conflicts);
            }
            f.at.push_back(static_cast<uint32_t>(f.entries.size()));
            result->push_back(std::move(f));
        },
        REPORT_CHUNK);
    // The relatives of pair k on one side, as entries from begin to end.
    auto relatives_of_pair = [&found](size_t k, bool first) {
        const Found& f = found[k / REPORT_CHUNK][0];
        const uint32_t* at = f.at.data() + 2 * (k % REPORT_CHUNK) + (first ? 0 : 1);
        return std::make_pair(f.entries.data() + at[0], f.entries.data() + at[1]);
    };
    // The rows of the relatives, numbered in pair order (database 1's
    // relatives of a pair, then database 2's), as the data lists them.
    std::vector<uint32_t> conflicts(ordered.size());
    for (size_t k = 0; k < ordered.size(); ++k) {
        for (int side = 0; side < 2; ++side) {
            PersonTable* mine = side == 0 ? &t1 : &t2;
            PersonTable* other = side == 0 ? &t2 : &t1;
            auto [begin, end] = relatives_of_pair(k, side == 0);
            for (const int32_t* e = begin; e != end; e += 4) {
                mine->add(e[1]);
                if (e[2] >= 0)
                    other->add(e[2]);
            }
        }
        conflicts[k] = found[k / REPORT_CHUNK][0].conflicts[k % REPORT_CHUNK];
    }
    // The pairs of each pair person's row, in pair order (a person of
    // several pairs lists the relatives of each in turn).
    auto pairs_of_rows = [&ordered](size_t rows, const PersonTable& t, bool first) {
        PairsOfRows of;
        of.start.assign(rows + 1, 0);
        auto row = [&](const MatchPair& p) {
            return static_cast<size_t>(t.row[static_cast<size_t>(first ? p.a : p.b)]);
        };
        for (const MatchPair& p : ordered)
            ++of.start[row(p) + 1];
        for (size_t r = 0; r < rows; ++r)
            of.start[r + 1] += of.start[r];
        of.pairs.resize(ordered.size());
        std::vector<uint32_t> next(of.start.begin(), of.start.end() - 1);
        for (size_t k = 0; k < ordered.size(); ++k)
            of.pairs[next[row(ordered[k])]++] = static_cast<uint32_t>(k);
        return of;
    };
    PairsOfRows rel1 = pairs_of_rows(pairPersons1, t1, true);
    PairsOfRows rel2 = pairs_of_rows(pairPersons2, t2, false);
    // One relative as the data gives it: role, row, row joined to or -1, id
    // elsewhere or 0.
    auto relatives_text = [&relatives_of_pair](const PairsOfRows& of, size_t r, bool first,
                                               const PersonTable& mine, const PersonTable& other,
                                               std::string* text) {
        bool any = false;
        for (uint32_t at = of.start[r]; at < of.start[r + 1]; ++at) {
            auto [begin, end] = relatives_of_pair(of.pairs[at], first);
            for (const int32_t* e = begin; e != end; e += 4) {
                if (any)
                    text->push_back(',');
                any = true;
                append_number(text, e[0]);
                text->push_back(',');
                append_number(text, mine.row[static_cast<size_t>(e[1])]);
                text->push_back(',');
                append_number(text, e[2] >= 0 ? other.row[static_cast<size_t>(e[2])] : -1);
                text->push_back(',');
                append_number(text, e[3]);
            }
        }
    };
    size_t conflicting = static_cast<size_t>(std::count_if(
        conflicts.begin(), conflicts.begin() + static_cast<long>(matched),
        [](uint32_t bits) { return bits != 0; }));

    // Histogram of scores in bins of five from the probable score down to a
    // multiple of five, 100 in a bin of its own.
    int from = std::clamp(settings.probable, 0, 100) / 5 * 5;
    std::vector<long> bins(static_cast<size_t>((100 - from) / 5 + 1), 0);
    for (const MatchPair& p : ordered) {
        int score = std::clamp(static_cast<int>(p.score), from, 100);
        ++bins[static_cast<size_t>(score == 100 ? bins.size() - 1 : (score - from) / 5)];
    }

    std::string out;  // the piece being written
    auto add_pieces = [&put, &out](std::vector<std::vector<std::string>>* chunks) {
        put(std::move(out));
        out.clear();
        for (auto& chunk : *chunks)
            for (std::string& text : chunk)
                put(std::move(text));
    };
    out.append("{\"version\":1,\"identity\":");
    append_string(&out, identity(d1, d2));
    out.append(",\"csv\":");
    append_string(&out, csvName);
    out.append(",\"settings\":{\"threshold\":");
    append_number(&out, settings.threshold);
    out.append(",\"probable\":");
    append_number(&out, settings.probable);
    out.append(settings.relational ? ",\"relational\":true}" : ",\"relational\":false}");
    out.append(",\"databases\":[");
    append_database(&out, d1);
    out.push_back(',');
    append_database(&out, d2);
    out.append("],\"summary\":{\"matched\":");
    append_number(&out, static_cast<long>(matched));
    out.append(",\"conflicting\":");
    append_number(&out, static_cast<long>(conflicting));
    out.append(",\"probable\":");
    append_number(&out, static_cast<long>(ordered.size() - matched));
    out.append(",\"only1\":");
    append_number(&out, static_cast<long>(d1.persons.size() - matched));
    out.append(",\"only2\":");
    append_number(&out, static_cast<long>(d2.persons.size() - matched));
    out.append("},\"histogram\":{\"from\":");
    append_number(&out, from);
    out.append(",\"width\":5,\"counts\":[");
    for (size_t k = 0; k < bins.size(); ++k) {
        if (k)
            out.push_back(',');
        append_number(&out, bins[k]);
    }
    out.append("]},\"fields\":[");
    for (int i = 0; i < MATCH_FIELD_COUNT; ++i) {
        append_string(&out, match_field_name(i));
        out.push_back(',');
    }
    out.append("\"father\",\"mother\"],\"roles\":[");
    for (int i = 0; i < MATCH_ROLE_COUNT; ++i) {
        if (i)
            out.push_back(',');
        append_string(&out, match_role_name(static_cast<RelativeRole>(i)));
    }
    out.append("]");

    // How the matcher folds each letter beyond ASCII that the names of the
    // pairs hold, so that the page folds a search as the matcher would
    // without a folding of its own.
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
    out.append(",\"fold\":{");
    for (size_t k = 0; k < letters.size(); ++k) {
        if (k)
            out.push_back(',');
        std::string letter = letter_text(letters[k]);
        append_string(&out, letter);
        out.push_back(':');
        append_string(&out, match_fold(letter));
    }
    out.append("}");

    // The places of the lines of the cards, each once; 0 is none.
    PlaceNumbers placeNumbers;
    std::vector<std::string_view>& places = placeNumbers.places;

    // Each person: id, xref, source, name, folded name (pair persons only),
    // sex, birth line and its place, death line and its place, life dates (0
    // when they are the lines' dates), relatives (pair persons only). The
    // places are numbered in the order of the rows first; then the rows are
    // formatted on the workers (the folding of the names is most of the
    // time: 0.24 s on one thread for 80 907 pairs of 100 000 persons a side).
    std::vector<int32_t> placeNumbers1 = placeNumbers.of_rows(t1);
    std::vector<int32_t> placeNumbers2 = placeNumbers.of_rows(t2);
    out.append(",\"places\":[");
    for (size_t k = 0; k < places.size(); ++k) {
        if (k)
            out.push_back(',');
        append_string(&out, places[k]);
    }
    out.append("]");
    auto persons = [&](const char* key, const PersonTable& t, const PersonTable& other,
                       size_t pairPersons, const PairsOfRows& rel, bool first,
                       const std::vector<int32_t>& placeNumbers) {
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
                    std::string life = match_life_text(p);
                    if (life_is_lines(life, birth, death))
                        text.push_back('0');
                    else
                        append_string(&text, life);
                    text.append(",[");
                    if (r < pairPersons)
                        relatives_text(rel, r, first, t, other, &text);
                    text.append("]]");
                }
                result->push_back(std::move(text));
            },
            1024);
        add_pieces(&chunks);
        out.append("]");
    };
    persons("persons1", t1, t2, pairPersons1, rel1, true, placeNumbers1);
    persons("persons2", t2, t1, pairPersons2, rel2, false, placeNumbers2);

    // The rows of decisions.csv to start from: those used and those whose
    // persons are gone (not those that contradict others, which the report
    // lists for the user to settle), with their lines.
    out.append(",\"decided\":[");
    bool firstRow = true;
    if (decisions) {
        for (const DecisionOutcome& o : decisions->rows) {
            if (o.fate == DecisionFate::contradicts)
                continue;
            out.append(firstRow ? "[" : ",[");
            firstRow = false;
            append_string(&out, o.row.decision == Decision::same ? "same" : "different");
            for (const std::string* field : {&o.row.file1, &o.row.xref1, &o.row.file2, &o.row.xref2,
                                             &o.row.note}) {
                out.push_back(',');
                append_string(&out, *field);
            }
            out.push_back(',');
            append_number(&out, o.row.line);
            out.push_back(']');
        }
    }
    out.append("]");

    // Each pair: row in persons1, row in persons2, score, matched (1) or
    // probable (0), agreeing fields, conflicts (fields and parents), the
    // line of decisions.csv that decided it the same (0: none).
    out.append(",\"pairs\":[");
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
    add_pieces(&pairChunks);
    out.append("]}");
    put(std::move(out));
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
    if (std::ferror(file.stream) != 0) {
        *error = temp + ": " + std::strerror(errno);
        platform_atomic_abandon(&file);
        return false;
    }
    if (platform_atomic_commit(&file) != 0) {
        *error = std::string(path) + ": " + platform_error_text();
        return false;
    }
    return true;
}
