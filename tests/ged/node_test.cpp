// Nodes: creation in pool memory, neighbours in pre-order, and the edits.
// Trees are compared whole through render(), which also flags wrong parent
// links and stale lengths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_helpers.h"

namespace {

// The sibling is given a parent of its own beforehand, so that a constructor writing parent links
// along the sibling chain would be caught. The children start as three top-level nodes, and each
// must come to point to the new node.
TEST(NodeCreation, AdoptsTheChildChainButNotTheSibling) {
    ScopedPool pool;
    GedNode* outer = plain_node("OUTER");
    GedNode* kids = build({{0, "A"}, {0, "B"}, {0, "C"}});
    GedNode* next = plain_node("NEXT");
    next->parent = outer;
    GedNode* node = ged_new_node("NAME John", kids, next);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(render(node), "0 NAME John\n1 A\n1 B\n1 C\n");
    EXPECT_EQ(node->parent, nullptr);
    EXPECT_EQ(node->sibling, next);
    EXPECT_EQ(next->parent, outer);
    EXPECT_EQ(node->length, 9);
}

// The source array is changed after the call: a node still pointing to it would read XATE. The two
// bounds checks then place the copy inside the pool's first block.
TEST(NodeCreation, CopyGetsItsOwnTextInTheCurrentPool) {
    ScopedPool pool;
    char text[] = "DATE 1 JAN 1900";
    GedNode* node = ged_new_node_copy(text, nullptr, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_NE(node->text, text);
    text[0] = 'X';
    EXPECT_STREQ(node->text, "DATE 1 JAN 1900");
    EXPECT_EQ(node->length, 15);
    PoolBlock* block = pool.pool->firstBlock;
    EXPECT_GE(node->text, block->dataStart);
    EXPECT_LT(node->text, block->dataEnd);
}

// No ScopedPool is used here, since the node request itself has to bring a pool into being. That
// is also why the test destroys the pool by hand at the end.
TEST(NodeCreation, TakesTheDefaultPoolWhenNoneIsCurrent) {
    set_current_pool(nullptr);
    GedNode* node = ged_new_node("HEAD", nullptr, nullptr);
    ASSERT_NE(currentPool, nullptr);
    // The node sits at the very start of the block: ged_new_node keeps the caller's text pointer
    // and puts no copy in front of it.
    EXPECT_EQ(static_cast<void*>(node), currentPool->firstBlock->dataStart);
    pool_destroy();
}

// A pool made with a node size below that of a GedNode still gives each
// node a whole GedNode: consecutive nodes do not overlap.
TEST(NodeCreation, NeverOverrunsASmallNodeSize) {
    ScopedPool pool(1000, 2);
    GedNode* a = ged_new_node("A", nullptr, nullptr);
    GedNode* b = ged_new_node("B", nullptr, nullptr);
    // Measured in bytes through char pointers. The distance may exceed the size of a node, as the
    // pool may round up.
    EXPECT_GE(reinterpret_cast<char*>(b) - reinterpret_cast<char*>(a),
              static_cast<std::ptrdiff_t>(sizeof(GedNode)));
    EXPECT_STREQ(a->text, "A");
}

// Lengths stop at 65535 instead of wrapping: 70000 cut to 16 bits would read as 4464. A stored
// 65535 therefore means that length or more, while 65534 is still exact.
TEST(NodeCreation, LengthOfAVeryLongTextSaturates) {
    ScopedPool pool;
    std::string longText(70000, 'x');
    EXPECT_EQ(ged_new_node(longText.c_str(), nullptr, nullptr)->length, 65535);
    EXPECT_EQ(ged_new_node_copy(longText.c_str(), nullptr, nullptr)->length, 65535);
    longText.resize(65535);
    EXPECT_EQ(ged_new_node(longText.c_str(), nullptr, nullptr)->length, 65535);
    longText.resize(65534);
    EXPECT_EQ(ged_new_node(longText.c_str(), nullptr, nullptr)->length, 65534);
}

// Memory has to be secured before the children are touched. Had the parent links been changed
// first, A and B would no longer point to HOLDER after the failure.
TEST(NodeCreation, WithoutMemoryGivesNullAndLeavesTheChildrenAlone) {
    ScopedPool pool;
    GedNode* holder = build({{0, "HOLDER"}, {1, "A"}, {1, "B"}});
    {
        AllocLimit none(0);
        EXPECT_EQ(ged_new_node("X", holder->child, nullptr), nullptr);
        EXPECT_EQ(ged_new_node_copy("X", holder->child, nullptr), nullptr);
    }
    EXPECT_EQ(render(holder), "0 HOLDER\n1 A\n1 B\n");
    // The next piece handed out starts here, so this pointer later reads the text copy that no
    // node refers to.
    char* before = pool.pool->firstBlock->nextFree;
    {
        // One allocation is granted. The text is copied first and uses it up, then the node is
        // refused; XYZ and its terminator take one grain, which the pool does not get back.
        AllocLimit copyOnly(1);
        EXPECT_EQ(ged_new_node_copy("XYZ", nullptr, nullptr), nullptr);
    }
    EXPECT_EQ(pool.pool->firstBlock->nextFree, before + POOL_GRAIN) << "the copy stays, unreferenced";
    EXPECT_STREQ(before, "XYZ");
}

// Accessors can be nested without a check at each step, as a null from the inner call passes
// through the outer one.
TEST(NodeAccess, NullInGivesNullOut) {
    EXPECT_EQ(ged_text(nullptr), nullptr);
    EXPECT_EQ(ged_parent(nullptr), nullptr);
    EXPECT_EQ(ged_child(nullptr), nullptr);
    EXPECT_EQ(ged_sibling(nullptr), nullptr);
    EXPECT_EQ(ged_last_sibling(nullptr), nullptr);
    EXPECT_EQ(ged_prev_sibling(nullptr), nullptr);
    EXPECT_EQ(ged_next_node(nullptr), nullptr);
    EXPECT_EQ(ged_prev_node(nullptr), nullptr);
}

// Two top-level records side by side:
//   0 R1 / 1 A / 2 A1 / 2 A2 / 1 B    then    0 R2 / 1 C
class Neighbours : public ::testing::Test {
protected:
    ScopedPool pool;
    // Filled in build order: 0 R1, 1 A, 2 A1, 3 A2, 4 B, 5 R2, 6 C.
    std::vector<GedNode*> n;
    void SetUp() override {
        build({{0, "R1"}, {1, "A"}, {2, "A1"}, {2, "A2"}, {1, "B"}, {0, "R2"}, {1, "C"}}, &n);
    }
};

// A2 has neither child nor sibling, so its successor is B, one level up. B in turn leads up to R1
// and across to R2, which lets one loop cover a whole chain of records.
TEST_F(Neighbours, PreOrderSuccessorRunsOnIntoTheNextRecord) {
    std::string order;
    for (GedNode* node = n[0]; node; node = ged_next_node(node)) order += std::string(node->text) + " ";
    EXPECT_EQ(order, "R1 A A1 A2 B R2 C ");
}

// The node before B is A2, the last descendant of its previous sibling, and not A itself. A first
// child such as A1 steps back to its parent. A backward loop ends at the top of the record, even
// when another record precedes it.
TEST_F(Neighbours, PreOrderPredecessorStaysInsideItsTree) {
    std::string order;
    for (GedNode* node = n[4]; node; node = ged_prev_node(node)) order += std::string(node->text) + " ";
    EXPECT_EQ(order, "B A2 A1 A R1 ");
    EXPECT_EQ(ged_prev_node(n[5]), nullptr) << "a top-level node has no predecessor";
}

// R2 does follow R1 in the chain, yet gets null like the first child A: null does not prove that a
// node comes first among top-level records.
TEST_F(Neighbours, PreviousSiblingOnlyWithinAParentsChain) {
    EXPECT_EQ(ged_prev_sibling(n[3]), n[2]);
    EXPECT_EQ(ged_prev_sibling(n[4]), n[1]);
    EXPECT_EQ(ged_prev_sibling(n[1]), nullptr);
    EXPECT_EQ(ged_prev_sibling(n[5]), nullptr) << "top-level nodes have no parent chain";
    EXPECT_EQ(ged_last_sibling(n[1]), n[4]);
    EXPECT_EQ(ged_last_sibling(n[4]), n[4]);
}

// Counting starts after the first child: 0 puts the node behind A, 1 behind B. A count past the
// end appends, as -1 does, and none of these counts puts the node in front of A.
TEST(NodeEdits, AddChildPlacesTheNodeByCount) {
    struct Case { int16_t count; const char* expected; };
    const Case cases[] = {
        {-1, "0 P\n1 A\n1 B\n1 C\n1 NEW\n"},
        {0, "0 P\n1 A\n1 NEW\n1 B\n1 C\n"},
        {1, "0 P\n1 A\n1 B\n1 NEW\n1 C\n"},
        {2, "0 P\n1 A\n1 B\n1 C\n1 NEW\n"},
        {9, "0 P\n1 A\n1 B\n1 C\n1 NEW\n"},
    };
    for (const Case& c : cases) {
        ScopedPool pool;
        GedNode* parent = build({{0, "P"}, {1, "A"}, {1, "B"}, {1, "C"}});
        GedNode* node = build({{0, "NEW"}, {1, "KID"}});
        node->child = nullptr;  // a plain leaf
        EXPECT_EQ(ged_add_child(parent, node, c.count), node);
        EXPECT_EQ(render(parent), c.expected) << "count " << c.count;
    }
}

// OTHER follows N at the top level. If that link survived, OTHER would turn up as a second child
// of P without pointing to it as parent. N's own child K moves along.
TEST(NodeEdits, AddChildToAChildlessParentCutsTheNodesOwnSiblings) {
    ScopedPool pool;
    GedNode* parent = plain_node("P");
    GedNode* node = build({{0, "N"}, {1, "K"}, {0, "OTHER"}});
    EXPECT_EQ(ged_add_child(parent, node, -1), node);
    EXPECT_EQ(render(parent, true), "0 P\n1 N\n2 K\n");
}

// A null on either side gives null and leaves the other side as it was, whether the parent has
// children or not.
TEST(NodeEdits, AddChildWithMissingPieces) {
    ScopedPool pool;
    GedNode* node = plain_node("N");
    EXPECT_EQ(ged_add_child(nullptr, node, -1), nullptr);
    EXPECT_EQ(node->parent, nullptr);
    GedNode* parent = plain_node("P");
    EXPECT_EQ(ged_add_child(parent, nullptr, -1), nullptr);
    EXPECT_EQ(parent->child, nullptr);
    GedNode* full = build({{0, "P"}, {1, "A"}, {1, "B"}});
    EXPECT_EQ(ged_add_child(full, nullptr, -1), nullptr);
    EXPECT_EQ(render(full), "0 P\n1 A\n1 B\n");
}

TEST(NodeEdits, AddSibling) {
    ScopedPool pool;
    GedNode* parent = build({{0, "P"}, {1, "A"}, {1, "B"}});
    GedNode* a = parent->child;
    GedNode* node = plain_node("NEW");
    // With no chain to join, the node comes back unchanged and can serve as the start of a new
    // chain.
    EXPECT_EQ(ged_add_sibling(nullptr, node, -1), node);
    EXPECT_EQ(node->parent, nullptr);
    // Count 0 means directly behind the given node, and the new node takes over A's parent.
    EXPECT_EQ(ged_add_sibling(a, node, 0), node);
    EXPECT_EQ(render(parent), "0 P\n1 A\n1 NEW\n1 B\n");
    // A null newNode changes nothing, whatever the count.
    EXPECT_EQ(ged_add_sibling(a, nullptr, -1), nullptr);
    EXPECT_EQ(ged_add_sibling(a, nullptr, 0), nullptr);
    EXPECT_EQ(render(parent), "0 P\n1 A\n1 NEW\n1 B\n");
    // Top-level chains: the new node keeps a null parent.
    GedNode* r1 = plain_node("R1");
    GedNode* r2 = plain_node("R2");
    EXPECT_EQ(ged_add_sibling(r1, r2, -1), r2);
    EXPECT_EQ(render(r1, true), "0 R1\n0 R2\n");
}

// The result is the top of the tree and not the direct parent: detaching A1 returns R, although
// its parent is A. Null means that nothing was unlinked.
TEST(NodeEdits, DetachUnlinksTheSubtreeAndReportsTheTopOfTheOldTree) {
    ScopedPool pool;
    std::vector<GedNode*> n;
    GedNode* root = build({{0, "R"}, {1, "A"}, {2, "A1"}, {3, "X"}, {2, "A2"}, {1, "B"}}, &n);
    EXPECT_EQ(ged_detach(n[2]), root) << "two levels down";
    EXPECT_EQ(render(root), "0 R\n1 A\n2 A2\n1 B\n");
    // Rendered with siblings to show that A1 no longer leads to A2, while its own child X stays
    // attached.
    EXPECT_EQ(render(n[2], true), "0 A1\n1 X\n");
    EXPECT_EQ(ged_detach(n[5]), root) << "last child";
    EXPECT_EQ(render(root), "0 R\n1 A\n2 A2\n");
    EXPECT_EQ(ged_detach(n[4]), root) << "only child";
    EXPECT_EQ(render(root), "0 R\n1 A\n");
    EXPECT_EQ(ged_detach(nullptr), nullptr);
    EXPECT_EQ(ged_detach(root), nullptr) << "no parent";
    // The first detach cleared the parent link, so a second call finds nothing to unlink.
    EXPECT_EQ(ged_detach(n[2]), nullptr) << "already detached";
}

// N's record is reused for K1, so a pointer held to N now reads as K1, and the old K1 record n[2]
// is no longer in the tree. G must point to the reused record as its parent, K2 and K3 to P, and
// K3 must lead on to S.
TEST(NodeEdits, RemoveNodeLetsItsChildrenTakeItsPlace) {
    ScopedPool pool;
    std::vector<GedNode*> n;
    GedNode* root = build({{0, "P"}, {1, "N"}, {2, "K1"}, {3, "G"}, {2, "K2"}, {2, "K3"}, {1, "S"}}, &n);
    ged_remove_node(n[1]);
    EXPECT_EQ(render(root), "0 P\n1 K1\n2 G\n1 K2\n1 K3\n1 S\n");
    EXPECT_EQ(root->child, n[1]) << "the node's own record holds the first child";
}

// The removed node stands between two siblings and its only child also ends the child chain, so
// the reused record has to lead straight on to S.
TEST(NodeEdits, RemoveNodeWithOneChild) {
    ScopedPool pool;
    std::vector<GedNode*> n;
    GedNode* root = build({{0, "P"}, {1, "A"}, {1, "N"}, {2, "K"}, {1, "S"}}, &n);
    ged_remove_node(n[2]);
    EXPECT_EQ(render(root), "0 P\n1 A\n1 K\n1 S\n");
}

// The two removals cover both ends of the chain. Taking A moves the parent's child link to B;
// taking C leaves B as the end. Unlike a node with children, a leaf's record is not reused but
// emptied, so old pointers to it find no text or links.
TEST(NodeEdits, RemoveChildlessNodeUnlinksAndClearsIt) {
    ScopedPool pool;
    std::vector<GedNode*> n;
    GedNode* root = build({{0, "P"}, {1, "A"}, {1, "B"}, {1, "C"}}, &n);
    ged_remove_node(n[1]);
    EXPECT_EQ(render(root), "0 P\n1 B\n1 C\n");
    ged_remove_node(n[3]);
    EXPECT_EQ(render(root), "0 P\n1 B\n");
    for (GedNode* gone : {n[1], n[3]}) {
        EXPECT_EQ(gone->text, nullptr);
        EXPECT_EQ(gone->parent, nullptr);
        EXPECT_EQ(gone->child, nullptr);
        EXPECT_EQ(gone->sibling, nullptr);
        EXPECT_EQ(gone->length, 0);
    }
    ged_remove_node(nullptr);
}

// The parent takes over the child's text and its own text P is lost. The child's children come
// first and its former siblings follow. The index counts in build order, so 4 is N2 and 5 is N3.
TEST(NodeEdits, MergeIntoParent) {
    struct Case { const char* what; int index; const char* expected; };
    // Tree: P / N1 (children K1, K2) / N2 (leaf) / N3 (leaf)
    const Case cases[] = {
        {"first child with children", 1, "0 N1\n1 K1\n1 K2\n1 N2\n1 N3\n"},
        {"childless first child", 4, "0 N2\n1 N1\n2 K1\n2 K2\n1 N3\n"},
        {"childless last child", 5, "0 N3\n1 N1\n2 K1\n2 K2\n1 N2\n"},
    };
    for (const Case& c : cases) {
        ScopedPool pool;
        std::vector<GedNode*> n;
        GedNode* root = build({{0, "P"}, {1, "N1"}, {2, "K1"}, {2, "K2"}, {1, "N2"}, {1, "N3"}}, &n);
        // Three links change to give the order N2, N1, N3. Without the last one N1 would still
        // lead to N2, and the chain would run in a circle.
        if (c.index == 4) {  // make N2 the first child
            root->child = n[4];
            n[4]->sibling = n[1];
            n[1]->sibling = n[5];
        }
        ged_merge_into_parent(n[static_cast<std::size_t>(c.index)]);
        EXPECT_EQ(render(root), c.expected) << c.what;
    }
}

// P's record stays in place under R and receives the child's text pointer and length, so pointers
// to the parent remain valid. The merged node n[2] still holds the same text pointer, so both
// refer to one string.
TEST(NodeEdits, MergeOfAnOnlyChildGivesTheParentItsTextAndChildren) {
    ScopedPool pool;
    std::vector<GedNode*> n;
    GedNode* root = build({{0, "R"}, {1, "P"}, {2, "NAME Jo"}, {3, "GIVN Jo"}, {3, "SURN X"}}, &n);
    ged_merge_into_parent(n[2]);
    EXPECT_EQ(render(root), "0 R\n1 NAME Jo\n2 GIVN Jo\n2 SURN X\n");
    EXPECT_EQ(n[1]->length, 7);
    EXPECT_EQ(n[1]->text, n[2]->text);
    // Merging a leaf that is the only child leaves the parent without children.
    GedNode* leafParent = build({{0, "P"}, {1, "DATE 1900"}});
    ged_merge_into_parent(leafParent->child);
    EXPECT_EQ(render(leafParent), "0 DATE 1900\n");
}

// A stood before N but ends up behind K1 and K2, so merging does not keep document order. G and A1
// stay under their own parents and one level is lost only below N.
TEST(NodeEdits, MergeOfALaterChildPutsItsChildrenBeforeTheParentsOthers) {
    ScopedPool pool;
    std::vector<GedNode*> n;
    GedNode* root = build({{0, "P"}, {1, "A"}, {2, "A1"}, {1, "N"}, {2, "K1"}, {3, "G"}, {2, "K2"}, {1, "C"}}, &n);
    ged_merge_into_parent(n[3]);
    EXPECT_EQ(render(root), "0 N\n1 K1\n2 G\n1 K2\n1 A\n2 A1\n1 C\n");
}

// A top-level node has nothing to merge into, so its text and its child stay as they were.
TEST(NodeEdits, MergeWithoutAParentDoesNothing) {
    ScopedPool pool;
    GedNode* root = build({{0, "R"}, {1, "A"}});
    ged_merge_into_parent(root);
    ged_merge_into_parent(nullptr);
    EXPECT_EQ(render(root), "0 R\n1 A\n");
}

}  // namespace
