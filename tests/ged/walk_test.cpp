// Walks, prints and dumps: visiting order and depths, the flag, stopping,
// the exact bytes of every print, the buffer budget, and the path print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_helpers.h"

namespace {

// Records each visit as "depth:text "; stops (returns 0) at the text held in
// the second context, if any.
int16_t record_visit(int16_t depth, GedNode* node, void* log, void* stopAt) {
    *static_cast<std::string*>(log) += std::to_string(depth) + ":" + node->text + " ";
    return stopAt && std::string(node->text) == static_cast<const char*>(stopAt) ? 0 : 1;
}

// Three records side by side, the first and second with descendants.
class ThreeRecords : public ::testing::Test {
protected:
    ScopedPool pool;
    std::vector<GedNode*> n;
    void SetUp() override {
        build({{0, "R1"}, {1, "A"}, {2, "A1"}, {1, "B"}, {0, "R2"}, {1, "C"}, {0, "R3"}}, &n);
    }
    std::string walk(GedNode* from, int16_t depth, int16_t flag, const char* stopAt = nullptr,
                     GedNode** result = nullptr) {
        std::string log;
        GedNode* stopped = ged_walk(from, depth, flag, record_visit, &log, const_cast<char*>(stopAt));
        if (result) *result = stopped;
        return log;
    }
};

TEST_F(ThreeRecords, WalkCoversTheNodeAndWithTheFlagTheRecordsAfterIt) {
    GedNode* result = n[0];
    EXPECT_EQ(walk(n[0], 0, 0, nullptr, &result), "0:R1 1:A 2:A1 1:B ");
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(walk(n[0], 0, 1), "0:R1 1:A 2:A1 1:B 0:R2 1:C 0:R3 ");
    EXPECT_EQ(walk(n[4], 5, 1), "5:R2 6:C 5:R3 ");
    EXPECT_EQ(walk(n[1], 1, 0), "1:A 2:A1 ") << "a subtree inside a tree stays inside";
    EXPECT_EQ(walk(n[1], 1, 1), "1:A 2:A1 1:B ") << "never climbs above its first node";
    EXPECT_EQ(walk(nullptr, 0, 1), "");
}

// A missing visitor, stream or buffer makes the operation do nothing.
TEST_F(ThreeRecords, MissingVisitorStreamOrBufferDoNothing) {
    EXPECT_EQ(ged_walk(n[0], 0, 1, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(ged_print_tree(n[0], nullptr), nullptr);
    EXPECT_EQ(ged_dump(n[0], nullptr), nullptr);
    EXPECT_EQ(ged_dump_texts(n[0], nullptr, 0), nullptr);
    EXPECT_EQ(ged_dump_to_buffer(n[0], nullptr, 100, 0), nullptr);
    EXPECT_EQ(render(n[0], true), "0 R1\n1 A\n2 A1\n1 B\n0 R2\n1 C\n0 R3\n");
}

TEST_F(ThreeRecords, VisitorReturningZeroStopsTheWalkThere) {
    GedNode* result = nullptr;
    EXPECT_EQ(walk(n[0], 0, 1, "A1", &result), "0:R1 1:A 2:A1 ");
    EXPECT_EQ(result, n[2]);
    EXPECT_EQ(walk(n[0], 0, 1, "R3", &result), "0:R1 1:A 2:A1 1:B 0:R2 1:C 0:R3 ");
    EXPECT_EQ(result, n[6]);
}

TEST(TreeWalk, DepthsBeyond16BitsSaturateAndTheWalkStillEnds) {
    ScopedPool pool(60000);
    const int levels = 40000;
    GedNode* root = ged_new_node("L", nullptr, nullptr);
    GedNode* last = root;
    for (int i = 1; i < levels; ++i) last = ged_add_child(last, ged_new_node("L", nullptr, nullptr), -1);
    ged_add_sibling(root, ged_new_node("NEXT", nullptr, nullptr), -1);
    struct Seen { int count = 0; int16_t deepest = 0; int16_t lastDepth = 0; } seen;
    auto visitor = [](int16_t depth, GedNode*, void* a, void*) -> int16_t {
        auto* s = static_cast<Seen*>(a);
        ++s->count;
        if (depth > s->deepest) s->deepest = depth;
        s->lastDepth = depth;
        return 1;
    };
    EXPECT_EQ(ged_walk(root, 0, 1, visitor, &seen, nullptr), nullptr);
    EXPECT_EQ(seen.count, levels + 1);
    EXPECT_EQ(seen.deepest, INT16_MAX);
    EXPECT_EQ(seen.lastDepth, 0) << "the sibling after the deep tree is at the starting depth";
}

TEST(TreePrint, IndentsTwoBlanksPerLevelAndStopsAtTheNode) {
    ScopedPool pool;
    GedNode* head = build({{0, "HEAD"}, {1, "SOUR Tivmor"}, {2, "VERS 0.21"}, {1, "DEST"}, {0, "@I1@ INDI"}});
    EXPECT_EQ(captured([&](FILE* out) { EXPECT_EQ(ged_print_tree(head, out), nullptr); }),
              "HEAD\n  SOUR Tivmor\n    VERS 0.21\n  DEST\n");
    EXPECT_EQ(captured([&](FILE* out) { ged_print_tree(head->child, out); }), "SOUR Tivmor\n  VERS 0.21\n");
    EXPECT_EQ(captured([&](FILE* out) { ged_print_tree(nullptr, out); }), "");
}

TEST(TreePrint, NullTextsPrintAsEmptyLines) {
    ScopedPool pool;
    GedNode* head = build({{0, "HEAD"}, {1, "X"}, {2, "Y"}});
    head->child->text = nullptr;
    EXPECT_EQ(captured([&](FILE* out) { ged_print_tree(head, out); }), "HEAD\n  \n    Y\n");
    EXPECT_EQ(captured([&](FILE* out) { ged_dump(head, out); }), "0 HEAD\n1 \n2 Y\n");
    EXPECT_EQ(captured([&](FILE* out) { ged_dump_texts(head, out, 3); }), "3 HEAD\n5 Y\n");
}

TEST(TreeDump, WritesDepthAndTextLinesFromDepthZero) {
    ScopedPool pool;
    GedNode* indi = build({{0, "@I1@ INDI"}, {1, "NAME John /Doe/"}, {2, "GIVN John"},
                           {1, "NOTE first\n+second"}, {1, ""}, {0, "TRLR"}});
    EXPECT_EQ(captured([&](FILE* out) { EXPECT_EQ(ged_dump(indi, out), nullptr); }),
              "0 @I1@ INDI\n1 NAME John /Doe/\n2 GIVN John\n1 NOTE first\n+second\n1 \n");
    EXPECT_EQ(captured([&](FILE* out) { ged_dump_texts(indi->child, out, 4); }), "4 NAME John /Doe/\n5 GIVN John\n");
    EXPECT_EQ(captured([&](FILE* out) { ged_dump(nullptr, out); }), "");
}

// The buffer is filled with '#' first, so that every byte written beyond
// the returned NUL shows.
struct BufferDump {
    std::string bytes;   // the buffer after the dump, up to and including the first '#'
    std::ptrdiff_t end;  // returned position - buffer
};

BufferDump dump_to_buffer(GedNode* node, uint16_t budget, int16_t depth) {
    std::vector<char> buffer(256, '#');
    char* end = ged_dump_to_buffer(node, buffer.data(), budget, depth);
    std::string bytes(buffer.data(), buffer.size());
    return {bytes.substr(0, bytes.find('#') + 1), end - buffer.data()};
}

// What a dump of `lines` leaves in the buffer: the lines, their NUL, and the
// untouched '#' behind it; only '#' when nothing was written.
std::string left_behind(const std::string& lines) { return lines.empty() ? "#" : lines + '\0' + '#'; }

TEST(BufferDump, ChargesEachTextsLengthUntilTheBudgetIsUsedUp) {
    struct Case { uint16_t budget; int16_t depth; std::string lines; };
    // Texts of 4, 4, 4 and 1 characters, the last a child of the third.
    const Case cases[] = {
        {10, 0, "0 AAAA\n1 BBBB\n"},  // 10, 6 and 2 left: CCCC does not fit
        {12, 0, "0 AAAA\n1 BBBB\n"},  // 4 left for CCCC: not more than its length
        {13, 2, "2 AAAA\n3 BBBB\n3 CCCC\n"},  // 1 left for D
        {14, 2, "2 AAAA\n3 BBBB\n3 CCCC\n4 D\n"},
        {5, 0, "0 AAAA\n"},
        {4, 0, ""},  // the budget equals the first length
        {0, 0, ""},
    };
    ScopedPool pool;
    GedNode* root = build({{0, "AAAA"}, {1, "BBBB"}, {1, "CCCC"}, {2, "D"}});
    for (const Case& c : cases) {
        BufferDump got = dump_to_buffer(root, c.budget, c.depth);
        EXPECT_EQ(got.bytes, left_behind(c.lines)) << "budget " << c.budget;
        EXPECT_EQ(got.end, static_cast<std::ptrdiff_t>(c.lines.size())) << "budget " << c.budget;
    }
}

TEST(BufferDump, ABudgetUsedUpStaysUsedUpAndTextlessNodesCostNothing) {
    ScopedPool pool;
    std::vector<GedNode*> n;
    GedNode* root = build({{0, "AAAA"}, {1, "X"}, {1, "BBBBBBBB"}, {1, "C"}}, &n);
    n[1]->text = nullptr;
    BufferDump got = dump_to_buffer(root, 8, 0);
    EXPECT_EQ(got.bytes, left_behind("0 AAAA\n")) << "C would fit the 4 left, but BBBBBBBB used them up";
}

// A length that saturated, or a text changed behind the library's back, can
// never make the dump write more text than the budget allows.
TEST(BufferDump, NeverWritesATextLongerThanTheBudget) {
    ScopedPool pool;
    std::string longText(70000, 'x');
    GedNode* huge = ged_new_node(longText.c_str(), nullptr, nullptr);
    ASSERT_EQ(huge->length, 65535);
    EXPECT_EQ(dump_to_buffer(huge, 65535, 0).end, 0);
    GedNode* stale = plain_node("SHORT");
    stale->text = "A TEXT OF TWENTY-FIVE CHARS";
    EXPECT_EQ(dump_to_buffer(stale, 20, 0).bytes, "#");
    EXPECT_EQ(dump_to_buffer(nullptr, 20, 0).end, 0);
}

std::string printed_path(GedNode* node) {
    ::testing::internal::CaptureStdout();
    ged_print_path(node);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

TEST(PathPrint, JoinsTheTextsFromTheRootDownAndLeavesTheTreeAsItWas) {
    ScopedPool pool;
    std::vector<GedNode*> n;
    GedNode* root = build({{0, "@I1@ INDI"}, {1, "BIRT"}, {2, "DATE 1900"}, {1, "DEAT"}}, &n);
    const std::string before = render(root);
    EXPECT_EQ(printed_path(n[2]), "@I1@ INDI-->BIRT-->DATE 1900");
    EXPECT_EQ(printed_path(n[3]), "@I1@ INDI-->DEAT");
    EXPECT_EQ(printed_path(root), "@I1@ INDI");
    EXPECT_EQ(printed_path(nullptr), "");
    EXPECT_EQ(render(root), before);
    n[1]->text = nullptr;
    EXPECT_EQ(printed_path(n[2]), "@I1@ INDI-->-->DATE 1900");
}

TEST(PathPrint, DeepNodeNeedsNoRecursion) {
    ScopedPool pool(60000);
    GedNode* last = ged_new_node("R", nullptr, nullptr);
    for (int i = 1; i < 100000; ++i) last = ged_add_child(last, ged_new_node("x", nullptr, nullptr), -1);
    std::string path = printed_path(last);
    EXPECT_EQ(path.size(), 1 + 99999 * 4);
    EXPECT_EQ(path.substr(0, 9), "R-->x-->x");
    EXPECT_EQ(last->parent->parent->child, last->parent) << "links put back";
}

}  // namespace
