// match, comparison: how one field of two persons compares, as an outcome
// level, before any weight is put on it.
//
// Each field has one function that decides its outcome; every caller goes
// through it. The candidate pass (candidates.cpp) compares names by number
// and places by number to save time, but it only precomputes the inputs of
// these functions (the words of a given name as numbers, the outcomes of
// pairs already seen), never restates a rule. What an outcome is worth is
// the model's business (model.h), not this file's.
//
// Adding an outcome level to a field: add it to the field's enum (before the
// enum's last entry where one marks the count), return it from the field's
// compare function, and list its weight (its m and u) in model.cpp beside the
// other levels of the field; the agree and conflict flags of the report come
// from the same table. Nothing else changes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "normalise.h"
#include "people.h"

// ---- String likeness ----

// Edit distance (optimal string alignment: insert, delete, substitute, swap
// neighbours) of a and b; any value above limit is returned as limit + 1.
int match_edit_distance(std::string_view a, std::string_view b, int limit);

// Jaro-Winkler similarity in [0, 1] (prefix scale 0.1, prefix up to 4).
double match_jaro_winkler(std::string_view a, std::string_view b);

// ---- Given names ----

enum class GivenOutcome : uint8_t {
    missing,               ///< either has no given name
    same,                  ///< first given names canonically equal
    close,                 ///< a typo or a spelling variant of each other
    other,                 ///< the first ones differ, another one agrees
    differ,                ///< different names
    same_second_differs,   ///< same first name, both have a second one and they differ
    close_second_differs,  ///< close first names, both have a second one and they differ
};

// Whether two single folded given names are one name spelt two ways: a typo
// or a variant that sounds alike (Konrad, Conrad).
bool match_names_close(std::string_view a, std::string_view b);

// The rule for given names, over any form of them: Words has count() (the
// number of given names), canon(i) (something equal for canonically equal
// names: the canonical text, or its number) and word(i) (the name as
// written); close(x, y) tells whether two written names are close
// (match_names_close, or a cache of it).
template <typename Words, typename Close>
GivenOutcome match_given_outcome(const Words& a, const Words& b, const Close& close)
{
    if (a.count() == 0 || b.count() == 0)
        return GivenOutcome::missing;
    bool same = a.canon(0) == b.canon(0);
    if (!same && !close(a.word(0), b.word(0))) {
        // One tree uses the name the person went by: another given name
        // agrees, and one of the two has a single given name.
        bool other = false;
        for (size_t i = 0; i < a.count() && !other; ++i)
            for (size_t j = 0; j < b.count() && !other; ++j)
                other = (i > 0 || j > 0) && a.canon(i) == b.canon(j);
        if (other && (a.count() < 2 || b.count() < 2))
            return GivenOutcome::other;
        return GivenOutcome::differ;
    }
    // The second given names, when both persons have one and they differ
    // (canonically and in spelling): Ada Emma and Ada Florence are two persons.
    if (a.count() >= 2 && b.count() >= 2 && !(a.canon(1) == b.canon(1))
        && !close(a.word(1), b.word(1)))
        return same ? GivenOutcome::same_second_differs : GivenOutcome::close_second_differs;
    return same ? GivenOutcome::same : GivenOutcome::close;
}

// match_given_outcome of two persons' folded given names.
GivenOutcome match_compare_given(const Person& a, const Person& b);

// ---- Surnames ----

enum class SurnameOutcome : uint8_t { missing, same, close, differ };
SurnameOutcome match_compare_surnames(const Person& a, const Person& b);

// ---- Dates ----

// How the dates of one event of two persons compare.
enum class DateLevel : uint8_t {
    missing,        ///< either has no date
    overlap,        ///< the spans overlap (width: the wider span's years)
    same_month,     ///< one year, same month, a day on at most one side
    same_day,       ///< one year, month and day
    day_differs,    ///< one year and month, another day
    month_differs,  ///< one year, another month, a day on at most one side
    full_conflict,  ///< one year, another month and another day
    year_off_same_day,  ///< exact dates a year apart, same day and month
    year_off,       ///< exact years (or narrower) one apart
    near_vague,     ///< one year between vague spans
    two_off,        ///< two years between the spans
    off_small,      ///< 3 to 5 years apart
    off_medium,     ///< 6 to 15 years apart
    off_large,      ///< more than 15 years apart
};
struct DateOutcome {
    DateLevel level;
    int width;  ///< with overlap: years of the wider span, widened by its qualifier
};
DateOutcome match_compare_dates(const MatchDate& a, const MatchDate& b);

// An approximate date: how many years either side ABT 1842 allows.
inline constexpr int MATCH_ABOUT_SLACK = 2;

// A date that stands in for a missing one of its pair (christening for birth,
// burial for death): it may lie a year off.
MatchDate match_loosened_date(MatchDate d);

// ---- Places ----

// How two folded places (as in MatchEvent::placeKey) compare.
enum class PlaceOutcome : uint8_t {
    missing,  ///< either is empty
    same,     ///< the towns agree
    close,    ///< the towns are spelt alike
    within,   ///< one is the other with less detail
    differ,
};
PlaceOutcome match_place_outcome(std::string_view a, std::string_view b);

// The outcomes of places by number: their folded texts and the numbers of
// their first parts (the towns), with the outcomes of recent pairs kept in
// slots (one comparer per thread; what it keeps never changes a result).
struct PlaceComparer {
    static constexpr int SLOT_BITS = 12;
    const std::vector<std::string_view>* keys;  ///< folded place by number; [0] is none
    const std::vector<uint32_t>* towns;         ///< the number of each place's town
    std::vector<uint64_t> slots = std::vector<uint64_t>(size_t{1} << SLOT_BITS, 0);
    std::vector<PlaceOutcome> outcomes = std::vector<PlaceOutcome>(size_t{1} << SLOT_BITS);
    PlaceOutcome compare(uint32_t a, uint32_t b);
};
