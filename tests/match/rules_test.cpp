// The genealogical facts: which pairs cannot be one person once both
// families are read, and which near misses still can.
#include <gtest/gtest.h>

#include "fixture.h"
#include "rules.h"

namespace {

std::string indi(int id, const std::string& lines)
{
    return "0 @I" + std::to_string(id) + "@ INDI\n" + lines;
}

// A person (@I1@) with their own events, and around them, when given, a
// father, a mother and children each with events (the GEDCOM lines below an
// event tag: "1 BIRT\n2 DATE 1850\n"). An empty text: no such relative.
struct Tree {
    std::string self, father, mother;
    std::vector<std::string> children;
};

std::string tree_text(const Tree& t, char sex)
{
    std::string s = std::string(1, sex);
    std::string out = indi(1, "1 NAME Robert /Atkinson/\n1 SEX " + s + "\n" + t.self
                                  + (t.father.empty() && t.mother.empty() ? "" : "1 FAMC @F1@\n")
                                  + (t.children.empty() ? "" : "1 FAMS @F2@\n"));
    if (!t.father.empty())
        out += indi(2, "1 NAME Thomas /Atkinson/\n1 SEX M\n" + t.father + "1 FAMS @F1@\n");
    if (!t.mother.empty())
        out += indi(3, "1 NAME Jane /Atkinson/\n1 SEX F\n" + t.mother + "1 FAMS @F1@\n");
    for (size_t k = 0; k < t.children.size(); ++k)
        out += indi(10 + static_cast<int>(k), "1 NAME Child" + std::to_string(k) + " /Atkinson/\n"
                                                  + t.children[k] + "1 FAMC @F2@\n");
    if (!t.father.empty() || !t.mother.empty()) {
        out += "0 @F1@ FAM\n";
        if (!t.father.empty())
            out += "1 HUSB @I2@\n";
        if (!t.mother.empty())
            out += "1 WIFE @I3@\n";
        out += "1 CHIL @I1@\n";
    }
    if (!t.children.empty()) {
        out += std::string("0 @F2@ FAM\n1 ") + (sex == 'F' ? "WIFE" : "HUSB") + " @I1@\n";
        for (size_t k = 0; k < t.children.size(); ++k)
            out += "1 CHIL @I" + std::to_string(10 + k) + "@\n";
    }
    return out;
}

std::string born(const std::string& date) { return "1 BIRT\n2 DATE " + date + "\n"; }
std::string died(const std::string& date) { return "1 DEAT\n2 DATE " + date + "\n"; }

}  // namespace

// Person @I1@ of each tree, with the relatives of each tree: refused or not.
TEST(GenealogicalFacts, PairsRefusedAndNearMisses)
{
    struct Case {
        const char* what;
        char sex;
        Tree one, two;
        bool refused;
    };
    const std::vector<Case> cases = {
        // Born after their own children, or too young for them.
        {"born after both children", 'M', {born("1860"), "", "", {}},
         {"", "", "", {born("1825"), born("1830")}}, true},
        {"eight at the birth of the children", 'M', {born("1820"), "", "", {}},
         {"", "", "", {born("1828"), born("1829")}}, true},
        {"twelve at the birth of the eldest", 'M', {born("1820"), "", "", {}},
         {"", "", "", {born("1832"), born("1833")}}, false},
        {"one child's date wrong among two", 'M', {born("1840"), "", "", {}},
         {"", "", "", {born("1825"), born("1865")}}, false},
        {"the only child, too early", 'F', {born("1840"), "", "", {}},
         {"", "", "", {born("1845")}}, true},
        // ABT widens a decade each way, BEF has no earliest year, AFT no latest.
        {"ABT that may be early enough", 'M', {born("ABT 1835"), "", "", {}},
         {"", "", "", {born("1840"), born("1842")}}, false},
        {"ABT that cannot be", 'M', {born("ABT 1845"), "", "", {}},
         {"", "", "", {born("1840"), born("1842")}}, true},
        {"BEF is no earliest year", 'M', {born("BEF 1850"), "", "", {}},
         {"", "", "", {born("1830"), born("1835")}}, false},
        {"AFT is an earliest year", 'M', {born("AFT 1850"), "", "", {}},
         {"", "", "", {born("1830"), born("1835")}}, true},
        {"children with BEF dates", 'M', {born("1850"), "", "", {}},
         {"", "", "", {born("BEF 1830"), born("BEF 1835")}}, true},
        // Children after the death: a father's a year after it at most.
        {"father, children two years after his death", 'M', {died("1800"), "", "", {}},
         {"", "", "", {born("1802"), born("1803")}}, true},
        {"father, a child the year after his death", 'M', {died("1800"), "", "", {}},
         {"", "", "", {born("1801")}}, false},
        {"mother, a child the year after her death", 'F', {died("1800"), "", "", {}},
         {"", "", "", {born("1801")}}, true},
        {"mother, a child the year she died", 'F', {died("1800"), "", "", {}},
         {"", "", "", {born("1800")}}, false},
        // Born before a parent could have them, or after a parent's death.
        {"born five years after the father", 'M', {born("1800"), "", "", {}},
         {"", born("1795"), "", {}}, true},
        {"born twelve years after the father", 'M', {born("1800"), "", "", {}},
         {"", born("1788"), "", {}}, false},
        {"the father too young, the mother not", 'M', {born("1800"), "", "", {}},
         {"", born("1795"), born("1770"), {}}, false},
        {"both parents too young", 'M', {born("1800"), "", "", {}},
         {"", born("1795"), born("1792"), {}}, true},
        {"born two years after the father's death", 'M', {born("1850"), "", "", {}},
         {"", died("1848"), "", {}}, true},
        {"born the year after the father's death", 'M', {born("1850"), "", "", {}},
         {"", died("1849"), "", {}}, false},
        {"born the year after the mother's death", 'F', {born("1850"), "", "", {}},
         {"", "", died("1849"), {}}, true},
        {"a range that reaches late enough", 'M', {born("BET 1830 AND 1840"), "", "", {}},
         {"", born("1825"), "", {}}, false},
        {"a range that does not", 'M', {born("BET 1810 AND 1835"), "", "", {}},
         {"", born("1825"), "", {}}, true},
        // A christening and a death bound the birth from above.
        {"christened before the father was twelve", 'M', {"1 CHR\n2 DATE 1790\n", "", "", {}},
         {"", born("1785"), "", {}}, true},
        {"died before the father was twelve", 'M', {died("1790"), "", "", {}},
         {"", born("1785"), "", {}}, true},
        // Either side breaking the rule in its own tree: not read.
        {"both trees born before the father", 'M', {born("1773"), born("1811"), "", {}},
         {"", born("1811"), "", {}}, false},
        {"the other tree born before its father", 'M', {born("1773"), "", "", {}},
         {born("1773"), born("1811"), "", {}}, false},
        {"the other side's children in its own tree", 'M', {born("1860"), "", "", {}},
         {born("1862"), "", "", {born("1825"), born("1830")}}, false},
        {"nothing to read", 'M', {"", "", "", {}}, {"", "", "", {born("1825")}}, false},
        // A record born after its own christening or death: one of its
        // dates is wrong, and none of them is read.
        {"born after its own christening", 'M', {born("1883") + "1 CHR\n2 DATE 1858\n", "", "", {}},
         {"", "", "", {born("1880"), born("1884")}}, false},
        {"born after its own death", 'F', {born("1875") + died("1825"), "", "", {}},
         {"", born("1865"), "", {}}, false},
        {"christened the year of its birth", 'M', {born("1883") + "1 CHR\n2 DATE 1883\n", "", "", {}},
         {"", "", "", {born("1880"), born("1884")}}, true},
        // Two years of birth that cannot both be right: refused only when
        // neither record's dates fit the other's relatives.
        {"births apart, one fits both families", 'F', {born("1851"), born("1817"), "", {}},
         {born("1821"), "", "", {born("1884"), born("1887")}}, false},
        {"births apart, neither fits", 'F', {born("1851"), born("1817"), "", {}},
         {born("1821"), "", "", {born("1855"), born("1858")}}, true},
        {"births that may be one year, one breaking a rule", 'F', {born("ABT 1825"), born("1817"), "", {}},
         {born("1821"), "", "", {born("1884"), born("1887")}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Database d1, d2;
        make_database(1, tree_text(c.one, c.sex), &d1);
        make_database(2, tree_text(c.two, c.sex), &d2);
        std::vector<LifeBounds> b1 = match_life_bounds(d1), b2 = match_life_bounds(d2);
        EXPECT_EQ(match_impossible_as_one(b1[0], b2[0]), c.refused);
        // Either database's side: the same verdict.
        EXPECT_EQ(match_impossible_as_one(b2[0], b1[0]), c.refused);
    }
}

// The grandson of one tree and the dateless grandfather of the other agree
// on all they tell; the grandfather's children say they are two persons.
// The same man with children born after him is matched.
TEST(GenealogicalFacts, ANamesakeOfAnotherGenerationIsNotMatched)
{
    const std::string one =
        indi(1, "1 NAME Robert /Atkinson/\n1 SEX M\n1 BIRT\n2 DATE 12 MAR 1860\n2 PLAC Kendal\n"
                "1 DEAT\n2 DATE 1921\n2 PLAC Kendal\n");
    auto two = [](const std::string& first, const std::string& second) {
        return indi(1, "1 NAME Robert /Atkinson/\n1 SEX M\n1 DEAT\n2 DATE 1921\n2 PLAC Kendal\n"
                       "1 FAMS @F1@\n")
               + indi(2, "1 NAME William /Atkinson/\n1 SEX M\n1 BIRT\n2 DATE " + first + "\n1 FAMC @F1@\n")
               + indi(3, "1 NAME Mary /Atkinson/\n1 SEX F\n1 BIRT\n2 DATE " + second + "\n1 FAMC @F1@\n")
               + "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n1 CHIL @I3@\n";
    };
    struct Case {
        std::string first, second;
        size_t pairs;
    };
    for (const Case& c : {Case{"1825", "1830", 0}, Case{"1885", "1890", 1}}) {
        SCOPED_TRACE(c.first);
        Database d1, d2;
        make_database(1, one, &d1);
        make_database(2, two(c.first, c.second), &d2);
        std::vector<MatchPair> pairs = match_databases(d1, d2, match_default_settings());
        ASSERT_EQ(pairs.size(), c.pairs);
        if (c.pairs) {
            EXPECT_EQ(pairs[0].a, 0);
            EXPECT_EQ(pairs[0].b, 0);
        }
    }
}

// A child's pair whose fathers are matched to each other: the father's year
// of birth is read across both trees (one of two that disagree is wrong), so
// the pair is refused only when the child's dates fit neither (the child's
// own tree dating its father otherwise, its own father is the one it fits);
// fathers not matched are read as each tree has them.
TEST(GenealogicalFacts, MatchedParentsAreReadAcrossBothTrees)
{
    struct Case {
        const char* what;
        std::string born1, father1, father2;
        bool refused, refusedAcross;
    };
    const std::vector<Case> cases = {
        {"fits the father of one tree", "1848", "1836", "1849", true, false},
        {"one tree dates the father", "1848", "", "1849", true, true},
        {"fits both", "1870", "1836", "1849", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Database d1, d2;
        make_database(1, tree_text({born(c.born1), c.father1.empty() ? "1 SEX M\n" : born(c.father1), "", {}}, 'M'), &d1);
        make_database(2, tree_text({"", born(c.father2), "", {}}, 'M'), &d2);
        std::vector<LifeBounds> b1 = match_life_bounds(d1), b2 = match_life_bounds(d2);
        MatchPair pair{0, 0, 0.0f, 0.0f, 0, 0, 0, 0};
        EXPECT_EQ(match_refused_across(b1[0], b2[0], pair, false, false), c.refused);
        EXPECT_EQ(match_refused_across(b1[0], b2[0], pair, true, false), c.refusedAcross);
        EXPECT_EQ(match_refused_across(b1[0], b2[0], pair, false, true), c.refused);
    }
}

// A pair decided the same, and a pair of one stable identifier, stay
// whatever the dates say; the others go, the rest in their order.
TEST(GenealogicalFacts, DecidedAndStableIdPairsAreKept)
{
    LifeBounds young{1860, 1860, INT16_MAX, INT16_MIN, INT16_MAX, INT16_MIN, INT16_MAX,
                     INT16_MIN, INT16_MAX, 'M', 0};
    LifeBounds old{INT16_MIN, INT16_MAX, INT16_MAX, 1830, 1825, INT16_MIN, INT16_MAX,
                   INT16_MIN, INT16_MAX, 'M', 0};
    std::vector<LifeBounds> b1 = {young, young, young, young}, b2 = {old, young, old, old};
    std::vector<MatchPair> pairs = {
        {0, 0, 10.0f, 0.0f, 0, 0, 90, 0},
        {1, 1, 10.0f, 0.0f, 0, 0, 90, 0},
        {2, 2, 10.0f, 0.0f, 0, 0, 90, 1},
        {3, 3, 10.0f, 0.0f, FIELD_STABLE_ID, 0, 90, 0},
    };
    match_refuse_impossible(b1, b2, &pairs);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].a, 1);
    EXPECT_EQ(pairs[1].a, 2);
    EXPECT_EQ(pairs[2].a, 3);
}
