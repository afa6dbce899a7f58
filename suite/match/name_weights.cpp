// The weights of agreement on names (model.h): per value, from how often
// each given name, surname and whole name occurs in the two databases, so
// that two Smiths agreeing say less than two Quarmbys.
#include "model.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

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

NameWeights match_name_weights(const Database& db, const Database& other)
{
    std::unordered_map<std::string_view, uint32_t> given, surname;
    for (const Database* d : {&db, &other})
        for (const Person& p : d->persons) {
            if (!p.givenKey.empty())
                ++given[p.givenKey];
            if (!p.surname.empty())
                ++surname[p.surname];
        }
    std::unordered_map<std::string, uint32_t> whole;
    auto whole_name = [](const Person& p) {
        return std::string(p.givenKey) + '/' + std::string(p.surname);
    };
    for (const Database* d : {&db, &other})
        for (const Person& p : d->persons)
            if (!p.givenKey.empty() && !p.surname.empty())
                ++whole[whole_name(p)];
    NameWeights w;
    uint32_t n = static_cast<uint32_t>(db.persons.size() + other.persons.size());
    w.given.reserve(db.persons.size());
    w.surname.reserve(db.persons.size());
    w.givenWithSurname.reserve(db.persons.size());
    for (const Person& p : db.persons) {
        // Where two persons agree on a value, both carry it: how often it
        // occurs among the others is its count less those two.
        auto others = [](uint32_t count) { return count >= 2 ? count - 2 : 0; };
        uint32_t rest = n >= 2 ? n - 2 : 0;
        double g = p.givenKey.empty() ? 0.0 : match_agree_weight(others(given[p.givenKey]), rest);
        double s = p.surname.empty() ? 0.0 : match_agree_weight(others(surname[p.surname]), rest);
        double both = g;
        if (!p.givenKey.empty() && !p.surname.empty())
            both = std::min(g, match_agree_weight(others(whole[whole_name(p)]), rest)
                                   + std::log2(MATCH_NAME_M) - s);
        w.given.push_back(static_cast<float>(g));
        w.surname.push_back(static_cast<float>(s));
        w.givenWithSurname.push_back(static_cast<float>(both));
    }
    return w;
}
