// Internal to suite/match: the words and tokens of a DATE value
// (date_words.cpp), read by the parse of one date (dates.cpp). Words are
// folded (match_fold) and without their periods.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

enum class DateCalendar : uint8_t { gregorian, julian, hebrew, french, unknown };

// The month names of the languages whose dates are read, in ICU's words
// (wide and abbreviated, format and stand-alone), made at build time
// (icu_tables_gen); utf8 is not folded.
struct DateMonthName {
    const char* utf8;
    int month;  ///< 1-12
};
extern const DateMonthName date_icu_month_names[];
extern const size_t date_icu_month_name_count;

// The month (1-12, 13 for the thirteenth of the Hebrew and French Republican
// calendars) a word names in calendar; 0 for none.
int date_month_of(const std::string& word, DateCalendar calendar);

// Whether word is one of words.
bool date_word_in(const std::string& word, std::initializer_list<const char*> words);

// Qualifiers and connecting words, in GEDCOM's words and in the languages
// whose months are read.
bool date_is_about(const std::string& w);
bool date_is_before(const std::string& w);
bool date_is_after(const std::string& w);
bool date_is_between(const std::string& w);
bool date_is_and(const std::string& w);
bool date_is_or(const std::string& w);
// Words between the parts of a date that carry nothing ("12th of December").
bool date_is_filler(const std::string& w);

// One token of a DATE value.
struct DateToken {
    enum Kind : uint8_t { word, number, numeric, dual, span } kind;
    std::string text;  ///< the folded word, or the digits and separators as written
    int value = 0;     ///< a number's value
};

// Whether s is lo to hi digits (lo at least 1, hi at most 4), nothing else.
bool date_digits(std::string_view s, size_t lo, size_t hi);

// The parts of a chunk separated by sep (one kind of separator throughout).
std::vector<std::string_view> date_parts_of(std::string_view chunk, char sep);

// The tokens of a DATE value: its chunks between blanks and commas, each a
// word, a number, or a numeric date read as a whole later.
std::vector<DateToken> date_tokens_of(std::string_view text);
