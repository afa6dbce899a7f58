// The report on standard output (match.csv is csv.cpp's).
//
// The report is plain text that fits an 80-column terminal (no line is longer
// than 79 columns, counted in characters, not bytes) and depends on nothing
// but the databases and the settings: no dates, paths or timings in it.
#include "report.h"
#include "decisions.h"
#include "match.h"
#include "workers.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "../../src/platform/platform.h"

// ---- Text layout ----

static constexpr size_t REPORT_WIDTH = 79;
static constexpr size_t CELL_WIDTH = 36;     // one person's column in a pair
static constexpr size_t SCORE_WIDTH = 6;     // "  98  " before the left column
static constexpr size_t ID_WIDTH = 6;        // "I12   " before the name
static constexpr size_t EVIDENCE_INDENT = 6;

namespace {

// Columns a UTF-8 text takes: one per character.
size_t columns(std::string_view s)
{
    size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

// The byte offset after the first n characters of s.
size_t bytes_for_columns(std::string_view s, size_t n)
{
    size_t i = 0, cols = 0;
    while (i < s.size()) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (cols == n)
                break;
            ++cols;
        }
        ++i;
    }
    return i;
}

// Breaks text into lines of at most width columns at blanks, appended to
// lines; the lines after the first start with hang blanks. A word longer than
// a line is cut.
void wrap(std::string_view text, size_t width, size_t hang, std::vector<std::string>* lines)
{
    size_t made = 0;
    std::string line;
    size_t lineColumns = 0;  // columns(line), kept as it grows
    auto put = [&] {
        lines->push_back(line);
        ++made;
        line.assign(hang, ' ');
        lineColumns = hang;
    };
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        size_t j = text.find(' ', i);
        if (j == std::string_view::npos)
            j = text.size();
        std::string_view word = text.substr(i, j - i);
        i = j;
        if (word.empty())
            break;
        size_t wordColumns = columns(word);
        size_t indent = made == 0 ? 0 : hang;
        if (!line.empty() && lineColumns + 1 + wordColumns > width) {
            put();
        } else if (!line.empty()) {
            line += ' ';
            ++lineColumns;
        } else {
            line.assign(indent, ' ');
            lineColumns = indent;
        }
        while (lineColumns + wordColumns > width) {
            size_t room = width > lineColumns ? width - lineColumns : 1;
            size_t cut = bytes_for_columns(word, room);
            line += word.substr(0, cut);
            word.remove_prefix(cut);
            wordColumns -= std::min(room, wordColumns);
            put();
        }
        line += word;
        lineColumns += wordColumns;
    }
    if (!line.empty() && line.find_first_not_of(' ') != std::string::npos)
        lines->push_back(line);
}

// A blank that wrap() never breaks at ("I7 = I51" stays on one line); put
// out as a blank.
constexpr char KEEP = '\x01';

// The report is formatted into strings (by several threads) and written in
// order; put_text is the formatted output of a string.
void put_text(std::string* out, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0)
        out->append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

void put_wrapped(std::string* out, std::string_view text, size_t indent, size_t hang)
{
    thread_local std::vector<std::string> lines;
    lines.clear();
    wrap(text, REPORT_WIDTH - indent, hang, &lines);
    for (std::string& line : lines) {
        std::replace(line.begin(), line.end(), KEEP, ' ');
        out->append(indent, ' ');
        out->append(line);
        out->push_back('\n');
    }
}

void put_rule(std::string* out)
{
    out->append(REPORT_WIDTH, '-');
    out->push_back('\n');
}

void put_heading(std::string* out, const std::string& title)
{
    out->push_back('\n');
    out->append(title);
    out->push_back('\n');
    put_rule(out);
}

std::string id_text(const Person& p)
{
    char text[16];
    std::snprintf(text, sizeof text, "I%d", static_cast<int>(p.id));
    return text;
}

std::string name_text(const Person& p)
{
    return p.name.empty() ? std::string("(no name)") : std::string(p.name);
}

std::string event_text(const char* label, const MatchEvent& e)
{
    std::string text;
    if (!e.dateText().empty())
        text += e.dateText();
    if (!e.place().empty()) {
        if (!text.empty())
            text += ", ";
        text += e.place();
    }
    return text.empty() ? text : std::string(label) + " " + text;
}

// The lines of one person's column (into cell, emptied first): id, name
// and sex, then birth (or christening) and death (or burial), each wrapped
// under the name.
void person_cell(const Person& p, std::vector<std::string>* cell)
{
    cell->clear();
    std::string head = id_text(p);
    head.resize(std::max(head.size() + 1, ID_WIDTH), ' ');
    head += name_text(p);
    head += p.sex == 'U' ? " (?)" : std::string(" (") + p.sex + ")";
    wrap(head, CELL_WIDTH, ID_WIDTH, cell);
    std::string birth = event_text("b.", p.birth);
    if (birth.empty())
        birth = event_text("chr.", p.christening);
    std::string death = event_text("d.", p.death);
    if (death.empty())
        death = event_text("bur.", p.burial);
    for (const std::string* e : {&birth, &death}) {
        if (e->empty())
            continue;
        size_t label = e->find(' ') + 1;
        size_t first = cell->size();
        wrap(*e, CELL_WIDTH - ID_WIDTH, label, cell);
        for (size_t k = first; k < cell->size(); ++k)
            (*cell)[k].insert(0, ID_WIDTH, ' ');
    }
}

std::string fields_text(uint32_t bits)
{
    std::string text;
    for (int i = 0; i < MATCH_FIELD_COUNT; ++i) {
        if (!(bits & (1u << i)))
            continue;
        if (!text.empty())
            text += ", ";
        text += match_field_name(i);
    }
    return text;
}

struct Links {
    std::vector<int32_t> of1;  ///< database 1 person -> database 2 person of a matched pair
    std::vector<int32_t> of2;
};

std::string short_life(const Person& p)
{
    std::string life = match_life_text(p);
    return life.empty() ? std::string() : ", " + life;
}

// "father I2 = I7, mother I3 = I8"
std::string matched_relatives(const Database& d1, const Database& d2, const MatchPair& pair,
                              const Links& links)
{
    thread_local std::vector<MatchRelative> r1, r2;
    match_relatives_of(d1, pair.a, &r1);
    match_relatives_of(d2, pair.b, &r2);
    std::string text;
    for (const MatchRelative& r : r1) {
        int32_t to = links.of1[static_cast<size_t>(r.person)];
        if (to < 0 || !match_has_relative(r2, to))
            continue;
        if (!text.empty())
            text += ", ";
        text += std::string(match_role_name(r.role)) + KEEP + id_text(d1.persons[static_cast<size_t>(r.person)])
                + KEEP + "="
                + KEEP + id_text(d2.persons[static_cast<size_t>(to)]);
    }
    return text;
}

// The relatives of one side whose counterpart is no relative of the other.
std::vector<std::string> added_relatives(const Database& from, const Database& other,
                                         int32_t person, int32_t counterpart,
                                         const std::vector<int32_t>& link, int otherNumber)
{
    thread_local std::vector<MatchRelative> theirs, ours;
    match_relatives_of(other, counterpart, &theirs);
    match_relatives_of(from, person, &ours);
    std::vector<std::string> out;
    for (const MatchRelative& r : ours) {
        int32_t to = link[static_cast<size_t>(r.person)];
        if (to >= 0 && match_has_relative(theirs, to))
            continue;
        const Person& rp = from.persons[static_cast<size_t>(r.person)];
        std::string text = std::string(match_role_name(r.role)) + " " + name_text(rp) + short_life(rp) + " ("
                           + id_text(rp);
        if (to >= 0)
            text += "; in database " + std::to_string(otherNumber) + " as "
                    + id_text(other.persons[static_cast<size_t>(to)]) + ", not linked there";
        out.push_back(text + ")");
    }
    return out;
}

std::string event_value(const MatchEvent& e, bool place)
{
    std::string_view v = place ? e.place() : e.dateText();
    return v.empty() ? std::string("-") : std::string(v);
}

// "birth date: 12 MAR 1842 / 1844", one per conflicting field.
std::vector<std::string> conflict_lines(const Person& a, const Person& b, uint32_t bits)
{
    std::vector<std::string> out;
    auto add = [&](uint32_t bit, const std::string& x, const std::string& y) {
        if (!(bits & bit))
            return;
        int index = 0;
        while ((1u << index) != bit)
            ++index;
        out.push_back(std::string(match_field_name(index)) + ": " + x + " / " + y);
    };
    add(FIELD_GIVEN, std::string(a.name), std::string(b.name));
    add(FIELD_SURNAME, std::string(a.name), std::string(b.name));
    add(FIELD_SEX, std::string(1, a.sex), std::string(1, b.sex));
    auto born = [](const Person& p) -> const MatchEvent& {
        return p.birth.date().kind != DateKind::none ? p.birth : p.christening;
    };
    auto died = [](const Person& p) -> const MatchEvent& {
        return p.death.date().kind != DateKind::none ? p.death : p.burial;
    };
    add(FIELD_BIRTH_DATE, event_value(born(a), false), event_value(born(b), false));
    add(FIELD_BIRTH_PLACE, event_value(a.birth, true), event_value(b.birth, true));
    add(FIELD_CHR_DATE, event_value(a.christening, false), event_value(b.christening, false));
    add(FIELD_CHR_PLACE, event_value(a.christening, true), event_value(b.christening, true));
    add(FIELD_DEATH_DATE, event_value(died(a), false), event_value(died(b), false));
    add(FIELD_DEATH_PLACE, event_value(a.death, true), event_value(b.death, true));
    add(FIELD_BURIAL_DATE, event_value(a.burial, false), event_value(b.burial, false));
    add(FIELD_BURIAL_PLACE, event_value(a.burial, true), event_value(b.burial, true));
    add(FIELD_RESIDENCE, event_value(a.residence, true), event_value(b.residence, true));
    auto address = [](const Person& p) {
        return p.address ? std::string(p.address->text) : std::string("-");
    };
    add(FIELD_ADDRESS, address(a), address(b));
    return out;
}

// Parents that both sides name but that are not matched to each other.
std::vector<std::string> parent_conflicts(const Database& d1, const Database& d2,
                                          const MatchPair& pair, const Links& links)
{
    std::vector<std::string> out;
    int32_t f1 = match_father(d1, pair.a), f2 = match_father(d2, pair.b);
    int32_t m1 = match_mother(d1, pair.a), m2 = match_mother(d2, pair.b);
    for (auto [x, y, role] : {std::make_tuple(f1, f2, "father"), std::make_tuple(m1, m2, "mother")}) {
        if (x < 0 || y < 0 || links.of1[static_cast<size_t>(x)] == y)
            continue;
        const Person& px = d1.persons[static_cast<size_t>(x)];
        const Person& py = d2.persons[static_cast<size_t>(y)];
        out.push_back(std::string(role) + ": " + id_text(px) + " " + name_text(px) + " / "
                      + id_text(py) + " " + name_text(py) + " (not matched)");
    }
    return out;
}

void put_pair(std::string* out, const Database& d1, const Database& d2, const MatchPair& pair,
              const Links& links, const MatchDecisions* decisions)
{
    const Person& a = d1.persons[static_cast<size_t>(pair.a)];
    const Person& b = d2.persons[static_cast<size_t>(pair.b)];
    thread_local std::vector<std::string> left, right;
    person_cell(a, &left);
    person_cell(b, &right);
    size_t rows = std::max(left.size(), right.size());
    out->push_back('\n');
    // Each row: the score right-aligned in four columns on the first, the
    // left cell from column SCORE_WIDTH, the right one after the left.
    std::string score = std::to_string(pair.score);
    for (size_t i = 0; i < rows; ++i) {
        size_t used = 0;
        if (i == 0) {
            out->append(score.size() < 4 ? 4 - score.size() : 0, ' ');
            out->append(score);
            used = std::max<size_t>(score.size(), 4);
        }
        out->append(SCORE_WIDTH - used, ' ');
        size_t cols = SCORE_WIDTH;
        if (i < left.size()) {
            out->append(left[i]);
            cols += columns(left[i]);
        }
        if (i < right.size()) {
            out->append(SCORE_WIDTH + CELL_WIDTH + 1 - cols, ' ');
            out->append(right[i]);
        }
        out->push_back('\n');
    }
    if (pair.agrees)
        put_wrapped(out, "agrees: " + fields_text(pair.agrees), EVIDENCE_INDENT, 4);
    if (pair.conflicts)
        put_wrapped(out, "conflicts: " + fields_text(pair.conflicts), EVIDENCE_INDENT, 4);
    std::string relatives = matched_relatives(d1, d2, pair, links);
    if (!relatives.empty())
        put_wrapped(out, "relatives matched: " + relatives, EVIDENCE_INDENT, 4);
    if (pair.decided && decisions)
        put_wrapped(out, "decided: the same, " + std::string(MATCH_DECISIONS_FILE) + " line "
                             + std::to_string(decisions->same_line(pair.a, pair.b)),
                    EVIDENCE_INDENT, 4);
}

std::string pair_title(const Person& a, const Person& b);

// What became of each row of decisions.csv.
void put_decisions(std::string* out, const Database& d1, const Database& d2,
                   const MatchDecisions& decisions)
{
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

std::string pair_title(const Person& a, const Person& b)
{
    return id_text(a) + " " + name_text(a) + " = " + id_text(b) + " " + name_text(b);
}

std::string count_text(int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void put_database(std::string* out, const Database& db)
{
    put_text(out, "Database %d: %s, %s\n", db.number,
                 count_text(static_cast<int64_t>(db.persons.size()), "person", "persons").c_str(),
                 count_text(static_cast<int64_t>(db.families.size()), "family", "families").c_str());
    for (const DbSource& s : db.info.sources)
        put_wrapped(out, s.file + ": " + count_text(s.persons, "person", "persons") + ", "
                             + count_text(s.families, "family", "families"),
                    2, 4);
}
}  // namespace

void match_split_pairs(const Database& d1, const std::vector<MatchPair>& pairs,
                 const MatchSettings& settings, std::vector<MatchPair>* matched,
                 std::vector<MatchPair>* probable)
{
    for (const MatchPair& p : pairs)
        (p.score >= settings.threshold || p.decided ? matched : probable)->push_back(p);
    auto byId = [&](const MatchPair& x, const MatchPair& y) {
        int32_t ix = d1.persons[static_cast<size_t>(x.a)].id;
        int32_t iy = d1.persons[static_cast<size_t>(y.a)].id;
        return ix != iy ? ix < iy : x.b < y.b;
    };
    // Pairs come sorted by person index, which is id order when the ids grow
    // through the file, as load.exe gives them: then there is nothing to sort.
    if (!std::is_sorted(matched->begin(), matched->end(), byId))
        std::sort(matched->begin(), matched->end(), byId);
    std::sort(probable->begin(), probable->end(), [&](const MatchPair& x, const MatchPair& y) {
        return x.score != y.score ? x.score > y.score : byId(x, y);
    });
}

namespace {

// match_life_text appended to out.
void append_life(std::string* out, const Person& p)
{
    size_t start = out->size();
    auto add = [out, start](const char* label, const MatchEvent& e) {
        if (e.dateText().empty())
            return false;
        if (out->size() != start)
            out->append(", ");
        out->append(label);
        out->push_back(' ');
        out->append(e.dateText());
        return true;
    };
    if (!add("b.", p.birth))
        add("chr.", p.christening);
    if (!add("d.", p.death))
        add("bur.", p.burial);
}

}  // namespace

std::string match_life_text(const Person& p)
{
    std::string text;
    append_life(&text, p);
    return text;
}

const char* match_role_name(RelativeRole role)
{
    static const char* const names[MATCH_ROLE_COUNT] = {"father", "mother",   "husband", "wife",
                                                       "spouse", "son",      "daughter", "child"};
    return names[static_cast<int>(role)];
}

void match_relatives_of(const Database& db, int32_t person, std::vector<MatchRelative>* out)
{
    out->clear();
    int32_t f = match_father(db, person), m = match_mother(db, person);
    if (f >= 0)
        out->push_back({f, RelativeRole::father});
    if (m >= 0)
        out->push_back({m, RelativeRole::mother});
    auto sex = [&db](int32_t q) { return db.persons[static_cast<size_t>(q)].sex; };
    match_each_spouse(db, person, [&](int32_t s) {
        out->push_back({s, sex(s) == 'M'   ? RelativeRole::husband
                           : sex(s) == 'F' ? RelativeRole::wife
                                           : RelativeRole::spouse});
    });
    match_each_child(db, person, [&](int32_t c) {
        out->push_back({c, sex(c) == 'M'   ? RelativeRole::son
                           : sex(c) == 'F' ? RelativeRole::daughter
                                           : RelativeRole::child});
    });
}

bool match_has_relative(const std::vector<MatchRelative>& relatives, int32_t person)
{
    for (const MatchRelative& r : relatives)
        if (r.person == person)
            return true;
    return false;
}

void match_make_visible(std::string* text, size_t from)
{
    auto control = [](const std::string& s, size_t i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20)
            return c != '\n';
        if (c == 0x7f)
            return true;
        return c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9f;
    };
    size_t i = from;
    while (i < text->size() && !control(*text, i))
        ++i;
    if (i == text->size())
        return;  // the usual case: nothing to change
    static const char hex[] = "0123456789ABCDEF";
    std::string out = text->substr(0, i);
    for (; i < text->size(); ++i) {
        if (!control(*text, i)) {
            out.push_back((*text)[i]);
            continue;
        }
        unsigned char c = static_cast<unsigned char>((*text)[i]);
        if (c == 0xc2) {
            c = static_cast<unsigned char>((*text)[++i]);
            out += "\\u00";
        } else {
            out += "\\x";
        }
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    text->swap(out);
}

namespace {

// put_pairs, each block made safe for the terminal on the worker that
// formatted it.
template <typename Format>
size_t put_visible(FILE* out, const std::vector<MatchPair>& pairs, const Format& format)
{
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
    Links links{std::vector<int32_t>(d1.persons.size(), -1), std::vector<int32_t>(d2.persons.size(), -1)};
    for (const MatchPair& p : matched) {
        links.of1[static_cast<size_t>(p.a)] = p.b;
        links.of2[static_cast<size_t>(p.b)] = p.a;
    }

    std::string text;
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
    size_t adding = put_visible(out, matched, [&](const MatchPair& p, std::string* s) {
        std::vector<std::string> add1 = added_relatives(d1, d2, p.a, p.b, links.of1, 2);
        std::vector<std::string> add2 = added_relatives(d2, d1, p.b, p.a, links.of2, 1);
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
    if (adding == 0)
        put_text(&text, "\n  Nothing: the relatives of every matched pair are matched too.\n");

    put_heading(&text, "3. Conflicts of matched pairs");
    flush();
    size_t conflicting = put_visible(out, matched, [&](const MatchPair& p, std::string* s) {
        const Person& a = d1.persons[static_cast<size_t>(p.a)];
        const Person& b = d2.persons[static_cast<size_t>(p.b)];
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
    auto row = [&text](const char* label, size_t n) {
        put_text(&text, "  %-34s%8zu\n", label, n);
    };
    row("Persons in database 1", d1.persons.size());
    row("Persons in database 2", d2.persons.size());
    row("Matched pairs", matched.size());
    row("Matched pairs with conflicts", conflicting);
    row("Probable pairs", probable.size());
    row("Only in database 1 (not matched)", d1.persons.size() - matched.size());
    row("Only in database 2 (not matched)", d2.persons.size() - matched.size());
    put_text(&text, "\nThe %zu matched and probable pairs are in %s in the current directory.\n",
             matched.size() + probable.size(), csvName);
    flush();
}
