// Path search: patterns from path texts, the n-th match in document order,
// and the cross-reference search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_helpers.h"

namespace {

// Below the root R, in document order:
//   A(X) B A(X X) A(B(C one) B) A(B(C two)) and deeper lines tagged X and B.
class PathSearch : public ::testing::Test {
protected:
    ScopedPool pool;
    std::vector<GedNode*> n;
    GedNode* root = nullptr;
    void SetUp() override {
        root = build({{0, "R"},
                      {1, "A 1"}, {2, "X 1"},
                      {1, "B top"},
                      {1, "A 2"}, {2, "X 2"}, {2, "X 3"},
                      {1, "A 3"}, {2, "B"}, {3, "C one"}, {2, "B"},
                      {1, "A 4"}, {2, "B"}, {3, "C two"},
                      {0, "R2"}, {1, "A sibling record"}, {2, "X sibling"}},
                     &n);
    }
    std::string found(const char* path, int16_t count) {
        GedNode* node = ged_find_path(root, path, count);
        return node ? node->text : "null";
    }
};

TEST_F(PathSearch, FindsTheNthMatchInDocumentOrder) {
    struct Case { const char* path; int16_t n; const char* expected; };
    const Case cases[] = {
        {"A X", 1, "X 1"}, {"A X", 2, "X 2"}, {"A X", 3, "X 3"}, {"A X", 4, "null"},
        {"A X", 0, "X 1"}, {"A X", -5, "X 1"}, {"A X", INT16_MAX, "null"},
        {"A B C", 1, "C one"}, {"A B C", 2, "C two"}, {"A B C", 3, "null"},
        {"A B", 2, "B"},
        {"A", 4, "A 4"}, {"A", 5, "null"},
        {"B", 1, "B top"}, {"B", 2, "null"},  // one word: the root's children only
        {"X", 1, "null"},
        {"C", 1, "null"},
        {"A Y", 1, "null"},
        {"A X X", 1, "null"},
        {"R", 1, "null"},  // the root's own tag is never compared
        {"R2", 1, "null"},  // nor are the root's siblings searched
        {"a x", 1, "null"},
        {" \tA\n\n X\r ", 2, "X 2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(found(c.path, c.n), c.expected) << "[" << c.path << "] n=" << c.n;
    }
}

TEST_F(PathSearch, NullPatternGivesTheRootOnlyForTheFirstMatch) {
    EXPECT_EQ(ged_find(root, nullptr, 1), root);
    EXPECT_EQ(ged_find(root, nullptr, 0), root);
    EXPECT_EQ(ged_find(root, nullptr, 2), nullptr);
    EXPECT_EQ(ged_find_path(root, nullptr, 1), root);
    EXPECT_EQ(ged_find_path(nullptr, "A", 1), nullptr);
    EXPECT_EQ(ged_find_path(n[2], "A", 1), nullptr) << "a root without children";
}

// A pattern node handed over from the middle of a chain counts as its top:
// the search never climbs above the root into the records beside it.
TEST(PathSearchBounds, PatternTakenFromInsideAChainStaysBelowTheRoot) {
    ScopedPool pool;
    std::vector<GedNode*> n;
    build({{0, "R"}, {1, "B"}, {0, "X"}, {1, "A"}}, &n);
    GedNode* inner = ged_child(ged_make_path("X A"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(ged_find(n[0], inner, 1), nullptr);
    EXPECT_EQ(ged_find(n[2], inner, 1), n[3]);
    EXPECT_EQ(ged_find(n[2], inner, 2), nullptr);
}

TEST(PathPattern, OneNodePerWordEachTheOnlyChildOfTheOneBefore) {
    struct Case { const char* text; const char* pattern; };
    const Case cases[] = {
        {"INDI NAME GIVN", "0 INDI NAME GIVN\n1 NAME GIVN\n2 GIVN\n"},
        {"DIR_EXE", "0 DIR_EXE\n"},
        {"  A\t\tB \n", "0   A\t\tB \n\n1 B \n\n"},
        {"", "0 \n"},
        {" \t ", "0  \t \n"},
    };
    ScopedPool pool;
    for (const Case& c : cases) {
        GedNode* pattern = ged_make_path(c.text);
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(render(pattern, true), c.pattern) << "[" << c.text << "]";
        EXPECT_EQ(pattern->parent, nullptr);
        EXPECT_EQ(pattern->sibling, nullptr);
    }
    EXPECT_EQ(ged_make_path(nullptr), nullptr);
}

TEST(PathPattern, EmptyPathMatchesOnlyAChildWithAnEmptyTag) {
    ScopedPool pool;
    std::vector<GedNode*> n;
    GedNode* root = build({{0, "R"}, {1, "A"}, {1, "@X1@ "}, {1, ""}}, &n);
    EXPECT_EQ(ged_find_path(root, "", 1), n[2]);
    EXPECT_EQ(ged_find_path(root, "  ", 2), n[3]);
    EXPECT_EQ(ged_find_path(root, "", 3), nullptr);
}

// Each lookup takes one text copy and one node per word from the current
// pool, and nothing else.
TEST(PathPattern, EveryLookupTakesANewPatternFromTheCurrentPool) {
    ScopedPool pool(4000);
    GedNode* root = build({{0, "R"}, {1, "A"}, {2, "X"}});
    auto rounded = [](std::size_t size) { return (size + POOL_GRAIN - 1) / POOL_GRAIN * POOL_GRAIN; };
    const std::size_t perLookup = rounded(sizeof("A X")) + rounded(sizeof("X")) + 2 * rounded(sizeof(GedNode));
    char* before = pool.pool->firstBlock->nextFree;
    ASSERT_EQ(ged_find_path(root, "A X", 1), root->child->child);
    ASSERT_EQ(ged_find_path(root, "A X", 1), root->child->child);
    EXPECT_EQ(static_cast<std::size_t>(pool.pool->firstBlock->nextFree - before), 2 * perLookup);
    GedNode* pattern = ged_make_path("A X");
    before = pool.pool->firstBlock->nextFree;
    ASSERT_EQ(ged_find(root, pattern, 1), root->child->child);
    EXPECT_EQ(pool.pool->firstBlock->nextFree, before) << "the search itself allocates nothing";
}

// Allocations of a pattern, in order: the top's copy and node, then a copy
// and a node per further word.
TEST_F(PathSearch, PatternCutShortByMemorySearchesWhatWasMade) {
    struct Case { int allocs; const char* pattern; const char* found; };
    const Case cases[] = {
        {0, "", "null"},  // nothing made: no match, not the root
        {1, "", "null"},
        {2, "0 A B C\n", "A 1"},
        {3, "0 A B C\n", "A 1"},
        {4, "0 A B C\n1 B C\n", "B"},
        {6, "0 A B C\n1 B C\n2 C\n", "C one"},
    };
    for (const Case& c : cases) {
        {
            AllocLimit limit(c.allocs);
            EXPECT_EQ(render(ged_make_path("A B C"), true), c.pattern) << c.allocs << " allocations";
        }
        AllocLimit limit(c.allocs);
        EXPECT_EQ(found("A B C", 1), c.found) << c.allocs << " allocations";
    }
    AllocLimit none(0);
    EXPECT_EQ(ged_find_path(root, nullptr, 1), root);
}

TEST(XrefSearch, FindsTheFirstNodeWithTheCrossReferenceAlsoInLaterRecords) {
    ScopedPool pool;
    std::vector<GedNode*> n;
    GedNode* root = build({{0, "@I1@ INDI"}, {1, "NAME Jo"}, {1, "NOTE @N1@"}, {2, "@N2@ CONT"},
                           {0, "@F1@ FAM"}, {1, "HUSB @I1@"}, {0, "@I1@ INDI again"}},
                          &n);
    struct Case { const char* xref; GedNode* expected; };
    const Case cases[] = {
        {"@I1@", n[0]}, {"@N2@", n[3]}, {"@F1@", n[4]},
        {"@N1@", nullptr},  // only a value, not a cross-reference
        {"@I1", nullptr}, {"I1", nullptr}, {"", nullptr}, {"@i1@", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ged_find_xref(root, c.xref), c.expected) << "[" << c.xref << "]";
    }
    EXPECT_EQ(ged_find_xref(n[4], "@I1@"), n[6]) << "only records from the root on";
    EXPECT_EQ(ged_find_xref(n[1], "@I1@"), nullptr) << "never the records before or above";
    EXPECT_EQ(ged_find_xref(nullptr, "@I1@"), nullptr);
    EXPECT_EQ(ged_find_xref(root, nullptr), nullptr);
}

}  // namespace
