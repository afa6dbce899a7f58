// Every character set a desktop program may write ends up as the same UTF-8
// text in NFC with LF line ends.

#include <gtest/gtest.h>

#include <string>

#include "charset_parts.h"
#include "load.h"

namespace {

// Widens each byte of the argument to one 16-bit unit whose high byte is zero, so it can express
// U+0000 to U+00FF and no more: \xE9 becomes E9 00 in little-endian order and 00 E9 in big-endian
// order. It adds no byte-order mark; a case that wants one puts it in front.
std::string utf16(const std::string& ascii, bool littleEndian)
{
    std::string out;
    for (char c : ascii) {
        out += littleEndian ? c : '\0';
        out += littleEndian ? '\0' : c;
    }
    return out;
}

// One row of the table: raw goes into decode_gedcom, and every member after it must equal the
// Decoded member of the same name. firstBadLine counts from 1 and is 0 in the rows where nothing
// was replaced.
struct Case {
    const char* what;
    std::string raw;
    std::string text;
    std::string charset;
    std::string note;
    int64_t replaced;
    int64_t firstBadLine;
};

}  // namespace

TEST(Charsets, EveryEncodingBecomesTheSameUtf8)
{
    // Holds the accented letters precomposed, as NFC wants them, so a row whose input has letter
    // plus combining mark fails if composition is left out.
    const std::string name = "1 NAME Jos\xC3\xA9 /M\xC3\xBCller/\n";  // José /Müller/
    const Case cases[] = {
        {"UTF-8 with BOM and CR LF", "\xEF\xBB\xBF" "0 HEAD\r\n1 CHAR UTF-8\r\n" "1 NAME Jos\xC3\xA9 /M\xC3\xBCller/\r\n",
         "0 HEAD\n1 CHAR UTF-8\n" + name, "UTF-8", "", 0, 0},
        {"UTF-8 without BOM or CHAR", "0 HEAD\n" + name, "0 HEAD\n" + name, "UTF-8", "", 0, 0},
        {"UTF-8 in NFD becomes NFC", "0 HEAD\n1 CHAR UTF-8\n1 NAME Jose\xCC\x81 /Mu\xCC\x88ller/\n",
         "0 HEAD\n1 CHAR UTF-8\n" + name, "UTF-8", "", 0, 0},
        {"UTF-16 LE with BOM", "\xFF\xFE" + utf16("0 HEAD\r\n1 CHAR UNICODE\r\n1 NAME Jos\xE9 /M\xFCller/\r\n", true),
         "0 HEAD\n1 CHAR UNICODE\n" + name, "UTF-16LE", "", 0, 0},
        {"UTF-16 BE with BOM and CR", "\xFE\xFF" + utf16("0 HEAD\r1 CHAR UNICODE\r1 NAME Jos\xE9 /M\xFCller/\r", false),
         "0 HEAD\n1 CHAR UNICODE\n" + name, "UTF-16BE", "", 0, 0},
        {"UTF-16 LE without BOM", utf16("0 HEAD\n1 NAME Jos\xE9 /M\xFCller/\n", true),
         "0 HEAD\n" + name, "UTF-16LE", "no byte-order mark; UTF-16 by its first bytes", 0, 0},
        {"ANSEL: marks before the letter", "0 HEAD\n1 CHAR ANSEL\n1 NAME Jos\xE2" "e /M\xE8uller/\n",
         "0 HEAD\n1 CHAR ANSEL\n" + name, "ANSEL", "", 0, 0},
        {"ANSEL: two marks, special letters", "0 HEAD\n1 CHAR ANSEL\n1 NAME \xF2\xE3" "a \xA1\xB2\xCF\xBA\n",
         "0 HEAD\n1 CHAR ANSEL\n1 NAME \xE1\xBA\xAD \xC5\x81\xC3\xB8\xC3\x9F\xC3\xB0\n", "ANSEL", "", 0, 0},
        {"ANSEL: a byte without meaning", "0 HEAD\n1 CHAR ANSEL\n1 NAME x\xAFy\n",
         "0 HEAD\n1 CHAR ANSEL\n1 NAME x\xEF\xBF\xBDy\n", "ANSEL", "", 1, 3},
        {"ANSI is CP1252", "0 HEAD\n1 CHAR ANSI\n1 NAME Jos\xE9 /M\xFCller/\n1 NOTE \x80\n",
         "0 HEAD\n1 CHAR ANSI\n" + name + "1 NOTE \xE2\x82\xAC\n", "CP1252", "", 0, 0},
        {"IBM PC", "0 HEAD\n1 CHAR IBMPC\n1 NAME Jos\x82 /M\x81ller/\n", "0 HEAD\n1 CHAR IBMPC\n" + name,
         "IBM437", "", 0, 0},
        {"Macintosh", "0 HEAD\n1 CHAR MACINTOSH\n1 NAME Jos\x8E /M\x9Fller/\n",
         "0 HEAD\n1 CHAR MACINTOSH\n" + name, "MACINTOSH", "", 0, 0},
        {"no CHAR and not UTF-8: CP1252", "0 HEAD\n1 NAME Jos\xE9 /M\xFCller/\n", "0 HEAD\n" + name,
         "CP1252", "no CHAR in the header; not valid UTF-8", 0, 0},
        {"unknown CHAR", "0 HEAD\n1 CHAR KLINGON\n" + name, "0 HEAD\n1 CHAR KLINGON\n" + name, "UTF-8",
         "unknown CHAR KLINGON", 0, 0},
        {"declared UTF-8 but a bad byte", "0 HEAD\n1 CHAR UTF-8\n\n1 NAME a\xFF" "b\n",
         "0 HEAD\n1 CHAR UTF-8\n\n1 NAME a\xEF\xBF\xBD" "b\n", "UTF-8", "", 1, 4},
        {"NUL bytes and a lone CR", std::string("0 HEAD\r1 NAME a\0b\r\n", 19), "0 HEAD\n1 NAME ab\n",
         "UTF-8", "", 0, 0},
        {"CHAR below another level-0 record is not the header's", "0 HEAD\n0 @I1@ INDI\n1 CHAR ANSEL\n",
         "0 HEAD\n0 @I1@ INDI\n1 CHAR ANSEL\n", "UTF-8", "", 0, 0},
        // Text already in final form is taken as it is up to the first line
        // that is not; from there on it is converted.
        {"NFC beyond U+0300 stays", "0 HEAD\n1 NAME \xE1\xBB\x99 \xCE\xAC\n", "0 HEAD\n1 NAME \xE1\xBB\x99 \xCE\xAC\n",
         "UTF-8", "", 0, 0},
        {"a clean line with an accent, then one in NFD", "0 HEAD\n1 NAME Jos\xC3\xA9\n1 NAME Jose\xCC\x81\n",
         "0 HEAD\n1 NAME Jos\xC3\xA9\n1 NAME Jos\xC3\xA9\n", "UTF-8", "", 0, 0},
        {"clean up to a CR LF", "0 HEAD\n1 NAME \xC3\xA9\r\n1 X\r\n", "0 HEAD\n1 NAME \xC3\xA9\n1 X\n", "UTF-8", "",
         0, 0},
        {"a sequence cut short by the end of the file", "0 HEAD\n1 CHAR UTF-8\n1 NAME a\xC3",
         "0 HEAD\n1 CHAR UTF-8\n1 NAME a\xEF\xBF\xBD", "UTF-8", "", 1, 3},
        {"ANSEL: a byte without meaning before a line that needs NFC",
         "0 HEAD\n1 CHAR ANSEL\n1 NAME x\xAFy\n1 NAME \xE2" "e\n",
         "0 HEAD\n1 CHAR ANSEL\n1 NAME x\xEF\xBF\xBDy\n1 NAME \xC3\xA9\n", "ANSEL", "", 1, 3},
        // Line ends other than LF: the line of the first replacement, NUL
        // bytes, marks, and marks with no letter before a line end (which
        // then go on the letter before them).
        {"ANSEL with CR LF: a byte without meaning on line 3",
         "0 HEAD\r\n1 CHAR ANSEL\r\n1 NAME x\xAFy\r\n1 NAME \xE2" "e\r\n",
         "0 HEAD\n1 CHAR ANSEL\n1 NAME x\xEF\xBF\xBDy\n1 NAME \xC3\xA9\n", "ANSEL", "", 1, 3},
        {"ANSEL with CR: NUL bytes, marks before a NUL, a marker between CR and LF",
         std::string("0 HEAD\r1 CHAR ANSEL\r1 NAME a\0b\r\x88\n1 NOTE \xE2\xF0\0c\r\xF0" "c\xAF\r", 49),
         "0 HEAD\n1 CHAR ANSEL\n1 NAME ab\n1 NOTE \xCC\xA7\xCC\x81" "c\n\xC3\xA7\xEF\xBF\xBD\n", "ANSEL", "", 1, 5},
        {"ANSEL: a mark with no letter before CR LF", "0 HEAD\r\n1 CHAR ANSEL\r\n1 NAME e\xE2\r\n1 NAME \xAF\r\n",
         "0 HEAD\n1 CHAR ANSEL\n1 NAME \xC3\xA9\n1 NAME \xEF\xBF\xBD\n", "ANSEL", "", 1, 4},
        {"CP1252 with CR LF: a byte without meaning on line 3", "0 HEAD\r\n1 CHAR ANSI\r\n1 NAME x\x81y\r\n",
         "0 HEAD\n1 CHAR ANSI\n1 NAME x\xEF\xBF\xBDy\n", "CP1252", "", 1, 3},
    };
    for (const Case& c : cases) {
        // A fresh Decoded for each row keeps the counts of one row out of the next.
        Decoded d;
        decode_gedcom(c.raw, &d);
        EXPECT_EQ(d.text, c.text) << c.what;
        EXPECT_EQ(d.charset, c.charset) << c.what;
        EXPECT_EQ(d.note, c.note) << c.what;
        EXPECT_EQ(d.replaced, c.replaced) << c.what;
        EXPECT_EQ(d.firstBadLine, c.firstBadLine) << c.what;
    }
}

// ANSEL goes to its final form in one pass; the long way, conversion and
// then the final form, must give the same text and counts for every input
// the one pass takes, and the one pass must refuse only stray marks. Short
// random texts of the bytes that matter: ASCII, line ends, NUL, marks,
// special letters, bytes without a meaning, non-sorting markers.
TEST(Charsets, AnselInOnePassIsTheLongWay)
{
    // The array is of one-byte elements, so sizeof bytes is also the number of choices, 25, each
    // about equally likely. Changing the mix shifts how many texts are taken or refused, which the
    // limits at the end of the test depend on.
    const unsigned char bytes[] = {'a', 'e', 'O', ' ', '1', '\n', '\r', '\0', 0xE2, 0xE8, 0xF0, 0xE3, 0xE1,
                                   0xEB, 0xFE, 0xF2, 0xA1, 0xB2, 0xCF, 0xAF, 0x80, 0xFF, 0x88, 0x89, 0x8D};
    // The fixed start value makes every run test the same 10000 texts, so a failure can be
    // repeated.
    uint64_t state = 12345;
    // A linear congruential generator that wraps modulo 2 to the 64th. Its low bits repeat after
    // short periods, so the shift by 33 keeps only the upper 31 bits.
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>(state >> 33);
    };
    int taken = 0, refused = 0;
    for (int i = 0; i < 10000; ++i) {
        // Even rounds use LF and odd rounds CR LF in the header, so both kinds of line end are met
        // before the random part, which adds 0 to 31 bytes.
        std::string raw = i % 2 == 0 ? "0 HEAD\n1 CHAR ANSEL\n" : "0 HEAD\r\n1 CHAR ANSEL\r\n";
        for (std::size_t n = next() % 32; n > 0; --n)
            raw += static_cast<char>(bytes[next() % sizeof bytes]);
        Decoded fast;
        bool stray = false;
        int64_t replaced = 0;
        // The long way runs first, even for texts the one pass will refuse, because its stray flag
        // is what decides below whether a refusal was justified.
        std::string text = loader::charset::ansel_convert(raw, &replaced, &stray);
        if (!loader::charset::ansel_to_final(raw, &fast)) {
            // The check goes one way only: a refusal needs a stray mark, but a text with a stray
            // mark may still be taken, and is then compared like the others.
            EXPECT_TRUE(stray) << testing::PrintToString(raw);
            ++refused;
            continue;
        }
        ++taken;
        Decoded slow;
        // The replacements were counted by ansel_convert, so the count is handed over here before
        // slow is compared with fast.
        slow.replaced = replaced;
        loader::charset::finish_text(text, &text, &slow, !stray);
        // Differing texts end the test at once, since the counts would mean little after that.
        // PrintToString shows NUL and control bytes as escapes, so the input can be copied from
        // the message.
        ASSERT_EQ(fast.text, slow.text) << testing::PrintToString(raw);
        EXPECT_EQ(fast.replaced, slow.replaced) << testing::PrintToString(raw);
        EXPECT_EQ(fast.firstBadLine, slow.firstBadLine) << testing::PrintToString(raw);
        EXPECT_EQ(fast.nuls, slow.nuls) << testing::PrintToString(raw);
        EXPECT_EQ(fast.firstNulLine, slow.firstNulLine) << testing::PrintToString(raw);
    }
    // Guards against an empty success: if ansel_to_final refused nearly everything, the
    // comparisons above would hardly run and the loop would still pass. The two counts add up to
    // 10000.
    EXPECT_GT(taken, 2500);
    EXPECT_GT(refused, 500);
}
