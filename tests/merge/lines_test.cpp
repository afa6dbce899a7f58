// The GEDCOM lines merge writes: CONC where a value is too long for one line,
// never beside a blank nor inside a UTF-8 sequence; CONT for a line break.
#include <gtest/gtest.h>

#include <string>

#include "merge.h"

namespace {

std::string line(int level, std::string_view tag, std::string_view value)
{
    std::string out;
    merge_put_line(&out, level, {}, tag, value);
    return out;
}

// The value the lines give back, CONC and CONT lines joined.
std::string joined(const std::string& lines)
{
    std::string value;
    size_t at = 0;
    bool first = true;
    while (at < lines.size()) {
        size_t end = lines.find("\r\n", at);
        std::string l = lines.substr(at, end - at);
        EXPECT_LE(l.size() + 2, MERGE_LINE_LIMIT) << l;
        size_t tag = l.find(' ') + 1;
        size_t blank = l.find(' ', tag);
        std::string t = l.substr(tag, blank == std::string::npos ? std::string::npos : blank - tag);
        std::string v = blank == std::string::npos ? "" : l.substr(blank + 1);
        if (!first && t == "CONT")
            value += "\n";
        value += v;
        first = false;
        at = end + 2;
    }
    return value;
}

}  // namespace

TEST(MergeLines, ShortLinesAsTheyAre)
{
    EXPECT_EQ(line(1, "NAME", "Anne /Miller/"), "1 NAME Anne /Miller/\r\n");
    std::string out;
    merge_put_line(&out, 0, "@I7@", "INDI", {}, false);
    merge_put_line(&out, 1, {}, "BIRT", {}, true);
    EXPECT_EQ(out, "0 @I7@ INDI\r\n1 BIRT \r\n");
}

TEST(MergeLines, LongValuesGoOnInConcLines)
{
    // 300 letters in words of 9: the lines end within words, never beside
    // a blank, and give the value back whole.
    std::string words;
    while (words.size() < 300)
        words += "abcdefghi ";
    words.pop_back();
    std::string out = line(1, "NOTE", words);
    EXPECT_EQ(joined(out), words);
    size_t at = 0;
    int lines = 0;
    while (at < out.size()) {
        size_t end = out.find("\r\n", at);
        std::string l = out.substr(at, end - at);
        EXPECT_NE(l.back(), ' ') << l;
        if (lines > 0) {
            EXPECT_EQ(l.substr(0, 7), "2 CONC ");
            EXPECT_NE(l[7], ' ') << l;
        }
        ++lines;
        at = end + 2;
    }
    EXPECT_EQ(lines, 2);

    // Two-byte letters: no piece ends inside one.
    std::string umlauts;
    for (int i = 0; i < 400; ++i)
        umlauts += "\xC3\xBC";
    out = line(3, "PLAC", umlauts);
    EXPECT_EQ(joined(out), umlauts);
    for (size_t end = out.find("\r\n"); end != std::string::npos; end = out.find("\r\n", end + 2))
        EXPECT_NE(static_cast<unsigned char>(out[end - 1]), 0xC3);
}

TEST(MergeLines, LineBreaksGoOnInContLines)
{
    EXPECT_EQ(line(1, "NOTE", "one\ntwo\r\n+three\n\nfive"),
              "1 NOTE one\r\n2 CONT two\r\n2 CONT three\r\n2 CONT\r\n2 CONT five\r\n");
    std::string longLine(600, 'x');
    std::string out = line(1, "NOTE", "a\n" + longLine);
    EXPECT_EQ(joined(out), "a\n" + longLine);
    EXPECT_EQ(out.substr(0, 17), "1 NOTE a\r\n2 CONT ");
    EXPECT_NE(out.find("\r\n2 CONC x"), std::string::npos);
    // A long CONC or CONT line goes on beside itself, at its own level.
    out = line(2, "CONT", longLine);
    EXPECT_EQ(out.substr(0, 7), "2 CONT ");
    EXPECT_EQ(out.find("\r\n3 "), std::string::npos) << out;
    EXPECT_NE(out.find("\r\n2 CONC x"), std::string::npos);
    EXPECT_EQ(joined(out), longLine);
    EXPECT_EQ(line(2, "CONC", "a\nb"), "2 CONC a\r\n2 CONT b\r\n");
}

TEST(MergeLines, OwnTextsDoubleTheirAtSigns)
{
    EXPECT_EQ(merge_escape_text("ann@home.ged"), "ann@@home.ged");
    EXPECT_EQ(merge_escape_text("plain"), "plain");
}
