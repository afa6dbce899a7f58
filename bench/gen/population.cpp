// The seeded population: founder couples, then family after family in order
// of generation, until the requested number of persons is reached. All
// choices are integer draws from one Rng, so a seed gives the same
// population on every platform.

#include <algorithm>

#include "gen.h"
#include "tables.h"

namespace gen {

// Random numbers
static uint64_t splitmix64(uint64_t* x) {
    uint64_t z = (*x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Rng rng_seeded(uint64_t seed) {
    Rng rng;
    for (uint64_t& word : rng.s) word = splitmix64(&seed);
    return rng;
}

static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

uint64_t rng_next(Rng* rng) {
    uint64_t* s = rng->s;
    uint64_t result = rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

// The modulo bias is below 2^-32 for the small ranges we draw from.
uint32_t rng_below(Rng* rng, uint32_t n) {
    return n == 0 ? 0 : static_cast<uint32_t>(rng_next(rng) % n);
}

int32_t rng_range(Rng* rng, int32_t lo, int32_t hi) {
    if (hi <= lo) return lo;
    return lo + static_cast<int32_t>(rng_below(rng, static_cast<uint32_t>(hi - lo + 1)));
}

bool rng_chance(Rng* rng, uint32_t perMillion) { return rng_below(rng, 1000000) < perMillion; }

// Names
const char* given_name(const Person& p, size_t i) {
    const Origin& o = origins()[p.origin];
    const auto& names = p.sex == 'F' ? o.female : o.male;
    return names[static_cast<size_t>(p.given[i])];
}

const char* surname(const Person& p) {
    const Origin& o = origins()[p.origin];
    size_t i = static_cast<size_t>(p.surname);
    if (p.sex == 'F' && !o.femaleSurnames.empty()) return o.femaleSurnames[i];
    return o.surnames[i];
}

// Building the population
namespace {

// What a population year looks like: nobody is recorded as dead after this.
constexpr int32_t kPresentYear = 2024;

struct Builder {
    Population* pop;
    Rng rng;
    int32_t target;
    std::vector<int32_t> queue;  ///< families whose children are still to be made
    size_t head = 0;             ///< next family of `queue` to process
};

bool full(const Builder& b) { return static_cast<int32_t>(b.pop->persons.size()) >= b.target; }

// Origins are weighted towards English and German trees, the commonest in
// the files our users bring.
uint8_t draw_origin(Rng* rng) {
    static const uint32_t weights[] = {30, 25, 10, 10, 10, 8, 7};
    uint32_t r = rng_below(rng, 100);
    for (uint8_t i = 0; i < 7; ++i) {
        if (r < weights[i]) return i;
        r -= weights[i];
    }
    return 0;
}

// How a date is known: mostly exact, the rest vaguer, as in parish records.
Date draw_date(Rng* rng, int32_t year) {
    Date d;
    d.year = static_cast<int16_t>(year);
    d.month = static_cast<uint8_t>(rng_range(rng, 1, 12));
    d.day = static_cast<uint8_t>(rng_range(rng, 1, 28));
    uint32_t r = rng_below(rng, 100);
    if (r < 70) d.precision = Precision::Exact;
    else if (r < 78) d.precision = Precision::MonthYear;
    else if (r < 88) d.precision = Precision::Year;
    else if (r < 97) d.precision = Precision::About;
    else {
        d.precision = Precision::Before;
        d.year = static_cast<int16_t>(year + rng_range(rng, 0, 2));
    }
    return d;
}

// A date a few days after another, same precision class (christening after
// birth, burial after death).
Date days_after(Rng* rng, const Date& base) {
    Date d = base;
    if (d.precision == Precision::Before) d.precision = Precision::Year;
    int32_t day = d.day + rng_range(rng, 1, 10);
    if (day > 28) {
        day -= 28;
        if (++d.month > 12) {
            d.month = 1;
            ++d.year;
        }
    }
    d.day = static_cast<uint8_t>(day);
    return d;
}

int32_t draw_town(Rng* rng, uint8_t origin) {
    const auto& towns = origins()[origin].towns;
    return towns[rng_below(rng, static_cast<uint32_t>(towns.size()))];
}

Event make_event(Rng* rng, int32_t year, int32_t townIndex, uint32_t datePct, uint32_t placePct) {
    Event e;
    e.present = true;
    if (rng_below(rng, 100) < datePct) e.date = draw_date(rng, year);
    if (rng_below(rng, 100) < placePct) e.place.town = townIndex;
    return e;
}

bool sibling_named(const Builder& b, const std::vector<int32_t>& siblings, char sex, int32_t given) {
    for (int32_t s : siblings) {
        const Person& p = b.pop->persons[static_cast<size_t>(s)];
        if (p.sex == sex && p.given[0] == given) return true;
    }
    return false;
}

// A new person with names, birth and the events of a life that ends at
// `deathYear` (0: still living). Returns the index, or -1 when full.
// Spouses (adult) outlive the years in which they have children; children
// may die young.
int32_t add_person(Builder* b, char sex, uint8_t origin, int32_t surnameIndex, int32_t birthYear,
                   int32_t townIndex, int32_t lineage, bool adult,
                   const std::vector<int32_t>* siblings = nullptr) {
    if (full(*b)) return -1;
    Rng* rng = &b->rng;
    Person p;
    p.sex = sex;
    p.origin = origin;
    p.lineage = lineage;
    const Origin& o = origins()[origin];
    const auto& names = sex == 'F' ? o.female : o.male;
    uint32_t count = rng_below(rng, 100) < 35 ? 2 : 1;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t g = static_cast<int32_t>(rng_below(rng, static_cast<uint32_t>(names.size())));
        if (i > 0 && g == p.given[0]) g = (g + 1) % static_cast<int32_t>(names.size());
        // Living siblings rarely share a call name: draw again, a few times.
        for (int tries = 0; i == 0 && siblings && tries < 4 && sibling_named(*b, *siblings, sex, g); ++tries)
            g = static_cast<int32_t>(rng_below(rng, static_cast<uint32_t>(names.size())));
        p.given.push_back(g);
    }
    p.surname = surnameIndex >= 0 ? surnameIndex
                                  : static_cast<int32_t>(rng_below(rng, static_cast<uint32_t>(o.surnames.size())));

    if (rng_below(rng, 100) < 95) p.birth = make_event(rng, birthYear, townIndex, 90, 65);
    if (birthYear < 1900 && rng_below(rng, 100) < 20) {
        p.christening.present = true;
        p.christening.date = p.birth.date.year ? days_after(rng, p.birth.date) : draw_date(rng, birthYear);
        if (rng_below(rng, 100) < 60) p.christening.place.town = townIndex;
    }
    int32_t age = adult ? rng_range(rng, 48, 92)
                        : rng_below(rng, 100) < 15 ? rng_range(rng, 0, 5) : rng_range(rng, 30, 92);
    int32_t deathYear = birthYear + age;
    if (deathYear < kPresentYear && rng_below(rng, 100) < 75) {
        int32_t deathTown = rng_below(rng, 100) < 80 ? townIndex : draw_town(rng, origin);
        p.death = make_event(rng, deathYear, deathTown, 85, 50);
        if (rng_below(rng, 100) < 20) {
            p.burial.present = true;
            p.burial.date = p.death.date.year ? days_after(rng, p.death.date) : Date{};
            if (rng_below(rng, 100) < 60) p.burial.place.town = deathTown;
        }
    }
    if (rng_below(rng, 100) < 6) p.note = static_cast<int32_t>(rng_below(rng, static_cast<uint32_t>(note_count())));
    b->pop->persons.push_back(p);
    return static_cast<int32_t>(b->pop->persons.size()) - 1;
}

int32_t birth_year(const Person& p, int32_t fallback) {
    return p.birth.date.year ? p.birth.date.year : fallback;
}

int32_t add_family(Builder* b, int32_t husband, int32_t wife, int32_t marriageYear, int32_t townIndex) {
    Family f;
    f.husband = husband;
    f.wife = wife;
    f.marriageYear = marriageYear;
    if (rng_below(&b->rng, 100) < 80) f.marriage = make_event(&b->rng, marriageYear, townIndex, 85, 60);
    b->pop->families.push_back(f);
    int32_t index = static_cast<int32_t>(b->pop->families.size()) - 1;
    b->pop->persons[static_cast<size_t>(husband)].fams.push_back(index);
    b->pop->persons[static_cast<size_t>(wife)].fams.push_back(index);
    b->queue.push_back(index);
    return index;
}

// Marries `person` (born `year`) to a new spouse from outside; returns the
// family, or -1 when the population is full or the wedding would lie in the
// future.
int32_t marry_in(Builder* b, int32_t person, int32_t year, int32_t earliest) {
    Rng* rng = &b->rng;
    const Person& p = b->pop->persons[static_cast<size_t>(person)];
    char sex = p.sex == 'M' ? 'F' : 'M';
    uint8_t origin = rng_below(rng, 100) < 80 ? p.origin : draw_origin(rng);
    int32_t spouseYear = sex == 'F' ? year + rng_range(rng, -2, 6) : year - rng_range(rng, -2, 6);
    // The couple lives in the husband's country: mostly where one of them was born.
    uint8_t homeOrigin = sex == 'F' ? p.origin : origin;
    int32_t townIndex = rng_below(rng, 100) < 60 && p.birth.place.town >= 0 && sex == 'F'
                            ? p.birth.place.town
                            : draw_town(rng, homeOrigin);
    int32_t lineage = p.lineage;
    int32_t wifeYear = sex == 'F' ? spouseYear : year;
    int32_t marriageYear = std::max(earliest, wifeYear + rng_range(rng, 18, 30));
    if (marriageYear >= kPresentYear) return -1;
    int32_t spouse = add_person(b, sex, origin, -1, spouseYear, draw_town(rng, origin), lineage, true);
    if (spouse < 0) return -1;
    int32_t husband = sex == 'M' ? spouse : person;
    int32_t wife = sex == 'F' ? spouse : person;
    return add_family(b, husband, wife, marriageYear, townIndex);
}

void add_founders(Builder* b) {
    Rng* rng = &b->rng;
    int32_t lineage = b->pop->lineages++;
    uint8_t origin = draw_origin(rng);
    int32_t year = rng_range(rng, 1700, 1780);
    int32_t townIndex = draw_town(rng, origin);
    int32_t husband = add_person(b, 'M', origin, -1, year, townIndex, lineage, true);
    if (husband < 0 || full(*b)) return;
    marry_in(b, husband, year, year + 20);
}

// The year of a family's marriage, or the best guess from the spouses.
int32_t marriage_year(const Population& pop, const Family& f) {
    if (f.marriage.date.year) return f.marriage.date.year;
    if (f.marriageYear) return f.marriageYear;
    return birth_year(pop.persons[static_cast<size_t>(f.wife)], 1750) + 22;
}

// Children of one family, oldest first; each may marry in turn.
void make_children(Builder* b, int32_t familyIndex) {
    Rng* rng = &b->rng;
    Population* pop = b->pop;
    int32_t year = marriage_year(*pop, pop->families[static_cast<size_t>(familyIndex)]) + rng_range(rng, 0, 2);
    int32_t wifeIndex = pop->families[static_cast<size_t>(familyIndex)].wife;
    int32_t husbandIndex = pop->families[static_cast<size_t>(familyIndex)].husband;
    int32_t lastYear = birth_year(pop->persons[static_cast<size_t>(wifeIndex)], year - 22) + 44;
    // No child after the mother's death or a year after the father's.
    for (int32_t parent : {wifeIndex, husbandIndex}) {
        const Event& d = pop->persons[static_cast<size_t>(parent)].death;
        if (d.date.year) lastYear = std::min(lastYear, d.date.year - (parent == wifeIndex ? 1 : 0));
    }
    const Person& father = pop->persons[static_cast<size_t>(husbandIndex)];
    uint8_t origin = father.origin;
    int32_t surnameIndex = father.surname;
    int32_t lineage = father.lineage;
    const Event& m = pop->families[static_cast<size_t>(familyIndex)].marriage;
    int32_t townIndex = m.place.town >= 0 ? m.place.town : draw_town(rng, origin);
    int32_t children = static_cast<int32_t>(rng_below(rng, 8));
    if (rng_below(rng, 100) < 30) children += static_cast<int32_t>(rng_below(rng, 5));
    for (int32_t i = 0; i < children && year <= lastYear && year < kPresentYear - 1; ++i) {
        char sex = rng_below(rng, 2) ? 'F' : 'M';
        int32_t child = add_person(b, sex, origin, surnameIndex, year, townIndex, lineage, false,
                                   &pop->families[static_cast<size_t>(familyIndex)].children);
        if (child < 0) return;
        pop->persons[static_cast<size_t>(child)].famc = familyIndex;
        pop->families[static_cast<size_t>(familyIndex)].children.push_back(child);
        const Person& c = pop->persons[static_cast<size_t>(child)];
        bool adult = !c.death.present || !c.death.date.year || c.death.date.year - year >= 20;
        if (adult && year < kPresentYear - 25 && rng_below(rng, 100) < 70) {
            int32_t first = marry_in(b, child, year, year + 18);
            // Some marry a second time: half-siblings and two FAMS.
            if (first >= 0 && rng_below(rng, 100) < 6) marry_in(b, child, year, year + 40);
        }
        year += rng_range(rng, 1, 4);
    }
}

}  // namespace

Population build_population(int32_t persons, uint64_t seed) {
    Population pop;
    Builder b{&pop, rng_seeded(seed), std::max(persons, 2), {}, 0};
    pop.persons.reserve(static_cast<size_t>(b.target));
    int32_t founders = std::max(1, b.target / 150);
    for (int32_t i = 0; i < founders && !full(b); ++i) add_founders(&b);
    while (!full(b)) {
        if (b.head == b.queue.size()) {
            add_founders(&b);
            continue;
        }
        make_children(&b, b.queue[b.head++]);
    }
    return pop;
}

int32_t pair_population_size(int32_t persons) {
    // Each tree holds 5/7 of the lineages less 10% of their persons, plus
    // its own 1/7: about 0.786 of the population.
    return static_cast<int32_t>((static_cast<int64_t>(persons) * 1000 + 785) / 786);
}

}  // namespace gen
