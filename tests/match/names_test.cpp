// Names: folding, the parts of a NAME, given-name variants, Soundex,
// Daitch-Mokotoff and Jaro-Winkler, each checked against a table of known
// values.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "match.h"
#include "normalise.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <memory>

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

// The folds of the Latin letters are made when the program is built: each
// must be what the transliterator makes of its letter now, and a word of
// them must fold as it does through the transliterator (a letter of another
// script in it sends the whole word there).
TEST(NameFolding, TheBuiltTableOfLatinLettersIsTheTransliterators)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> fold(
        icu::Transliterator::createInstance(MATCH_FOLDING_TRANSFORM, UTRANS_FORWARD, status));
    ASSERT_TRUE(U_SUCCESS(status));
    for (char32_t c = 0x80; c < MATCH_LATIN_FOLDS_END; ++c) {
        icu::UnicodeString one(static_cast<UChar32>(c));
        fold->transliterate(one);
        std::string expected;
        one.toUTF8String(expected);
        ASSERT_EQ(std::string(match_latin_folds[c - 0x80]), expected) << "U+" << std::hex << unsigned(c);
    }
    EXPECT_EQ(match_fold("Ærøskøbing Šťastný"), "aeroskobing stastny");
    EXPECT_EQ(match_fold("Ærøskøbing Šťastný Жук"), "aeroskobing stastny zuk");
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

// A name one slip from names of the table takes their common form when they
// have only one; a name too short, too far, or near two forms takes none.
TEST(GivenNameVariants, NearFormsTakeTheCommonFormOfTheTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"sofia", "sophia"},        // in the table
        {"soophie", "sophia"},      // a letter added
        {"sofi", "sophia"},         // a letter left out (sofie)
        {"jakub", "jacob"},         // in the table
        {"jakbo", "jacob"},         // two neighbours swapped
        {"margaretje", "margaret"}, // a letter added at the end
        {"wilhelmx", "william"},    // a letter added at the end
        {"willen", "william"},      // a letter changed (willem)
        {"zebedee", ""},            // not near the table
        {"jcabo", ""},              // two slips from jacob
        {"bil", ""},                // too short to be taken for a slip
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(match_given_canonical_near(in), out) << in;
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

// A name is coded from its first letters, and at once, however long: one
// of 30 000 letters at random (its branches once forked at every letter to
// the end: 8 s), or letters with two codes over and over ("jjj", "ckck"),
// whose branches never reach six digits. The bound leaves room for a
// sanitised build on a loaded machine (2.3 s seen); the forking took 8 s on
// the first name and minutes on the others, in a plain build.
TEST(DaitchMokotoff, ALongNameCodesAsItsFirstLetters)
{
    std::string random;
    uint32_t r = 3;
    while (random.size() < 30000) {
        r = r * 1103515245u + 12345u;
        random += static_cast<char>('a' + (r >> 16) % 26);
    }
    std::string cks;
    while (cks.size() < 30000)
        cks += "ck";
    for (const std::string& name : {random, std::string(30000, 'j'), cks}) {
        auto start = std::chrono::steady_clock::now();
        std::vector<uint32_t> codes = match_daitch_mokotoff(name);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(codes, match_daitch_mokotoff(std::string_view(name).substr(0, 1000))) << name.substr(0, 8);
        EXPECT_FALSE(codes.empty());
        EXPECT_LT(seconds, 4.0) << name.substr(0, 8);
    }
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

// Jaro-Winkler as first written: each letter of a takes the first free
// equal letter of b within the window, found letter by letter.
static double jaro_winkler_by_scan(std::string_view a, std::string_view b)
{
    if (a.empty() && b.empty())
        return 1.0;
    if (a.empty() || b.empty())
        return 0.0;
    a = a.substr(0, 64);
    b = b.substr(0, 64);
    size_t window = std::max(a.size(), b.size()) / 2;
    window = window > 0 ? window - 1 : 0;
    bool aFlag[64] = {}, bFlag[64] = {};
    size_t matches = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = i > window ? i - window : 0; j < std::min(b.size(), i + window + 1); ++j)
            if (!bFlag[j] && a[i] == b[j]) {
                aFlag[i] = bFlag[j] = true;
                ++matches;
                break;
            }
    if (matches == 0)
        return 0.0;
    size_t half = 0, j = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!aFlag[i])
            continue;
        while (!bFlag[j])
            ++j;
        half += a[i] != b[j] ? 1 : 0;
        ++j;
    }
    double m = static_cast<double>(matches);
    double jaro = (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size())
                   + (m - static_cast<double>(half / 2)) / m) / 3.0;
    if (jaro <= 0.7)
        return jaro;
    size_t prefix = 0;
    while (prefix < 4 && prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    return jaro + static_cast<double>(prefix) * 0.1 * (1.0 - jaro);
}

// Every word of up to longest letters over {a, b, c}, the empty word first,
// shorter words before longer.
static std::vector<std::string> words_over_abc(size_t longest)
{
    std::vector<std::string> words{""};
    for (size_t from = 0, length = 1; length <= longest; ++length) {
        size_t to = words.size();
        for (size_t k = from; k < to; ++k)
            for (char c : {'a', 'b', 'c'})
                words.push_back(words[k] + c);
        from = to;
    }
    return words;
}

// The same value, to the bit, on every pair of words of up to six letters
// over three letters (repeats, windows of every width, transpositions), and
// on names long enough to reach the end of the window of bits.
TEST(JaroWinkler, EqualsTheLetterByLetterScan)
{
    std::vector<std::string> words = words_over_abc(6);
    std::string longA, longB;
    for (int i = 0; i < 70; ++i) {
        longA.push_back(static_cast<char>('a' + i % 7));
        longB.push_back(static_cast<char>('a' + (i * 3) % 11));
    }
    const std::pair<std::string, std::string> names[] = {
        {longA, longB}, {longA, longA.substr(1)}, {longA.substr(0, 64), longA.substr(3, 61)},
        {longA.substr(0, 63) + "z", "z" + longA.substr(0, 63)}, {"müller", "mueller"},
        {"\xff\x80" "abc", "abc\xff\x80"}, {"x", "x"}, {"ab", "ba"}, {"a", "bbbbbbbba"},
    };
    size_t compared = 0;
    for (const std::string& a : words)
        for (const std::string& b : words) {
            if (a.size() > 4 && b.size() > 4 && (a.size() + b.size()) % 3 != 0)
                continue;  // a third of the longest pairs is plenty
            ASSERT_EQ(match_jaro_winkler(a, b), jaro_winkler_by_scan(a, b)) << a << " " << b;
            ++compared;
        }
    for (const auto& [a, b] : names) {
        EXPECT_EQ(match_jaro_winkler(a, b), jaro_winkler_by_scan(a, b)) << a << " " << b;
        EXPECT_EQ(match_jaro_winkler(b, a), jaro_winkler_by_scan(b, a)) << b << " " << a;
    }
    EXPECT_GT(compared, size_t{400000});
}

// With a limit of 0 or 1 the distance is found without the table: the same
// answer as the table gives (a higher limit), on every pair of words of up
// to five letters over three letters and on names past the 64 letters kept.
TEST(EditDistance, SmallLimitsAgreeWithTheTable)
{
    std::vector<std::string> words = words_over_abc(5);
    size_t oneSlip = 0;
    for (const std::string& a : words)
        for (const std::string& b : words) {
            int full = match_edit_distance(a, b, 6);
            for (int limit : {0, 1})
                ASSERT_EQ(match_edit_distance(a, b, limit), std::min(full, limit + 1))
                    << a << " " << b << " " << limit;
            oneSlip += full == 1 ? 1 : 0;
        }
    EXPECT_GT(oneSlip, size_t{3000});
    const std::string long65(65, 'a');
    const std::tuple<std::string, std::string, int> cases[] = {
        {"jphn", "john", 1}, {"adam", "adan", 1}, {"smtih", "smith", 1}, {"smith", "smithe", 1},
        {"mith", "smith", 1}, {"smith", "smith", 0}, {"smiht", "smtih", 2}, {"abc", "cba", 2},
        {long65, long65, 2}, {long65, long65.substr(1), 2},
    };
    for (const auto& [a, b, distance] : cases) {
        EXPECT_EQ(match_edit_distance(a, b, 1), distance) << a << " " << b;
        EXPECT_EQ(match_edit_distance(b, a, 1), distance) << b << " " << a;
    }
}
