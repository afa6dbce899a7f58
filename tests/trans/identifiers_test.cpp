// Identifiers: cross-references made from a prefix and a word, and rfn tags
// written into a tree as a value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "harness.h"
#include "trans/trans.h"

namespace {

struct XrefCase {
    const char* prefix;
    const char* word;
    const char* xref;
};

// One leading "@" is dropped; the word ends at a blank, an "@" or after 19
// characters; nothing is written past the closing NUL.
TEST(CrossReferences, AreThePrefixAndTheWordBetweenAtSigns) {
    const XrefCase cases[] = {
        {"I", "@1234@", "@I1234@"},
        {"F", "@23", "@F23@"},
        {"F", "23", "@F23@"},
        {"I", "ABCDEFGHIJKLMNOPQRSTUVWXY", "@IABCDEFGHIJKLMNOPQRS@"},
        {"I", "@ABCDEFGHIJKLMNOPQRSTUVWXY@", "@IABCDEFGHIJKLMNOPQRS@"},
        {"I", "12 34", "@I12@"},
        {"I", "12@34", "@I12@"},
        {"I", "@@12", "@I@"},
        {"I", "", "@I@"},
        {"", "5", "@5@"},
        {"SUB", "7\tx", "@SUB7\tx@"},
        {"I", nullptr, "@I@"},
        {nullptr, "7", "@7@"},
    };
    for (const XrefCase& c : cases) {
        SCOPED_TRACE(std::string(c.prefix ? c.prefix : "(null)") + " " + (c.word ? c.word : "(null)"));
        char buffer[40];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(make_xref(buffer, c.prefix, c.word), buffer);
        EXPECT_STREQ(buffer, c.xref);
        EXPECT_EQ(buffer[std::strlen(c.xref) + 1], '#');
    }
    EXPECT_EQ(make_xref(nullptr, "I", "1"), nullptr);
}

// INDI / NAME John / REFN (with _RFN old) / _RFN, in its own pool.
GedNode* person() {
    GedNode* root = ged_new_node_copy("INDI", nullptr, nullptr);
    ged_add_child(root, ged_new_node_copy("NAME John", nullptr, nullptr), -1);
    GedNode* refn = ged_add_child(root, ged_new_node_copy("REFN", nullptr, nullptr), -1);
    ged_add_child(refn, ged_new_node_copy("_RFN old", nullptr, nullptr), -1);
    ged_add_child(root, ged_new_node_copy("_RFN", nullptr, nullptr), -1);
    return root;
}

struct RfnCase {
    const char* path;
    const char* tag;
    std::string tree;
};

// The first node the pattern finds below the root gets the tag's word as
// its value: one leading "@" dropped, cut at a blank, an "@" or 15
// characters.
TEST(RfnTags, BecomeTheValueOfTheNodeThePatternFinds) {
    const std::string untouched = "INDI\n  NAME John\n  REFN\n    _RFN old\n  _RFN\n";
    const RfnCase cases[] = {
        {"_RFN", "@R12@", "INDI\n  NAME John\n  REFN\n    _RFN old\n  _RFN R12\n"},
        {"_RFN", "R12 X", "INDI\n  NAME John\n  REFN\n    _RFN old\n  _RFN R12\n"},
        {"_RFN", "ABCDEFGHIJKLMNOPQRST", "INDI\n  NAME John\n  REFN\n    _RFN old\n  _RFN ABCDEFGHIJKLMNO\n"},
        {"REFN _RFN", "@R7", "INDI\n  NAME John\n  REFN\n    _RFN R7\n  _RFN\n"},
        {"SOUR", "R12", untouched},
        {nullptr, "R12", untouched},
    };
    for (const RfnCase& c : cases) {
        SCOPED_TRACE(std::string(c.path ? c.path : "(no pattern)") + " " + c.tag);
        ScopedPool pool;
        GedNode* root = person();
        GedNode* pattern = c.path ? ged_make_path(c.path) : nullptr;
        EXPECT_EQ(build_trans(root, pattern, c.tag), root);
        EXPECT_EQ(render(root), c.tree);
    }
}

// Without a tag the stop shows the root's path and then its tree, which
// continues the path's line.
TEST(RfnTags, MissingTagStopsShowingTheRootsPathAndTree) {
    const std::string stop = "\a\aNULL rfn tag sent to build_trans(). \n\n";
    const std::string tree = "INDI\n  NAME John\n  REFN\n    _RFN old\n  _RFN\n";
    struct Case {
        const char* what;
        const char* tag;
        bool nested;
        std::string out;
    };
    const Case cases[] = {
        {"null tag, a root of its own", nullptr, false, stop + "INDI" + tree},
        {"empty tag, a root inside a record list", "", true, stop + "grammar-->INDI" + tree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildRun run = run_in_child({}, [&] {
            set_current_pool(pool_create(1000, sizeof(GedNode)));
            GedNode* root = person();
            if (c.nested) ged_add_child(ged_new_node_copy("grammar", nullptr, nullptr), root, -1);
            build_trans(root, ged_make_path("_RFN"), c.tag);
        });
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, 50);
    }
}

}  // namespace
