// Scoring: dates and places with their precision, and whole pairs of
// persons, each a table of cases whose outcome a wrong weight would change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "candidate_numbers.h"
#include "fixture.h"
#include "generated.h"
#include "gen.h"
#include "recent.h"
#include "slots.h"

namespace {

// How a weight is judged: strongly for (a full date agreeing), for, neutral,
// against, strongly against (years far apart).
enum Band { STRONG_FOR, FOR, NEUTRAL, AGAINST, STRONG_AGAINST };

Band band_of(double w)
{
    if (w >= 8.0)
        return STRONG_FOR;
    if (w > 0.0)
        return FOR;
    if (w == 0.0)
        return NEUTRAL;
    if (w > -6.0)
        return AGAINST;
    return STRONG_AGAINST;
}

}  // namespace

TEST(DateWeight, PrecisionDecidesHowMuchAgreementCounts)
{
    struct Case {
        const char* a;
        const char* b;
        Band band;
        bool agree, conflict;
    };
    const Case cases[] = {
        {"12 MAR 1842", "12 MAR 1842", STRONG_FOR, true, false},
        {"12 MAR 1842", "MAR 1842", FOR, true, false},
        {"12 MAR 1842", "1842", FOR, true, false},
        {"12 MAR 1842", "14 MAR 1842", FOR, true, false},
        {"1842", "ABT 1843", FOR, true, false},
        {"1842", "BET 1840 AND 1845", FOR, true, false},
        {"1741/42", "1742", FOR, true, false},
        {"1842", "1843", FOR, false, false},
        {"1842", "1844", AGAINST, false, false},
        {"ABT 1842", "1846", AGAINST, false, false},
        {"1842", "1846", AGAINST, false, true},
        {"1842", "1850", STRONG_AGAINST, false, true},
        {"1842", "1870", STRONG_AGAINST, false, true},
        {"BEF 1850", "1842", FOR, false, false},
        {"8 APR 1811", "8 APR 1810", FOR, true, false},
        {"7 DEC 1779", "7 JAN 1779", FOR, true, false},
        {"26 NOV 1829", "10 APR 1829", AGAINST, false, true},
        {"AFT 1850", "1842", STRONG_AGAINST, false, true},
        {"1842", "", NEUTRAL, false, false},
        {"(lost)", "1842", NEUTRAL, false, false},
    };
    for (const Case& c : cases) {
        bool agree = false, conflict = false;
        double w = match_date_weight(match_parse_date(c.a), match_parse_date(c.b), &agree, &conflict);
        EXPECT_EQ(band_of(w), c.band) << c.a << " / " << c.b << ": " << w;
        EXPECT_EQ(agree, c.agree) << c.a << " / " << c.b;
        EXPECT_EQ(conflict, c.conflict) << c.a << " / " << c.b;
    }
    // The same year weighs more the more precisely both sides state it.
    bool ag, co;
    double day = match_date_weight(match_parse_date("12 MAR 1842"), match_parse_date("12 MAR 1842"), &ag, &co);
    double year = match_date_weight(match_parse_date("1842"), match_parse_date("1842"), &ag, &co);
    double about = match_date_weight(match_parse_date("ABT 1842"), match_parse_date("ABT 1842"), &ag, &co);
    double range = match_date_weight(match_parse_date("BET 1830 AND 1850"), match_parse_date("1842"), &ag, &co);
    EXPECT_GT(day, year);
    EXPECT_GT(year, about);
    EXPECT_GT(about, range);
}

TEST(PlaceWeight, TownsAgreeLessDetailIsNoConflict)
{
    struct Case {
        const char* a;
        const char* b;
        Band band;
        bool agree, conflict;
    };
    const Case cases[] = {
        {"salem,essex,massachusetts", "salem,massachusetts", FOR, true, false},
        {"salem", "salem,essex,massachusetts", FOR, true, false},
        {"denmark", "arhus,jylland,denmark", FOR, false, false},
        {"clitheroe,lancashire,england", "whalley,lancashire,england", AGAINST, false, true},
        {"tubingen,germany", "tuebingen,germany", FOR, true, false},
        {"", "salem", NEUTRAL, false, false},
        // a church or a parish before its town: the town is the next part
        {"saint marys,kendal,westmorland,england", "kendal,westmorland", FOR, true, false},
        // ... but a lone part after a saint's may be the region of a town
        // named for the saint: less detail, as "denmark" above
        {"saint marys,kendal,westmorland,england", "kendal", FOR, false, false},
        {"saint louis,missouri,usa", "missouri", FOR, false, false},
        {"nsw", "saint marys,nsw", FOR, false, false},
        {"kendal,west,eng", "saint marys,kendal,westmorland,england", FOR, true, false},
        {"stadtkirche,munster,westfalen,germany", "munster", FOR, true, false},
        {"eglise saint pierre,remiremont,vosges", "remiremont,vosges,france", FOR, true, false},
        {"grote kerk,zwolle,overijssel", "grote kerk,deventer,overijssel", AGAINST, false, true},
        {"saint louis,missouri", "kansas city,missouri", AGAINST, false, true},
    };
    for (const Case& c : cases) {
        bool agree = false, conflict = false;
        double w = match_place_weight(c.a, c.b, &agree, &conflict);
        EXPECT_EQ(band_of(w), c.band) << c.a << " / " << c.b;
        EXPECT_EQ(agree, c.agree) << c.a << " / " << c.b;
        EXPECT_EQ(conflict, c.conflict) << c.a << " / " << c.b;
    }
}

// The ADDR of a residence, read into house number and street, and how two
// compare.
TEST(AddressOutcome, NumberAndStreetCompareApart)
{
    struct Case {
        const char* a;
        const char* b;
        AddressOutcome outcome;
    };
    const Case cases[] = {
        {"256 Coghill Close", "256 Coghill Close", AddressOutcome::same},
        {"256 Coghill Close", "256  coghill close.", AddressOutcome::same},
        {"12a High St", "12A High St", AddressOutcome::same},
        {"256 Coghill Close", "256 Coghil Close", AddressOutcome::alike},
        {"256 Coghill Close", "256 Cogihll Close", AddressOutcome::alike},
        {"256 Coghill Close", "265 Coghill Close", AddressOutcome::street_only},
        {"256 Coghill Close", "Coghil Close", AddressOutcome::street_only},
        {"Coghill Close", "Coghill Close", AddressOutcome::street_only},
        {"12 High St", "12a High St", AddressOutcome::street_only},
        {"256 Coghill Close", "256 Macarthur Street", AddressOutcome::differ},
        {"256 Coghill Close", "18 Barnard Crescent", AddressOutcome::differ},
        {"256", "256 Coghill Close", AddressOutcome::missing},
        {nullptr, "256 Coghill Close", AddressOutcome::missing},
    };
    auto person = [](int number, const char* address, Database* db) {
        std::string record = "0 @I1@ INDI\n1 NAME Kyle /Brain/\n";
        if (address)
            record += std::string("1 RESI\n2 ADDR ") + address + "\n2 PLAC Blacktown, nsw\n";
        make_database(number, record, db);
        return db->persons[0].address;
    };
    for (const Case& c : cases) {
        Database d1, d2;
        const EventAddress* a = person(1, c.a, &d1);
        const EventAddress* b = person(2, c.b, &d2);
        EXPECT_EQ(match_address_outcome(a, b), c.outcome) << (c.a ? c.a : "-") << " / " << c.b;
        EXPECT_EQ(match_address_outcome(b, a), c.outcome) << c.b << " / " << (c.a ? c.a : "-");
    }
    // What is kept: the text as written, the number and the street folded
    // (other digits go with the folding); the ADDR of the first residence
    // that has one.
    Database d;
    make_database(1, "0 @I1@ INDI\n1 RESI\n2 PLAC Sydney\n1 RESI\n2 ADDR Flat 3, 12 Main St\n"
                     "1 RESI\n2 ADDR 4 Other Rd\n", &d);
    ASSERT_NE(d.persons[0].address, nullptr);
    EXPECT_EQ(d.persons[0].address->text, "Flat 3, 12 Main St");
    EXPECT_EQ(d.persons[0].address->number, "3");
    EXPECT_EQ(d.persons[0].address->street, "flat main st");
    EXPECT_EQ(d.persons[0].residence.place(), "Sydney");
}

// Two persons, each given as the lines of an INDI record below its first.
TEST(PairScore, WhatMatchesAndWhatDoesNot)
{
    struct Case {
        const char* what;
        const char* a;
        const char* b;
        bool matched;    // score of 80 or more with common-name weights
        bool probable;   // score of 50 or more
        uint32_t conflicts;
    };
    const char* anne = "1 NAME Anne /Miller/\n1 SEX F\n1 BIRT\n2 DATE 12 MAR 1842\n"
                       "2 PLAC Salem, Essex, Massachusetts\n1 DEAT\n2 DATE 1901\n";
    const char* kyle = "1 NAME Kyle /Brain/\n1 BIRT\n2 DATE 14 JUL 1977\n1 RESI\n"
                       "2 ADDR 256 Coghill Close\n";
    const Case cases[] = {
        {"the same record", anne, anne, true, true, 0},
        {"variants, vaguer dates, less detail",  anne,
         "1 NAME Annie /Millar/\n1 SEX F\n1 BIRT\n2 DATE ABT 1842\n2 PLAC Salem\n", true, true, 0},
        {"christening for birth", anne,
         "1 NAME Anne /Miller/\n1 SEX F\n1 CHR\n2 DATE 20 MAR 1842\n", true, true, 0},
        {"opposite sex", anne,
         "1 NAME Anne /Miller/\n1 SEX M\n1 BIRT\n2 DATE 12 MAR 1842\n", false, true, FIELD_SEX},
        {"a generation apart", anne,
         "1 NAME Anne /Miller/\n1 SEX F\n1 BIRT\n2 DATE 1868\n1 DEAT\n2 DATE 1930\n", false, false,
         FIELD_BIRTH_DATE | FIELD_DEATH_DATE},
        {"a sister", anne,
         "1 NAME Sarah /Miller/\n1 SEX F\n1 BIRT\n2 DATE 1844\n", false, false, FIELD_GIVEN},
        // Given names that differ weigh against, but no rule caps the pair:
        // a twin with the same day and place is told apart by the one-to-one
        // assignment (her sister takes her own pair) and by relatives.
        {"a twin sister", anne,
         "1 NAME Sarah /Miller/\n1 SEX F\n1 BIRT\n2 DATE 12 MAR 1842\n2 PLAC Salem\n1 DEAT\n"
         "2 DATE 1901\n", true, true, FIELD_GIVEN},
        {"a death year off", anne,
         "1 NAME Anne /Miller/\n1 SEX F\n1 BIRT\n2 DATE 1842\n1 DEAT\n2 DATE 1908\n", false, true,
         FIELD_DEATH_DATE},
        {"name only on one side", anne, "1 NAME Anne /Miller/\n", false, true, 0},
        {"another second given name", "1 NAME Ada Emma /Miller/\n1 SEX F\n1 BIRT\n2 DATE 1842\n",
         "1 NAME Ada Florence /Miller/\n1 SEX F\n1 BIRT\n2 DATE 1842\n", true, true, FIELD_GIVEN},
        {"another first name, same second", "1 NAME Florence Rose /Miller/\n1 SEX F\n1 BIRT\n2 DATE 1842\n",
         "1 NAME Grace Rose /Miller/\n1 SEX F\n1 BIRT\n2 DATE 1842\n", false, false, FIELD_GIVEN},
        {"called by the second name", "1 NAME Florence Rose /Miller/\n1 SEX F\n1 BIRT\n2 DATE 1842\n",
         "1 NAME Rose /Miller/\n1 SEX F\n1 BIRT\n2 DATE 1842\n", true, true, 0},
        // The street address: with the names it stands in for a missing
        // birth date; a sister of the household shares it and stays apart.
        {"no date on one side, the same address", kyle,
         "1 NAME Kyle /Brain/\n1 RESI\n2 ADDR 256 Coghil Close\n", true, true, 0},
        {"no date nor address on one side", kyle, "1 NAME Kyle /Brain/\n", false, true, 0},
        {"a sister at the same address", kyle,
         "1 NAME Lucy /Brain/\n1 BIRT\n2 DATE 1979\n1 RESI\n2 ADDR 256 Coghill Close\n",
         false, false, FIELD_GIVEN},
        {"death before birth", "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 1842\n",
         "1 NAME Anne /Miller/\n1 DEAT\n2 DATE 1830\n", false, false,
         FIELD_DEATH_DATE | MATCH_IMPOSSIBLE},
    };
    for (const Case& c : cases) {
        Database d1, d2;
        make_database(1, std::string("0 @I1@ INDI\n") + c.a, &d1);
        make_database(2, std::string("0 @I1@ INDI\n") + c.b, &d2);
        // Weights of names carried by one person in fifty and one in a hundred.
        PairEvidence e = match_score_persons(d1.persons[0], d2.persons[0],
                                             match_agree_weight(2, 100), match_agree_weight(1, 100));
        int score = match_score_percent(e.weight);
        MatchSettings s = match_default_settings();
        EXPECT_EQ(score >= s.threshold, c.matched) << c.what << ": " << score;
        EXPECT_EQ(score >= s.probable, c.probable) << c.what << ": " << score;
        EXPECT_EQ(e.conflicts, c.conflicts) << c.what;
    }
}

TEST(PairScore, RareNamesWeighMoreThanCommonOnes)
{
    EXPECT_GT(match_agree_weight(1, 1000), match_agree_weight(50, 1000));
    EXPECT_EQ(match_agree_weight(0, 0), 0.0);
    // The smallest chance we believe in caps the weight of a unique name.
    EXPECT_EQ(match_agree_weight(1, 1000000), match_agree_weight(1, 10000000));
    // Below that a unique name counts more the more persons there are, as
    // the prior odds of a pair fall: a hundred times the persons, more than
    // six bits more.
    EXPECT_GT(match_agree_weight(1, 200000), match_agree_weight(1, 2000) + 6.0);
}

// The weights of database 2's names come from how many persons of both
// databases carry each given name, surname and whole name, less the two of
// a pair that agrees; a missing name weighs nothing.
TEST(PairScore, NameWeightsCountBothDatabases)
{
    auto person = [](int id, const char* name) {
        return "0 @I" + std::to_string(id) + "@ INDI\n1 NAME " + name + "\n";
    };
    Database d1, d2;
    make_database(1,
                  person(1, "John /Smith/") + person(2, "John /Smith/") + person(3, "Mary /Smith/")
                      + person(4, "John /Brown/"),
                  &d1);
    make_database(2, person(1, "John /Smith/") + person(2, "Ann") + person(3, "/Smith/"), &d2);
    NameWeights w = match_name_weights(d2, d1);
    const double bits = std::log2(MATCH_NAME_M);
    // 7 persons: 5 besides a pair; John 4 times, Smith 5, John Smith 3, Ann once.
    const double john = match_agree_weight(2, 5), smith = match_agree_weight(3, 5);
    const std::vector<float> given{static_cast<float>(john), static_cast<float>(match_agree_weight(0, 5)), 0.0f};
    const std::vector<float> surname{static_cast<float>(smith), 0.0f, static_cast<float>(smith)};
    const std::vector<float> both{
        static_cast<float>(std::min(john, match_agree_weight(1, 5) + bits - smith)), given[1], 0.0f};
    EXPECT_EQ(w.given, given);
    EXPECT_EQ(w.surname, surname);
    EXPECT_EQ(w.givenWithSurname, both);
}

TEST(ScorePercent, IsAProbabilityInPercent)
{
    EXPECT_EQ(match_score_percent(-50.0), 0);
    EXPECT_EQ(match_score_percent(50.0), 100);
    int last = -1;
    for (double w = -10.0; w <= 20.0; w += 0.5) {
        int s = match_score_percent(w);
        EXPECT_GE(s, last);
        last = s;
    }
}

// Score cards (places by number, outcomes of pairs of places remembered)
// give what the persons give, bit for bit: over persons of a generated pair
// of trees, each with the same person of the other tree and with others.
TEST(ScoreCards, GiveWhatThePersonsGive)
{
    GeneratedPair trees = generated_pair(1500, 23, 0.5);
    Database d1, d2;
    make_database(1, trees.a, &d1);
    make_database(2, trees.b, &d2);
    ASSERT_GT(d1.persons.size(), 1000u);
    ASSERT_GT(d2.persons.size(), 1000u);
    // The places of both numbered from 1, each with the number of its town.
    std::vector<std::string_view> keys{std::string_view()};
    std::vector<uint32_t> towns{0};
    std::map<std::string_view, uint32_t> numbers, townNumbers;
    auto number = [&](std::string_view key) -> uint32_t {
        if (key.empty())
            return 0;
        auto [it, added] = numbers.emplace(key, static_cast<uint32_t>(keys.size()));
        if (added) {
            keys.push_back(key);
            std::string_view town = match_place_town(key);
            towns.push_back(townNumbers.emplace(town, townNumbers.size() + 1).first->second);
        }
        return it->second;
    };
    // Stable identifiers: each key numbered from 1, each pair of a primary
    // and another key a person carries numbered from 1 with its keys' numbers
    // by kind (_UID, FamilySearch id).
    std::map<std::string_view, uint32_t> keyNumbers;
    std::map<std::pair<std::string_view, std::string_view>, uint32_t> idNumbers;
    StableIdNumbers ids{std::array<uint32_t, 2>{0, 0}};
    size_t bothIds = 0;
    std::vector<const EventAddress*> addresses{nullptr};  // residence addresses, numbered from 1
    auto card = [&](const Person& p) {
        uint32_t n[5] = {number(p.birth.placeKey()), number(p.christening.placeKey()),
                         number(p.death.placeKey()), number(p.burial.placeKey()),
                         number(p.residence.placeKey())};
        uint32_t id = 0;
        if (!p.stableId().empty()) {
            uint32_t bits = !p.otherId().empty()     ? STABLE_ID_BOTH
                            : p.stableId()[0] == 'F' ? STABLE_ID_FAMILYSEARCH
                                                     : 0;
            auto [it, added] = idNumbers.emplace(std::pair{p.stableId(), p.otherId()},
                                                 static_cast<uint32_t>(ids.size()) | bits);
            if (added) {
                std::array<uint32_t, 2> kinds{0, 0};
                for (std::string_view key : {p.stableId(), p.otherId()})
                    if (!key.empty())
                        kinds[key[0] == 'U' ? 0 : 1] =
                            keyNumbers.emplace(key, keyNumbers.size() + 1).first->second;
                ids.push_back(kinds);
                bothIds += !p.otherId().empty();
            }
            id = it->second;
        }
        uint32_t address = 0;
        if (p.address) {
            address = static_cast<uint32_t>(addresses.size());
            addresses.push_back(p.address);
        }
        return match_score_card(p, n, id, address);
    };
    PlaceComparer places{&keys, &towns, &addresses, &ids};
    size_t pairs = 0, differ = 0;
    uint32_t agreesSeen = 0, conflictsSeen = 0;
    // The bounds the candidate pass drops pairs by: never "below" a floor
    // that the weight reaches, under the priors and under a model learned
    // from these trees (whose weights among namesakes differ from those
    // among strangers); and below for most strangers at the pass's floor.
    MatchModel learned;
    match_candidates(d1, d2, match_default_settings(), &learned);
    const MatchModel* models[2] = {&match_prior_model(), &learned};
    CardBounds bounds[2] = {match_card_bounds(*models[0]), match_card_bounds(*models[1])};
    size_t wrongBelow = 0, below = 0, aboveFive = 0, belowFiveTold = 0, furtherChanged = 0;
    size_t firstDiffers = 0;
    for (size_t i = 0; i < d1.persons.size(); ++i) {
        for (size_t k = 0; k < 8; ++k) {
            // Persons of B are shuffled: take a spread of them, and the
            // persons with the same name.
            size_t j = (i * 7919 + k * 104729) % d2.persons.size();
            if (k == 0)
                for (size_t x = 0; x < d2.persons.size(); ++x)
                    if (d2.persons[x].name == d1.persons[i].name)
                        j = x;
            const Person& a = d1.persons[i];
            const Person& b = d2.persons[j];
            GivenOutcome given = match_compare_given(a, b);
            SurnameOutcome surname = match_compare_surnames(a, b);
            PairEvidence want = match_score_compared(a, b, 3.5, 4.5, given, surname);
            PairEvidence got = match_score_cards(card(a), card(b), 3.5, 4.5, given, surname, &places);
            ++pairs;
            if (got.weight != want.weight || got.agrees != want.agrees
                || got.conflicts != want.conflicts)
                ++differ;
            agreesSeen |= want.agrees;
            conflictsSeen |= want.conflicts;
            // The bound of the names as compared, and of the names before
            // the rules beyond them (the weight then of their outcomes after).
            GivenOutcome givenFurther = given;
            SurnameOutcome surnameFurther = surname;
            match_names_further(a, b, &givenFurther, &surnameFurther);
            furtherChanged += givenFurther != given || surnameFurther != surname;
            for (int m = 0; m < 2; ++m)
                for (auto [givenAgree, withSurname] :
                     {std::pair{3.5, NO_WEIGHT}, std::pair{3.5, 2.0}, std::pair{12.0, 9.0}})
                    for (double floor : {-20.0, -5.0, 0.0, 5.0, 12.0, 25.0})
                        for (CardNames known : {CardNames::compared, CardNames::may_change,
                                                CardNames::given_unknown}) {
                            bool mayChange = known != CardNames::compared;
                            PairOutcomes o = match_card_outcomes(
                                card(a), card(b), mayChange ? givenFurther : given,
                                mayChange ? surnameFurther : surname, &places);
                            double weight =
                                match_weigh(o, *models[m], givenAgree, 4.5, withSurname).weight;
                            // (Not compared, the given names are passed as
                            // something they are not.)
                            GivenOutcome passedGiven = known == CardNames::given_unknown
                                                          ? GivenOutcome::two_slips
                                                          : given;
                            bool told = match_card_below(card(a), card(b), passedGiven, surname,
                                                         known, *models[m], bounds[m], givenAgree,
                                                         4.5, withSurname, floor, ids);
                            wrongBelow += told && weight >= floor;
                            below += told;
                            // Made once for a person, before its given names
                            // are compared: the same answers, bit for bit.
                            if (known == CardNames::given_unknown) {
                                CardNamesFirst first = match_card_names_first(
                                    *models[m], bounds[m], givenAgree, 4.5, withSurname);
                                firstDiffers += match_card_below_first(
                                                    card(a).facts, card(b).facts, surname, first,
                                                    *models[m], bounds[m], floor, ids)
                                                != told;
                            }
                            if (m == 1 && floor == 5.0 && withSurname == NO_WEIGHT
                                && givenAgree == 3.5 && known == CardNames::compared) {
                                aboveFive += weight >= floor;
                                belowFiveTold += told;
                            }
                        }
        }
    }
    EXPECT_EQ(differ, 0u) << "of " << pairs;
    EXPECT_GT(bothIds, 0u);  // persons with a _UID and a FamilySearch id were compared
    EXPECT_EQ(wrongBelow, 0u) << "of " << below << " told below";
    EXPECT_EQ(firstDiffers, 0u);
    EXPECT_GT(furtherChanged, 0u);
    EXPECT_GT(belowFiveTold, (pairs - aboveFive) / 2) << "of " << pairs - aboveFive << " below 5 bits";
    // The pairs cover every place outcome: agreeing, close or differing towns.
    for (uint32_t bit : {FIELD_BIRTH_PLACE, FIELD_CHR_PLACE, FIELD_DEATH_PLACE, FIELD_BURIAL_PLACE}) {
        EXPECT_TRUE(agreesSeen & bit) << bit;
        EXPECT_TRUE(conflictsSeen & bit) << bit;
    }
}

// The model is learned from the databases: on a generated pair of trees the
// estimated number of true pairs is near the truth, and what the same person
// shows (m) and what two persons at random show (u) come out as a
// genealogist expects.
TEST(Model, LearnsTheTruePairsFromTheDatabases)
{
    GeneratedPair trees = generated_pair(2000, 31, 0.1);
    Database d1, d2;
    make_database(1, trees.a, &d1);
    make_database(2, trees.b, &d2);
    size_t truth = static_cast<size_t>(std::count(trees.truth.begin(), trees.truth.end(), '\n')) - 1;
    MatchModel model;
    std::vector<MatchPair> pairs = match_candidates(d1, d2, match_default_settings(), &model);
    ASSERT_GT(model.sampled, truth);
    double estimated = model.trueShare * static_cast<double>(d1.persons.size())
                       * static_cast<double>(d2.persons.size());
    EXPECT_NEAR(estimated, static_cast<double>(truth), 0.1 * static_cast<double>(truth));
    // The same person mostly shows the same birth day, strangers rarely.
    EXPECT_GT(model.m[MODEL_BIRTH_DATE][DL_SAME_DAY], 0.3);
    EXPECT_LT(model.u[MODEL_BIRTH_DATE][DL_SAME_DAY], 0.001);
    EXPECT_LT(model.m[MODEL_BIRTH_DATE][DL_OFF_LARGE], 0.05);
    EXPECT_GT(model.u[MODEL_BIRTH_DATE][DL_OFF_LARGE], 0.3);
    // Half of two persons at random are of one sex; other given names and
    // other sexes are evidence against.
    EXPECT_NEAR(model.u[MODEL_SEX][1], 0.5, 0.1);
    EXPECT_LT(model.weight[MODEL_GIVEN][static_cast<int>(GivenOutcome::differ)], -4.0);
    EXPECT_LT(model.weight[MODEL_SEX][2], -4.0);
}

namespace {

// Persons in groups of four, each group born in its own town over a
// century, full dates; with namesakes each group shares one given name and
// surname (a family naming its children after their elders), without them
// every person has names of their own.
std::string family_records(bool namesakes)
{
    static const char* const stems[] = {"Ash", "Bram", "Cal", "Dun", "Els",
                                        "Fen", "Gar", "Hol", "Ives", "Kel"};
    static const char* const ends[] = {"by", "ford", "ham", "ton", "well",
                                       "stead", "wick", "field", "more", "dale"};
    static const char* const months[] = {"JAN", "MAR", "MAY", "JUL", "SEP", "NOV"};
    auto made_up = [](int k, const char* first) {
        return std::string(first) + static_cast<char>('a' + k % 26)
               + static_cast<char>('a' + (k / 26) % 26) + "o";
    };
    std::string text;
    for (int g = 0; g < 100; ++g)
        for (int member = 0; member < 4; ++member) {
            int id = g * 4 + member;
            std::string given = made_up(namesakes ? g : id, "Al");
            std::string surname = made_up(namesakes ? g : id, "Ber");
            text += "0 @I" + std::to_string(id + 1) + "@ INDI\n1 NAME " + given + " /" + surname
                    + "/\n1 SEX M\n1 BIRT\n2 DATE " + std::to_string(1 + id % 28) + " "
                    + months[id % 6] + " " + std::to_string(1700 + 25 * member + g % 20)
                    + "\n2 PLAC " + stems[g % 10] + ends[g / 10] + "\n";
        }
    return text;
}

}  // namespace

// Namesakes of one family share its town and their sex: where both names of
// a pair agree, the model weighs those fields as between namesakes, so two
// databases full of namesakes give a pair that agrees on the names and the
// town a far lower chance than databases of persons with names of their own.
TEST(Model, NamesakesSharingATownGiveLowerChances)
{
    MatchModel models[2];
    for (int namesakes = 0; namesakes < 2; ++namesakes) {
        Database d1, d2;
        std::string text = family_records(namesakes != 0);
        make_database(1, text, &d1);
        make_database(2, text, &d2);
        match_candidates(d1, d2, match_default_settings(), &models[namesakes]);
    }
    const int same = static_cast<int>(PlaceOutcome::same);
    // Without namesakes the weights between namesakes are those of persons
    // at random; with them the town counts for far less, the sex for
    // nothing.
    EXPECT_NEAR(models[0].weightNamed[NAMES_BOTH][MODEL_BIRTH_PLACE][same],
                models[0].weight[MODEL_BIRTH_PLACE][same], 0.05);
    EXPECT_GT(models[1].uNamed[NAMES_BOTH][MODEL_BIRTH_PLACE][same], 0.5);
    EXPECT_LT(models[1].weightNamed[NAMES_BOTH][MODEL_BIRTH_PLACE][same],
              models[1].weight[MODEL_BIRTH_PLACE][same] - 3.0);
    EXPECT_NEAR(models[1].weightNamed[NAMES_BOTH][MODEL_SEX][1], 0.0, 0.1);
    // One person's birth in one tree, only its town in the other.
    Database a, b;
    make_database(1, "0 @I1@ INDI\n1 NAME Alab /Berab/\n1 SEX M\n1 BIRT\n2 DATE 1 MAR 1700\n"
                     "2 PLAC Ashby\n", &a);
    make_database(2, "0 @I1@ INDI\n1 NAME Alab /Berab/\n1 SEX M\n1 BIRT\n2 PLAC Ashby\n", &b);
    double weights[2];
    for (int k = 0; k < 2; ++k)
        weights[k] = match_score_persons(a.persons[0], b.persons[0], 5.0, 5.0, models[k]).weight;
    EXPECT_LT(weights[1], weights[0] - 3.0);
    EXPECT_LT(match_score_percent(weights[1]), match_score_percent(weights[0]));
}

// What namesakes share less often than persons at random counts for more
// between them only for dates (the generations of one family are born
// apart); a place, a residence, a sex never counts for more between
// namesakes than between strangers.
TEST(Model, OnlyDatesCountForMoreBetweenNamesakes)
{
    MatchModel model = match_prior_model();
    const int year = DL_SAME_YEAR, place = static_cast<int>(PlaceOutcome::same);
    const int fields[] = {MODEL_BIRTH_DATE, MODEL_DEATH_DATE, MODEL_BIRTH_PLACE, MODEL_DEATH_PLACE,
                          MODEL_RESIDENCE, MODEL_SEX};
    for (int c = 0; c < 3; ++c)
        for (int f : fields) {
            int l = f == MODEL_BIRTH_DATE || f == MODEL_DEATH_DATE ? year : f == MODEL_SEX ? 1 : place;
            model.uNamed[c][f][l] = model.u[f][l] / 4.0;
        }
    match_model_weights(&model);
    for (int c = 0; c < 3; ++c)
        for (int f : fields) {
            bool date = f == MODEL_BIRTH_DATE || f == MODEL_DEATH_DATE;
            int l = date ? year : f == MODEL_SEX ? 1 : place;
            EXPECT_NEAR(model.weightNamed[c][f][l], model.weight[f][l] + (date ? 2.0 : 0.0), 1e-9)
                << c << " " << f;
        }
}

// Pairs of persons who share names: every pair of two persons of one
// database with both names the same, with the surname only, with the given
// name only; none across databases; a sample of them, the same each time,
// where there are more.
TEST(Model, NamesakePairsAreThoseOfOneDatabase)
{
    Database d1, d2;
    make_database(1, "0 @I1@ INDI\n1 NAME John /Smith/\n1 BIRT\n2 PLAC York\n"
                     "0 @I2@ INDI\n1 NAME John /Smith/\n1 BIRT\n2 PLAC York\n"
                     "0 @I3@ INDI\n1 NAME John /Smith/\n1 BIRT\n2 PLAC Leeds\n"
                     "0 @I4@ INDI\n1 NAME John\n1 BIRT\n2 PLAC York\n"
                     "0 @I5@ INDI\n1 NAME Mary /Smith/\n1 BIRT\n2 PLAC York\n", &d1);
    make_database(2, "0 @I1@ INDI\n1 NAME Mary /Smith/\n1 BIRT\n2 PLAC York\n"
                     "0 @I2@ INDI\n1 NAME Mary /Smith/\n1 BIRT\n2 PLAC Hull\n"
                     "0 @I3@ INDI\n1 NAME John /Smith/\n1 BIRT\n2 PLAC York\n", &d2);
    const int same = static_cast<int>(PlaceOutcome::same);
    const int differ = static_cast<int>(PlaceOutcome::differ);
    struct Case {
        MatchNames names;
        std::map<int, int> places;  // birth place outcome: pairs
    };
    const Case cases[] = {
        // John Smith thrice in database 1 (York with York, York with Leeds
        // twice), Mary Smith twice in database 2 (York with Hull).
        {NAMES_BOTH, {{same, 1}, {differ, 3}}},
        // The Smiths of database 1: John with Mary thrice (York with York
        // twice, Leeds with York); of database 2, Mary with John twice.
        {NAMES_SURNAME, {{same, 3}, {differ, 2}}},
        // John without a surname with each John Smith of database 1.
        {NAMES_GIVEN, {{same, 2}, {differ, 1}}},
    };
    NamesakeOutcomes all = match_namesake_outcomes(d1, d2, 100);
    for (const Case& c : cases) {
        std::map<int, int> places;
        for (const PairOutcomes& o : all.of[c.names]) {
            EXPECT_EQ(match_names_shared(o), c.names);
            ++places[o.level[MODEL_BIRTH_PLACE]];
        }
        EXPECT_EQ(places, c.places) << static_cast<int>(c.names);
    }
    NamesakeOutcomes some = match_namesake_outcomes(d1, d2, 3);
    NamesakeOutcomes again = match_namesake_outcomes(d1, d2, 3);
    ASSERT_EQ(some.of[NAMES_BOTH].size(), 3u);
    for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(some.of[c].size(), again.of[c].size());
        for (size_t i = 0; i < some.of[c].size(); ++i)
            EXPECT_EQ(std::memcmp(&some.of[c][i], &again.of[c][i], sizeof some.of[c][i]), 0);
    }
    NamesakeOutcomes none = match_namesake_outcomes(d1, d2, 0);
    for (const auto& of : none.of)
        EXPECT_TRUE(of.empty());
    // One person entered twice in one tree (the same day of birth, of death,
    // the same stable identifier) is no pair of namesakes; another year is.
    struct Copy {
        const char* second;  // the other John Smith's events
        size_t pairs;
    };
    const Copy copies[] = {
        {"1 BIRT\n2 DATE 3 MAR 1850\n2 PLAC York\n", 0},
        {"1 DEAT\n2 DATE 9 JUN 1901\n", 0},
        {"1 _UID 7A1B2C3D4E5F60718293A4B5C6D7E8F9\n", 0},
        {"1 BIRT\n2 DATE 3 MAR 1851\n2 PLAC York\n", 1},
    };
    for (const Copy& c : copies) {
        Database one, other;
        make_database(1, "0 @I1@ INDI\n1 NAME John /Smith/\n1 BIRT\n2 DATE 3 MAR 1850\n2 PLAC York\n"
                         "1 DEAT\n2 DATE 9 JUN 1901\n1 _UID 7A1B2C3D4E5F60718293A4B5C6D7E8F9\n"
                         "0 @I2@ INDI\n1 NAME John /Smith/\n" + std::string(c.second), &one);
        make_database(2, "0 @I1@ INDI\n1 NAME Mary /Brown/\n", &other);
        EXPECT_EQ(match_namesake_outcomes(one, other, 100).of[NAMES_BOTH].size(), c.pairs) << c.second;
    }
}

// The model of the sampled pairs, with 20 000 pairs at random of persons
// 0..n-1 (outcomes(a, b) of two different persons) beside them.
template <typename Outcomes>
static MatchModel estimate_beside_random(const std::vector<SampledPair>& pairs, int n,
                                         const Outcomes& outcomes)
{
    std::vector<PairOutcomes> random;
    for (int k = 0; k < 20000; ++k) {
        int a = (k * 7919) % n, b = (k * 104729 + 13) % n;
        if (a != b)
            random.push_back(outcomes(a, b));
    }
    return match_estimate_model(pairs, random, NamesakeOutcomes{}, n, n, 1.0, match_prior_model());
}

// How often the same person shows given names that differ is learned from
// the pairs that the rest of their evidence proves: of 2 000 persons in
// both databases, one in ten with another given name, half with a stable
// identifier and a birth day to prove them, half with nothing but their
// names (whom nothing tells from the siblings blocking brings beside them).
// Counted over all candidates, the second half's other names look like
// strangers' and m comes out at 0.07.
TEST(Model, LearnsHowOftenGivenNamesDifferFromPairsTheRestProves)
{
    constexpr int N = 2000, SIBLINGS = 5;
    const auto given = [](bool same) {
        return static_cast<uint8_t>(same ? GivenOutcome::same : GivenOutcome::differ);
    };
    const auto surname = [](bool same) {
        return static_cast<uint8_t>(same ? SurnameOutcome::same : SurnameOutcome::differ);
    };
    auto outcomes = [&](int a, int b) {
        PairOutcomes o{};
        bool one = a == b, proved = a < N / 2 && b < N / 2;
        o.level[MODEL_GIVEN] = given(one ? a % 10 != 0 : a % 50 == b % 50);
        o.level[MODEL_SURNAME] = surname(one || a / SIBLINGS == b / SIBLINGS || a % 40 == b % 40);
        o.level[MODEL_SEX] = 1;
        if (proved) {
            o.level[MODEL_BIRTH_DATE] = one ? DL_SAME_DAY : DL_OFF_LARGE;
            o.level[MODEL_STABLE_ID] = static_cast<uint8_t>(one ? IdOutcome::same : IdOutcome::differ);
        }
        return o;
    };
    std::vector<SampledPair> pairs;
    for (int b = 0; b < N; ++b) {
        // The person and the siblings of the person's family.
        int family = b / SIBLINGS * SIBLINGS;
        for (int a = family; a < family + SIBLINGS; ++a)
            pairs.push_back({outcomes(a, b), 6.0f, 7.0f, 5.0f, a, b});
    }
    MatchModel model = estimate_beside_random(pairs, N, outcomes);
    const int differ = static_cast<int>(GivenOutcome::differ), same = static_cast<int>(GivenOutcome::same);
    EXPECT_NEAR(model.m[MODEL_GIVEN][differ], 0.1, 0.02);
    EXPECT_NEAR(model.m[MODEL_GIVEN][same], 0.9, 0.03);
    EXPECT_NEAR(model.m[MODEL_SURNAME][static_cast<int>(SurnameOutcome::same)], 1.0, 0.03);
}

// A pair drawn at random that shares a stable identifier is one person
// met by chance: it leaves u, and so every weight, as it was without it.
TEST(Model, ARandomPairOfOneStableIdentifierIsNoStranger)
{
    constexpr int N = 1000;
    auto outcomes = [](int a, int b) {
        PairOutcomes o{};
        bool one = a == b;
        o.level[MODEL_GIVEN] = static_cast<uint8_t>(one || a % 30 == b % 30 ? GivenOutcome::same : GivenOutcome::differ);
        o.level[MODEL_SURNAME] = static_cast<uint8_t>(one || a % 20 == b % 20 ? SurnameOutcome::same : SurnameOutcome::differ);
        o.level[MODEL_BIRTH_DATE] = one ? DL_SAME_DAY : DL_OFF_LARGE;
        o.level[MODEL_STABLE_ID] = static_cast<uint8_t>(one ? IdOutcome::same : IdOutcome::differ);
        return o;
    };
    std::vector<SampledPair> pairs;
    for (int b = 0; b < N; ++b)
        for (int a : {b, (b + 1) % N})
            pairs.push_back({outcomes(a, b), 6.0f, 7.0f, 5.0f, a, b});
    std::vector<PairOutcomes> strangers;
    for (int k = 0; k < 20000; ++k) {
        int a = (k * 7919) % N, b = (k * 104729 + 13) % N;
        if (a != b)
            strangers.push_back(outcomes(a, b));
    }
    std::vector<PairOutcomes> withOne = strangers;
    withOne.insert(withOne.begin() + 5000, outcomes(7, 7));
    MatchModel without = match_estimate_model(pairs, strangers, NamesakeOutcomes{}, N, N, 1.0, match_prior_model());
    MatchModel with = match_estimate_model(pairs, withOne, NamesakeOutcomes{}, N, N, 1.0, match_prior_model());
    const int same = static_cast<int>(IdOutcome::same);
    EXPECT_EQ(with.u[MODEL_STABLE_ID][same], without.u[MODEL_STABLE_ID][same]);
    EXPECT_GT(with.weight[MODEL_STABLE_ID][same], 15.0);
    for (int f = 0; f < MODEL_FIELDS; ++f)
        for (int l = 0; l < MODEL_LEVELS; ++l)
            EXPECT_EQ(with.weight[f][l], without.weight[f][l]) << f << " " << l;
}

// A person renamed in one tree has both names changed at once: where the
// same person's given name and surname differ together more often than
// each one's rate alone says, the model learns what the pair of conflicts
// weighs beside them; where they differ apart, it adds nothing.
TEST(Model, LearnsWhetherBothNamesDifferTogether)
{
    constexpr int N = 2000;
    struct Case {
        bool together;  // the tenth with another given name has another surname too
        double low, high;
    };
    // Together: both differ in 10 % of the pairs, the rates alone 10 % and
    // 10 %, so log2(0.1 / 0.01) = 3.3 bits; apart (every tenth given name,
    // every seventh surname), about nothing.
    const Case cases[] = {{true, 2.8, 3.8}, {false, -0.5, 0.5}};
    for (const Case& c : cases) {
        auto outcomes = [&](int a, int b) {
            PairOutcomes o{};
            bool one = a == b;
            bool givenSame = one ? a % 10 != 0 : a % 50 == b % 50;
            bool surnameSame = one ? (c.together ? a % 10 != 0 : a % 7 != 0) : a % 40 == b % 40;
            o.level[MODEL_GIVEN] = static_cast<uint8_t>(givenSame ? GivenOutcome::same : GivenOutcome::differ);
            o.level[MODEL_SURNAME] =
                static_cast<uint8_t>(surnameSame ? SurnameOutcome::same : SurnameOutcome::differ);
            o.level[MODEL_SEX] = 1;
            o.level[MODEL_BIRTH_DATE] = one ? DL_SAME_DAY : DL_OFF_LARGE;
            o.level[MODEL_STABLE_ID] = static_cast<uint8_t>(one ? IdOutcome::same : IdOutcome::differ);
            return o;
        };
        std::vector<SampledPair> pairs;
        for (int b = 0; b < N; ++b)
            for (int a : {b, (b + 1) % N, (b + 2) % N})
                pairs.push_back({outcomes(a, b), 6.0f, 7.0f, 5.0f, a, b});
        MatchModel model = estimate_beside_random(pairs, N, outcomes);
        EXPECT_GT(model.bothNamesDiffer, c.low) << c.together;
        EXPECT_LT(model.bothNamesDiffer, c.high) << c.together;
        // The pair of conflicts weighs what they weigh together.
        PairOutcomes renamed = outcomes(4, 4);
        renamed.level[MODEL_GIVEN] = static_cast<uint8_t>(GivenOutcome::differ);
        renamed.level[MODEL_SURNAME] = static_cast<uint8_t>(SurnameOutcome::differ);
        PairEvidence e = match_weigh(renamed, model, 6.0, 7.0);
        PairOutcomes given = renamed;
        given.level[MODEL_SURNAME] = 0;
        PairOutcomes surname = renamed;
        surname.level[MODEL_GIVEN] = 0;
        PairOutcomes neither = renamed;
        neither.level[MODEL_GIVEN] = neither.level[MODEL_SURNAME] = 0;
        double apart = match_weigh(given, model, 6.0, 7.0).weight + match_weigh(surname, model, 6.0, 7.0).weight
                       - match_weigh(neither, model, 6.0, 7.0).weight;
        EXPECT_NEAR(e.weight - apart, model.bothNamesDiffer, 1e-9) << c.together;
    }
}

// The caches of recent comparisons: whatever they hold and however they have
// grown, a lookup gives what the comparison gives; a thread that meets few
// keys keeps the smallest table, one that meets many the largest.
TEST(RecentCaches, GiveTheComparisonsOutcomeWhileTheyGrow)
{
    RecentSlots<uint32_t, 2, 5> slots;  // 4 to 32 slots
    size_t compared = 0;
    auto lookup = [&](uint64_t key) {
        return slots.get(key, [&] {
            ++compared;
            return static_cast<uint32_t>(key * 7 + 1);
        });
    };
    for (int round = 0; round < 100; ++round)
        for (uint64_t key : {1u, 2u})
            ASSERT_EQ(lookup(key), key * 7 + 1);
    EXPECT_EQ(slots.slots(), 4u);
    EXPECT_EQ(compared, 2u);  // the two keys sit in slots of their own
    for (int round = 0; round < 20; ++round)
        for (uint64_t key = 1; key <= 300; ++key)
            ASSERT_EQ(lookup(key * 977 + round % 3), (key * 977 + round % 3) * 7 + 1);
    EXPECT_EQ(slots.slots(), 32u);

    RecentByText<std::string, 256> texts;
    for (int round = 0; round < 50; ++round)
        ASSERT_EQ(texts.get("anna", [](std::string_view t) { return std::string(t) + "!"; }), "anna!");
    EXPECT_EQ(texts.slots(), 64u);
    for (int round = 0; round < 5; ++round)
        for (int n = 0; n < 2000; ++n) {
            std::string text = "name" + std::to_string(n * 31 + round);
            ASSERT_EQ(texts.get(text, [](std::string_view t) { return std::string(t) + "!"; }),
                      text + "!");
        }
    EXPECT_EQ(texts.slots(), 256u);
}

// The outcomes shared by the threads: whatever the threads write at once, a
// lookup gives what the comparison gives; a pair kept is not compared again;
// numbers too large to keep are compared each time.
TEST(RecentCaches, SharedOutcomesGiveTheComparisonsOutcomeToEveryThread)
{
    auto outcome = [](uint32_t a, uint32_t b) { return static_cast<uint8_t>((a * 31 + b) % 251 + 1); };
    SharedOutcomes<uint8_t> shared(3000);  // twice as many slots, rounded up
    EXPECT_EQ(shared.slots(), 8192u);
    std::atomic<size_t> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (uint32_t a = 1; a <= 100; ++a)
                    for (uint32_t b = 1; b <= 50; ++b) {
                        uint32_t x = (a + static_cast<uint32_t>(t) * 7) % 100 + 1;
                        if (shared.get(x, b, [&] { return outcome(x, b); }) != outcome(x, b))
                            ++wrong;
                    }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0u);

    size_t compared = 0;
    auto lookup = [&](uint32_t a, uint32_t b) {
        return shared.get(a, b, [&] {
            ++compared;
            return outcome(a, b);
        });
    };
    EXPECT_EQ(lookup(70001, 3), outcome(70001, 3));
    EXPECT_EQ(lookup(70001, 3), outcome(70001, 3));
    EXPECT_EQ(lookup(3, 70001), outcome(3, 70001));  // the other order is another pair
    EXPECT_EQ(compared, 2u);
    const uint32_t large = uint32_t{1} << SharedOutcomes<uint8_t>::ID_BITS;
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(lookup(large + 5, 9), outcome(large + 5, 9));
    EXPECT_EQ(compared, 5u);
}
