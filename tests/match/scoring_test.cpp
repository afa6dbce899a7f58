// Scoring: dates and places with their precision, and whole pairs of
// persons, each a table of cases whose outcome a wrong weight would change.
#include <gtest/gtest.h>

#include "fixture.h"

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
        {"1842", "1844", NEUTRAL, false, false},
        {"ABT 1842", "1846", NEUTRAL, false, false},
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
        {"denmark", "arhus,jylland,denmark", NEUTRAL, false, false},
        {"clitheroe,lancashire,england", "whalley,lancashire,england", AGAINST, false, true},
        {"tubingen,germany", "tuebingen,germany", FOR, true, false},
        {"", "salem", NEUTRAL, false, false},
    };
    for (const Case& c : cases) {
        bool agree = false, conflict = false;
        double w = match_place_weight(c.a, c.b, &agree, &conflict);
        EXPECT_EQ(band_of(w), c.band) << c.a << " / " << c.b;
        EXPECT_EQ(agree, c.agree) << c.a << " / " << c.b;
        EXPECT_EQ(conflict, c.conflict) << c.a << " / " << c.b;
    }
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
        {"a twin sister", anne,
         "1 NAME Sarah /Miller/\n1 SEX F\n1 BIRT\n2 DATE 12 MAR 1842\n2 PLAC Salem\n1 DEAT\n"
         "2 DATE 1901\n", false, true, FIELD_GIVEN},
        {"a death year off", anne,
         "1 NAME Anne /Miller/\n1 SEX F\n1 BIRT\n2 DATE 1842\n1 DEAT\n2 DATE 1908\n", false, true,
         FIELD_DEATH_DATE},
        {"name only on one side", anne, "1 NAME Anne /Miller/\n", false, true, 0},
        {"another second given name", "1 NAME Ada Emma /Miller/\n1 SEX F\n1 BIRT\n2 DATE 1842\n",
         "1 NAME Ada Florence /Miller/\n1 SEX F\n1 BIRT\n2 DATE 1842\n", false, true, FIELD_GIVEN},
        {"another first name, same second", "1 NAME Florence Rose /Miller/\n1 SEX F\n1 BIRT\n2 DATE 1842\n",
         "1 NAME Grace Rose /Miller/\n1 SEX F\n1 BIRT\n2 DATE 1842\n", false, false, FIELD_GIVEN},
        {"called by the second name", "1 NAME Florence Rose /Miller/\n1 SEX F\n1 BIRT\n2 DATE 1842\n",
         "1 NAME Rose /Miller/\n1 SEX F\n1 BIRT\n2 DATE 1842\n", true, true, 0},
        {"death before birth", "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 1842\n",
         "1 NAME Anne /Miller/\n1 DEAT\n2 DATE 1830\n", false, false, FIELD_DEATH_DATE},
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
