// Names, dates and identifiers as real trees write them: each form one row
// of a table, with what it reads as and how it agrees with its other side.
#include <gtest/gtest.h>

#include "compare_internal.h"
#include "fixture.h"
#include "match.h"

namespace {

// Renders a date as one line of text, so a table row can state the whole reading and a failure
// prints both sides. 12 FEB 1741/42 has kind exact, years 1741 to 1742, month 2 and day 12, and so
// gives "exact 1741-1742/2/12".
std::string date_text(const MatchDate& d)
{
    // Indexed by the number of the DateKind, so the words must keep the enum's order. A kind
    // numbered past the last word would read beyond the array.
    static const char* const kinds[] = {"none", "exact", "about", "before", "after", "range"};
    std::string s = kinds[static_cast<int>(d.kind)];
    // A date without a reading prints as the bare word, so any numbers left in it play no part in
    // a comparison with "none".
    if (d.kind == DateKind::none)
        return s;
    s += ' ' + std::to_string(d.yearLo);
    // The second year shows only when it differs from the first: a plain year prints once, a
    // double year or a range prints both, as in 1840-1845.
    if (d.yearHi != d.yearLo)
        s += '-' + std::to_string(d.yearHi);
    // Zero stands for a part the date does not give. MAR 1842 has month 3 and day 0, so its text
    // ends after "/3".
    if (d.month)
        s += '/' + std::to_string(d.month);
    if (d.day)
        s += '/' + std::to_string(d.day);
    // The flag is part of the text, so a row without this word also checks that the flag is unset.
    if (d.swappable)
        s += " swappable";
    return s;
}

}  // namespace

// Pins the reading of each form, and also what is lost or refused. A Julian date keeps its own day
// and month, while Hebrew and French Republican dates are converted: 18 BRUM 8 becomes 8 November
// 1799. A Hebrew year alone spans two years, so 5660 gives 1899-1900, still of kind exact. Years
// before the common era, the ROMAN calendar and two-digit years give no reading. "after 12 Mar
// 1900" keeps just its year, though "abt 12 mar 1842" keeps its day.
TEST(DateForms, ReadsWhatRealExportsWrite)
{
    // For numeric dates the ranges decide. In 19/08/1990 and 08/19/1990 the 19 can't be a month,
    // so one order remains. In 05/06/1990 both parts fit either place, so it is read day first, as
    // 5 June, and marked swappable. 06/06/1990 is the same day in both orders and carries no mark,
    // and 13/13/1990 has no month in either order. Two alternatives that are equal, as in the
    // EITHER row with 12 MAR 1705 twice, fold into one exact day instead of a range.
    const std::pair<const char*, const char*> cases[] = {
        // GEDCOM as before
        {"12 MAR 1842", "exact 1842/3/12"},
        {"MAR 1842", "exact 1842/3"},
        {"1741/42", "exact 1741-1742"},
        {"12 FEB 1741/42", "exact 1741-1742/2/12"},
        {"BET 1840 AND 1845", "range 1840-1845"},
        {"FROM 1840 TO 1845", "range 1840-1845"},
        {"FROM 1840", "after 1840"},
        {"TO 1845", "before 1845"},
        {"INT 1842 (in the spring)", "exact 1842"},
        {"@#DJULIAN@ 12 MAR 1700", "exact 1700/3/12"},
        {"(unknown)", "none"},
        {"32 MAR 1842", "none"},
        {"12 XYZ 1842", "none"},
        {"44 B.C.", "none"},
        // numeric in both orders; ambiguous ones day first and swappable
        {"19/08/1990", "exact 1990/8/19"},
        {"08/19/1990", "exact 1990/8/19"},
        {"19.08.1990", "exact 1990/8/19"},
        {"05/06/1990", "exact 1990/6/5 swappable"},
        {"06/06/1990", "exact 1990/6/6"},
        {"ABT 05/06/1990", "about 1990/6/5 swappable"},
        {"13/13/1990", "none"},
        {"19/08/90", "none"},
        // ISO 8601
        {"1990-08-19", "exact 1990/8/19"},
        {"1990/08/19", "exact 1990/8/19"},
        // GEDCOM without blanks, and month names of many languages
        {"21MAR1900", "exact 1900/3/21"},
        {"1 Mai 1820", "exact 1820/5/1"},
        {"1. März 1820", "exact 1820/3/1"},
        {"3 janv. 1850", "exact 1850/1/3"},
        {"14 juillet 1789", "exact 1789/7/14"},
        {"12 août 1850", "exact 1850/8/12"},
        {"12 maart 1842", "exact 1842/3/12"},
        {"12 mei 1842", "exact 1842/5/12"},
        {"12 de marzo de 1842", "exact 1842/3/12"},
        {"5 dic 1842", "exact 1842/12/5"},
        {"5 giugno 1842", "exact 1842/6/5"},
        {"5 ottobre 1842", "exact 1842/10/5"},
        {"5 oktober 1842", "exact 1842/10/5"},
        {"5 maj 1842", "exact 1842/5/5"},
        {"5. desember 1842", "exact 1842/12/5"},
        {"5 marts 1842", "exact 1842/3/5"},
        {"Dec 12, 1901", "exact 1901/12/12"},
        {"December 12th, 1901", "exact 1901/12/12"},
        {"12th of December 1901", "exact 1901/12/12"},
        {"1901 Dec 12", "exact 1901/12/12"},
        // qualifiers with or without a period, and in other words
        {"Abt. 1900", "about 1900"},
        {"abt 12 mar 1842", "about 1842/3/12"},
        {"circa 1900", "about 1900"},
        {"c. 1900", "about 1900"},
        {"ca. 1900", "about 1900"},
        {"ca 1900", "about 1900"},
        {"Est. 1900", "about 1900"},
        {"Cal. 1900", "about 1900"},
        {"um 1900", "about 1900"},
        {"vers 1900", "about 1900"},
        {"omkring 1900", "about 1900"},
        {"Bef. 1900", "before 1900"},
        {"vor 1900", "before 1900"},
        {"Aft. 1900", "after 1900"},
        {"after 12 Mar 1900", "after 1900"},
        {"Bet. 1840 & 1845", "range 1840-1845"},
        {"zwischen 1840 und 1845", "range 1840-1845"},
        {"1840-1845", "range 1840-1845"},
        // alternatives
        {"EITHER 1705 OR 1706", "range 1705-1706"},
        {"1705 or 1706", "range 1705-1706"},
        {"EITHER 12 MAR 1705 OR 12 MAR 1705", "exact 1705/3/12"},
        // GEDCOM 7
        {"JULIAN 12 MAR 1700", "exact 1700/3/12"},
        {"GREGORIAN 1900", "exact 1900"},
        {"BET JULIAN 1700 AND JULIAN 1710", "range 1700-1710"},
        {"HEBREW 15 NSN 5660", "exact 1900/4/14"},
        {"HEBREW 5660", "exact 1899-1900"},
        {"@#DHEBREW@ 1 TSH 5600", "exact 1839/9/9"},
        {"FRENCH_R 1 VEND 8", "exact 1799/9/22"},
        {"@#DFRENCH R@ 18 BRUM 8", "exact 1799/11/8"},
        {"ABT 500 BCE", "none"},
        {"@#DROMAN@ 1 JAN 500", "none"},
    };
    // The left side is a std::string, so the comparison is by content and not by pointer. EXPECT
    // lets the remaining rows run after one has failed, and the message names the text that was
    // read.
    for (const auto& [text, reading] : cases)
        EXPECT_EQ(date_text(match_parse_date(text)), reading) << text;
}

// Each form against the plain GEDCOM date of the same day, and the slips of
// a copyist, as the comparison's outcome.
TEST(DateForms, AgreeWithTheSameDateWrittenOtherwise)
{
    using L = DateLevel;
    // The rows fix which rule wins when several could apply. 19 FEB 1958 and 19 FEB 1908 are one
    // digit apart and give digits_near, but the bare years 1958 and 1908 give off_large, since the
    // digit rule needs full days. With the day and month kept, a year two off is still two_off,
    // and one far off by more than a digit, as 1931 or 1897, is years_off_same_day. Move the day
    // by one as well, to 18 FEB 1897, and it falls back to off_large.
    const struct {
        const char* a;
        const char* b;
        DateLevel level;
    } cases[] = {
        {"19/08/1990", "19 AUG 1990", L::same_day},
        {"08/19/1990", "19 AUG 1990", L::same_day},
        {"1990-08-19", "19 AUG 1990", L::same_day},
        {"21MAR1900", "21 MAR 1900", L::same_day},
        {"1 Mai 1820", "1 MAY 1820", L::same_day},
        {"Dec 12, 1901", "12 DEC 1901", L::same_day},
        {"HEBREW 15 NSN 5660", "14 APR 1900", L::same_day},
        {"EITHER 1705 OR 1706", "1706", L::overlap},
        {"Abt. 1900", "ABT 1900", L::overlap},
        {"circa 1900", "1901", L::overlap},
        // a numeric date read the other way round
        {"05/06/1990", "5 JUN 1990", L::same_day},
        {"05/06/1990", "6 MAY 1990", L::other_reading},
        {"6 MAY 1990", "05/06/1990", L::other_reading},
        {"05/06/1990", "7 MAY 1990", L::full_conflict},
        // miscopied digits: weaker agreement, not conflict
        {"19 FEB 1958", "19 FEB 1908", L::digits_near},
        {"19 FEB 1958", "19 FEB 1985", L::digits_near},
        {"5 JUN 1958", "6 MAY 1958", L::digits_near},
        {"19 FEB 1958", "19 FEB 1960", L::two_off},
        {"12 FEB 1958", "21 FEB 1958", L::day_differs},
        {"19 FEB 1958", "3 JUL 1958", L::full_conflict},
        // the year miscopied as a whole, the day and month kept
        {"19 FEB 1958", "19 FEB 1897", L::years_off_same_day},
        {"19 FEB 1958", "19 FEB 1931", L::years_off_same_day},
        {"19 FEB 1958", "18 FEB 1897", L::off_large},
        {"19 FEB 1958", "1949", L::off_medium},
        {"1958", "1908", L::off_large},
        {"FEB 1958", "FEB 1908", L::off_large},
    };
    // Checks the level alone; the width of the outcome is left to the grid test below. The rows
    // are compared as written, a on the left, so the order of the two dates is tried both ways
    // just where a row is repeated reversed, as for 05/06/1990 and 6 MAY 1990.
    for (const auto& c : cases)
        EXPECT_EQ(match_compare_dates(match_parse_date(c.a), match_parse_date(c.b)).level, c.level)
            << c.a << " / " << c.b;
}

// The comparison's short way for two dates of one day each gives what the
// general way gives, for every pair of a grid of dates near each other:
// every kind, the same and neighbouring years, years far apart and out of
// four digits, days and months equal, swapped and missing.
TEST(DateForms, ShortWayForFullDaysGivesWhatTheGeneralWayGives)
{
    // Holds the grid. Each kind but none gives 13 years x 2 spans x 4 months x 5 days x 2 flags =
    // 1040 dates, and none gives one, so 5 x 1040 + 1 = 5201 dates and about 27 million ordered
    // pairs. A further value in one of the lists raises the running time with the square of the
    // size.
    std::vector<MatchDate> dates;
    const DateKind kinds[] = {DateKind::none,   DateKind::exact, DateKind::about,
                              DateKind::before, DateKind::after, DateKind::range};
    // The gaps from 1900 are 1, 2, 5, 10, 15 and 16, so years fall near and far from one another.
    // 1958 and 1985 are transposed digits. 9999 and 10000 stand on either side of the four-digit
    // limit, and with a span of one 9999 reaches across it.
    const int years[] = {0, 1, 1900, 1901, 1902, 1905, 1910, 1915, 1916, 1958, 1985, 9999, 10000};
    // Zero leaves the month out. The other values occur among the days too, so the grid holds
    // swapped pairs such as day 5 of month 12 and day 12 of month 5.
    const int months[] = {0, 2, 5, 12};
    // 21 can't be a month, and it is 12 with its digits transposed, so it brings in pairs that
    // differ by such a slip in the day.
    const int days[] = {0, 2, 5, 12, 21};
    for (DateKind kind : kinds)
        for (int year : years)
            for (int span : {0, 1})
                for (int month : months)
                    for (int day : days)
                        for (bool swappable : {false, true}) {
                            // Lets a date of kind none through once, with all its parts zero. The
                            // other 1039 combinations would give that kind parts which a date
                            // without a reading should not have.
                            if (kind == DateKind::none && (year || span || month || day || swappable))
                                continue;
                            // The braces set the fields to their defaults first, so a field not
                            // assigned below has the same value in all the dates and can't make
                            // two of them differ by chance.
                            MatchDate d{};
                            d.kind = kind;
                            // The casts lose nothing: the largest year is 10000 + 1 = 10001, which
                            // fits 16 bits, and the largest day is 21, which fits 8.
                            d.yearLo = static_cast<int16_t>(year);
                            d.yearHi = static_cast<int16_t>(year + span);
                            d.month = static_cast<int8_t>(month);
                            d.day = static_cast<int8_t>(day);
                            d.swappable = swappable;
                            dates.push_back(d);
                        }
    // differ counts the pairs that disagree, shown limits how many of them are printed.
    size_t differ = 0, shown = 0;
    for (const MatchDate& a : dates)
        for (const MatchDate& b : dates) {
            // Both ways get the same two dates in the same order. As both loops run over the whole
            // grid, a pair is also tried reversed and a date against itself. Level and width must
            // both agree, since a short way that got the level right and the width wrong would
            // still change the outcome.
            DateOutcome quick = match_compare_dates(a, b), general = match_compare_dates_general(a, b);
            if (quick.level == general.level && quick.width == general.width)
                continue;
            ++differ;
            // One broken rule can fail for thousands of pairs, so just the first ten are spelled
            // out. The count goes on and is reported at the end.
            if (shown++ < 10)
                ADD_FAILURE() << date_text(a) << " / " << date_text(b) << ": level "
                              << static_cast<int>(quick.level) << " width " << quick.width
                              << ", the general way level " << static_cast<int>(general.level)
                              << " width " << general.width;
        }
    // This check fails the test with the full count, even when the failures printed above were cut
    // off at ten.
    EXPECT_EQ(differ, 0u) << "of " << dates.size() * dates.size() << " pairs";
}

// Names the kind of slip between two dates, where the level test above gives just the resulting
// strength. The two need not go together: 12 and 21 FEB 1958 are transposed here, yet their level
// there is day_differs.
TEST(DateForms, NearnessOfMiscopiedDigits)
{
    using N = DateNear;
    // The rows fit dates written as eight digits, year first. 5 FEB 1951 and 5 DEC 1950 are
    // 19510205 and 19501205, with digits four and five exchanged; 23 JAN and 13 FEB 1958 are
    // 19580123 and 19580213, with digits six and seven exchanged. 19580219 against 19590218
    // differs in two separate digits and counts as none. So do equal dates, a bare year, and a
    // date with a qualifier such as ABT, because nearness is asked of two exact full days.
    const struct {
        const char* a;
        const char* b;
        DateNear near;
    } cases[] = {
        {"19 FEB 1958", "19 FEB 1908", N::one_digit},
        {"19 FEB 1958", "19 FEB 1985", N::transposed},
        {"12 FEB 1958", "21 FEB 1958", N::transposed},
        {"5 JUN 1958", "6 MAY 1958", N::day_month_swapped},
        {"19 FEB 1958", "18 FEB 1958", N::one_digit},
        {"19 FEB 1958", "19 FEB 1958", N::none},
        {"19 FEB 1958", "3 JUL 1958", N::none},
        {"1958", "1908", N::none},
        {"19 FEB 1958", "1908", N::none},
        {"ABT 19 FEB 1958", "19 FEB 1908", N::none},
        {"19 FEB 1958", "19 FEB 1897", N::none},
        {"5 FEB 1951", "5 DEC 1950", N::transposed},    // across year and month
        {"23 JAN 1958", "13 FEB 1958", N::transposed},  // across month and day
        {"19 FEB 1958", "18 FEB 1959", N::none},        // year and day: two slips
        {"19 FEB 1958", "18 MAR 1959", N::none},
    };
    // The enum values are compared directly; the message gives the two source texts, since the
    // values alone would not tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(match_date_near(match_parse_date(c.a), match_parse_date(c.b)), c.near)
            << c.a << " / " << c.b;
}

// Checks how one NAME value is taken apart. The results are normalised: lower case, underscores as
// blanks, periods and apostrophes dropped, so O'Brien reads "obrien". The comparisons further down
// start from parts like these, so a change of reading here can shift their outcomes as well.
TEST(NameForms, ReadsTitlesEpithetsDesignationsAndAlternates)
{
    // One row: the name as written and the parts expected of it. An empty string means that the
    // part must come out empty, not that it goes unchecked.
    struct Case {
        const char* name;
        const char* given;
        const char* surname;
        const char* alternates;  ///< joined by "|"
        const char* epithet;
        const char* regnal;
        bool territorial;
    };
    const Case cases[] = {
        {"John Henry /Smith/", "john henry", "smith", "", "", "", false},
        {"JOHN /SMITH/", "john", "smith", "", "", "", false},
        {"Isabella of_Aragon //", "isabella", "aragon", "", "", "", true},
        {"Isabel (Isabella) (Infanta) of ARAGON //", "isabel", "aragon", "isabella", "", "", true},
        {"Louis the_Pious //", "louis", "", "", "pious", "", false},
        {"Louis I 'the Pious', King of the Franks //", "louis", "franks", "", "pious", "i", true},
        {"Matilda  //", "matilda", "", "", "", "", false},
        {"Matilda of Flanders //", "matilda", "flanders", "", "", "", true},
        {"Pepin the Short //", "pepin", "", "", "short", "", false},
        {"Henry III /Plantagenet/", "henry", "plantagenet", "", "", "iii", false},
        {"Richard, Duke of York //", "richard", "york", "", "", "", true},
        {"Ferdinand III of Castile //", "ferdinand", "castile", "", "", "iii", true},
        {"Geoffrey /of_Anjou/", "geoffrey", "of anjou", "", "", "", false},
        {"Eleanor (Alianor) /of Aquitaine/", "eleanor", "of aquitaine", "alianor", "", "", false},
        {"John Francis \"Honey Fitz\" /Fitzgerald/", "john francis", "fitzgerald", "honey fitz", "",
         "", false},
        {"Michael L. /KENNEDY/", "michael l", "kennedy", "", "", "", false},
        {"John C /Smith/", "john c", "smith", "", "", "", false},
        {"Seamus /O'Brien/", "seamus", "obrien", "", "", "", false},
        {"Mary /Smith (Smyth)/", "mary", "smith", "", "", "", false},
        {"Mary_Ann /Lee/ Jr", "mary ann", "lee", "", "", "", false},
        {"NN /Smith/", "", "smith", "", "", "", false},
        {"Regina /BAUER/", "regina", "bauer", "", "", "", false},
        {"Earl Roman /Lee/", "earl roman", "lee", "", "", "", false},
        {"William, Earl of Pembroke //", "william", "pembroke", "", "", "", true},
        {"Roger Earl of Pembroke //", "roger", "pembroke", "", "", "", true},
    };
    for (const Case& c : cases) {
        // Each row is split once and all its parts are checked on that one result, so a wrong
        // split shows in several messages at the same time.
        NameParts r = match_split_name(c.name);
        std::string alternates;
        // Joined in the order found, so the row checks the order and number of the alternates too.
        // For Isabel (Isabella) (Infanta) the text is "isabella" alone: the title in brackets must
        // not become an alternate name.
        for (const std::string& a : r.alternates)
            alternates += (alternates.empty() ? "" : "|") + a;
        EXPECT_EQ(r.given, c.given) << c.name;
        EXPECT_EQ(r.surname, c.surname) << c.name;
        EXPECT_EQ(alternates, c.alternates) << c.name;
        EXPECT_EQ(r.epithet, c.epithet) << c.name;
        EXPECT_EQ(r.regnal, c.regnal) << c.name;
        EXPECT_EQ(r.territorialSurname, c.territorial) << c.name;
    }
    // An alternate inside the slashes goes to a list of its own. In the table the same name has
    // empty alternates, and here smyth must turn up among those of the surname.
    EXPECT_EQ(match_split_name("Mary /Smith (Smyth)/").surnameAlternates,
              std::vector<std::string>{"smyth"});
}

// Two persons' NAME lines (and what else of theirs bears on the name) as
// GEDCOM records, and how their given names and surnames compare on every
// path: the field comparisons, then match_names_further.
TEST(NameForms, AgreeWhenWrittenAsRealTreesWriteThem)
{
    using G = GivenOutcome;
    using S = SurnameOutcome;
    // Some rows stand side by side to mark a limit. Against the married name Schmidt, Schmitt
    // counts as married and Smith does not, although both have its Soundex code, S530: the code
    // alone is not enough, the spelling must be a slip away. Larsen and Hansen differ in two
    // letters of six and give two_slips; Koch and Kuhn also differ in two, but have four letters
    // and give differ. If a _MARNM line explains the second surname, married wins over two_slips.
    const struct {
        const char* a;
        const char* b;
        GivenOutcome given;
        SurnameOutcome surname;
    } cases[] = {
        // titles, epithets, regnal numbers, designations, alternates, capitals
        {"1 NAME Isabella of_Aragon //", "1 NAME Isabel (Isabella) (Infanta) of ARAGON //", G::same, S::same},
        {"1 NAME Louis the_Pious //", "1 NAME Louis I 'the Pious', King of the Franks //", G::same, S::missing},
        {"1 NAME Matilda  //", "1 NAME Matilda of Flanders //", G::same, S::missing},
        {"1 NAME Richard, Duke of York //", "1 NAME Richard of Normandy //", G::same, S::missing},
        {"1 NAME Eleanor (Alianor) /of Aquitaine/", "1 NAME Alianor /of_Aquitaine/", G::close, S::same},
        {"1 NAME Henrietta (Etta) /Smith/", "1 NAME Etta /Smith/", G::alternate, S::same},
        {"1 NAME Henrietta /Smith/\n1 NAME Etta /Smith/\n2 TYPE aka", "1 NAME Etta /Smith/", G::alternate, S::same},
        {"1 NAME Pepin the Short //", "1 NAME Pepin 'the Short' //", G::same, S::missing},
        // initials, nicknames, given names on one side only
        {"1 NAME Michael L. /KENNEDY/", "1 NAME Michael LeMoyne /Kennedy/", G::same_initials, S::same},
        {"1 NAME John F. /FITZGERALD/", "1 NAME John Francis \"Honey Fitz\" /Fitzgerald/", G::same_initials, S::same},
        {"1 NAME John F. /Smith/", "1 NAME John George /Smith/", G::same_second_differs, S::same},
        {"1 NAME Loretta /Kennedy/", "1 NAME Mary Loretta /Kennedy/", G::one_side, S::same},
        {"1 NAME Mary_Ann /Lee/", "1 NAME Susan Mary Ann /Lee/", G::one_side, S::same},
        {"1 NAME Loretta /Kennedy/", "1 NAME Mary Ann /Kennedy/", G::differ, S::same},
        // the first given name as its initial alone
        {"1 NAME J. /Willems/", "1 NAME Johannes /Willems/", G::initial_only, S::same},
        {"1 NAME Maria Hedwig /Maier/", "1 NAME M. /Maier/", G::initial_only, S::same},
        {"1 NAME J. F. /Kennedy/", "1 NAME John F. /Kennedy/", G::initial_only, S::same},
        {"1 NAME J. /Willems/", "1 NAME Pieter /Willems/", G::differ, S::same},
        {"1 NAME J. /Willems/", "1 NAME J. /Willems/", G::same, S::same},
        // the first given names differ, a later one of both agrees
        {"1 NAME Walter Nicholas /Wright/", "1 NAME Daniel Nicholas /Wright/", G::later_same, S::same},
        {"1 NAME Anna Maria /Lang/", "1 NAME Maria Anna /Lang/", G::later_same, S::same},
        {"1 NAME Walter Nicholas /Wright/", "1 NAME Daniel Henry /Wright/", G::differ, S::same},
        // swapped, missing
        {"1 NAME Smith /John/", "1 NAME John /Smith/", G::swapped, S::swapped},
        {"1 NAME Lachlan /Berry/", "1 NAME Bery /Lachlan/", G::swapped, S::swapped},
        {"1 NAME Kathryn /Airey/", "1 NAME Airey /Catherine/", G::swapped, S::swapped},
        {"1 NAME Noble /Fred/", "1 NAME Frederick /Noble/", G::swapped, S::swapped},
        {"1 NAME Wilhelmina /Meijer/", "1 NAME Meijr /Wilhelmina/", G::swapped, S::swapped},
        {"1 NAME Wilhelmina /Meijer/", "1 NAME Meyer /Wilhelmina/", G::swapped, S::swapped},
        {"1 NAME Wilhelmina /Meijer/", "1 NAME Wilhelmina /Meyer/", G::same, S::close},
        // swapped, a given name on one side only: the surname crossed over
        // is a later given name of the other
        {"1 NAME Walker /Christopher/", "1 NAME Joseph Christopher /Walker/", G::swapped, S::swapped},
        {"1 NAME Harmen Evert /WILLEMS/", "1 NAME Willems /Evert/", G::swapped, S::swapped},
        {"1 NAME Walker /Christopher/", "1 NAME Joseph Henry /Walker/", G::differ, S::crossed},
        // swapped with more changed: one name crossed over written the same
        // or a slip apart (the other replaced, or a married name), counted
        // as the surname's
        {"1 NAME Franz /HOFFMANN/", "1 NAME Hofmann /Balthasar/", G::differ, S::crossed},
        {"1 NAME Franz /HOFFMANN/", "1 NAME Hoffmann /Balthasar/", G::differ, S::crossed},
        {"1 NAME Dubos /Françoise/", "1 NAME Sophie /Dubos/", G::differ, S::crossed},
        {"1 NAME Jacobs /Anna/", "1 NAME Anna /Smits/", G::differ, S::crossed},
        {"1 NAME Fisher /Beatrice/", "1 NAME Beatrice Margaret /Carter/\n2 _MARNM Fisher", G::swapped, S::swapped},
        {"1 NAME Fisher /Beatrice/", "1 NAME Beatrice Margaret /Carter/", G::differ, S::crossed},
        {"1 NAME Fisher /Beatrice/", "1 NAME Margaret /Carter/\n2 _MARNM Fisher", G::differ, S::differ},
        {"1 NAME Fisher /Beatrice/", "1 NAME Margaret /Carter/", G::differ, S::differ},
        {"1 NAME Frederick /Noble/", "1 NAME Nolan /Fred/", G::differ, S::differ},
        {"1 NAME John /Smith/", "1 NAME John //", G::same, S::missing},
        {"1 NAME Marit //", "1 NAME Hansen /Marit/", G::swapped, S::missing},
        {"1 NAME Crosby /Andrew/", "1 NAME Andrew //", G::swapped, S::missing},
        {"1 NAME Atkinson /Sarah/", "1 NAME Sally //", G::swapped, S::missing},
        {"1 NAME Marit //", "1 NAME Hansen /Mary/", G::differ, S::missing},
        // married and maiden names
        {"1 NAME Anna /Schmidt/", "1 NAME Anna /Meyer/\n2 _MARNM Schmidt", G::same, S::married},
        {"1 NAME Anna /Schmidt/\n2 TYPE married\n1 NAME Anna /Meyer/\n2 TYPE maiden",
         "1 NAME Anna /Meyer/", G::same, S::married},
        {"1 NAME Anna /Schmidt/", "1 NAME Anna /Meyer/\n1 SEX F\n1 FAMS @F1@\n0 @I2@ INDI\n"
         "1 NAME Karl /Schmidt/\n1 SEX M\n0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I1@", G::same, S::married},
        {"1 NAME Anna /Schmidt/", "1 NAME Anna /Meyer/", G::same, S::differ},
        // a married name copied with a slip, the same Soundex
        {"1 NAME Ruth /Hodgsno/", "1 NAME Ruth /Michalski/\n1 NAME Ruth /Hodgson/", G::same, S::married},
        {"1 NAME Anna /Schmitt/", "1 NAME Anna /Meyer/\n2 _MARNM Schmidt", G::same, S::married},
        {"1 NAME Anna /Schulz/", "1 NAME Anna /Meyer/\n2 _MARNM Schmidt", G::same, S::differ},
        {"1 NAME Anna /Smith/", "1 NAME Anna /Meyer/\n2 _MARNM Schmidt", G::same, S::differ},
        // surnames two slips apart (five letters or more); a married name
        // explains them better
        {"1 NAME Kaspar /KZEIN/", "1 NAME Caspar /KLEIIN/", G::same, S::two_slips},
        {"1 NAME Anna /Larsen/", "1 NAME Anna /Hansen/", G::same, S::two_slips},
        {"1 NAME Anna /Hansen/", "1 NAME Anna /Larsen/\n2 _MARNM Hansen", G::same, S::married},
        {"1 NAME Anna /Koch/", "1 NAME Anna /Kuhn/", G::same, S::differ},
        // a slip in a variant of the other
        {"1 NAME Soophie /Lang/", "1 NAME Sofia /Lang/", G::close, S::same},
        {"1 NAME Jakbo /Vogel/", "1 NAME Jacob /Vogel/", G::close, S::same},
        {"1 NAME Jakbo /Vogel/", "1 NAME Joseph /Vogel/", G::differ, S::same},
        // a short form of two names
        {"1 NAME Hal /Tyson/", "1 NAME Henry /Tyson/", G::close, S::same},
        {"1 NAME Hal /Tyson/", "1 NAME Harold /Tyson/", G::same, S::same},
        {"1 NAME Lena /Weiss/", "1 NAME Magdalena /Weiss/", G::close, S::same},
        {"1 NAME Nora /Byrne/", "1 NAME Honora /Byrne/", G::close, S::same},
        {"1 NAME Hal /Tyson/", "1 NAME Helen /Tyson/", G::differ, S::same},
        // two slips in a name of five letters or more, not in a shorter
        // one: a level of its own for the first name, close for a second
        {"1 NAME Mihcle /Fournier/", "1 NAME Michel /Fournier/", G::close, S::same},  // alike enough
        {"1 NAME Jafbo /Vogel/", "1 NAME Jacob /Vogel/", G::two_slips, S::same},
        {"1 NAME Pierre Jafbo /Fournier/", "1 NAME Pierre Jacob /Fournier/", G::same, S::same},
        {"1 NAME Anna /Smit/", "1 NAME Emma /Smit/", G::differ, S::same},
        {"1 NAME Jacob /Smit/", "1 NAME Jules /Smit/", G::differ, S::same},
        // other romanisations, weaker than the same spelling
        {"1 NAME Александр /Иванов/", "1 NAME Alexander /Ivanoff/", G::close, S::close},
        {"1 NAME Mikhail /Iwanow/", "1 NAME Michail /Ivanov/", G::close, S::close},
        {"1 NAME Jakov /Schmidt/", "1 NAME Yakov /Shmidt/", G::close, S::close},
        // scripts without written vowels against their romanisations
        {"1 NAME יצחק /כהן/", "1 NAME Yitzchak /Cohen/", G::skeleton, S::skeleton},
        {"1 NAME Itzhak /Kohen/", "1 NAME יצחק /כהן/", G::skeleton, S::skeleton},
        {"1 NAME محمد /حسن/", "1 NAME Mohammed /Hassan/", G::skeleton, S::skeleton},
        {"1 NAME יאנקל /גולדברג/", "1 NAME Yankel /Goldberg/", G::skeleton, S::close},
        {"1 NAME מרים /כהן/", "1 NAME Mirjam /Cohen/", G::skeleton, S::skeleton},
        // the script's names in the other order: each agrees crossed over
        {"1 NAME כהן /יצחק/", "1 NAME Yitzchak /Cohen/", G::swapped, S::swapped},
        {"1 NAME Hassan /Mohammed/", "1 NAME محمد /حسن/", G::swapped, S::swapped},
        {"1 NAME גולדברג /שרה/", "1 NAME Sarah \"Sally\" /Goldberg/", G::swapped, S::swapped},
        {"1 NAME כהן /יצחק/", "1 NAME Yitzchak /Levi/", G::differ, S::differ},
        {"1 NAME Mohamed /Haddad/", "1 NAME Muhammad /Haddad/", G::same, S::same},
        {"1 NAME Yusuf /Hassan/", "1 NAME Youssef /Hasan/", G::same, S::close},
        {"1 NAME محمد /حسن/", "1 NAME Ahmed /Mansour/", G::differ, S::differ},
    };
    // Each row goes through the same three steps as a real pair: records read into two databases,
    // the two field comparisons, then the rules that look across the fields.
    for (const auto& c : cases) {
        // New databases for each row, so that no person or family of an earlier row can lend a
        // name to this one.
        Database d1, d2;
        // The row's text follows the INDI line directly, so it must begin with lines of person I1
        // and may go on with other records. One row uses this: Karl Schmidt is I2 and the husband
        // of I1 in family F1, and Anna Meyer's married name is known from that link alone.
        make_database(1, std::string("0 @I1@ INDI\n") + c.a + "\n", &d1);
        make_database(2, std::string("0 @I1@ INDI\n") + c.b + "\n", &d2);
        // The person tested is the first record of the text; any relatives a row adds come after
        // it.
        const Person& a = d1.persons[0];
        const Person& b = d2.persons[0];
        // These two look at one field at a time. For Smith /John/ and John /Smith/ neither can see
        // that the names agree crossed over.
        GivenOutcome given = match_compare_given(a, b);
        SurnameOutcome surname = match_compare_surnames(a, b);
        // Takes both outcomes by pointer because it may replace them together: with the two names
        // exchanged, given and surname both end as swapped. It needs the results of the two calls
        // above, so it must come after them. With Jacobs /Anna/ and Anna /Smits/ one name alone
        // crosses over; the given names then stay at differ and the surname becomes crossed.
        match_names_further(a, b, &given, &surname);
        // Compared as integers, so a failure prints the numbers of the two outcomes beside the
        // names.
        EXPECT_EQ(static_cast<int>(given), static_cast<int>(c.given)) << c.a << " / " << c.b;
        EXPECT_EQ(static_cast<int>(surname), static_cast<int>(c.surname)) << c.a << " / " << c.b;
    }
}

// Whether a rule beyond the names can apply, asked of two persons, is what
// the inputs the candidate pass keeps of them say, for every pair of these
// persons and every pair of outcomes.
TEST(NameForms, MayApplyOfPersonsIsThatOfTheirInputs)
{
    // Thirty persons chosen to reach the different rules: exchanged names, slips, married names by
    // _MARNM and by TYPE, bracketed alternates, a script without vowels, and names short or
    // incomplete. Among them are a surname without a given name, a given name without a surname,
    // an empty NAME and a person with no NAME at all, since missing parts are where two ways of
    // asking most easily part.
    const char* const names[] = {
        "1 NAME John /Smith/", "1 NAME Smith /John/", "1 NAME Jo /Smyth/", "1 NAME J B /Brien/",
        "1 NAME Bery /Lachlan/", "1 NAME Lachlan /Berry/", "1 NAME Richard of Normandy //",
        "1 NAME Henrietta (Etta) /Smith/", "1 NAME Anna /Meyer/\n2 _MARNM Schmidt",
        "1 NAME Anna /Schmidt/", "1 NAME Anna /Meyer/\n1 NAME Anna /Jones/\n2 TYPE married",
        "1 NAME יצחק /כהן/", "1 NAME Yitzchak /Cohen/", "1 NAME /Cohen/", "1 NAME Isaac //",
        "1 NAME //", "1 SEX M", "1 NAME A /B/", "1 NAME Ruth /Hodgsno/",
        "1 NAME Ruth /Michalski/\n1 NAME Ruth /Hodgson/", "1 NAME Anna /Schmitt/",
        "1 NAME Kathryn /Airey/", "1 NAME Airey /Catherine/", "1 NAME Noble /Fred/",
        "1 NAME Marit //", "1 NAME Hansen /Marit/", "1 NAME Andrew //", "1 NAME Fisher /Beatrice/",
        "1 NAME Beatrice /Carter/\n2 _MARNM Fisher", "1 NAME Sophie /Dubos/",
    };
    // All of them go into one database, which makes every ordered pair available, a person with
    // himself included: 30 x 30 = 900.
    std::string gedcom;
    // The xrefs count from 1, so names[0] becomes person I1. Each entry supplies the lines under
    // its own INDI record and may hold several of them.
    for (size_t k = 0; k < std::size(names); ++k)
        gedcom += "0 @I" + std::to_string(k + 1) + "@ INDI\n" + names[k] + "\n";
    Database db;
    make_database(1, gedcom, &db);
    // Stops here if a person was not kept, for example the one without a NAME; the loops would
    // otherwise pass without having tried that case.
    ASSERT_EQ(db.persons.size(), std::size(names));
    size_t yes = 0, no = 0;
    for (const Person& a : db.persons)
        for (const Person& b : db.persons)
            for (int g = 0; g <= static_cast<int>(GivenOutcome::initial_only); ++g)
                for (int s = 0; s <= static_cast<int>(SurnameOutcome::two_slips); ++s) {
                    auto given = static_cast<GivenOutcome>(g);
                    auto surname = static_cast<SurnameOutcome>(s);
                    // The form for the candidate pass sees just what match_names_further_inputs
                    // keeps of a person. If a rule comes to depend on something else of the
                    // person, the inputs have to carry it too, or the two answers part here.
                    bool byInputs = match_names_further_may_apply(
                        match_names_further_inputs(a), match_names_further_inputs(b), given, surname);
                    // ASSERT and not EXPECT: one lost input would fail for very many combinations,
                    // and the first pair with its two levels is enough to find it.
                    ASSERT_EQ(match_names_further_may_apply(a, b, given, surname), byInputs)
                        << a.name << " / " << b.name << " given " << g << " surname " << s;
                    // The conditional picks the counter itself, so exactly one of the two goes up
                    // for each combination.
                    ++(byInputs ? yes : no);
                }
    // Guards the test against proving nothing. If both forms answered yes to everything, or no,
    // they would agree on every pair; over a thousand of each answer shows that the persons reach
    // both sides.
    EXPECT_GT(yes, size_t{1000});
    EXPECT_GT(no, size_t{1000});
}

// Checks that spellings of one name from different romanisations get equal keys. Two negative rows
// keep the key from growing too broad.
TEST(NameForms, RomanisationsOfOneNameMeet)
{
    // The changes add up within a name: tschaikowsky and chaikovsky differ in tsch against ch and
    // in w against v, and must still meet. The letter y is not simply made equal to i, for smith
    // and smyth stay apart, although the Dutch ij of meijer meets the y of meyer.
    const struct {
        const char* a;
        const char* b;
        bool meet;
    } cases[] = {
        {"ivanoff", "ivanov", true},        // -off / -ov
        {"iwanow", "ivanov", true},         // w / v, -ow
        {"alexander", "aleksander", true},  // x / ks
        {"jakob", "yakob", true},           // j / y
        {"mikhail", "michail", true},       // kh / ch
        {"schmidt", "shmidt", true},        // sch / sh
        {"tschaikowsky", "chaikovsky", true},
        {"meijer", "meyer", true},          // Dutch ij / y
        {"dijkstra", "dykstra", true},
        {"ivanov", "petrov", false},
        {"smith", "smyth", false},
    };
    // The two keys are compared with each other and never spelled out, so the form of a key may
    // change freely as long as the same names meet.
    for (const auto& c : cases)
        EXPECT_EQ(match_romanisation_key(c.a) == match_romanisation_key(c.b), c.meet)
            << c.a << " / " << c.b;
}

// Hebrew, Yiddish and Arabic names against romanisations: what survives the
// transliteration is the consonants.
TEST(NameForms, ScriptsWithoutVowelsMeetTheirRomanisations)
{
    // A row gives the written name, the skeleton expected of it, and a Latin spelling to hold
    // against that skeleton. Vowel letters and those that can stand for one fall out: the name
    // read as Yosef leaves "SP", so its Latin forms may begin with a j or a y. The blank between
    // two words stays, as in "BD l". Doubled Latin letters count once, so mohammed fits "mHmD".
    // ahmed does not, as nothing in it answers the first m, and coen fails where cohn passes
    // because it lacks the h.
    const struct {
        const char* script;
        const char* skeleton;
        const char* latin;
        bool agree;
    } cases[] = {
        {"יצחק", "SHK", "yitzchak", true},
        {"יצחק", "SHK", "yitzhak", true},
        {"יצחק", "SHK", "itzhak", true},
        {"כהן", "KHn", "cohen", true},
        {"כהן", "KHn", "kohen", true},
        {"כהן", "KHn", "cohn", true},
        {"אברהם", "BrHm", "avraham", true},
        {"אברהם", "BrHm", "abraham", true},
        {"דוד", "DD", "david", true},
        {"משה", "mS", "moshe", true},
        {"שמואל", "Sml", "shmuel", true},
        {"פרידמן", "PrDmn", "friedman", true},
        {"יאנקל", "nKl", "yankel", true},  // Yiddish
        {"יאנקל", "nKl", "jankel", true},  // a j for the yod
        {"מרים", "mrm", "mirjam", true},
        {"מרים", "mrm", "miriam", true},
        {"יוסף", "SP", "josef", true},
        {"יוסף", "SP", "joseph", true},
        {"גולדברג", "GlDBrG", "goldberg", true},
        {"محمد", "mHmD", "mohammed", true},
        {"محمد", "mHmD", "muhammad", true},
        {"حسن", "HSn", "hassan", true},
        {"خالد", "HlD", "khalid", true},
        {"فاطمة", "PTm", "fatima", true},
        {"يوسف", "SP", "yusuf", true},
        {"إبراهيم", "BrHm", "ibrahim", true},
        {"عبد الله", "BD l", "abd allah", true},
        {"محمد", "mHmD", "ahmed", false},
        {"יצחק", "SHK", "jacob", false},
        {"דוד", "DD", "tavit", false},   // no letter reads as D
        {"כהן", "KHn", "coen", false},   // nor as H
    };
    // Three checks for a row, in the order of use: whether the script calls for a skeleton, what
    // the skeleton is, and whether it agrees with the Latin name.
    for (const auto& c : cases) {
        EXPECT_TRUE(match_is_abjad(c.script)) << c.script;
        EXPECT_EQ(match_script_skeleton(c.script), c.skeleton) << c.script;
        // Uses the skeleton just computed, not the one in the table, so this tests the two
        // functions working together. If the skeleton is wrong, this check may fail along with the
        // one before it.
        EXPECT_EQ(match_skeletons_agree(match_script_skeleton(c.script), c.latin), c.agree)
            << c.script << " / " << c.latin;
    }
    // Cyrillic writes its vowels, and so does Latin with an umlaut. Both are outside ASCII, so a
    // test for non-ASCII bytes would not be enough to tell an abjad.
    EXPECT_FALSE(match_is_abjad("Александр"));
    EXPECT_FALSE(match_is_abjad("Müller"));
}

// A key is a letter for the kind, a colon and the id in one normal form, so that later code can
// compare keys as plain strings. An empty key means that the line gives no usable id.
TEST(StableIds, KeysOfUidAndFamilySearchIds)
{
    // For a UID, braces and hyphens are dropped, letters are raised to capitals and the first 32
    // hex digits are kept: the row with 36 digits loses its last four, A1B2, and so meets the
    // plain form. Eight digits are too few and give no key. A FamilySearch id keeps its hyphen, is
    // trimmed and capitalised, and is refused when it holds a slash. The tag counts too: the same
    // value under REFN gives nothing.
    const struct {
        const char* tag;
        const char* value;
        const char* key;
    } cases[] = {
        {"_UID", "8F1A2B3C4D5E6F708192A3B4C5D6E7F8", "U:8F1A2B3C4D5E6F708192A3B4C5D6E7F8"},
        {"_UID", "8f1a2b3c4d5e6f708192a3b4c5d6e7f8A1B2", "U:8F1A2B3C4D5E6F708192A3B4C5D6E7F8"},
        {"_UID", "{8F1A2B3C-4D5E-6F70-8192-A3B4C5D6E7F8}", "U:8F1A2B3C4D5E6F708192A3B4C5D6E7F8"},
        {"UID", "8f1a2b3c-4d5e-6f70-8192-a3b4c5d6e7f8", "U:8F1A2B3C4D5E6F708192A3B4C5D6E7F8"},
        {"_UID", "not an id", ""},
        {"_UID", "8F1A2B3C", ""},
        {"_FSFTID", "KWCB-QZ2", "F:KWCB-QZ2"},
        {"_FSID", "kwcb-qz2", "F:KWCB-QZ2"},
        {"FSID", " KWCB-QZ2 ", "F:KWCB-QZ2"},
        {"FSID", "KW/QZ", ""},
        {"_FSFTID", "", ""},
        {"REFN", "KWCB-QZ2", ""},
    };
    // The message shows tag and value, because the same value appears under several tags with
    // different results.
    for (const auto& c : cases)
        EXPECT_EQ(match_stable_id(c.tag, c.value), c.key) << c.tag << " " << c.value;
}

// Keys compare within their kind only; a person with both agrees with one
// who carries either. The numbered form the candidate pass uses says the
// same (keys numbered 1 U1, 2 U2, 3 F1, 4 F2, by kind).
TEST(StableIds, OnlyKeysOfOneKindCompare)
{
    // Two keys of each kind are enough: one pair to be equal and one to differ, in either kind.
    const std::string U1 = "U:8F1A2B3C4D5E6F708192A3B4C5D6E7F8", U2 = "U:00000000000000000000000000000001";
    const std::string F1 = "F:KWCB-QZ2", F2 = "F:LZ7T-9Q1";
    // Turns a key into its number for the numeric comparisons. An empty key gives 0, which there
    // means that the person has no id of that kind.
    auto number = [&](const std::string& key) -> uint32_t {
        return key == U1 ? 1 : key == U2 ? 2 : key == F1 ? 3 : key == F2 ? 4 : 0;
    };
    // A person has a first key and perhaps another of the other kind. The rows follow one order of
    // rules: an equal key of either kind gives same, even when the other kind differs, as U1 F1
    // against U1 F2; otherwise a kind present on both sides gives differ; with no kind in common
    // the result is missing, as U1 against F1. The order in which a person lists the two kinds
    // does not matter.
    const struct {
        std::string a, otherA, b, otherB;
        IdOutcome want;
    } cases[] = {
        {U1, "", U1, "", IdOutcome::same},
        {U1, "", U2, "", IdOutcome::differ},
        {F1, "", F2, "", IdOutcome::differ},
        {U1, "", F1, "", IdOutcome::missing},
        {U1, F1, F1, "", IdOutcome::same},
        {F1, "", U2, F1, IdOutcome::same},
        {U1, F1, U2, F1, IdOutcome::same},
        {U1, F1, U1, F2, IdOutcome::same},
        {U1, F1, U2, F2, IdOutcome::differ},
        {U1, F1, F2, "", IdOutcome::differ},
        {U1, F1, U2, "", IdOutcome::differ},
        {U1, F1, "", "", IdOutcome::missing},
    };
    for (const auto& c : cases) {
        // The string form comes first. The two numbered forms below must give the same result for
        // the same row, so a failure of one alone points at that form.
        EXPECT_EQ(match_compare_ids(c.a, c.otherA, c.b, c.otherB), c.want)
            << c.a << " " << c.otherA << " / " << c.b << " " << c.otherB;
        // Finds the person's key of kind k, whichever of the two places it stands in, and gives
        // its number, or 0 when the person has none. For a first key U2 and another key F1, kind U
        // gives 2 and kind F gives 3.
        auto kind = [&](const std::string& primary, const std::string& other, char k) {
            return primary.starts_with(k) ? number(primary) : other.starts_with(k) ? number(other) : 0u;
        };
        // The arguments go by kind and not by place: the UID number and then the FamilySearch
        // number of one person, then the same two of the other. Exchanging the kinds on one side
        // would compare ids that have nothing to do with each other.
        EXPECT_EQ(match_compare_id_numbers(kind(c.a, c.otherA, 'U'), kind(c.a, c.otherA, 'F'),
                                           kind(c.b, c.otherB, 'U'), kind(c.b, c.otherB, 'F')),
                  c.want)
            << c.a << " " << c.otherA << " / " << c.b << " " << c.otherB;
        // As the candidate pass numbers cards: each pair of keys in a table,
        // its kinds in the number's bits.
        StableIdNumbers ids{std::array<uint32_t, 2>{0, 0}};
        // Builds the number of one person's card: the index of his keys in the table, with bits
        // that tell which kinds he has.
        auto card = [&](const std::string& primary, const std::string& other) -> uint32_t {
            if (primary.empty())
                return 0;
            // The entry holds the UID number first and the FamilySearch number second, whatever
            // order the person has them in, and 0 for a missing kind. It is added before the index
            // is taken, so the index is the new size less one.
            ids.push_back({kind(primary, other, 'U'), kind(primary, other, 'F')});
            // A second key means that both kinds are there, as the rows never give two keys of one
            // kind. With a single key its first letter decides, and a UID alone sets no bit.
            uint32_t bits = !other.empty() ? STABLE_ID_BOTH : primary[0] == 'F' ? STABLE_ID_FAMILYSEARCH : 0;
            // Index and bits share one word, so the index must stay clear of the bits; here it is
            // 2 at most. For U1 against F1, the first card is 1 with no bit and the second is 2
            // with the FamilySearch bit.
            return static_cast<uint32_t>(ids.size() - 1) | bits;
        };
        // The order matters: x is made first and takes index 1, then y takes the next one. A
        // person without keys adds no entry and gets 0.
        uint32_t x = card(c.a, c.otherA), y = card(c.b, c.otherB);
        // Applies to the row with U1 on both sides: card gave 1 and 2 for equal keys, and y now
        // becomes 1 as well.
        if (c.a == c.b && c.otherA == c.otherB)
            y = x;  // one pair of keys, one number
        EXPECT_EQ(match_compare_card_ids(x, y, ids), c.want)
            << c.a << " " << c.otherA << " / " << c.b << " " << c.otherB;
    }
}

// Whole pairs: the issue's cases of real exports, scored. A shared stable
// identifier matches whatever else differs and shows in the evidence; a
// different one counts nothing against.
TEST(RealExportPairs, ScoreAsTheSamePerson)
{
    // Ends in a line break because rows put it between or after other lines; without the break the
    // next line would run into the id.
    const std::string uid = "1 _UID 8F1A2B3C4D5E6F708192A3B4C5D6E7F8\n";
    // Short for the many rows in which given name and surname both agree.
    const uint32_t NAMES = FIELD_GIVEN | FIELD_SURNAME;
    // matched says whether the score must reach the threshold, agrees and conflicts give the exact
    // sets of fields. A field in neither set was missing on one side or counted for nothing: in
    // the territory row one person has no surname and no birth, so both stay out. A date need not
    // be equal to agree, as 1958 against 1908 counts through its one changed digit. The last two
    // rows differ only in the birth year 1842, which is what carries that pair over the threshold
    // when the _UIDs differ.
    const struct {
        const char* what;
        std::string a, b;
        bool matched;
        uint32_t agrees, conflicts;  ///< of the fields below
    } cases[] = {
        {"numeric date", "1 NAME Anne /Lee/\n1 BIRT\n2 DATE 19 AUG 1990\n",
         "1 NAME Anne /Lee/\n1 BIRT\n2 DATE 19/08/1990\n", true, NAMES | FIELD_BIRTH_DATE, 0},
        {"compact date", "1 NAME Anne /Lee/\n1 BIRT\n2 DATE 21 MAR 1900\n",
         "1 NAME Anne /Lee/\n1 BIRT\n2 DATE 21MAR1900\n", true, NAMES | FIELD_BIRTH_DATE, 0},
        {"German month", "1 NAME Anne /Lee/\n1 BIRT\n2 DATE 1 MAY 1820\n",
         "1 NAME Anne /Lee/\n1 BIRT\n2 DATE 1 Mai 1820\n", true, NAMES | FIELD_BIRTH_DATE, 0},
        {"American order", "1 NAME Anne /Lee/\n1 BIRT\n2 DATE 12 DEC 1901\n",
         "1 NAME Anne /Lee/\n1 BIRT\n2 DATE Dec 12, 1901\n", true, NAMES | FIELD_BIRTH_DATE, 0},
        {"either year", "1 NAME Anne /Lee/\n1 BIRT\n2 DATE 1705\n",
         "1 NAME Anne /Lee/\n1 BIRT\n2 DATE EITHER 1705 OR 1706\n", true, NAMES | FIELD_BIRTH_DATE, 0},
        {"a digit miscopied", "1 NAME Anne /Lee/\n1 BIRT\n2 DATE 19 FEB 1958\n",
         "1 NAME Anne /Lee/\n1 BIRT\n2 DATE 19 FEB 1908\n", true, NAMES | FIELD_BIRTH_DATE, 0},
        {"initial", "1 NAME John F. /FITZGERALD/\n1 BIRT\n2 DATE 1863\n",
         "1 NAME John Francis \"Honey Fitz\" /Fitzgerald/\n1 BIRT\n2 DATE 11 FEB 1863\n", true,
         NAMES | FIELD_BIRTH_DATE, 0},
        // A given name and one year only: probable under the priors (about
        // 64), no longer lifted to a match by a rule.
        {"territory", "1 NAME Matilda  //\n1 DEAT\n2 DATE 1083\n",
         "1 NAME Matilda of Flanders //\n1 BIRT\n2 DATE 1031\n1 DEAT\n2 DATE 1083\n", false,
         FIELD_GIVEN | FIELD_DEATH_DATE, 0},
        {"Hebrew", "1 NAME יצחק /כהן/\n1 BIRT\n2 DATE 3 MAR 1901\n",
         "1 NAME Yitzchak /Cohen/\n1 BIRT\n2 DATE 3 MAR 1901\n", true,
         FIELD_GIVEN | FIELD_SURNAME | FIELD_BIRTH_DATE, 0},
        {"Arabic", "1 NAME محمد /حسن/\n1 BIRT\n2 DATE 3 MAR 1901\n",
         "1 NAME Mohammed /Hassan/\n1 BIRT\n2 DATE 3 MAR 1901\n", true,
         FIELD_GIVEN | FIELD_SURNAME | FIELD_BIRTH_DATE, 0},
        {"Cyrillic", "1 NAME Александр /Иванов/\n1 BIRT\n2 DATE 3 MAR 1901\n",
         "1 NAME Alexander /Ivanoff/\n1 BIRT\n2 DATE 3 MAR 1901\n", true,
         FIELD_GIVEN | FIELD_SURNAME | FIELD_BIRTH_DATE, 0},
        {"shared _UID", "1 NAME Anne /Lee/\n" + uid, "1 NAME Ann /Leigh/\n" + uid, true,
         FIELD_GIVEN | FIELD_STABLE_ID, FIELD_SURNAME},
        {"shared _UID despite a conflict", "1 NAME Anne /Lee/\n1 SEX F\n" + uid,
         "1 NAME Anne /Lee/\n1 SEX M\n1 _UID {8F1A2B3C-4D5E-6F70-8192-A3B4C5D6E7F8}\n", true,
         FIELD_GIVEN | FIELD_SURNAME | FIELD_STABLE_ID, FIELD_SEX},
        {"FamilySearch id", "1 NAME Anne /Lee/\n1 _FSFTID KWCB-QZ2\n", "1 NAME Anne /Lee/\n1 FSID KWCB-QZ2\n",
         true, FIELD_GIVEN | FIELD_SURNAME | FIELD_STABLE_ID, 0},
        // A program that links its persons to FamilySearch's tree writes the
        // id beside its own _UID; another tree carries the id alone.
        {"FamilySearch id beside a _UID", "1 NAME Anne /Lee/\n" + uid + "1 _FSID KWCB-QZ2\n",
         "1 NAME Ann /Leigh/\n1 _FSFTID KWCB-QZ2\n", true, FIELD_GIVEN | FIELD_STABLE_ID,
         FIELD_SURNAME},
        {"FamilySearch id before a _UID", "1 NAME Anne /Lee/\n1 _FSID KWCB-QZ2\n" + uid,
         "1 NAME Ann /Leigh/\n1 _UID 00000000000000000000000000000001\n1 FSID KWCB-QZ2\n", true,
         FIELD_GIVEN | FIELD_STABLE_ID, FIELD_SURNAME},
        {"another _UID", "1 NAME Anne /Lee/\n1 BIRT\n2 DATE 1842\n" + uid,
         "1 NAME Anne /Lee/\n1 BIRT\n2 DATE 1842\n1 _UID 00000000000000000000000000000001\n", true,
         FIELD_GIVEN | FIELD_SURNAME | FIELD_BIRTH_DATE, 0},
        {"another _UID, names only", "1 NAME Anne /Lee/\n" + uid,
         "1 NAME Anne /Lee/\n1 _UID 00000000000000000000000000000001\n", false,
         FIELD_GIVEN | FIELD_SURNAME, 0},
    };
    // The fields judged here. The scoring may report others as well, and these are masked out, so
    // a row need not list them.
    const uint32_t shown = FIELD_GIVEN | FIELD_SURNAME | FIELD_BIRTH_DATE | FIELD_DEATH_DATE
                           | FIELD_STABLE_ID | FIELD_SEX;
    // Each person stands alone in his database, without family records, so no relative adds to the
    // score.
    for (const auto& c : cases) {
        Database d1, d2;
        make_database(1, "0 @I1@ INDI\n" + c.a, &d1);
        make_database(2, "0 @I1@ INDI\n" + c.b, &d2);
        // The same two weights go to all rows, so a difference between scores comes from the
        // records and not from how common the names are taken to be.
        PairEvidence e = match_score_persons(d1.persons[0], d2.persons[0],
                                             match_agree_weight(2, 100), match_agree_weight(1, 100));
        // The threshold is read from the default settings, so moving the default can turn a row
        // without any change in the scoring. The comparison is at least, so a score exactly on the
        // threshold matches.
        EXPECT_EQ(match_score_percent(e.weight) >= match_default_settings().threshold, c.matched)
            << c.what << ": " << match_score_percent(e.weight);
        // Tests for equal sets and not for a subset: an agreement that the row does not name fails
        // just as a missing one does.
        EXPECT_EQ(e.agrees & shown, c.agrees) << c.what;
        // This is where a differing _UID must leave no trace: those rows expect 0, not
        // FIELD_STABLE_ID. For a shared id the conflict stays recorded, as with Lee and Leigh or F
        // and M, and the pair must match all the same.
        EXPECT_EQ(e.conflicts & shown, c.conflicts) << c.what;
    }
}
