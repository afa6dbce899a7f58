// Relational evidence: what matched (or unmatched) parents, spouses and
// children change about a pair, the weights learned for them, and namesakes
// within one family.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string_view>

#include "fixture.h"
#include "generated.h"
#include "matching_helpers.h"
#include "relatives_internal.h"
#include "rivals.h"

namespace {

// The prior odds of a pair at random as the prior model has them (bits).
double prior_odds_bits()
{
    return match_prior_model().priorBits - MATCH_PRIOR_BITS;
}

}  // namespace

// Two cousins of one name and year in database 1, sons of two brothers; in
// database 2 only the son of Paul. Their own data cannot tell them apart;
// their fathers can.
TEST(RelationalEvidence, MatchedParentsPickTheRightCousin)
{
    const std::string one =
        indi(1, "1 NAME John /Smith/\n1 SEX M\n1 BIRT\n2 DATE 1850\n1 FAMC @F1@\n")
        + indi(2, "1 NAME John /Smith/\n1 SEX M\n1 BIRT\n2 DATE 1850\n1 FAMC @F2@\n")
        + indi(3, "1 NAME Peter /Smith/\n1 SEX M\n1 BIRT\n2 DATE 1815\n2 PLAC York\n1 FAMS @F1@\n")
        + indi(4, "1 NAME Paul /Smith/\n1 SEX M\n1 BIRT\n2 DATE 1820\n2 PLAC Leeds\n1 FAMS @F2@\n")
        + "0 @F1@ FAM\n1 HUSB @I3@\n1 CHIL @I1@\n0 @F2@ FAM\n1 HUSB @I4@\n1 CHIL @I2@\n";
    const std::string two =
        indi(1, "1 NAME Paul /Smith/\n1 SEX M\n1 BIRT\n2 DATE 1820\n2 PLAC Leeds\n1 FAMS @F1@\n")
        + indi(2, "1 NAME John /Smith/\n1 SEX M\n1 BIRT\n2 DATE 1850\n1 FAMC @F1@\n")
        + "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n";
    Database d1, d2;
    make_database(1, one, &d1);
    make_database(2, two, &d2);
    MatchSettings s = match_default_settings();

    std::vector<MatchPair> with = match_databases(d1, d2, s);
    EXPECT_EQ(pairs_of(with), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {3, 0}}));
    ASSERT_EQ(with.size(), 2u);
    EXPECT_GT(with[0].relational, 0.0);
    // Paul's son was first taken for Peter's: the later round that moves him
    // must reach Paul's pair too, which ends with one matched child (+4 bits)
    // and not the conflict of a child matched elsewhere.
    EXPECT_EQ(with[1].relational, 4.0f);

    s.relational = false;
    std::vector<MatchPair> without = match_databases(d1, d2, s);
    EXPECT_EQ(pairs_of(without), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {3, 0}}));
}

// A John Smith without dates, one of hundreds of John Smiths in database 1,
// whose wife and son are matched: the genealogist's certain pair is matched,
// however many namesakes he has, on small databases whose relational
// weights are the priors as on large ones.
TEST(RelationalEvidence, ADatelessManIsMatchedThroughHisWifeAndSon)
{
    const std::string family = indi(1, "1 NAME John /Smith/\n1 SEX M\n1 FAMS @F1@\n")
                               + indi(2, "1 NAME Mary /Brown/\n1 SEX F\n1 BIRT\n2 DATE 1822\n1 FAMS @F1@\n")
                               + indi(3, "1 NAME Thomas /Smith/\n1 SEX M\n1 BIRT\n2 DATE 12 MAR 1845\n1 FAMC @F1@\n")
                               + "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I3@\n";
    for (int namesakes : {0, 250, 400}) {
        SCOPED_TRACE(namesakes);
        std::string tree1;
        for (int i = 0; i < namesakes; ++i)
            tree1 += indi(i + 10, "1 NAME John /Smith/\n1 SEX M\n1 BIRT\n2 DATE " + std::to_string(1800 + i % 100) + "\n");
        Database d1, d2;
        make_database(1, tree1 + family, &d1);
        make_database(2, family, &d2);
        MatchSettings s = match_default_settings();
        std::vector<MatchPair> pairs = match_databases(d1, d2, s);
        std::vector<std::pair<int32_t, int32_t>> ids;
        for (const MatchPair& p : pairs)
            if (p.score >= s.threshold)
                ids.emplace_back(d1.persons[static_cast<size_t>(p.a)].id, d2.persons[static_cast<size_t>(p.b)].id);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}, {3, 3}}));
    }
}

// Mary, known by name only, has a father matched elsewhere: the pair drops.
TEST(RelationalEvidence, ConflictingParentsLowerAPair)
{
    const std::string one =
        indi(1, "1 NAME Mary /Brown/\n1 SEX F\n1 FAMC @F1@\n")
        + indi(2, "1 NAME George /Brown/\n1 SEX M\n1 BIRT\n2 DATE 1790\n2 PLAC Bath\n1 FAMS @F1@\n")
        + indi(3, "1 NAME Henry /Brown/\n1 SEX M\n1 BIRT\n2 DATE 1795\n2 PLAC Wells\n")
        + "0 @F1@ FAM\n1 HUSB @I2@\n1 CHIL @I1@\n";
    const std::string two =
        indi(1, "1 NAME Mary /Brown/\n1 SEX F\n1 FAMC @F1@\n")
        + indi(2, "1 NAME George /Brown/\n1 SEX M\n1 BIRT\n2 DATE 1790\n2 PLAC Bath\n")
        + indi(3, "1 NAME Henry /Brown/\n1 SEX M\n1 BIRT\n2 DATE 1795\n2 PLAC Wells\n1 FAMS @F1@\n")
        + "0 @F1@ FAM\n1 HUSB @I3@\n1 CHIL @I1@\n";
    Database d1, d2;
    make_database(1, one, &d1);
    make_database(2, two, &d2);
    MatchSettings s = match_default_settings();
    std::vector<MatchPair> with = match_databases(d1, d2, s);
    s.relational = false;
    std::vector<MatchPair> without = match_databases(d1, d2, s);
    // Mary is a pair on her own data; her fathers, each matched elsewhere,
    // say she is two persons.
    EXPECT_EQ(pairs_of(with), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}}));
    EXPECT_EQ(pairs_of(without), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {2, 2}}));
}

// A wife with no surname and no dates, and their only child without dates.
// The wife meets her counterpart through her husband's surname, taken as
// her married one; no block brings the children together (the father is
// John on one side, Jack on the other; the daughter is Rose by her married
// name on one side, Roze alone on the other), but the matched parents do,
// and with the family's evidence all three are matched.
TEST(RelationalEvidence, MatchedRelativesBringInWhomBlockingMisses)
{
    auto tree = [](const char* father, const char* child) {
        return indi(1, "1 NAME " + std::string(father) + "\n1 SEX M\n1 BIRT\n2 DATE 12 MAR 1850\n1 FAMS @F1@\n")
               + indi(2, "1 NAME Mary Ann Jane\n1 SEX F\n1 FAMS @F1@\n")
               + indi(3, "1 NAME " + std::string(child) + "\n1 SEX F\n1 FAMC @F1@\n")
               + "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I3@\n";
    };
    Database d1, d2;
    make_database(1, tree("John /Miller/", "Rose /Taylor/"), &d1);
    make_database(2, tree("Jack /Miller/", "Roze"), &d2);
    MatchSettings s = match_default_settings();
    ASSERT_EQ(pairs_of(match_candidates(d1, d2, s)),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}}));
    std::vector<MatchPair> pairs = match_databases(d1, d2, s);
    ASSERT_EQ(pairs_of(pairs), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {2, 2}}));
    for (const MatchPair& p : pairs)
        EXPECT_GE(p.score, s.threshold) << p.a;
}

namespace {

// The Lowthers of Kendal: the father (written father), Ada his wife, and
// nine children born two years apart, too many to pair each with each; the
// eldest's NAME as eldest, with her birth or without.
std::string lowther_family(const char* father, const std::string& eldest, bool eldestDated)
{
    const char* children[] = {"Edith", "Daniel", "Thomas", "Adriana", "Astrid", "Bernhard", "Willem",
                              "Johanna", "Simon"};
    std::string t = indi(1, std::string("1 NAME ") + father
                                + " /Lowther/\n1 SEX M\n1 BIRT\n2 DATE 12 MAR 1820\n"
                                  "2 PLAC Kendal\n1 FAMS @F1@\n")
                    + indi(2, "1 NAME Ada /Lowther/\n1 SEX F\n1 BIRT\n2 DATE 3 JUN 1824\n"
                              "2 PLAC Kendal\n1 FAMS @F1@\n");
    std::string family = "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n";
    for (int k = 0; k < 9; ++k) {
        std::string name = k == 0 ? eldest : std::string(children[k]) + " /Lowther/";
        std::string born = k == 0 && !eldestDated ? "" : "1 BIRT\n2 DATE " + std::to_string(1845 + 2 * k) + "\n";
        t += indi(3 + k, "1 NAME " + name + "\n1 SEX " + (k % 2 ? "M" : "F") + "\n" + born
                             + "1 FAMC @F1@\n");
        family += "1 CHIL @I" + std::to_string(3 + k) + "@\n";
    }
    return t + family;
}

// Database 2's Lowthers against database 1's as written above (father
// Jonathan, Edith dated): no block pairs the two eldest, and every person is
// matched with the same one of the other tree.
void expect_lowthers_matched(const std::string& tree2)
{
    Database d1, d2;
    make_database(1, lowther_family("Jonathan", "Edith /Lowther/", true), &d1);
    make_database(2, tree2, &d2);
    MatchSettings s = match_default_settings();
    for (const auto& p : pairs_of(match_candidates(d1, d2, s)))
        ASSERT_FALSE(p.first == 2 && p.second == 2);
    std::vector<MatchPair> pairs = match_databases(d1, d2, s);
    std::vector<std::pair<int32_t, int32_t>> all;
    for (int32_t i = 0; i < 11; ++i)
        all.emplace_back(i, i);
    EXPECT_EQ(pairs_of(pairs), all);
    for (const MatchPair& p : pairs)
        EXPECT_GE(p.score, s.threshold) << p.a;
}

}  // namespace

// The matched parents bring together the children of one given name, and
// also those whose given names begin alike, so that Edith, written Edmht
// without surname or dates in database 2, is matched with the rest of the
// family. The father is written John there: the parents' given names then
// give the children no block in common, as the slips in Edith's names give
// her none of her own.
TEST(RelationalEvidence, MatchedParentsOfManyChildrenBringInANameWithASlip)
{
    expect_lowthers_matched(lowther_family("John", "Edmht /Owther/", false));
}

// The same family, its eldest written Mary in database 2 (another name, of
// another letter): no block and no name of the family pairs her with Edith.
// Once her brothers and sisters are matched, she and Edith are the children
// the family leaves, and are paired, then matched.
TEST(RelationalEvidence, TheChildrenALargeFamilyLeavesArePaired)
{
    expect_lowthers_matched(lowther_family("Jonathan", "Mary /Lowther/", true));
}

// A man with neither surname nor dates, brought in by his daughter and
// matched in the rounds, and his second wife, likewise without surname or
// dates, whom no block brings in (each given name spelt another way on one
// side) and no relative matched before the rounds: the man, matched in the
// rounds, brings her in after them.
TEST(RelationalEvidence, RelativesMatchedInTheRoundsBringInTheirOwn)
{
    auto tree = [](const char* husband, const char* wife) {
        return indi(1, "1 NAME " + std::string(husband) + "\n1 SEX M\n1 FAMS @F1@\n1 FAMS @F2@\n")
               + indi(2, "1 NAME Rose /Miller/\n1 SEX F\n1 BIRT\n2 DATE 12 MAR 1880\n2 PLAC Kendal\n1 FAMC @F1@\n")
               + indi(3, "1 NAME " + std::string(wife) + "\n1 SEX F\n1 FAMS @F2@\n")
               + "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n0 @F2@ FAM\n1 HUSB @I1@\n1 WIFE @I3@\n";
    };
    Database d1, d2;
    make_database(1, tree("John Henry", "Mary Ann Jane"), &d1);
    make_database(2, tree("Jonn Henry", "Marry Ann Jane"), &d2);
    MatchSettings s = match_default_settings();
    std::vector<MatchPair> own = match_assign(match_candidates(d1, d2, s), s.threshold);
    ASSERT_EQ(pairs_of(own), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
    std::vector<MatchPair> pairs = match_databases(d1, d2, s);
    ASSERT_EQ(pairs_of(pairs), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {2, 2}}));
    for (const MatchPair& p : pairs)
        EXPECT_GE(p.score, s.threshold) << p.a;
}

// A husband and a wife each matched on their own, but married to other
// persons in database 2: each pair, matched, puts the other below the
// threshold with a spouse conflict, and unmatched lets it back. The rounds
// alternate from the first one; stopping at the cycle must leave what all
// ten rounds leave (an even number of rounds after the first: both matched,
// no relational evidence).
TEST(RelationalEvidence, AlternatingRoundsEndAsTheLastRoundWould)
{
    const std::string one =
        indi(1, "1 NAME John /Miller/\n1 SEX M\n1 BIRT\n2 DATE ABT 1850\n1 FAMS @F1@\n")
        + indi(2, "1 NAME Mary /Miller/\n1 SEX F\n1 BIRT\n2 DATE ABT 1852\n1 FAMS @F1@\n")
        + "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n";
    const std::string two =
        indi(1, "1 NAME John /Millar/\n1 SEX M\n1 BIRT\n2 DATE ABT 1850\n1 FAMS @F1@\n")
        + indi(2, "1 NAME Mary /Millar/\n1 SEX F\n1 BIRT\n2 DATE ABT 1852\n1 FAMS @F2@\n")
        + indi(3, "1 NAME Zelda /Quark/\n1 SEX F\n1 FAMS @F1@\n")
        + indi(4, "1 NAME Xavier /Yodel/\n1 SEX M\n1 FAMS @F2@\n")
        + "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I3@\n0 @F2@ FAM\n1 HUSB @I4@\n1 WIFE @I2@\n";
    Database d1, d2;
    make_database(1, one, &d1);
    make_database(2, two, &d2);
    MatchSettings s = match_default_settings();
    // A threshold between each pair's score on its own and its score with the
    // spouse conflict: on their own both pairs are matched; with the other
    // matched, neither is.
    s.threshold = 100;
    std::vector<MatchPair> own = match_assign(match_candidates(d1, d2, s), s.threshold);
    ASSERT_EQ(pairs_of(own), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}}));
    std::vector<MatchPair> pairs = match_databases(d1, d2, s);
    ASSERT_EQ(pairs_of(pairs), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}}));
    for (const MatchPair& p : pairs) {
        EXPECT_GE(p.score, s.threshold) << p.a;
        EXPECT_EQ(p.relational, 0.0f) << p.a;
    }
}


// Two Robert Atkinsons of one year, each tree naming his father. Fathers of
// one name (and so matched) lift the pair; fathers of other names, left
// unmatched, lower it by the learned weight of parents of other names; a
// variant of the name is no difference.
TEST(RelationalEvidence, FathersOfOtherNamesLowerAPair)
{
    auto tree = [](const std::string& father) {
        return indi(1, "1 NAME Robert /Atkinson/\n1 SEX M\n1 BIRT\n2 DATE 1850\n2 PLAC Kendal\n"
                       "1 FAMC @F1@\n")
               + indi(2, "1 NAME " + father + " /Atkinson/\n1 SEX M\n1 FAMS @F1@\n")
               + "0 @F1@ FAM\n1 HUSB @I2@\n1 CHIL @I1@\n";
    };
    struct Case {
        const char* father;
        int sign;  ///< of Robert's relational evidence
    };
    const Case cases[] = {{"John", 1}, {"Johnny", 1}, {"William", -1}};
    MatchSettings s = match_default_settings();
    std::vector<double> totals;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.father);
        Database d1, d2;
        make_database(1, tree("John"), &d1);
        make_database(2, tree(c.father), &d2);
        std::vector<MatchPair> pairs = match_databases(d1, d2, s);
        ASSERT_FALSE(pairs.empty());
        ASSERT_EQ(pairs[0].a, 0);
        ASSERT_EQ(pairs[0].b, 0);
        EXPECT_EQ(pairs[0].relational > 0.0f ? 1 : pairs[0].relational < 0.0f ? -1 : 0, c.sign);
        if (c.sign < 0) {
            // The weight is what the estimate gives for these databases.
            MatchRelatives r1 = match_relatives(d1), r2 = match_relatives(d2);
            std::vector<MatchPair> candidates = match_candidates(d1, d2, s);
            std::vector<uint8_t> differ = match_parents_differ(d1, d2, r1, r2, candidates);
            RelationalWeights w = match_relational_weights(
                r1, r2, candidates, differ, match_assign(candidates, s.threshold), s.threshold, s.probable,
                prior_odds_bits());
            double fathers = w.weight[0][RELATION_FATHER][REL_NAMES_DIFFER];
            EXPECT_LT(fathers, 0.0);
            EXPECT_EQ(pairs[0].relational, static_cast<float>(fathers));
        }
        totals.push_back(match_total_weight(pairs[0]));
    }
    EXPECT_GT(totals[0], totals[2]);
}

// A husband and his wife of one name share their children: their pair, of
// sexes that conflict, weighs matched children as siblings weigh matched
// parents (the weights of pairs whose given names conflict), not as one
// person's would, and the spouses matched to each other count against it.
TEST(RelationalEvidence, AHusbandAndHisWifeShareTheirChildren)
{
    std::string tree = indi(1, "1 NAME Leslie /Hart/\n1 SEX M\n1 FAMS @F1@\n")
                       + indi(2, "1 NAME Leslie /Hart/\n1 SEX F\n1 FAMS @F1@\n");
    const char* children[] = {"Ann", "Mary", "Tom"};
    for (int k = 0; k < 3; ++k)
        tree += indi(3 + k, std::string("1 NAME ") + children[k] + " /Hart/\n1 FAMC @F1@\n");
    tree += "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I3@\n1 CHIL @I4@\n1 CHIL @I5@\n";
    Database d1, d2;
    make_database(1, tree, &d1);
    make_database(2, tree, &d2);
    // Everybody matched to the same person; then the husband of database 1
    // with the wife of database 2, and (for comparison) the reverse pair
    // with the sex of neither in conflict.
    std::vector<MatchPair> pairs;
    for (int32_t i = 0; i < 5; ++i)
        pairs.push_back({i, i, 30.0f, 0.0f, FIELD_GIVEN | FIELD_SURNAME, 0, 100, 0});
    pairs.push_back({0, 1, 20.0f, 0.0f, FIELD_GIVEN | FIELD_SURNAME, FIELD_SEX, 70, 0});
    pairs.push_back({1, 0, 20.0f, 0.0f, FIELD_GIVEN | FIELD_SURNAME, 0, 100, 0});
    std::sort(pairs.begin(), pairs.end(), [](const MatchPair& x, const MatchPair& y) {
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    });
    MatchRelatives r1 = match_relatives(d1), r2 = match_relatives(d2);
    std::vector<uint8_t> differ = match_parents_differ(d1, d2, r1, r2, pairs);
    const RelationalWeights& w = match_prior_relational_weights();
    std::vector<MatchPair> chosen =
        match_relational_rounds(r1, r2, &pairs, differ, w, match_assign(pairs, 80), 80);
    EXPECT_EQ(chosen.size(), 5u);
    auto relational = [&](int32_t a, int32_t b) {
        for (const MatchPair& p : pairs)
            if (p.a == a && p.b == b)
                return p.relational;
        ADD_FAILURE() << a << " " << b;
        return 0.0f;
    };
    EXPECT_EQ(relational(0, 1),
              static_cast<float>(w.weight[STRATUM_SEX_CONFLICT][RELATION_SPOUSE][REL_ELSEWHERE]
                                 + w.weight[STRATUM_SEX_CONFLICT][RELATION_CHILD][REL_AGREE_3]));
    EXPECT_EQ(relational(1, 0), static_cast<float>(w.weight[0][RELATION_SPOUSE][REL_ELSEWHERE]
                                                   + w.weight[0][RELATION_CHILD][REL_AGREE_3]));
    EXPECT_LT(w.weight[STRATUM_SEX_CONFLICT][RELATION_CHILD][REL_AGREE_3],
              w.weight[0][RELATION_CHILD][REL_AGREE_3]);
}

// Sixty families in both trees: a father, Ann, Beth (in database 1 only in
// the last thirty) and a son called Tom in database 1, Harry in database 2,
// matched all the same. The son's pairs, of given names that conflict, say
// how often such pairs have their fathers matched to each other (always);
// the pairs of Ann with a Beth say how often pairs of other persons do:
// where both are matched elsewhere (the sisters of the last thirty families)
// always, and where only Ann is (with the unmatched Beth of the next family)
// never. Only the latter are the pairs the assignment leaves open, and the
// father's weight is what they say.
TEST(RelationalEvidence, ConflictingNamesWeighedAgainstPairsLeftOpen)
{
    constexpr int FAMILIES = 60, HALF = 30;
    std::string one, two, familyRecords[2];  // the families after the persons
    int id1 = 0, id2 = 0, fam = 0;
    struct Family {
        int32_t father[2], ann[2], son[2], beth[2];
    };
    std::vector<Family> families(FAMILIES);
    for (int k = 0; k < FAMILIES; ++k) {
        Family& f = families[static_cast<size_t>(k)];
        std::string famc = "1 FAMC @F" + std::to_string(++fam) + "@\n";
        std::string fams = "1 FAMS @F" + std::to_string(fam) + "@\n";
        std::string links[2];
        for (int side = 0; side < 2; ++side) {
            std::string& text = side ? two : one;
            int& id = side ? id2 : id1;
            std::string& kids = links[side];
            f.father[side] = id;
            text += indi(++id, "1 NAME Adam /Surk/\n1 SEX M\n" + fams);
            f.ann[side] = id;
            text += indi(++id, "1 NAME Ann /Surk/\n1 SEX F\n" + famc);
            kids += "1 CHIL @I" + std::to_string(id) + "@\n";
            f.son[side] = id;
            text += indi(++id, std::string("1 NAME ") + (side ? "Harry" : "Tom") + " /Surk/\n1 SEX M\n" + famc);
            kids += "1 CHIL @I" + std::to_string(id) + "@\n";
            f.beth[side] = -1;
            if (side || k >= HALF) {
                f.beth[side] = id;
                text += indi(++id, "1 NAME Beth /Surk/\n1 SEX F\n" + famc);
                kids += "1 CHIL @I" + std::to_string(id) + "@\n";
            }
        }
        for (int side = 0; side < 2; ++side)
            familyRecords[side] += "0 @F" + std::to_string(fam) + "@ FAM\n1 HUSB @I"
                                   + std::to_string(f.father[side] + 1) + "@\n" + links[side];
    }
    one += familyRecords[0];
    two += familyRecords[1];
    Database d1, d2;
    make_database(1, one, &d1);
    make_database(2, two, &d2);
    ASSERT_EQ(d1.persons.size(), 210u);
    ASSERT_EQ(d2.persons.size(), 240u);
    auto pair = [](int32_t a, int32_t b, double weight, uint16_t conflicts) {
        return MatchPair{a, b, static_cast<float>(weight), 0.0f, FIELD_SURNAME, conflicts,
                         static_cast<int16_t>(match_score_percent(weight)), 0};
    };
    std::vector<MatchPair> pairs;
    for (int k = 0; k < FAMILIES; ++k) {
        const Family& f = families[static_cast<size_t>(k)];
        pairs.push_back(pair(f.father[0], f.father[1], 30.0, 0));
        pairs.push_back(pair(f.ann[0], f.ann[1], 30.0, 0));
        pairs.push_back(pair(f.son[0], f.son[1], 30.0, FIELD_GIVEN));
        if (k >= HALF) {
            pairs.push_back(pair(f.beth[0], f.beth[1], 30.0, 0));
            pairs.push_back(pair(f.ann[0], f.beth[1], 6.0, FIELD_GIVEN));
        } else {
            const Family& next = families[static_cast<size_t>((k + 1) % HALF)];
            pairs.push_back(pair(f.ann[0], next.beth[1], 6.0, FIELD_GIVEN));
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const MatchPair& x, const MatchPair& y) {
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    });
    MatchRelatives r1 = match_relatives(d1), r2 = match_relatives(d2);
    std::vector<uint8_t> differ = match_parents_differ(d1, d2, r1, r2, pairs);
    std::vector<MatchPair> chosen = match_assign(pairs, 80);
    ASSERT_EQ(chosen.size(), static_cast<size_t>(3 * FAMILIES + HALF));
    RelationalWeights w = match_relational_weights(r1, r2, pairs, differ, chosen, 80, 50,
                                                   prior_odds_bits());
    // m: 60 of 60 sons' pairs (30 of them, between their matched sisters,
    // the child left, a father matched all the same), u: none of the 30
    // pairs left open; each drawn towards the prior (0.85 and 4 bits) as if
    // 5 pairs had shown it.
    double m = (60.0 + 5.0 * 0.85) / 65.0;
    double u = (0.0 + 5.0 * 0.85 / 16.0) / 35.0;
    EXPECT_NEAR(w.weight[1][RELATION_FATHER][REL_AGREE], std::log2(m / u), 1e-9);
}

// Sixty couples with a daughter in both trees, the wife called Mary in
// database 1 and Jane in database 2. In the first ten couples the wives are
// two persons (a man's other wife, nothing of her own like his wife in the
// other tree); elsewhere everybody is matched to the same person. The wives'
// pairs, of given names that conflict, learn what a matched daughter weighs
// from the pairs of the assignment against persons at random, as pairs of
// one given name do, with no pair of two persons matched elsewhere; and what
// the only spouse matched weighs from the share of one person among all the
// pairs of wives whose husbands are matched, by their own evidence. The pairs
// of a husband with a wife, of sexes that conflict, share their daughter as
// any husband and wife do, and keep the priors.
TEST(RelationalEvidence, AWifeOfAnotherGivenNameIsKnownByHerFamily)
{
    constexpr int COUPLES = 60, OTHER_WIVES = 10;
    std::string trees[2];
    for (int side = 0; side < 2; ++side) {
        std::string families;
        for (int k = 0; k < COUPLES; ++k) {
            int first = 3 * k + 1;
            std::string fams = "1 FAMS @F" + std::to_string(k + 1) + "@\n";
            trees[side] += indi(first, "1 NAME Adam /Surk/\n1 SEX M\n" + fams)
                           + indi(first + 1, std::string("1 NAME ") + (side ? "Jane" : "Mary")
                                                 + " /Surk/\n1 SEX F\n" + fams)
                           + indi(first + 2, "1 NAME Ann /Surk/\n1 SEX F\n1 FAMC @F"
                                                 + std::to_string(k + 1) + "@\n");
            families += "0 @F" + std::to_string(k + 1) + "@ FAM\n1 HUSB @I" + std::to_string(first)
                        + "@\n1 WIFE @I" + std::to_string(first + 1) + "@\n1 CHIL @I"
                        + std::to_string(first + 2) + "@\n";
        }
        trees[side] += families;
    }
    Database d1, d2;
    make_database(1, trees[0], &d1);
    make_database(2, trees[1], &d2);
    ASSERT_EQ(d1.persons.size(), 3u * COUPLES);
    auto pair = [](int32_t a, int32_t b, double weight, uint16_t conflicts) {
        return MatchPair{a, b, static_cast<float>(weight), 0.0f, FIELD_SURNAME, conflicts,
                         static_cast<int16_t>(match_score_percent(weight)), 0};
    };
    std::vector<MatchPair> pairs;
    for (int32_t k = 0; k < COUPLES; ++k) {
        int32_t husband = 3 * k, wife = husband + 1, daughter = husband + 2;
        pairs.push_back(pair(husband, husband, 30.0, 0));
        pairs.push_back(pair(husband, wife, 0.0, FIELD_SEX | FIELD_GIVEN));
        pairs.push_back(pair(wife, wife, k < OTHER_WIVES ? -40.0 : 30.0, FIELD_GIVEN));
        pairs.push_back(pair(daughter, daughter, 30.0, 0));
    }
    MatchRelatives r1 = match_relatives(d1), r2 = match_relatives(d2);
    std::vector<uint8_t> differ = match_parents_differ(d1, d2, r1, r2, pairs);
    std::vector<MatchPair> chosen = match_assign(pairs, 80);
    ASSERT_EQ(chosen.size(), 3u * COUPLES - OTHER_WIVES);
    const double priorOdds = -10.0;
    RelationalWeights w = match_relational_weights(r1, r2, pairs, differ, chosen, 80, 50, priorOdds);
    const RelationalWeights& priors = match_prior_relational_weights();
    const double (&given)[RELATIONS][REL_LEVELS] = w.weight[STRATUM_GIVEN_CONFLICT];
    // m: 50 of 50 wives' pairs of the assignment with a daughter on both
    // sides, drawn towards the prior (0.2) as if 5 pairs had shown it. u: of
    // 120 persons with a child in each tree, the 60 pairs of daughters
    // matched, each the child of two.
    EXPECT_NEAR(given[RELATION_CHILD][REL_AGREE], std::log2((50.0 + 1.0) / 55.0 * 60.0), 1e-9);
    // Three matched children, never seen, are rarer still at random: held
    // at 12 bits.
    EXPECT_EQ(given[RELATION_CHILD][REL_AGREE_3], 12.0);
    // 50 of the 60 pairs of wives of matched husbands are one person by
    // their own evidence, 10 surely not: with the prior share 0.9 of 5 pairs,
    // 54.5 of 65. Not held to 12 bits.
    double share = (50.0 + 4.5) / 65.0;
    EXPECT_NEAR(given[RELATION_SPOUSE][REL_AGREE_ONLY], std::log2(share / (1.0 - share)) - priorOdds, 1e-6);
    EXPECT_GT(given[RELATION_SPOUSE][REL_AGREE_ONLY], 12.0);
    // The husbands' pairs, of one given name, learn the same way, every one
    // of them one person, but held to 12 bits (log2 of 180 persons is less).
    EXPECT_EQ(w.weight[STRATUM_NAMES_AGREE][RELATION_SPOUSE][REL_AGREE_ONLY], 12.0);
    // The other levels learn only from both kinds of pairs, and there are no
    // pairs of persons matched elsewhere.
    for (int r = 0; r < RELATIONS; ++r)
        for (int l = 0; l < REL_LEVELS; ++l) {
            EXPECT_EQ(w.weight[STRATUM_SEX_CONFLICT][r][l], priors.weight[STRATUM_SEX_CONFLICT][r][l])
                << r << " " << l;
            bool agree = l == REL_AGREE || l == REL_AGREE_2 || l == REL_AGREE_3 || l == REL_AGREE_ONLY;
            if (!agree || (r != RELATION_SPOUSE && r != RELATION_CHILD)) {
                EXPECT_EQ(given[r][l], priors.weight[STRATUM_GIVEN_CONFLICT][r][l]) << r << " " << l;
            }
        }
    // In the rounds, a wife of the ten is still no match; the others are.
    std::vector<MatchPair> rounds = match_relational_rounds(r1, r2, &pairs, differ, w, chosen, 80);
    EXPECT_EQ(rounds.size(), 3u * COUPLES - OTHER_WIVES);
}

// A couple in each tree, each of one spouse, the wife's given names in
// conflict. Her pair takes the weight of the only spouse matched when her
// husband is matched by names that agree, and his likewise; when his given
// names conflict too, the two pairs of the couple would vouch for each other
// alone (two couples each of whom only one tree holds), and each takes the
// weight of a spouse matched.
TEST(RelationalEvidence, OnlySpousesMatchedByConflictingNamesDoNotVouchForEachOther)
{
    auto tree = [](const char* husband, const char* wife) {
        return indi(1, std::string("1 NAME ") + husband + " /Strand/\n1 SEX M\n1 FAMS @F1@\n")
               + indi(2, std::string("1 NAME ") + wife + " /Strand/\n1 SEX F\n1 FAMS @F1@\n")
               + "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n";
    };
    RelationalWeights w = match_prior_relational_weights();
    for (int stratum = 0; stratum < STRATA; ++stratum) {
        w.weight[stratum][RELATION_SPOUSE][REL_AGREE] = 1.0;
        w.weight[stratum][RELATION_SPOUSE][REL_AGREE_ONLY] = 10.0;
    }
    struct Case {
        const char* husband2;
        uint16_t husbandConflicts;
        float relational;  ///< of either pair
    };
    const Case cases[] = {{"Karl", 0, 10.0f}, {"Peder", FIELD_GIVEN, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.husband2);
        Database d1, d2;
        make_database(1, tree("Karl", "Ingrid"), &d1);
        make_database(2, tree(c.husband2, "Elin"), &d2);
        std::vector<MatchPair> pairs = {
            {0, 0, 30.0f, 0.0f, FIELD_SURNAME, c.husbandConflicts, 100, 0},
            {1, 1, 30.0f, 0.0f, FIELD_SURNAME, FIELD_GIVEN, 100, 0}};
        MatchRelatives r1 = match_relatives(d1), r2 = match_relatives(d2);
        std::vector<uint8_t> differ = match_parents_differ(d1, d2, r1, r2, pairs);
        std::vector<MatchPair> chosen =
            match_relational_rounds(r1, r2, &pairs, differ, w, match_assign(pairs, 80), 80);
        EXPECT_EQ(pairs_of(chosen), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}}));
        EXPECT_EQ(pairs[0].relational, c.relational);
        EXPECT_EQ(pairs[1].relational, c.relational);
    }
}

// The prior weights, with a matched parent worth a bit where the given
// names conflict and the child left worth ten: the two tests of the child
// left tell the two apart.
static RelationalWeights child_left_weights()
{
    RelationalWeights w = match_prior_relational_weights();
    w.weight[STRATUM_GIVEN_CONFLICT][RELATION_FATHER][REL_AGREE] = 1.0;
    w.weight[STRATUM_GIVEN_CONFLICT][RELATION_MOTHER][REL_AGREE] = 1.0;
    w.weight[STRATUM_GIVEN_CONFLICT][RELATION_FATHER][REL_AGREE_LEFT] = 10.0;
    return w;
}

// A son called Tom in database 1 and Harry in database 2, his parents and
// his sister Beth in both. Matched parents cannot tell a child of other
// given names from his sister; once she is matched to herself (in the
// rounds, by her parents), he is the child the family has left, and takes
// that weight. Where one tree lacks the sister, the matched father weighs
// as for any child of conflicting given names; where it lacks the mother,
// the father's children tell the child left.
TEST(RelationalEvidence, TheChildLeftOfAMatchedFamilyIsKnownByIt)
{
    auto tree = [](const char* son, bool mother, bool sister) {
        std::string text = indi(1, "1 NAME Adam /Lund/\n1 SEX M\n1 FAMS @F1@\n");
        std::string family = "0 @F1@ FAM\n1 HUSB @I1@\n";
        if (mother) {
            text += indi(2, "1 NAME Eva /Lund/\n1 SEX F\n1 FAMS @F1@\n");
            family += "1 WIFE @I2@\n";
        }
        text += indi(3, std::string("1 NAME ") + son + " /Lund/\n1 SEX M\n1 FAMC @F1@\n");
        family += "1 CHIL @I3@\n";
        if (sister) {
            text += indi(4, "1 NAME Beth /Lund/\n1 SEX F\n1 FAMC @F1@\n");
            family += "1 CHIL @I4@\n";
        }
        return text + family;
    };
    RelationalWeights w = child_left_weights();
    struct Case {
        const char* name;
        bool mother2, sister2;  ///< database 2 holds the mother, the sister
        float relational;       ///< of the sons' pair
        bool matched;           ///< the sons' pair
    };
    const Case cases[] = {
        {"sister matched in the rounds", true, true, 11.0f, true},
        {"sister in one tree only", true, false, 2.0f, false},
        {"mother in one tree only: the father's family", false, true, 10.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Database d1, d2;
        make_database(1, tree("Tom", true, true), &d1);
        make_database(2, tree("Harry", c.mother2, c.sister2), &d2);
        int32_t son2 = c.mother2 ? 2 : 1;
        std::vector<MatchPair> pairs = {{0, 0, 30.0f, 0.0f, FIELD_SURNAME, 0, 100, 0}};
        if (c.mother2)
            pairs.push_back({1, 1, 30.0f, 0.0f, FIELD_SURNAME, 0, 100, 0});
        pairs.push_back({2, son2, 0.0f, 0.0f, FIELD_SURNAME, FIELD_GIVEN, 0, 0});
        if (c.sister2)
            pairs.push_back({3, son2 + 1, 2.0f, 0.0f, FIELD_SURNAME, 0, 0, 0});
        for (MatchPair& p : pairs)
            p.score = static_cast<int16_t>(match_score_percent(p.weight));
        MatchRelatives r1 = match_relatives(d1), r2 = match_relatives(d2);
        std::vector<uint8_t> differ = match_parents_differ(d1, d2, r1, r2, pairs);
        std::vector<MatchPair> first = match_assign(pairs, 80);
        ASSERT_EQ(first.size(), c.mother2 ? 2u : 1u);  // the parents alone
        std::vector<MatchPair> chosen = match_relational_rounds(r1, r2, &pairs, differ, w, first, 80);
        std::vector<std::pair<int32_t, int32_t>> want = {{0, 0}};
        if (c.mother2)
            want.push_back({1, 1});
        if (c.matched)
            want.push_back({2, son2});
        if (c.sister2)
            want.push_back({3, son2 + 1});
        EXPECT_EQ(pairs_of(chosen), want);
        const MatchPair* sons = nullptr;
        for (const MatchPair& p : pairs)
            if (p.a == 2)
                sons = &p;
        ASSERT_NE(sons, nullptr);
        EXPECT_EQ(sons->relational, c.relational);
    }
}

// The child left between matched siblings: a son called Tom in database 1
// and Harry in database 2, beside his sister Beth in both, and what else
// each tree holds of the family, in the family's order. He is known by the
// place his matched sister leaves him, whatever children only one tree
// holds elsewhere in the family; not where another child unmatched stands
// beside him, nor where his sister stands on his other side in the other
// tree.
TEST(RelationalEvidence, TheChildLeftBetweenMatchedSiblingsIsKnownByItsPlace)
{
    // A family of Adam Lund (and Eva, with mother) with the children named,
    // in order: one of them "Son".
    auto tree = [](const char* son, std::vector<std::string> kids, bool mother) {
        std::string text = indi(1, "1 NAME Adam /Lund/\n1 SEX M\n1 FAMS @F1@\n");
        std::string family = "0 @F1@ FAM\n1 HUSB @I1@\n";
        if (mother) {
            text += indi(2, "1 NAME Eva /Lund/\n1 SEX F\n1 FAMS @F1@\n");
            family += "1 WIFE @I2@\n";
        }
        int id = 3;
        for (const std::string& kid : kids) {
            std::string name = kid == "Son" ? std::string(son) : kid;
            text += indi(id, "1 NAME " + name + " /Lund/\n1 SEX " + (kid == "Beth" ? "F" : "M")
                                 + "\n1 FAMC @F1@\n");
            family += "1 CHIL @I" + std::to_string(id) + "@\n";
            ++id;
        }
        return text + family;
    };
    RelationalWeights w = child_left_weights();
    struct Case {
        const char* name;
        std::vector<std::string> kids1, kids2;
        bool mother2;      ///< database 2 holds the mother
        float relational;  ///< of the sons' pair
        bool matched;      ///< the sons' pair
    };
    const Case cases[] = {
        {"Carl, after Beth, in one tree only", {"Son", "Beth", "Carl"}, {"Son", "Beth"}, true, 11.0f, true},
        {"and the mother in one tree only", {"Son", "Beth", "Carl"}, {"Son", "Beth"}, false, 10.0f, true},
        {"Carl beside the son in one tree only", {"Carl", "Son", "Beth"}, {"Son", "Beth"}, true, 2.0f, false},
        {"Beth before him in one tree, after in the other", {"Son", "Beth"}, {"Beth", "Son"}, true, 2.0f,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Database d1, d2;
        make_database(1, tree("Tom", c.kids1, true), &d1);
        make_database(2, tree("Harry", c.kids2, c.mother2), &d2);
        auto index = [](const std::vector<std::string>& kids, const char* kid, bool mother) {
            return static_cast<int32_t>((mother ? 2 : 1) + (std::find(kids.begin(), kids.end(), kid) - kids.begin()));
        };
        int32_t son1 = index(c.kids1, "Son", true), son2 = index(c.kids2, "Son", c.mother2);
        int32_t beth1 = index(c.kids1, "Beth", true), beth2 = index(c.kids2, "Beth", c.mother2);
        std::vector<MatchPair> pairs = {{0, 0, 30.0f, 0.0f, FIELD_SURNAME, 0, 100, 0},
                                        {son1, son2, 0.0f, 0.0f, FIELD_SURNAME, FIELD_GIVEN, 0, 0},
                                        {beth1, beth2, 2.0f, 0.0f, FIELD_SURNAME, 0, 0, 0}};
        if (c.mother2)
            pairs.push_back({1, 1, 30.0f, 0.0f, FIELD_SURNAME, 0, 100, 0});
        std::sort(pairs.begin(), pairs.end(),
                  [](const MatchPair& x, const MatchPair& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
        for (MatchPair& p : pairs)
            p.score = static_cast<int16_t>(match_score_percent(p.weight));
        MatchRelatives r1 = match_relatives(d1), r2 = match_relatives(d2);
        std::vector<uint8_t> differ = match_parents_differ(d1, d2, r1, r2, pairs);
        std::vector<MatchPair> first = match_assign(pairs, 80);
        std::vector<std::pair<int32_t, int32_t>> parents = {{0, 0}};
        if (c.mother2)
            parents.push_back({1, 1});
        ASSERT_EQ(pairs_of(first), parents);
        std::vector<MatchPair> chosen = match_relational_rounds(r1, r2, &pairs, differ, w, first, 80);
        std::vector<std::pair<int32_t, int32_t>> want = parents;
        want.push_back({beth1, beth2});
        if (c.matched)
            want.push_back({son1, son2});
        std::sort(want.begin(), want.end());
        EXPECT_EQ(pairs_of(chosen), want);
        const MatchPair* sons = nullptr;
        for (const MatchPair& p : pairs)
            if (p.a == son1 && p.b == son2)
                sons = &p;
        ASSERT_NE(sons, nullptr);
        EXPECT_EQ(sons->relational, c.relational);
    }
}

// With nothing to learn from, every relation weighs the priors (parents of
// other names -4 bits); fathers named the same are no parents of other
// names.
TEST(RelationalEvidence, ParentsOfOtherNamesFallBackOnThePriors)
{
    const std::string one = indi(1, "1 NAME Ann /Reed/\n1 FAMC @F1@\n")
                            + indi(2, "1 NAME Thomas /Reed/\n1 SEX M\n1 FAMS @F1@\n")
                            + indi(3, "1 NAME Sarah /Reed/\n1 SEX F\n1 FAMS @F1@\n")
                            + "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I3@\n1 CHIL @I1@\n";
    const std::string two = indi(1, "1 NAME Ann /Reed/\n1 FAMC @F1@\n")
                            + indi(2, "1 NAME Thomas /Reed/\n1 SEX M\n1 FAMS @F1@\n")
                            + indi(3, "1 NAME Martha /Reed/\n1 SEX F\n1 FAMS @F1@\n")
                            + "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I3@\n1 CHIL @I1@\n";
    Database d1, d2;
    make_database(1, one, &d1);
    make_database(2, two, &d2);
    MatchRelatives r1 = match_relatives(d1), r2 = match_relatives(d2);
    std::vector<MatchPair> pairs = {{0, 0, 5.0f, 0.0f, 0, 0, 50, 0}};
    std::vector<uint8_t> differ = match_parents_differ(d1, d2, r1, r2, pairs);
    EXPECT_EQ(differ, std::vector<uint8_t>{MATCH_MOTHERS_DIFFER});
    RelationalWeights w = match_relational_weights(r1, r2, pairs, differ, {}, 80, 50, prior_odds_bits());
    const RelationalWeights& priors = match_prior_relational_weights();
    for (int stratum = 0; stratum < STRATA; ++stratum)
        for (int r = 0; r < RELATIONS; ++r)
            for (int l = 0; l < REL_LEVELS; ++l)
                EXPECT_EQ(w.weight[stratum][r][l], priors.weight[stratum][r][l]) << r << " " << l;
    EXPECT_EQ(priors.weight[0][RELATION_MOTHER][REL_NAMES_DIFFER], -4.0);
}


namespace {

// A GEDCOM text as the databases hold it: the persons first, then the
// families, numbered @I1@, @I2@, ... and @F1@, ... in the order they stand
// (the generator's second tree puts families among the persons and numbers
// both apart, shuffled).
std::string as_loaded(const std::string& text)
{
    std::vector<std::string> records[3];  // other, persons, families
    std::map<std::string, std::string> to;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\n0 ", at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string record = text.substr(at, end - at);
        at = end;
        size_t close = record.rfind("0 @", 0) == 0 ? record.find('@', 3) : std::string::npos;
        std::string tag = close == std::string::npos ? "" : record.substr(close + 2, 4);
        int kind = tag == "INDI" ? 1 : tag == "FAM\n" ? 2 : 0;
        if (kind) {
            std::string n = std::to_string(records[kind].size() + 1);
            to[record.substr(2, close - 1)] = (kind == 1 ? "@I" : "@F") + n + "@";
        }
        records[kind].push_back(record);
    }
    std::string in;
    for (int kind : {0, 1, 2})
        for (const std::string& r : records[kind])
            if (kind || r.rfind("0 TRLR", 0) != 0)
                in += r;
    in += "0 TRLR\n";
    std::string out;
    for (size_t at = 0; at < in.size();) {
        size_t open = in.find('@', at);
        size_t close = open == std::string::npos ? open : in.find('@', open + 1);
        if (close == std::string::npos) {
            out.append(in, at, std::string::npos);
            break;
        }
        auto it = to.find(in.substr(open, close - open + 1));
        out.append(in, at, open - at);
        out += it != to.end() ? it->second : in.substr(open, close - open + 1);
        at = close + 1;
    }
    return out;
}

}  // namespace

// On a generated pair of trees the relational weights are learned where
// there are pairs enough to learn from (the spouses, here), the priors stand
// elsewhere: matched relatives are evidence for a pair, relatives matched
// elsewhere against it, and more matched children never weigh less than
// fewer; none weighs more than singles out one person of the smaller
// database.
TEST(RelationalEvidence, WeightsAreLearnedFromTheDatabases)
{
    GeneratedPair trees = generated_pair(5000, 31, 0.1);
    Database d1, d2;
    make_database(1, as_loaded(trees.a), &d1);
    make_database(2, as_loaded(trees.b), &d2);
    MatchSettings s = match_default_settings();
    MatchRelatives r1 = match_relatives(d1), r2 = match_relatives(d2);
    std::vector<MatchPair> pairs = match_candidates(d1, d2, s);
    std::vector<uint8_t> differ = match_parents_differ(d1, d2, r1, r2, pairs);
    RelationalWeights w = match_relational_weights(r1, r2, pairs, differ,
                                                   match_assign(pairs, s.threshold), s.threshold,
                                                   s.probable, prior_odds_bits());
    const RelationalWeights& priors = match_prior_relational_weights();
    EXPECT_NE(w.weight[0][RELATION_SPOUSE][REL_AGREE], priors.weight[0][RELATION_SPOUSE][REL_AGREE]);
    EXPECT_EQ(w.weight[1][RELATION_FATHER][REL_AGREE], priors.weight[1][RELATION_FATHER][REL_AGREE]);
    for (int stratum = 0; stratum < STRATA; ++stratum) {
        for (int r = 0; r < RELATIONS; ++r) {
            const double* l = w.weight[stratum][r];
            EXPECT_EQ(l[REL_NONE], 0.0);
            EXPECT_GE(l[REL_AGREE], 0.0);
            EXPECT_LE(l[REL_ELSEWHERE], 0.0);
            EXPECT_LE(l[REL_NAMES_DIFFER], 0.0);
            EXPECT_LE(l[REL_UNLINKED], 0.0);
        }
        const double* child = w.weight[stratum][RELATION_CHILD];
        EXPECT_LE(child[REL_AGREE], child[REL_AGREE_2]);
        EXPECT_LE(child[REL_AGREE_2], child[REL_AGREE_3]);
    }
    EXPECT_GT(w.weight[0][RELATION_SPOUSE][REL_AGREE], 2.0);
    EXPECT_LT(w.weight[0][RELATION_SPOUSE][REL_ELSEWHERE], -2.0);
    // No weight beyond what singles out one person of the smaller database,
    // here more than 12 bits: the only spouses matched to each other (nearly
    // every couple of the generator) are one person's nearly always, beyond
    // the bound, and fathers matched elsewhere, seen once between two persons
    // matched to each other (two sisters, Grietje Jacoba and Jacoba, taken for
    // one before their fathers are known), near it. Only the only spouse
    // matched of pairs whose given names conflict is not held.
    double bound = std::log2(static_cast<double>(std::min(d1.persons.size(), d2.persons.size())));
    ASSERT_GT(bound, 12.0);
    EXPECT_EQ(w.weight[0][RELATION_SPOUSE][REL_AGREE_ONLY], bound);
    EXPECT_LT(w.weight[0][RELATION_FATHER][REL_ELSEWHERE], -0.75 * bound);
    for (int stratum = 0; stratum < STRATA; ++stratum)
        for (int r = 0; r < RELATIONS; ++r)
            for (int l = 0; l < REL_LEVELS; ++l) {
                if (stratum != STRATUM_GIVEN_CONFLICT || r != RELATION_SPOUSE || l != REL_AGREE_ONLY) {
                    EXPECT_LE(std::abs(w.weight[stratum][r][l]), bound) << stratum << " " << r << " " << l;
                }
            }
    // Siblings share their parents, a man's two wives their husband: matched
    // relatives say more of two persons whose given names agree than of two
    // whose given names conflict.
    for (int stratum : {STRATUM_GIVEN_CONFLICT, STRATUM_SEX_CONFLICT})
        for (int r = 0; r < RELATIONS; ++r)
            for (int l : {REL_AGREE, REL_AGREE_2, REL_AGREE_3})
                EXPECT_GE(w.weight[0][r][l], w.weight[stratum][r][l]) << stratum << " " << r << " " << l;
}

// The child a family leaves, where both persons are still matched to nobody
// after the rounds and their given names conflict (a child renamed, or two
// siblings each in one tree only). Its weight learned over the gaps of
// matched families alone left these pairs at a chance of 4 % where 64 % of
// them are one person (gedgen, noise 1). Weighed so that their chance is the
// share of one person the families show, they come to 22 %: still below the
// truth (two siblings each in one tree only look like one child renamed),
// but within a factor of four, no longer fifteen.
TEST(RelationalEvidence, TheChildLeftIsNotHeldFarBelowItsChance)
{
    GeneratedPair trees = generated_pair(10000, 43, 1.0);
    Database d1, d2;
    make_database(1, as_loaded(trees.a), &d1);
    make_database(2, as_loaded(trees.b), &d2);
    // The truth in the loaded numbers: as_loaded numbers the persons in the
    // order they stand.
    auto numbers = [](const std::string& text) {
        std::map<std::string, std::string> to;
        for (size_t at = text.find("0 @"); at != std::string::npos; at = text.find("\n0 @", at + 1)) {
            size_t from = text[at] == '\n' ? at + 3 : at + 2, close = text.find('@', from + 1);
            if (text.compare(close + 1, 6, " INDI\n") == 0)
                to.emplace(text.substr(from, close + 1 - from), "@I" + std::to_string(to.size() + 1) + "@");
        }
        return to;
    };
    std::map<std::string, std::string> to1 = numbers(trees.a), to2 = numbers(trees.b);
    std::set<std::pair<std::string, std::string>> truth;
    for (size_t at = trees.truth.find('\n') + 1; at < trees.truth.size();) {
        size_t comma = trees.truth.find(',', at), end = trees.truth.find('\n', at);
        truth.emplace(to1.at(trees.truth.substr(at, comma - at)),
                      to2.at(trees.truth.substr(comma + 1, end - comma - 1)));
        at = end + 1;
    }
    ASSERT_EQ(d1.persons[0].id, 1);
    MatchSettings s = match_default_settings();
    MatchModel model;
    NameWeights names;
    MatchRelatives r1 = match_relatives(d1), r2 = match_relatives(d2);
    std::vector<MatchPair> pairs = match_candidates(d1, d2, s, &model, &names);
    std::vector<MatchPair> chosen = match_assign(pairs, s.threshold);
    Matching m = match_matching_of(chosen, d1.persons.size(), d2.persons.size(), s.threshold);
    // As the matched relatives propose them: the children of fathers matched
    // to each other, each unmatched one with each, where blocking did not.
    std::set<std::pair<int32_t, int32_t>> held;
    for (const MatchPair& p : pairs)
        held.emplace(p.a, p.b);
    const RelativeLists &l1 = r1.lists, &l2 = r2.lists;
    for (size_t f1 = 0; f1 < d1.persons.size(); ++f1) {
        int32_t f2 = m.of1[f1];
        if (f2 < 0)
            continue;
        for (uint32_t i = l1.childBegin[f1]; i < l1.childBegin[f1 + 1]; ++i)
            for (uint32_t j = l2.childBegin[static_cast<size_t>(f2)]; j < l2.childBegin[static_cast<size_t>(f2) + 1]; ++j) {
                int32_t a = l1.children[i], b = l2.children[j];
                if (m.of1[static_cast<size_t>(a)] < 0 && m.of2[static_cast<size_t>(b)] < 0 && held.emplace(a, b).second) {
                    PairEvidence e = match_score_persons(d1.persons[static_cast<size_t>(a)],
                                                         d2.persons[static_cast<size_t>(b)],
                                                         names.given[static_cast<size_t>(b)],
                                                         names.surname[static_cast<size_t>(b)], model,
                                                         names.givenWithSurname[static_cast<size_t>(b)]);
                    pairs.push_back(MatchPair{a, b, static_cast<float>(e.weight), 0.0f,
                                              static_cast<uint16_t>(e.agrees),
                                              static_cast<uint16_t>(e.conflicts), 0, 0});
                }
            }
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const MatchPair& x, const MatchPair& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
    std::vector<uint8_t> differ = match_parents_differ(d1, d2, r1, r2, pairs);
    RelationalWeights w = match_relational_weights(r1, r2, pairs, differ, chosen, s.threshold,
                                                   s.probable, model.priorBits - MATCH_PRIOR_BITS);
    // Weighed again after the rounds, as the matching does: the matched
    // relatives are many more then.
    chosen = match_relational_rounds(r1, r2, &pairs, differ, w, std::move(chosen), s.threshold);
    w = match_relational_weights(r1, r2, pairs, differ, chosen, s.threshold, s.probable,
                                 model.priorBits - MATCH_PRIOR_BITS);
    m = match_matching_of(chosen, d1.persons.size(), d2.persons.size(), s.threshold);
    double chance = 0.0, one = 0.0, n = 0.0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        MatchPair p = pairs[i];
        size_t a = static_cast<size_t>(p.a), b = static_cast<size_t>(p.b);
        if (match_stratum_of(p) != STRATUM_GIVEN_CONFLICT || m.of1[a] >= 0 || m.of2[b] >= 0)
            continue;
        Levels l = match_relation_levels(r1.lists, r2.lists, p, differ[i], m);
        if (l.of[RELATION_FATHER] != REL_AGREE_LEFT && l.of[RELATION_MOTHER] != REL_AGREE_LEFT)
            continue;
        double relational = 0.0;
        for (int r = 0; r < RELATIONS; ++r)
            relational += w.weight[STRATUM_GIVEN_CONFLICT][r][l.of[r]];
        p.relational = static_cast<float>(relational);
        chance += 1.0 / (1.0 + std::exp2(MATCH_PRIOR_BITS - match_total_weight(p)));
        one += truth.count({"@I" + std::to_string(d1.persons[a].id) + "@", "@I" + std::to_string(d2.persons[b].id) + "@"});
        n += 1.0;
    }
    ASSERT_GE(n, 25.0);
    EXPECT_GT(chance / n, 0.25 * one / n) << n << " pairs, " << one << " one person";
}

// A Robert Atkinson known by his name and place, against a database holding
// one Robert Atkinson, or a father and son both of that name and nothing to
// tell them apart: then the name cannot say which, and the pair is not
// matched. When the son is matched by his own evidence he is no rival, and
// the father is matched again.
TEST(FamilyNamesakes, ANameGivenTwiceInOneFamilyDoesNotDecideAlone)
{
    const std::string robert = "1 NAME Robert /Atkinson/\n1 SEX M\n1 RESI\n2 PLAC Kendal\n";
    const std::string one = indi(1, robert);
    const std::string oneWithSon =
        indi(1, robert + "1 FAMS @F1@\n")
        + indi(2, robert + "1 BIRT\n2 DATE 12 MAR 1850\n2 PLAC Kendal\n1 FAMC @F1@\n")
        + "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n";
    const std::string twoWithSon = oneWithSon;
    const std::string twoWithDatelessSon =
        indi(1, robert + "1 FAMS @F1@\n") + indi(2, robert + "1 FAMC @F1@\n")
        + "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n";
    struct Case {
        const char* what;
        std::string one, two;
        bool matched;  ///< database 1's first Robert matched to database 2's first
    };
    // Two brothers of one name, nothing to tell them apart, and one of them
    // matched on his own.
    const std::string brothers = indi(1, robert + "1 FAMC @F1@\n") + indi(2, robert + "1 FAMC @F1@\n")
                                 + indi(3, "1 NAME John /Atkinson/\n1 SEX M\n1 FAMS @F1@\n")
                                 + "0 @F1@ FAM\n1 HUSB @I3@\n1 CHIL @I1@\n1 CHIL @I2@\n";
    const std::string born = "1 BIRT\n2 DATE 3 JUN 1851\n2 PLAC Kendal\n";
    const std::string oneAndBrother = indi(1, robert) + indi(2, robert + born);
    const std::string brothersOneBorn =
        indi(1, robert + "1 FAMC @F1@\n") + indi(2, robert + born + "1 FAMC @F1@\n")
        + indi(3, "1 NAME John /Atkinson/\n1 SEX M\n1 FAMS @F1@\n")
        + "0 @F1@ FAM\n1 HUSB @I3@\n1 CHIL @I1@\n1 CHIL @I2@\n";
    const Case cases[] = {
        {"one Robert", one, indi(1, robert), true},
        {"father and son, nothing apart", one, twoWithDatelessSon, false},
        {"the son matched on his own", oneWithSon, twoWithSon, true},
        {"two brothers, nothing apart", one, brothers, false},
        {"two brothers in database 1", brothers, one, false},
        {"the brother matched on his own", oneAndBrother, brothersOneBorn, true},
    };
    MatchSettings s = match_default_settings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Database d1, d2;
        make_database(1, c.one, &d1);
        make_database(2, c.two, &d2);
        std::vector<MatchPair> pairs = match_databases(d1, d2, s);
        bool matched = false;
        for (const MatchPair& p : pairs)
            if (p.a == 0 && p.b == 0 && p.score >= s.threshold)
                matched = true;
        EXPECT_EQ(matched, c.matched);
        if (!c.matched) {
            // Probable: a person is to judge it.
            ASSERT_FALSE(pairs.empty());
            EXPECT_GE(pairs[0].score, s.probable);
            EXPECT_LT(pairs[0].score, s.threshold);
        }
    }
}

// The namesakes among siblings are held as a group, once: a family of
// a thousand children of one name costs as many entries, not their
// square (the list by person holds only the parents and children of one
// name).
TEST(FamilyNamesakes, SiblingsOfOneNameAreOneGroup)
{
    const int children = 1200;  // the family record within the fixture's 20 000 bytes
    std::string tree = indi(1, "1 NAME Robert /Atkinson/\n1 SEX M\n1 FAMS @F1@\n");
    std::string family = "0 @F1@ FAM\n1 HUSB @I1@\n";
    for (int i = 0; i < children; ++i) {
        const char* name = i % 3 == 0 ? "Robert" : i % 3 == 1 ? "Anne" : "";
        tree += indi(2 + i, std::string("1 NAME ") + name + " /Atkinson/\n1 FAMC @F1@\n");
        family += "1 CHIL @I" + std::to_string(2 + i) + "@\n";
    }
    Database d;
    make_database(1, tree + family, &d);
    FamilyNamesakes n = match_family_namesakes(d);
    ASSERT_EQ(n.group.size(), d.persons.size());
    std::map<int32_t, int> members;  // by group
    for (size_t i = 0; i < d.persons.size(); ++i)
        ++members[n.group[i]];
    // The Roberts, the Annes, and the father with the children without a
    // given name in none.
    EXPECT_EQ(members, (std::map<int32_t, int>{{-1, 1 + children / 3}, {0, children / 3}, {1, children / 3}}));
    // The father's namesakes are his sons Robert; each son's, his father.
    size_t father = 0;
    while (d.persons[father].id != 1)
        ++father;
    EXPECT_EQ(n.begin[father + 1] - n.begin[father], static_cast<uint32_t>(children / 3));
    EXPECT_EQ(n.persons.size(), static_cast<size_t>(2 * (children / 3)));
}
