// Residences, replaced and badly misspelt given names, replaced birth dates,
// unrecorded maiden names (phenomena.h).

#include "phenomena.h"

#include <string>

#include "tables.h"

namespace gen {

namespace {

// Rates (parts per million); the per-tree ones are scaled by the noise level.
constexpr uint32_t kResidenceKnown = 500000;
constexpr uint32_t kResidenceLeftOut = 300000;
constexpr uint32_t kResidenceMoved = 150000;
constexpr uint32_t kGivenReplaced = 30000;
constexpr uint32_t kGivenMisspelt = 40000;
constexpr uint32_t kBirthDateReplaced = 30000;
constexpr uint32_t kMaidenNameUnrecorded = 100000;

// Kinds of stream, apart from the writer's and the forms'.
constexpr uint64_t kStreamPerson = 0x70684e6f6d656e61ull, kStreamTree = 0x7472656570686e6dull;

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
}

uint32_t scaled(uint32_t rate, double level) {
    double r = static_cast<double>(rate) * level;
    return r >= 1e6 ? 1000000u : static_cast<uint32_t>(r);
}

std::string place_text(int32_t index) {
    const Town& t = town(index);
    return std::string(t.town) + ", " + t.county + ", " + t.country;
}

// Two slips of the pen in an ASCII stretch of a name: a letter changed and
// two neighbours swapped, enough that Jaro-Winkler no longer calls them
// close in short names.
std::string misspelt(Rng* rng, std::string name) {
    if (name.size() < 5) return name;
    size_t at = 1 + rng_below(rng, static_cast<uint32_t>(name.size() - 2));
    if (static_cast<unsigned char>(name[at]) < 0x80 && static_cast<unsigned char>(name[at + 1]) < 0x80)
        std::swap(name[at], name[at + 1]);
    size_t other = 1 + rng_below(rng, static_cast<uint32_t>(name.size() - 1));
    if (static_cast<unsigned char>(name[other]) < 0x80)
        name[other] = static_cast<char>('a' + rng_below(rng, 26));
    return name;
}

bool married_in(const Population& pop, const Person& p) {
    return p.famc < 0 && !p.fams.empty() && p.sex == 'F' && pop.families.size() > 0;
}

}  // namespace

void apply_phenomena(const Population& pop, size_t index, uint64_t seed, int tree, double level,
                     const PhenomenaTarget& target) {
    const Person& p = pop.persons[index];
    Rng person = rng_seeded(mix(mix(seed, kStreamPerson), index));
    Rng rng = rng_seeded(mix(mix(mix(seed, kStreamTree), static_cast<uint64_t>(tree)), index));
    // The place of residence: known for some persons, written by each tree
    // unless left out, now and then as another town.
    int32_t home = p.death.place.town >= 0 ? p.death.place.town : p.birth.place.town;
    bool known = rng_chance(&person, kResidenceKnown) && home >= 0;
    int32_t moved = home;
    const std::vector<Origin>& table = origins();
    const Origin& origin = table[p.origin % table.size()];
    if (!origin.towns.empty())
        moved = origin.towns[rng_below(&person, static_cast<uint32_t>(origin.towns.size()))];
    if (known && !rng_chance(&rng, scaled(kResidenceLeftOut, level)))
        *target.residence = place_text(rng_chance(&rng, scaled(kResidenceMoved, level)) ? moved : home);
    // The call name replaced by another name of its table, or misspelt.
    if (!target.given->empty()) {
        const std::vector<const char*>& names = p.sex == 'F' ? origin.female : origin.male;
        if (rng_chance(&rng, scaled(kGivenReplaced, level)) && !names.empty())
            (*target.given)[0] = names[rng_below(&rng, static_cast<uint32_t>(names.size()))];
        else if (rng_chance(&rng, scaled(kGivenMisspelt, level)))
            (*target.given)[0] = misspelt(&rng, (*target.given)[0]);
    }
    // The birth date replaced by another: another year, often another day.
    if (target.birthDate && !target.birthDate->empty() && rng_chance(&rng, scaled(kBirthDateReplaced, level))) {
        std::string& d = *target.birthDate;
        size_t year = d.find_last_of("0123456789");
        if (year != std::string::npos && year >= 3) {
            int y = std::stoi(d.substr(year - 3, 4));
            y += rng_range(&rng, 3, 40) * (rng_chance(&rng, 500000) ? 1 : -1);
            d.replace(year - 3, 4, std::to_string(y));
        }
    }
    // A woman who married into the family, her maiden name unrecorded.
    if (married_in(pop, p) && rng_chance(&rng, scaled(kMaidenNameUnrecorded, level)))
        target.surname->clear();
}

}  // namespace gen
