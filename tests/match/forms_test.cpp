// Names, dates and identifiers as real trees write them: each form one row
// of a table, with what it reads as and how it agrees with its other side.
#include <gtest/gtest.h>

#include "date_forms.h"
#include "match.h"
#include "name_forms.h"

namespace {

std::string date_text(const DateReading& r)
{
    static const char* const kinds[] = {"none", "exact", "about", "before", "after", "range"};
    const MatchDate& d = r.date;
    std::string s = kinds[static_cast<int>(d.kind)];
    if (d.kind == DateKind::none)
        return s;
    s += ' ' + std::to_string(d.yearLo);
    if (d.yearHi != d.yearLo)
        s += '-' + std::to_string(d.yearHi);
    if (d.month)
        s += '/' + std::to_string(d.month);
    if (d.day)
        s += '/' + std::to_string(d.day);
    if (r.swappable)
        s += " swappable";
    return s;
}

}  // namespace

TEST(DateForms, ReadsWhatRealExportsWrite)
{
    const std::pair<const char*, const char*> cases[] = {
        // GEDCOM as before
        {"12 MAR 1842", "exact 1842/3/12"},
        {"MAR 1842", "exact 1842/3"},
        {"1741/42", "exact 1741-1742"},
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
    for (const auto& [text, reading] : cases)
        EXPECT_EQ(date_text(match_read_date(text)), reading) << text;
}

// Dates that do not agree but lie one slip of a copyist apart.
TEST(DateForms, NearAgreementOfMiscopiedDigits)
{
    using N = DateNear;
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
        {"1958", "1908", N::one_digit},
        {"19 FEB 1958", "19 FEB 1958", N::none},
        {"19 FEB 1958", "3 JUL 1958", N::none},
        {"19 FEB 1958", "1908", N::none},
        {"ABT 1958", "1908", N::none},
        {"19 FEB 1958", "19 FEB 1897", N::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(match_date_near(match_read_date(c.a).date, match_read_date(c.b).date), c.near)
            << c.a << " / " << c.b;
}

TEST(NameForms, ReadsTitlesEpithetsDesignationsAndAlternates)
{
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
    };
    for (const Case& c : cases) {
        NameReading r = match_read_name(c.name);
        std::string alternates;
        for (const std::string& a : r.alternates)
            alternates += (alternates.empty() ? "" : "|") + a;
        EXPECT_EQ(r.given, c.given) << c.name;
        EXPECT_EQ(r.surname, c.surname) << c.name;
        EXPECT_EQ(alternates, c.alternates) << c.name;
        EXPECT_EQ(r.epithet, c.epithet) << c.name;
        EXPECT_EQ(r.regnal, c.regnal) << c.name;
        EXPECT_EQ(r.territorialSurname, c.territorial) << c.name;
    }
    EXPECT_EQ(match_read_name("Mary /Smith (Smyth)/").surnameAlternates,
              std::vector<std::string>{"smyth"});
}

// Given names written differently that agree more weakly: each predicate
// with rows where it holds and rows where it must not.
TEST(NameForms, InitialsOneSideAlternatesAndSwaps)
{
    const struct {
        const char* a;
        const char* b;
        bool initials, oneSide;
    } given[] = {
        {"john f", "john francis", true, false},
        {"michael l", "michael lemoyne", true, false},
        {"j francis", "john francis", false, false},
        {"john f", "john george", false, false},
        {"john francis", "john francis", false, false},
        {"loretta", "mary loretta", false, true},
        {"mary loretta", "loretta", false, true},
        {"kate", "mary katharina", false, true},
        {"loretta", "mary ann", false, false},
        {"mary", "mary loretta", false, false},
        {"f", "john francis", false, false},
    };
    for (const auto& c : given) {
        EXPECT_EQ(match_given_initials_agree(c.a, c.b), c.initials) << c.a << " / " << c.b;
        EXPECT_EQ(match_given_one_side(c.a, c.b), c.oneSide) << c.a << " / " << c.b;
    }
    EXPECT_TRUE(match_alternate_agrees(match_read_name("Isabel (Isabella) of Aragon //").alternates,
                                       "isabella"));
    EXPECT_TRUE(match_alternate_agrees({"honey fitz"}, "honey"));
    EXPECT_FALSE(match_alternate_agrees({"honey fitz"}, "john"));

    const struct {
        const char *givenA, *surnameA, *givenB, *surnameB;
        bool swapped;
    } swaps[] = {
        {"john", "smith", "smith", "john", true},
        {"lachlan", "berry", "berry", "lachlan", true},
        {"lachlan", "berry", "bery", "lachlan", true},
        {"john", "smith", "john", "smith", false},
        {"john", "smith", "smith", "peter", false},
        {"john", "", "", "john", false},
    };
    for (const auto& c : swaps)
        EXPECT_EQ(match_names_swapped(c.givenA, c.surnameA, c.givenB, c.surnameB), c.swapped)
            << c.givenA << " " << c.surnameA;
}

TEST(NameForms, RomanisationsOfOneNameMeet)
{
    const struct {
        const char* a;
        const char* b;
        bool meet;
    } cases[] = {
        {"ivanoff", "ivanov", true},         // -off / -ov
        {"iwanow", "ivanov", true},          // w / v, -ow
        {"alexander", "aleksander", true},   // x / ks
        {"jakob", "yakob", true},            // j / y
        {"mikhail", "michail", true},        // kh / ch
        {"schmidt", "shmidt", true},         // sch / sh
        {"tschaikowsky", "chaikovsky", true},
        {"ivanov", "petrov", false},
        {"smith", "smyth", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(match_romanisation_key(c.a) == match_romanisation_key(c.b), c.meet)
            << c.a << " / " << c.b;
}

// Hebrew, Yiddish and Arabic names against romanisations: what survives the
// transliteration is the consonants.
TEST(NameForms, ScriptsWithoutVowelsMeetTheirRomanisations)
{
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
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(match_is_abjad(c.script)) << c.script;
        EXPECT_EQ(match_script_skeleton(c.script), c.skeleton) << c.script;
        EXPECT_EQ(match_skeletons_agree(match_script_skeleton(c.script), c.latin), c.agree)
            << c.script << " / " << c.latin;
    }
    EXPECT_FALSE(match_is_abjad("Александр"));
    EXPECT_FALSE(match_is_abjad("Müller"));
}

TEST(StableIds, KeysOfUidAndFamilySearchIds)
{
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
    for (const auto& c : cases)
        EXPECT_EQ(match_stable_id(c.tag, c.value), c.key) << c.tag << " " << c.value;
}
