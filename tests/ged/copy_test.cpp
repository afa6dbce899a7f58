// Tree copy: shape, order and parents of the copy, shared against duplicated
// texts, the copy's detachment from the source's surroundings, and a
// constructor that runs out halfway.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_helpers.h"

namespace {

// Every node of a tree in document order (the node and its descendants).
std::vector<GedNode*> nodes_of(GedNode* root) {
    // The lambda captures nothing and reaches the vector through the void pointer. The visiting
    // order matters: callers compare two trees index by index.
    std::vector<GedNode*> all;
    ged_walk(root, 0, 0, [](int16_t, GedNode* node, void* out, void*) -> int16_t {
        static_cast<std::vector<GedNode*>*>(out)->push_back(node);
        return 1;
    }, &all, nullptr);
    return all;
}

using Copier = GedNode* (*)(GedNode*);

// The start field indexes the build order: 0 R1, 1 A, 2 B, 3 B1, 4 B2, 5 C. Start 2 must therefore
// give B as a new top at level 0, with B1 and B2 but without its sibling C.
TEST(TreeCopy, CopiesShapeOrderAndParentsOfTheNodeOnly) {
    struct Case { const char* what; int start; const char* expected; };
    // R1 with A, B (B1, B2), C; then a second record R2.
    const Case cases[] = {
        {"a whole record", 0, "0 R1\n1 A\n1 B\n2 B1\n2 B2 two words\n1 C\n"},
        {"a subtree from inside", 2, "0 B\n1 B1\n1 B2 two words\n"},
        {"a leaf with siblings", 1, "0 A\n"},
        {"a last leaf", 5, "0 C\n"},
    };
    for (Copier copier : {ged_copy_tree_shared, ged_copy_tree_dup}) {
        for (const Case& c : cases) {
            ScopedPool pool;
            std::vector<GedNode*> n;
            GedNode* source = build({{0, "R1"}, {1, "A"}, {1, "B"}, {2, "B1"}, {2, "B2 two words"}, {1, "C"},
                                     {0, "R2"}, {1, "D"}}, &n);
            // With true, render also follows the siblings of the top node, so the snapshot covers
            // R2 and D and would show damage outside the copied subtree.
            const std::string before = render(source, true);
            GedNode* copy = copier(n[static_cast<std::size_t>(c.start)]);
            ASSERT_NE(copy, nullptr) << c.what;
            EXPECT_EQ(copy->parent, nullptr) << c.what;
            // Checked directly, because the plain render below leaves the top node's siblings out
            // and would not show a stray link.
            EXPECT_EQ(copy->sibling, nullptr) << c.what;
            EXPECT_EQ(render(copy), c.expected) << c.what;
            EXPECT_EQ(render(source, true), before) << c.what << ": the source must not change";
        }
    }
}

// Copies are matched to their sources by position in document order, which is why the sizes are
// asserted first. Sharing means the same text pointer, so a change to the characters shows in both
// trees; a duplicate has equal characters at another address.
TEST(TreeCopy, SharedCopiesPointToTheSourceTextsDuplicatesHaveTheirOwn) {
    ScopedPool pool;
    GedNode* source = build({{0, "@I1@ INDI"}, {1, "NAME Jo /Doe/"}, {2, "GIVN Jo"}, {1, "SEX F"}});
    const std::vector<GedNode*> from = nodes_of(source);
    const std::vector<GedNode*> shared = nodes_of(ged_copy_tree_shared(source));
    const std::vector<GedNode*> dup = nodes_of(ged_copy_tree_dup(source));
    ASSERT_EQ(shared.size(), from.size());
    ASSERT_EQ(dup.size(), from.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
        EXPECT_NE(shared[i], from[i]);
        EXPECT_EQ(shared[i]->text, from[i]->text);
        EXPECT_NE(dup[i]->text, from[i]->text);
        EXPECT_STREQ(dup[i]->text, from[i]->text);
        EXPECT_EQ(shared[i]->length, from[i]->length);
        EXPECT_EQ(dup[i]->length, from[i]->length);
    }
}

// A constructor that gives out after a number of nodes, as a pool running out
// of memory would.
int nodesLeft = 0;
int nodesAsked = 0;
// Failed requests are counted too. With nodesLeft at 2, two calls give nodes and the third gives
// null; the counter then runs below zero, so later calls keep failing until a test sets it again.
GedNode* failing_maker(const char* text, GedNode* child, GedNode* sibling) {
    ++nodesAsked;
    return nodesLeft-- > 0 ? ged_new_node(text, child, sibling) : nullptr;
}

TEST(TreeCopy, ConstructorRunningOutGivesNullAtOnceAndLeavesTheSource) {
    ScopedPool pool;
    GedNode* source = build({{0, "R"}, {1, "A"}, {2, "A1"}, {1, "B"}, {1, "C"}});
    const std::string before = render(source);
    // The source has five nodes, so each of these budgets falls short. Budget 3 means three nodes
    // made and a fourth request refused, four in all; a higher count would mean the copy went on
    // after a null.
    for (int budget : {0, 1, 2, 3, 4}) {
        nodesLeft = budget;
        nodesAsked = 0;
        EXPECT_EQ(ged_copy_tree(source, failing_maker), nullptr) << budget;
        EXPECT_EQ(nodesAsked, budget + 1) << "stops at the first failure";
        EXPECT_EQ(render(source), before);
    }
    nodesLeft = 5;
    EXPECT_EQ(render(ged_copy_tree(source, failing_maker)), before);
    // A null source is answered before the constructor is asked for anything.
    nodesAsked = 0;
    EXPECT_EQ(ged_copy_tree(nullptr, failing_maker), nullptr);
    EXPECT_EQ(nodesAsked, 0);
    EXPECT_EQ(ged_copy_tree(source, nullptr), nullptr);
}

TEST(TreeCopy, PoolRunningOutHalfwayGivesNullAndLeavesTheSource) {
    ScopedPool pool;
    GedNode* source = build({{0, "R"}, {1, "A"}, {2, "A1"}, {1, "B"}});
    const std::string before = render(source);
    // Even limits refuse a text, odd ones a node whose text is already made. At 3 the root is
    // complete and A has its text but no node.
    for (int allocs = 0; allocs < 8; ++allocs) {  // a dup copy takes 8: a text and a node each
        AllocLimit limit(allocs);
        EXPECT_EQ(ged_copy_tree_dup(source), nullptr) << allocs;
        EXPECT_EQ(render(source), before);
    }
    AllocLimit enough(8);
    EXPECT_EQ(render(ged_copy_tree_dup(source)), before);
}

// The tree is a single chain of 100000 levels, deep enough that a call per level could exhaust the
// stack. The loop keeps the returned node as the next parent, so it adds 99999 levels below L0.
TEST(TreeCopy, DeepAndNullTextTreesCopyWithoutRecursion) {
    ScopedPool pool(60000);
    GedNode* root = ged_new_node("L0", nullptr, nullptr);
    GedNode* last = root;
    for (int i = 1; i < 100000; ++i) last = ged_add_child(last, ged_new_node("L", nullptr, nullptr), -1);
    // Only the text is cleared, and the source node keeps its old length of 1. The copy's length
    // of 0 thus shows that lengths are measured anew and not carried over.
    last->text = nullptr;
    GedNode* copy = ged_copy_tree_dup(root);
    ASSERT_NE(copy, nullptr);
    int depth = 0;
    GedNode* node = copy;
    for (; node->child; node = node->child) ++depth;
    EXPECT_EQ(depth, 99999);
    EXPECT_EQ(node->text, nullptr);
    EXPECT_EQ(node->length, 0);
}

}  // namespace
