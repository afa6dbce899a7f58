// The command line: which argument lists end in the usage text, and whether
// configm is read before it (its absence shows on the status line when it
// is). Nothing is deleted and no child runs on any of these paths.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "workspace.h"

namespace {

struct UsageCase {
    std::vector<std::string> args;
    bool readsConfig;  ///< configm is read before the usage text
};

TEST(Usage, PrintedWithStatusZeroAfterTheConfigReadWhereAFileFollows)
{
    const UsageCase cases[] = {
        {{}, false},
        {{"-x"}, false},
        {{"-a1"}, false},
        {{"-N2"}, false},
        {{"-nb"}, false},
        {{"-H1"}, false},
        {{""}, false},
        {{"-x", "family.ged"}, true},
        {{"-A", "family.ged"}, true},
        {{"-N", "family.ged"}, true},
        {{"-n3", "family.ged"}, true},
        {{"-H1", "family.ged"}, true},
        {{"-a1x", "family.ged"}, true},
        {{"a1", "family.ged"}, true},
        {{"-nb", "one.ged"}, true},
        {{"-NB", "one.ged"}, true},
    };
    for (const UsageCase& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += "[" + arg + "]";
        Workspace ws;
        ws.remove("configm");
        ws.seed_data();
        RunResult r = ws.run(c.args);
        EXPECT_EQ(r.out, (c.readsConfig ? noConfigLines : "") + usageText) << shown;
        EXPECT_EQ(r.err, "") << shown;
        EXPECT_EQ(r.status, 0) << shown;
        EXPECT_EQ(ws.runs(), "") << shown;
        EXPECT_EQ(ws.data(), seeded()) << shown;
    }
}

TEST(Usage, ConfigReadSilentlyWhenConfigmIsThere)
{
    Workspace ws;
    RunResult r = ws.run({"-x", "family.ged"});
    EXPECT_EQ(r.out, usageText);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
