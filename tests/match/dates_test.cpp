// Dates: every form a GEDCOM date takes, read with its precision.
#include <gtest/gtest.h>

#include <utility>

#include "match.h"

// Feeds date texts to match_parse_date and compares the kind, the first and last year, the month
// and the day of the MatchDate that comes back. The first test goes through the forms of a date
// and the texts that must give no date; the second keeps day and year fixed and varies the
// language of the month.
TEST(DateParsing, FormsAndPrecision)
{
    struct Case {
        const char* text;
        DateKind kind;
        int lo, hi, month, day;
    };
    using K = DateKind;
    // A text that can't be read gives kind none with every number 0, never a partial date: "32 MAR
    // 1842" doesn't keep its year. A double year must run on by one: 1741/42 spans 1741 to 1742
    // and 1699/00 crosses into 1700, but 1741/44 is refused. Reversed bounds are put in order, so
    // yearLo never exceeds yearHi, and "AFT JUN 1842" keeps the year but not the month.
    const Case cases[] = {
        {"12 MAR 1842", K::exact, 1842, 1842, 3, 12},
        {"MAR 1842", K::exact, 1842, 1842, 3, 0},
        {"1842", K::exact, 1842, 1842, 0, 0},
        {"March 1842", K::exact, 1842, 1842, 3, 0},
        {"ABT 1842", K::about, 1842, 1842, 0, 0},
        {"abt 12 mar 1842", K::about, 1842, 1842, 3, 12},
        {"EST 1842", K::about, 1842, 1842, 0, 0},
        {"CAL 1842", K::about, 1842, 1842, 0, 0},
        {"BEF 1842", K::before, 1842, 1842, 0, 0},
        {"AFT JUN 1842", K::after, 1842, 1842, 0, 0},
        {"BET 1840 AND 1845", K::range, 1840, 1845, 0, 0},
        {"BET 1845 AND 1840", K::range, 1840, 1845, 0, 0},
        {"FROM 1840 TO 1845", K::range, 1840, 1845, 0, 0},
        {"FROM 1840", K::after, 1840, 1840, 0, 0},
        {"TO 1845", K::before, 1845, 1845, 0, 0},
        {"1741/42", K::exact, 1741, 1742, 0, 0},
        {"12 FEB 1741/42", K::exact, 1741, 1742, 2, 12},
        {"1699/00", K::exact, 1699, 1700, 0, 0},
        {"@#DJULIAN@ 12 MAR 1842", K::exact, 1842, 1842, 3, 12},
        {"INT 1842 (in the spring)", K::exact, 1842, 1842, 0, 0},
        {"1842-03-12", K::exact, 1842, 1842, 3, 12},
        {"(unknown)", K::none, 0, 0, 0, 0},
        {"", K::none, 0, 0, 0, 0},
        {"32 MAR 1842", K::none, 0, 0, 0, 0},
        {"12 XYZ 1842", K::none, 0, 0, 0, 0},
        {"1741/44", K::none, 0, 0, 0, 0},
        {"BET 1840", K::none, 0, 0, 0, 0},
        {"44 B.C.", K::none, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Streaming the text into each check names the row that failed, and EXPECT lets the rows
        // after it still run.
        MatchDate d = match_parse_date(c.text);
        EXPECT_EQ(d.kind, c.kind) << c.text;
        EXPECT_EQ(d.yearLo, c.lo) << c.text;
        EXPECT_EQ(d.yearHi, c.hi) << c.text;
        EXPECT_EQ(d.month, c.month) << c.text;
        EXPECT_EQ(d.day, c.day) << c.text;
    }
}

// Month names of the languages read, as ICU's locale data gives them (taken
// when match is built), and the abbreviations exports use.
TEST(DateParsing, MonthNamesOfTheLanguagesRead)
{
    // Day and year are the same in every row, so the table holds only the month expected. Accented
    // names such as "août" and "Jänner" are read as UTF-8.
    const std::pair<const char*, int> cases[] = {
        {"12 janvier 1842", 1},  {"12 Jänner 1842", 1},    {"12 février 1842", 2},
        {"12 März 1842", 3},     {"12 marzo 1842", 3},     {"12 april 1842", 4},
        {"12 mei 1842", 5},      {"12 juin 1842", 6},      {"12 luglio 1842", 7},
        {"12 août 1842", 8},     {"12 augusti 1842", 8},   {"12 settembre 1842", 9},
        {"12 septiembre 1842", 9}, {"12 oktober 1842", 10}, {"12 novembre 1842", 11},
        {"12 desember 1842", 12}, {"12 Dezember 1842", 12}, {"12 diciembre 1842", 12},
    };
    for (const auto& [text, month] : cases) {
        MatchDate d = match_parse_date(text);
        EXPECT_EQ(d.kind, DateKind::exact) << text;
        EXPECT_EQ(d.yearLo, 1842) << text;
        EXPECT_EQ(d.month, month) << text;
        EXPECT_EQ(d.day, 12) << text;
    }
}
