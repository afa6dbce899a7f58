// Names: folding, the parts of a NAME, given-name variants, Soundex,
// Daitch-Mokotoff and Jaro-Winkler, each checked against a table of known
// values.
#include <gtest/gtest.h>

#include "match.h"

TEST(NameFolding, StripsDiacriticsCaseAndPunctuation)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Müller", "muller"},
        {"BRÜCKNER", "bruckner"},
        {"Hélène", "helene"},
        {"Sørensen", "sorensen"},
        {"Straße", "strasse"},
        {"Łukasz", "lukasz"},
        {"Æsa", "aesa"},
        {"O'Brien", "obrien"},
        {"Anne-Marie  de la  Cruz", "anne marie de la cruz"},
        {"Иван", "ivan"},
        {"  ", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(match_fold(in), out) << in;
}

TEST(NameParts, SplitsGivenNamesFromTheSlashedSurname)
{
    struct Case {
        const char* name;
        const char* given;
        const char* surname;
    };
    const Case cases[] = {
        {"John Henry /Smith/", "john henry", "smith"},
        {"John /Smith/ Jr", "john", "smith"},
        {"/Smith/", "", "smith"},
        {"Anna Maria", "anna maria", ""},
        {"Rev. Thomas /Bray/", "thomas", "bray"},
        {"NN /Smith/", "", "smith"},
        {"Mary /Unknown/", "mary", ""},
        {"Jean /van der Berg", "jean", "van der berg"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        NameParts parts = match_split_name(c.name);
        EXPECT_EQ(parts.given, c.given) << c.name;
        EXPECT_EQ(parts.surname, c.surname) << c.name;
    }
}

TEST(GivenNameVariants, MapNicknamesAndSpellingsToOneForm)
{
    const std::pair<const char*, const char*> cases[] = {
        {"kate", "catherine"},     {"katharina", "catherine"}, {"catherine", "catherine"},
        {"bill", "william"},       {"wilhelm", "william"},     {"johann", "john"},
        {"hans", "john"},          {"peggy", "margaret"},      {"elisabeth", "elizabeth"},
        {"maggie", "margaret"},    {"steven", "stephen"},      {"zebedee", "zebedee"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(match_given_canonical(in), out) << in;
}

TEST(SurnameCore, DropsParticlesAndJoinsMac)
{
    const std::pair<const char*, const char*> cases[] = {
        {"van der berg", "berg"}, {"de la cruz", "cruz"}, {"macdonald", "mcdonald"},
        {"mc donald", "mcdonald"}, {"smith", "smith"},     {"van", "van"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(match_surname_core(in), out) << in;
}

TEST(Soundex, KnownCodes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"robert", "R163"},   {"rupert", "R163"},  {"rubin", "R150"},   {"ashcraft", "A261"},
        {"ashcroft", "A261"}, {"tymczak", "T522"}, {"pfister", "P236"}, {"honeyman", "H555"},
        {"lee", "L000"},      {"jackson", "J250"}, {"smith", "S530"},   {"smyth", "S530"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(match_soundex(in), out) << in;
}

TEST(DaitchMokotoff, KnownCodesWithAlternatives)
{
    const std::pair<const char*, std::vector<uint32_t>> cases[] = {
        {"moskowitz", {645740}},
        {"moskovitz", {645740}},
        {"auerbach", {97400, 97500}},
        {"peters", {734000, 739400}},
        {"schwarz", {474000, 479400}},
        {"kohn", {560000}},
        {"cohn", {460000, 560000}},
        {"", {}},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(match_daitch_mokotoff(in), out) << in;
}

TEST(JaroWinkler, KnownValues)
{
    struct Case {
        const char* a;
        const char* b;
        double value;
    };
    const Case cases[] = {
        {"martha", "marhta", 0.9611},  {"dwayne", "duane", 0.84},   {"dixon", "dicksonx", 0.8133},
        {"jellyfish", "smellyfish", 0.8963}, {"smith", "smith", 1.0}, {"abc", "xyz", 0.0},
        {"", "", 1.0},                 {"a", "", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(match_jaro_winkler(c.a, c.b), c.value, 0.0005) << c.a << " " << c.b;
        EXPECT_DOUBLE_EQ(match_jaro_winkler(c.a, c.b), match_jaro_winkler(c.b, c.a));
    }
}
