// The weights of agreement on names (model.h): per value, from how often
// each given name, surname and whole name occurs in the two databases, so
// that two Smiths agreeing say less than two Quarmbys.
#include "model.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

// u of a name is how often it occurs among the persons of the databases,
// smoothed towards one in fifty as if fifty more persons had been seen: a
// small database says little about how common a name is, a large one a lot.
static constexpr double NAME_U_PRIOR_PERSONS = 50.0;
// Smallest u we believe for a name: even a name carried by one person in a
// very large database can be met by chance, so no name agreement counts
// more. It must not bind in databases of ordinary size: the prior odds of a
// pair fall with the product of the sizes, and a name one person in 200 000
// carries says as much; held at one in 2 000, the names of a pair that
// shared a rare name but little else (a birth place, a vague year) counted
// 7 bits too few at 100 000 persons per side, and such pairs scored 10 to 40
// while 95 % of them were one person.
static constexpr double NAME_U_MIN = 1.0 / 500000.0;

double match_agree_weight(uint32_t count, uint32_t persons)
{
    if (persons == 0)
        return 0.0;
    double u = (static_cast<double>(count) + 1.0)
               / (static_cast<double>(persons) + NAME_U_PRIOR_PERSONS);
    u = std::max(u, NAME_U_MIN);
    return std::log2(MATCH_NAME_M / u);
}

NameWeights match_name_weights(const Database& db)
{
    std::unordered_map<std::string_view, uint32_t> given, surname;
    for (const Person& p : db.persons) {
        if (!p.givenKey.empty())
            ++given[p.givenKey];
        if (!p.surname.empty())
            ++surname[p.surname];
    }
    NameWeights w;
    uint32_t n = static_cast<uint32_t>(db.persons.size());
    w.given.reserve(db.persons.size());
    w.surname.reserve(db.persons.size());
    for (const Person& p : db.persons) {
        w.given.push_back(static_cast<float>(
            p.givenKey.empty() ? 0.0 : match_agree_weight(given[p.givenKey], n)));
        w.surname.push_back(static_cast<float>(
            p.surname.empty() ? 0.0 : match_agree_weight(surname[p.surname], n)));
        w.givenWithSurname.push_back(w.given.back());
    }
    return w;
}

namespace {

// The given names and surnames of both databases numbered, each distinct
// value once (from 1; 0: none), with how many persons carry each: one
// lookup per person and name, the weights then read from arrays.
struct NameCounts {
    std::vector<uint32_t> givenOf[2], surnameOf[2];  ///< by database, then person index
    std::vector<uint32_t> given{0}, surname{0};      ///< persons, by number
    bool slash = false;  ///< some value holds '/', which joins a given name and a surname below
};

NameCounts count_names(const Database* const (&dbs)[2])
{
    NameCounts c;
    size_t persons = dbs[0]->persons.size() + dbs[1]->persons.size();
    auto number = [](std::unordered_map<std::string_view, uint32_t>* ids, std::vector<uint32_t>* counts,
                     std::string_view value) -> uint32_t {
        if (value.empty())
            return 0;
        auto [it, added] = ids->emplace(value, static_cast<uint32_t>(counts->size()));
        if (added)
            counts->push_back(0);
        ++(*counts)[it->second];
        return it->second;
    };
    std::unordered_map<std::string_view, uint32_t> givenIds, surnameIds;
    givenIds.reserve(persons / 8);
    surnameIds.reserve(persons / 8);
    for (int k = 0; k < 2; ++k) {
        const std::vector<Person>& list = dbs[k]->persons;
        c.givenOf[k].resize(list.size());
        c.surnameOf[k].resize(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            const Person& p = list[i];
            c.givenOf[k][i] = number(&givenIds, &c.given, p.givenKey);
            c.surnameOf[k][i] = number(&surnameIds, &c.surname, p.surname);
        }
    }
    for (const auto& ids : {&givenIds, &surnameIds})
        for (const auto& [value, id] : *ids)
            c.slash = c.slash || value.find('/') != std::string_view::npos;
    return c;
}

}  // namespace

NameWeights match_name_weights(const Database& db, const Database& other)
{
    const Database* const dbs[2] = {&db, &other};
    NameCounts c = count_names(dbs);
    // How many persons carry each whole name, the given name with the
    // surname: by the pair of their numbers, which is the text
    // "given/surname" unless a value holds the slash itself.
    std::unordered_map<uint64_t, uint32_t> wholeByIds;
    std::unordered_map<std::string, uint32_t> wholeByText;
    auto whole_name = [](const Person& p) {
        return std::string(p.givenKey) + '/' + std::string(p.surname);
    };
    auto ids_of = [&c](int k, size_t i) {
        return static_cast<uint64_t>(c.givenOf[k][i]) << 32 | c.surnameOf[k][i];
    };
    if (!c.slash)
        wholeByIds.reserve((db.persons.size() + other.persons.size()) / 4);
    for (int k = 0; k < 2; ++k)
        for (size_t i = 0; i < dbs[k]->persons.size(); ++i)
            if (c.givenOf[k][i] && c.surnameOf[k][i]) {
                if (c.slash)
                    ++wholeByText[whole_name(dbs[k]->persons[i])];
                else
                    ++wholeByIds[ids_of(k, i)];
            }
    NameWeights w;
    uint32_t n = static_cast<uint32_t>(db.persons.size() + other.persons.size());
    w.given.reserve(db.persons.size());
    w.surname.reserve(db.persons.size());
    w.givenWithSurname.reserve(db.persons.size());
    for (size_t i = 0; i < db.persons.size(); ++i) {
        const Person& p = db.persons[i];
        uint32_t gi = c.givenOf[0][i], si = c.surnameOf[0][i];
        // Where two persons agree on a value, both carry it: how often it
        // occurs among the others is its count less those two.
        auto others = [](uint32_t count) { return count >= 2 ? count - 2 : 0; };
        uint32_t rest = n >= 2 ? n - 2 : 0;
        double g = gi == 0 ? 0.0 : match_agree_weight(others(c.given[gi]), rest);
        double s = si == 0 ? 0.0 : match_agree_weight(others(c.surname[si]), rest);
        double both = g;
        if (gi && si) {
            uint32_t whole = c.slash ? wholeByText[whole_name(p)] : wholeByIds[ids_of(0, i)];
            both = std::min(g, match_agree_weight(others(whole), rest) + std::log2(MATCH_NAME_M) - s);
        }
        w.given.push_back(static_cast<float>(g));
        w.surname.push_back(static_cast<float>(s));
        w.givenWithSurname.push_back(static_cast<float>(both));
    }
    return w;
}
