// Dates as real exports write them: what match_read_date understands beyond
// the GEDCOM grammar, and how near two dates that do not agree still are.
//
// A reading is a MatchDate (match.h) with one more fact: whether the day and
// the month may be the other way round (a numeric date such as 05/06/1990,
// written day first in one country and month first in another).
#pragma once

#include <cstdint>
#include <string_view>

#include "match.h"

// What a DATE value says. Forms read, each with its qualifiers in GEDCOM's
// words, in English, German, French, Dutch, Spanish, Italian and the
// Scandinavian languages, with or without a period ("ABT", "Abt.", "circa",
// "c.", "ca.", "um", "vers", "omkring", ...):
//   GEDCOM 5.5.1:   12 MAR 1842, MAR 1842, 1842, 1741/42, ABT/EST/CAL/BEF/AFT x,
//                   BET x AND y, FROM x TO y, INT x (phrase), @#DJULIAN@ x
//   GEDCOM 7:       JULIAN/GREGORIAN x, HEBREW 1 TSH 5600 (converted to its
//                   Gregorian years), FRENCH_R 1 VEND 8, x BCE (not comparable)
//   numeric:        19/08/1990, 08/19/1990, 19.08.1990, 1990-08-19, 1990/08/19
//                   (when both of day and month are 12 or less the day comes
//                   first and swappable is set)
//   with words:     21MAR1900, 1 Mai 1820, 1. März 1820, Dec 12, 1901,
//                   12th of December 1901, 12 de marzo de 1842, 3 janv. 1850
//   alternatives:   EITHER 1705 OR 1706, 1705 or 1706 (a range over both)
//   year ranges:    1840-1845
// Anything else reads as DateKind::none.
struct DateReading {
    MatchDate date;  ///< the reading; for a swappable numeric date, day first
    bool swappable;  ///< a numeric date whose day and month may be swapped
};
DateReading match_read_date(std::string_view value);

// How near two dates come that do not agree as they stand: the slips a
// copyist makes in the digits of a date. Both must state the same parts
// (year, month and day, or month and year, or the year) and be single dates.
enum class DateNear : uint8_t {
    none,               ///< equal, or not near in any of these ways
    one_digit,          ///< one digit of YYYYMMDD differs (1908 for 1958)
    transposed,         ///< two neighbouring digits swapped (1985 for 1958, 21 for 12)
    day_month_swapped,  ///< 5 JUN against 6 MAY of one year
};
DateNear match_date_near(const MatchDate& a, const MatchDate& b);
