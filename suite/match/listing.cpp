// What every listing of the pairs shows alike (the report, match.csv, the
// page): the pairs in the report's order, a person's birth and death lines
// and life dates, the parents' conflicts, and a person's relatives with their
// roles.
#include "report.h"
#include "match.h"

#include <algorithm>

// Appends to both lists without clearing them, then sorts each whole list, so anything already in
// them is ordered too. Each x.a must be a valid index into d1.persons.
void match_split_pairs(const Database& d1, const std::vector<MatchPair>& pairs,
                       const MatchSettings& settings, std::vector<MatchPair>* matched,
                       std::vector<MatchPair>* probable)
{
    // The threshold itself counts as matched, and a decided pair is matched whatever its score:
    // were the threshold 80, an undecided 79 would be probable, an undecided 80 or a decided 10
    // matched.
    for (const MatchPair& p : pairs)
        (p.score >= settings.threshold || p.decided ? matched : probable)->push_back(p);
    // Equal ids fall back on the index in the second database, so the order does not hang on
    // std::sort, which may swap equal elements.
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

// One text, date or place, is enough to keep the birth. The result refers into p, so it must not
// outlive p, and may itself be empty when the christening is.
const MatchEvent& match_birth_event(const Person& p)
{
    return p.birth.dateText().empty() && p.birth.place().empty() ? p.christening : p.birth;
}

const MatchEvent& match_death_event(const Person& p)
{
    return p.death.dateText().empty() && p.death.place().empty() ? p.burial : p.death;
}

// A bit needs the parent known on both sides. With fathers 5 and 9, of1[5] == 9 is agreement; any
// other value, a negative one included, sets the father's bit.
uint32_t match_parent_conflicts(const Database& d1, const Database& d2, const MatchPair& pair,
                                const std::vector<int32_t>& of1)
{
    uint32_t bits = 0;
    int32_t f1 = match_father(d1, pair.a), f2 = match_father(d2, pair.b);
    int32_t m1 = match_mother(d1, pair.a), m2 = match_mother(d2, pair.b);
    if (f1 >= 0 && f2 >= 0 && of1[static_cast<size_t>(f1)] != f2)
        bits |= MATCH_CONFLICT_FATHER;
    if (m1 >= 0 && m2 >= 0 && of1[static_cast<size_t>(m1)] != m2)
        bits |= MATCH_CONFLICT_MOTHER;
    return bits;
}

// Only dates count here, unlike in match_birth_event: a birth with just a place gives way to a
// dated christening.
void match_append_life_text(std::string* out, const Person& p)
{
    // Text already in out gets no comma after it; only a second date does, as in "b. 1850, bur.
    // 1910".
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

std::string match_life_text(const Person& p)
{
    std::string text;
    match_append_life_text(&text, p);
    return text;
}

const char* match_role_name(RelativeRole role)
{
    // Indexed by the enum's value, so the names must keep the order of RelativeRole.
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
    // Any value but M or F leads to the neutral role, spouse or child.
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

// Compares persons only, whatever the role; an empty list gives false.
bool match_has_relative(const std::vector<MatchRelative>& relatives, int32_t person)
{
    for (const MatchRelative& r : relatives)
        if (r.person == person)
            return true;
    return false;
}
