// Residences, replaced and badly misspelt given names, replaced birth dates,
// unrecorded maiden names (phenomena.h).

#include "phenomena.h"

#include <iterator>
#include <string>

#include "tables.h"

namespace gen {

namespace {

// Rates (parts per million); the per-tree ones are scaled by the noise level.
constexpr uint32_t kResidenceKnown = 500000;
constexpr uint32_t kResidenceLeftOut = 300000;
constexpr uint32_t kResidenceMoved = 150000;
constexpr uint32_t kAddressKnown = 300000;
constexpr uint32_t kStreetMisspelt = 100000;
constexpr uint32_t kHouseNumberOther = 50000;
constexpr uint32_t kGivenReplaced = 30000;
constexpr uint32_t kGivenMisspelt = 40000;
constexpr uint32_t kBirthDateReplaced = 30000;
constexpr uint32_t kMaidenNameUnrecorded = 100000;

// Kinds of stream, apart from the writer's and the forms'.
constexpr uint64_t kStreamPerson = 0x70684e6f6d656e61ull, kStreamTree = 0x7472656570686e6dull;
// Streams of the addresses, apart, so that the other phenomena stay as they were.
constexpr uint64_t kStreamHouse = 0x686f757365686f6cull, kStreamAddress = 0x6164647265737321ull;


uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
}

uint32_t scaled(uint32_t rate, double level) {
    double r = static_cast<double>(rate) * level;
    return r >= 1e6 ? 1000000u : static_cast<uint32_t>(r);
}

// Streets of English-speaking towns, with a kind of street after each.
constexpr const char* kStreets[] = {
    "High", "Church", "Mill", "Station", "Victoria", "Queen", "King", "Park", "Bridge", "Green",
    "Chapel", "Market", "North", "South", "West", "Manor", "School", "New", "York", "Albert",
    "Princes", "Castle", "Water", "Orchard", "Meadow", "Hill", "Springfield", "Grange", "Kingsway",
    "Ashby", "Belmont", "Coronation", "Elm", "Windsor", "Wellington", "Nelson", "Cromwell", "Stanley",
};
constexpr const char* kStreetKinds[] = {"Street", "Road", "Lane", "Avenue", "Close", "Crescent", "Terrace", "Way"};

// The address of a household (a family index; -1 for a person of none, by
// the person): a house number and a street.
std::string house_address(uint64_t seed, int64_t household) {
    Rng rng = rng_seeded(mix(mix(seed, kStreamHouse), static_cast<uint64_t>(household)));
    uint32_t number = 1 + rng_below(&rng, 240);
    const char* street = kStreets[rng_below(&rng, static_cast<uint32_t>(std::size(kStreets)))];
    const char* kind = kStreetKinds[rng_below(&rng, static_cast<uint32_t>(std::size(kStreetKinds)))];
    return std::to_string(number) + " " + street + " " + kind;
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
    if (known && !rng_chance(&rng, scaled(kResidenceLeftOut, level))) {
        bool elsewhere = rng_chance(&rng, scaled(kResidenceMoved, level));
        *target.residence = place_text(elsewhere ? moved : home);
        // The street address of the household, known for all of it or
        // none, from streams of its own.
        int64_t household = !p.fams.empty() ? p.fams[0] : p.famc >= 0 ? p.famc
                                                        : -1 - static_cast<int64_t>(index);
        Rng house = rng_seeded(mix(mix(seed, kStreamAddress), static_cast<uint64_t>(household)));
        Rng slips = rng_seeded(mix(mix(mix(seed, kStreamAddress), static_cast<uint64_t>(tree)), index));
        if (target.address && rng_chance(&house, kAddressKnown)) {
            // Moved: another house of the person's own.
            std::string address = house_address(seed, elsewhere ? -1 - static_cast<int64_t>(index) - (1ll << 40)
                                                                : household);
            if (rng_chance(&slips, scaled(kHouseNumberOther, level)))
                address = std::to_string(1 + rng_below(&slips, 240)) + address.substr(address.find(' '));
            if (rng_chance(&slips, scaled(kStreetMisspelt, level))) {
                size_t at = address.find(' ') + 2;  // past the number and the street's first letter
                if (at + 1 < address.size() && address[at] != ' ' && address[at + 1] != ' ')
                    std::swap(address[at], address[at + 1]);
            }
            *target.address = address;
        }
    }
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
