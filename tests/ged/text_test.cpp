// Text fields: the locators, word comparison, the four rewrites and pruning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_helpers.h"

namespace {

// Brackets set an empty rest of the text, "[]", apart from a null pointer, "null". A position on
// the terminating NUL prints as "[]".
std::string shown(const char* position) { return position ? std::string("[") + position + "]" : "null"; }

TEST(TextFields, LocatorsFindXrefTagAndValueInPlace) {
    // The locators return a pointer into the node's text, not a cut-out word, so each expected
    // string runs on to the end of the text: the cross-reference of "@I1@ INDI" shows as "[@I1@
    // INDI]".
    struct Case { const char* text; const char* xref; const char* tag; const char* value; };
    // A cross-reference needs its closing "@", and the second "@" ends it: "@A@B@ X" leaves the
    // tag at "B@ X" and the value at "X", while "@I1 INDI" has none and its tag is "@I1". A
    // control or non-ASCII byte ends the tag without being skipped as a blank, so the value of
    // "NAME\x01x" starts at the \x01 itself. With "\xa0NAME" the tag is empty and both locators
    // give the same position.
    const Case cases[] = {
        {"@I1@ INDI", "[@I1@ INDI]", "[INDI]", "[]"},
        {"NAME John Doe", "null", "[NAME John Doe]", "[John Doe]"},
        {"  @F2@ FAM", "[@F2@ FAM]", "[FAM]", "[]"},
        {"@I1 INDI", "null", "[@I1 INDI]", "[INDI]"},
        {"DATE", "null", "[DATE]", "[]"},
        {"", "null", "[]", "[]"},
        {"@I1@", "[@I1@]", "[]", "[]"},
        {"@@ X", "[@@ X]", "[X]", "[]"},
        {"@I1@INDI", "[@I1@INDI]", "[INDI]", "[]"},
        {"\t\r\nNAME\t\vJo  Doe  ", "null", "[NAME\t\vJo  Doe  ]", "[Jo  Doe  ]"},
        {"@A@B@ X", "[@A@B@ X]", "[B@ X]", "[X]"},
        {"NAME\x01x", "null", "[NAME\x01x]", "[\x01x]"},
        {"NAME\xc3\xa9 x", "null", "[NAME\xc3\xa9 x]", "[\xc3\xa9 x]"},
        {"\xa0NAME", "null", "[\xa0NAME]", "[\xa0NAME]"},
    };
    ScopedPool pool;
    for (const Case& c : cases) {
        GedNode* node = plain_node(c.text);
        EXPECT_EQ(shown(ged_xref(node)), c.xref) << c.text;
        EXPECT_EQ(shown(ged_tag(node)), c.tag) << c.text;
        EXPECT_EQ(shown(ged_value(node)), c.value) << c.text;
    }
    // Null text is a case apart from empty text: "" gives an empty tag and value, a node without
    // text gives null for all three.
    GedNode textless{nullptr, nullptr, nullptr, nullptr, 0};
    // The cast gives both list elements the type GedNode*, without which the list's element type
    // could not be deduced.
    for (GedNode* node : {static_cast<GedNode*>(nullptr), &textless}) {
        EXPECT_EQ(ged_xref(node), nullptr);
        EXPECT_EQ(ged_tag(node), nullptr);
        EXPECT_EQ(ged_value(node), nullptr);
    }
}

TEST(TextFields, WordsCompareExactlyUpToWhiteSpaceOrTheEnd) {
    // The result tells only equal (0) from different (1) and gives no order: "NAME" against
    // "NAMES" is 1 both ways round.
    struct Case { const char* a; const char* b; int16_t result; };
    // Only white space or the NUL ends a word here, so \x01 counts as a letter of it and "NAM\x01"
    // differs from "NAM ". A null word differs from everything, another null included.
    const Case cases[] = {
        {"NAME", "NAME", 0},
        {"NAME", "NAME John", 0},
        {"NAME\tX", "NAME\nY", 0},
        {"", "", 0},
        {"", " x", 0},
        {"NAME", "NAMES", 1},
        {"NAMES", "NAME", 1},
        {"NAME", "name", 1},
        {"NAM\xc3", "NAM", 1},
        {"NAM\x01", "NAM ", 1},
        {"", "A", 1},
        {nullptr, "NAME", 1},
        {"NAME", nullptr, 1},
        {nullptr, nullptr, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tag_compare(c.a, c.b), c.result) << shown(c.a) << " vs " << shown(c.b);
    }
}

TEST(TextFields, NodeTagsCompareWithoutTheirCrossReferences) {
    ScopedPool pool;
    GedNode* indiWithXref = plain_node("@I1@ INDI");
    GedNode* indi = plain_node("INDI");
    GedNode* fam = plain_node("@F1@ FAM");
    GedNode textless{nullptr, nullptr, nullptr, nullptr, 0};
    EXPECT_EQ(ged_compare_tags(indiWithXref, indi), 0);
    // The two functions have opposite senses: ged_compare_tags gives 0 for equal tags,
    // ged_tags_match gives 1.
    EXPECT_EQ(ged_tags_match(indiWithXref, indi), 1);
    EXPECT_EQ(ged_compare_tags(indiWithXref, fam), 1);
    EXPECT_EQ(ged_tags_match(indiWithXref, fam), 0);
    EXPECT_EQ(ged_compare_tags(nullptr, indi), 1);
    // A node without text does not even match itself, since its tag is null and two nulls compare
    // as different.
    EXPECT_EQ(ged_tags_match(&textless, &textless), 0);
}

using Rewrite = const char* (*)(GedNode*, const char*);

TEST(TextFields, RewritesKeepTheirPiecesAndLeaveTheOldTextAlone) {
    struct Case { const char* name; Rewrite rewrite; const char* old; const char* arg; const char* expected; };
    // What is kept differs by rewrite. Setting a value keeps the blanks before the old one ("NAME
    // John" to "NAME   Mary"), but where there was no value a blank is added to what stands there,
    // so "NAME " becomes "NAME  Mary". Setting a tag or cross-reference drops leading blanks and
    // puts one blank before the piece that follows, though the gap between cross-reference and tag
    // survives a new tag. An empty argument still leaves that blank, as in " INDI".
    const Case cases[] = {
        {"text", ged_set_text, "NAME John", "SEX M", "SEX M"},
        {"text", ged_set_text, "NAME John", "", ""},
        {"tag", ged_set_tag, "@I1@ INDI", "FAM", "@I1@ FAM"},
        {"tag", ged_set_tag, "NAME John", "GIVN", "GIVN John"},
        {"tag", ged_set_tag, "@I1@   INDI x", "FAM", "@I1@   FAM x"},
        {"tag", ged_set_tag, "  @I1@ INDI", "FAM", "@I1@ FAM"},
        {"tag", ged_set_tag, "  NAME  John  ", "GIVN", "GIVN John  "},
        {"tag", ged_set_tag, "@I1@INDI", "FAM", "@I1@ FAM"},
        {"tag", ged_set_tag, "", "HEAD", "HEAD"},
        {"tag", ged_set_tag, "NAME John", "", " John"},
        {"value", ged_set_value, "NAME John", "Mary", "NAME Mary"},
        {"value", ged_set_value, "NAME", "Mary", "NAME Mary"},
        {"value", ged_set_value, "NAME ", "Mary", "NAME  Mary"},
        {"value", ged_set_value, "NAME   John", "Mary", "NAME   Mary"},
        {"value", ged_set_value, "@I1@ NAME John", "", "@I1@ NAME "},
        {"value", ged_set_value, "NAME\x01x", "Mary", "NAME Mary"},
        {"value", ged_set_value, "NAME\xc3\xa9", "Mary", "NAME Mary"},
        {"value", ged_set_value, "", "Mary", " Mary"},
        {"value", ged_set_value, "\x01x", "Mary", " Mary"},
        {"xref", ged_set_xref, "@I1@ INDI", "@I7@", "@I7@ INDI"},
        {"xref", ged_set_xref, "INDI", "@I7@", "@I7@ INDI"},
        {"xref", ged_set_xref, "  @I1@  NAME  Jo", "@I7@", "@I7@ NAME  Jo"},
        {"xref", ged_set_xref, "@I1@ INDI", "", " INDI"},
        {"xref", ged_set_xref, "@I1@", "@I7@", "@I7@ "},
    };
    ScopedPool pool;
    for (const Case& c : cases) {
        GedNode* node = plain_node(c.old);
        // Both nodes hold the very same text pointer, so a rewrite that edited the characters in
        // place would show through this second node.
        GedNode* sharing = plain_node(c.old);
        const char* result = c.rewrite(node, c.arg);
        ASSERT_NE(result, nullptr) << c.name << " on [" << c.old << "]";
        EXPECT_EQ(std::string(result), c.expected) << c.name << " on [" << c.old << "]";
        // Two pointers are compared here, not their characters: the node must hold the string that
        // was returned.
        EXPECT_EQ(node->text, result);
        EXPECT_EQ(node->length, std::string(c.expected).size());
        EXPECT_EQ(sharing->text, c.old);
        EXPECT_EQ(std::string(c.old), std::string(sharing->text));
    }
}

TEST(TextFields, RewritesRefuseMissingPiecesAndChangeNothing) {
    const Rewrite rewrites[] = {ged_set_text, ged_set_tag, ged_set_value, ged_set_xref};
    ScopedPool pool;
    for (Rewrite rewrite : rewrites) {
        EXPECT_EQ(rewrite(nullptr, "X"), nullptr);
        GedNode* node = plain_node("NAME John");
        EXPECT_EQ(rewrite(node, nullptr), nullptr);
        EXPECT_STREQ(node->text, "NAME John");
        EXPECT_EQ(node->length, 9);
    }
    // ged_set_text is left out because it needs nothing from the old text and so works on a node
    // without one, as checked below. The odd length 3 would reveal a refused rewrite that still
    // stored a length.
    for (Rewrite rewrite : {ged_set_tag, ged_set_value, ged_set_xref}) {
        GedNode textless{nullptr, nullptr, nullptr, nullptr, 3};
        EXPECT_EQ(rewrite(&textless, "X"), nullptr);
        EXPECT_EQ(textless.text, nullptr);
        EXPECT_EQ(textless.length, 3);
    }
    GedNode textless{nullptr, nullptr, nullptr, nullptr, 0};
    EXPECT_STREQ(ged_set_text(&textless, "HEAD"), "HEAD");
    EXPECT_EQ(textless.length, 4);
}

// A rewrite that gets no memory leaves the node as it was, text and length.
TEST(TextFields, RewriteWithoutMemoryKeepsTheOldText) {
    ScopedPool pool;
    for (Rewrite rewrite : {ged_set_text, ged_set_tag, ged_set_value, ged_set_xref}) {
        GedNode* node = plain_node("@I1@ NAME John");
        // The limit must come after plain_node, which draws on the same alloc entry, and must end
        // with each pass so that the next node can be made.
        AllocLimit none(0);
        EXPECT_EQ(rewrite(node, "X"), nullptr);
        EXPECT_STREQ(node->text, "@I1@ NAME John");
        EXPECT_EQ(node->length, 14);
    }
}

TEST(TextFields, RewriteTakesOnePieceOfTheCurrentPool) {
    ScopedPool pool(1000);
    GedNode* node = plain_node("NAME John");
    char* before = pool.pool->firstBlock->nextFree;
    // "NAME", a blank, "Mary Ann X" and the NUL: 16 bytes, one piece.
    const char* text = ged_set_value(node, "Mary Ann X");
    // The new text starts where the pool's free space began, so nothing was allocated ahead of it;
    // the next check shows that nothing was taken after it either.
    EXPECT_EQ(text, before);
    EXPECT_EQ(pool.pool->firstBlock->nextFree, before + 16);
}

// Pruning: the tree before, the flag, the tree after and whether the result
// is the node given.
TEST(TextFields, PruneRemovesLeavesWithoutValueOverAndOver) {
    // `start` and `textless` are indexes into the nodes in document order, from 0. A `flag` of 1
    // carries the pruning on to the siblings after the start node.
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int, const char*>> tree;
        int start;
        int16_t flag;
        const char* after;  // the whole top-level chain
        bool keepsNode;
        int textless = -1;  // a node whose text is made null
    };
    // Children are settled before their parent. In the first case "C2 " goes, which leaves C1 and
    // then C as empty leaves that go in turn, while D has no value either but stays because "D1 v"
    // does. A null result means that the start node was removed or, at top level, that it or a
    // following record was left without a value; the record itself then stays in the chain and the
    // walk stops, so R3 keeps its E.
    const Case cases[] = {
        {"empty leaves and a parent left empty go; valued leaves stay",
         {{0, "R"}, {1, "A x"}, {1, "B"}, {1, "C"}, {2, "C1"}, {3, "C2 "}, {1, "D"}, {2, "D1 v"}, {2, "D2"}},
         0, 0, "0 R\n1 A x\n1 D\n2 D1 v\n", true},
        {"a parent with a value stays when its children go",
         {{0, "R"}, {1, "NAME Jo"}, {2, "GIVN"}}, 0, 0, "0 R\n1 NAME Jo\n", true},
        {"a top-level node left without value cannot go",
         {{0, "R"}, {1, "A"}, {2, "B"}}, 0, 0, "0 R\n", false},
        {"a subtree that empties is detached from its parent; nothing outside is touched",
         {{0, "R"}, {1, "A"}, {2, "B"}, {1, "E"}, {1, "V v"}}, 1, 0, "0 R\n1 E\n1 V v\n", false},
        {"without the flag the following records are not touched",
         {{0, "R1 x"}, {1, "E"}, {0, "R2 y"}, {1, "E"}}, 0, 0, "0 R1 x\n0 R2 y\n1 E\n", true},
        {"with the flag every following record is pruned",
         {{0, "R1 x"}, {1, "E"}, {0, "R2 y"}, {1, "E"}, {1, "K k"}, {0, "R3 z"}, {1, "E"}}, 0, 1,
         "0 R1 x\n0 R2 y\n1 K k\n0 R3 z\n", true},
        {"with the flag, a following record left without value ends the walk with null",
         {{0, "R1 x"}, {1, "E"}, {0, "R2"}, {1, "E"}, {0, "R3 y"}, {1, "E"}}, 0, 1,
         "0 R1 x\n0 R2\n0 R3 y\n1 E\n", false},
        {"with the flag, siblings under a parent that empty go too",
         {{0, "R"}, {1, "A"}, {1, "B b"}, {1, "C"}, {2, "D"}}, 1, 1, "0 R\n1 B b\n", false},
        {"a leaf without text counts as empty",
         {{0, "R"}, {1, "A a"}, {1, "X"}}, 0, 0, "0 R\n1 A a\n", true, 2},
    };
    for (const Case& c : cases) {
        // Pruning changes the tree, so each case builds its own in a new pool.
        ScopedPool pool;
        std::vector<GedNode*> n;
        GedNode* root = build(c.tree, &n);
        // The text is cleared only after building, because plain_node measures it. Were the node
        // left in the tree, it would render as "(null)".
        if (c.textless >= 0) n[static_cast<std::size_t>(c.textless)]->text = nullptr;
        GedNode* start = n[static_cast<std::size_t>(c.start)];
        GedNode* result = ged_prune(start, c.flag);
        EXPECT_EQ(result, c.keepsNode ? start : nullptr) << c.what;
        // Rendering starts from the first record rather than the result, which may be null. That
        // also shows the nodes outside the pruned part, and marks any parent link left wrong.
        EXPECT_EQ(render(root, true), c.after) << c.what;
    }
    EXPECT_EQ(ged_prune(nullptr, 1), nullptr);
}

}  // namespace
