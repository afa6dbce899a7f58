// The numbering of the names and places of both databases for the
// candidate pass (candidate_numbers.h).
#include "candidate_numbers.h"

#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compare.h"

namespace {

// Both fields take part in equality, so one given name met with two canonical forms gets two
// numbers.
struct GivenText {
    std::string_view given, key;
    bool operator==(const GivenText& o) const { return given == o.given && key == o.key; }
};
// The surname counts as the same only if its text and all its phonetic codes agree, so one number
// settles everything a surname comparison looks at.
struct SurnameText {
    std::string_view surname, soundex;
    uint32_t dm0, dm1;
    bool operator==(const SurnameText& o) const
    {
        return surname == o.surname && soundex == o.soundex && dm0 == o.dm0 && dm1 == o.dm1;
    }
};
// One functor with an overload for each key type serves both maps; equal keys hash alike because
// the same fields are compared and mixed.
struct NameTextHash {
    size_t operator()(const GivenText& t) const { return match_hash_mix(match_hash_text(t.given), match_hash_text(t.key)); }
    size_t operator()(const SurnameText& t) const
    {
        return match_hash_mix(match_hash_mix(match_hash_text(t.surname), match_hash_text(t.soundex)),
                        (static_cast<uint64_t>(t.dm0) << 32) | t.dm1);
    }
};

}  // namespace

// The three numberings are independent of each other and run on threads of
// their own (100 000 persons per side: the names were ready 0.07 s after the
// index on one thread, 0.02 to 0.04 s after it on three, same runs).
NameIds match_name_ids(const Database& d1, const Database& d2, CandidateLines* lines)
{
    NameIds ids;
    // Goes through database 1, then database 2, handing out each person's slot in its line; the
    // lines must already be sized. The three numberings run this walk at the same time on the same
    // slots without a lock, which holds only while each writes members of its own: given, surname,
    // or first and key.
    auto each_person = [&](const auto& visit) {
        for (size_t i = 0; i < d1.persons.size(); ++i)
            visit(d1.persons[i], &lines->of1[i].names);
        for (size_t i = 0; i < d2.persons.size(); ++i)
            visit(d2.persons[i], &lines->of2[i].names);
    };
    size_t persons = d1.persons.size() + d2.persons.size();
    for (auto [db, out] : {std::pair{&d1, &lines->of1}, std::pair{&d2, &lines->of2}})
        for (size_t i = 0; i < db->persons.size(); ++i)
            (*out)[i].names.further = match_names_further_inputs(db->persons[i]);
    // Number 0 is taken by an empty entry, so a name's number is its index here. Until the join
    // only the givenNames thread may touch this vector.
    std::vector<std::string_view> givenText{std::string_view()};  // by number
    std::thread givenNames([&] {
        std::unordered_map<GivenText, uint32_t, NameTextHash> given;
        given.reserve(persons / 4);
        each_person([&](const Person& p, NameIdsOf* n) {
            // The size is read before the insertion, so the first name gets 1; for a name already
            // present the offered number is dropped and the old one returned.
            auto [it, added] = given.emplace(GivenText{p.given, p.givenKey},
                                             static_cast<uint32_t>(given.size() + 1));
            if (added)
                givenText.push_back(p.given);
            n->given = it->second;
        });
    });
    // Only numbers are kept here, no texts. An empty surname is numbered like any other, so no
    // person is left with 0.
    std::thread surnames([&] {
        std::unordered_map<SurnameText, uint32_t, NameTextHash> surname;
        surname.reserve(persons / 8);
        each_person([&surname](const Person& p, NameIdsOf* n) {
            n->surname = surname.emplace(SurnameText{p.surname, p.soundex, p.dmCodes[0],
                                                     p.dmCodes[1]},
                                         static_cast<uint32_t>(surname.size() + 1))
                             .first->second;
        });
    });
    // Used by this thread alone, both for single names here and for the words of longer names
    // after the join, so a word has the same number in either place.
    std::unordered_map<std::string_view, uint32_t> words;
    ids.wordText.push_back(std::string_view());
    auto word = [&](std::string_view w) {
        auto [it, added] = words.emplace(w, static_cast<uint32_t>(words.size() + 1));
        if (added)
            ids.wordText.push_back(w);
        return it->second;
    };
    each_person([&word](const Person& p, NameIdsOf* n) {
        // For "anna maria" both numbers stay 0, and its words are found through givenWords
        // instead.
        bool single = !p.given.empty() && p.given.find(' ') == std::string_view::npos;
        n->first = single ? word(p.given) : 0;
        n->key = single ? word(p.givenKey) : 0;
    });
    // givenText is complete only after this join; its size and texts are read next.
    givenNames.join();
    // The words of every distinct given name (folded: single blanks between
    // words, none around them).
    ids.givenWords.resize(givenText.size());
    for (size_t g = 1; g < givenText.size(); ++g) {
        GivenWords& w = ids.givenWords[g];
        w = GivenWords{};
        std::string_view text = givenText[g];
        while (!text.empty()) {
            size_t end = text.find(' ');
            std::string_view one = text.substr(0, end);
            if (!one.empty()) {
                // A fifth word sets byText and ends the loop with count left at 4, so the numbers
                // kept cover only part of the name.
                if (w.count == GIVEN_WORDS_MAX) {
                    w.byText = true;
                    break;
                }
                w.word[w.count] = word(one);
                w.canon[w.count] = word(match_given_canonical(one));
                ++w.count;
            }
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        }
    }
    // The surname numbers in the lines are complete only from here, and a thread still joinable
    // when destroyed would end the program.
    surnames.join();
    return ids;
}

Cards match_place_cards(const Database& d1, const Database& d2, CandidateLines* lines)
{
    Cards c;
    std::unordered_map<std::string_view, uint32_t> places, towns, idKeys;
    // A card's number stands for its pair of identifiers (mostly one alone):
    // by the pair's text, the primary key, a '|', the other.
    std::unordered_map<std::string, uint32_t> idPairs;
    places.reserve((d1.persons.size() + d2.persons.size()) / 2);
    // placeKeys and towns grow together, so one number indexes both; 0 means no place. Two places
    // in one town might get 1 and 2 while both their entries in towns hold 1.
    auto number = [&](std::string_view key) -> uint32_t {
        if (key.empty())
            return 0;
        auto [it, added] = places.emplace(key, static_cast<uint32_t>(c.placeKeys.size()));
        if (added) {
            c.placeKeys.push_back(key);
            std::string_view town = match_place_town(key);
            c.towns.push_back(towns.emplace(town, static_cast<uint32_t>(towns.size() + 1))
                                  .first->second);
        }
        return it->second;
    };
    for (auto [db, out, line] :
         {std::tuple{&d1, &c.of1, &lines->of1}, std::tuple{&d2, &c.of2, &lines->of2}}) {
        out->reserve(db->persons.size());
        for (size_t i = 0; i < db->persons.size(); ++i) {
            const Person& p = db->persons[i];
            uint32_t n[5] = {number(p.birth.placeKey()), number(p.christening.placeKey()),
                             number(p.death.placeKey()), number(p.burial.placeKey()),
                             number(p.residence.placeKey())};
            uint32_t id = 0;
            if (!p.stableId().empty()) {
                std::string both = std::string(p.stableId()) + '|' + std::string(p.otherId());
                // These flags are or-ed onto the index in c.ids, so the resulting number is not a
                // plain index when one is set.
                uint32_t bits = !p.otherId().empty()     ? STABLE_ID_BOTH
                                : p.stableId()[0] == 'F' ? STABLE_ID_FAMILYSEARCH
                                                         : 0;
                auto [it, added] =
                    idPairs.emplace(std::move(both), static_cast<uint32_t>(c.ids.size()) | bits);
                if (added) {
                    std::array<uint32_t, 2> kinds{0, 0};  // _UID, FamilySearch id
                    // Each identifier is also numbered by itself, so two different pairs that
                    // share one identifier show the same number in that position.
                    for (std::string_view key : {p.stableId(), p.otherId()})
                        if (!key.empty())
                            kinds[key[0] == 'U' ? 0 : 1] =
                                idKeys.emplace(key, static_cast<uint32_t>(idKeys.size() + 1)).first->second;
                    c.ids.push_back(kinds);
                }
                id = it->second;
            }
            uint32_t address = 0;
            // Addresses are not merged: each person with one gets a new number, and only the
            // pointer is kept, so the databases must outlive the cards.
            if (p.address) {
                address = static_cast<uint32_t>(c.addresses.size());
                c.addresses.push_back(p.address);
            }
            MatchScoreCard card = match_score_card(p, n, id, address);
            (*line)[i].facts = card.facts;
            // Exactly one entry is added for each person, even one without places, which keeps the
            // position equal to the person index.
            out->push_back(card.where);
        }
    }
    return c;
}
