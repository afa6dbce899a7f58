// The option table and the folding of the option argument.

#include <string>

#include <gtest/gtest.h>

#include "front/front.h"

namespace {

TEST(OptionTable, WholeFoldedTextsOnly)
{
    struct Case {
        const char* text;
        int16_t code;
    };
    const Case cases[] = {
        {"-H", OPTION_HELP},   {"-A1", OPTION_ADD1},  {"-A2", OPTION_ADD2},  {"-N1", OPTION_NEW1},
        {"-N2", OPTION_NEW2},  {"-NB", OPTION_BOTH},  {"-M", OPTION_MATCH},
        // decode_option sees the folded text: lower case is not in the table
        {"-h", OPTION_NONE},   {"-a1", OPTION_NONE},  {"-nb", OPTION_NONE},
        // whole texts: prefixes, extensions and neighbours are not options
        {"-A", OPTION_NONE},   {"-N", OPTION_NONE},   {"-N3", OPTION_NONE},  {"-H1", OPTION_NONE},
        {"-A1 ", OPTION_NONE}, {" -A1", OPTION_NONE}, {"A1", OPTION_NONE},   {"--H", OPTION_NONE},
        {"-", OPTION_NONE},    {"", OPTION_NONE},     {nullptr, OPTION_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_option(c.text), c.code) << (c.text != nullptr ? c.text : "(null)");
}

TEST(OptionFolding, CapitalisesAToZAndNothingElse)
{
    struct Case {
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"-a1", "-A1"},
        {"-Nb", "-NB"},
        {"-M", "-M"},
        {"azAZ09-_@[`{", "AZAZ09-_@[`{"},
        {"-\xe4\xc3\xa9", "-\xe4\xc3\xa9"},  // bytes from 128 up stay
        {"", ""},
    };
    for (Case c : cases) {
        fold_option(c.before.data());
        EXPECT_EQ(c.before, c.after);
    }
}

}  // namespace
