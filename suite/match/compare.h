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
// Adding an outcome level to a field: add it to the field's enum here (for
// dates, to DateLevel, and give it its model level in model.h's
// DateModelLevel and match_date_model_level), return it from the field's
// compare function, and list its prior m and u in kPriors (model.cpp) and
// whether it agrees or conflicts in level_sense beside it. The model then
// estimates its m and u on every run like those of the other levels; nothing
// else changes. (A field has at most MODEL_LEVELS levels, "missing" included.)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "normalise.h"
#include "people.h"
#include "slots.h"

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
    same_initials,         ///< same first name, a second one written as the other's initial (John F., John Francis)
    one_side,              ///< the given names of one side among more of the other's, in order (Loretta, Mary Loretta)
    alternate,             ///< a name in brackets or quotes, or of another NAME line, is the other's first name
    swapped,               ///< given name and surname swapped between the two (match_names_further)
    skeleton,              ///< Hebrew or Arabic script against a romanisation: the consonants agree
    later_same,            ///< the first ones differ, both have more, and another one agrees (Walter Nicholas, Daniel Nicholas)
    two_slips,             ///< first given names two slips apart (match_names_nearness)
    initial_only,          ///< one side's first given name is its initial alone (J. for John)
};

// Whether one of two folded given names is a single letter and the other
// begins with it ("f", "francis").
bool match_is_initial_of(std::string_view a, std::string_view b);

// Whether two single folded given names are one name spelt two ways: a typo
// or a variant that sounds alike (Konrad, Conrad), or two slips of a name
// of five letters or more (match_names_nearness is not NAMES_APART).
bool match_names_close(std::string_view a, std::string_view b);

// How near two single folded given names are: apart, close (a typo, a
// variant, a sound-alike), or close only as two slips of a long name
// (Mihcle, Michel), which the first given names weigh as a level of their
// own (GivenOutcome::two_slips).
enum NameNearness : uint8_t { NAMES_APART, NAMES_CLOSE, NAMES_TWO_SLIPS };
uint8_t match_names_nearness(std::string_view a, std::string_view b);

// All given names of the side with fewer among those of the other, in
// order (canonically, or as initials after the first), the first being a
// whole name: "loretta" and "mary loretta", "mary ann" and "susan mary ann".
template <typename Words>
bool match_given_one_side(const Words& a, const Words& b)
{
    const Words& fewer = a.count() < b.count() ? a : b;
    const Words& more = a.count() < b.count() ? b : a;
    if (fewer.count() == more.count())
        return false;
    size_t k = 0;
    for (size_t i = 0; i < more.count() && k < fewer.count(); ++i)
        if (fewer.canon(k) == more.canon(i)
            || (k > 0 && match_is_initial_of(fewer.text(k), more.text(i))))
            ++k;
    return k == fewer.count() && fewer.text(0).size() >= 2;
}

// One name written in two words on one side (a blank typed into it): the
// words of each joined agree.
template <typename Words>
bool match_given_split(const Words& a, const Words& b)
{
    if (a.count() == b.count())
        return false;
    size_t length = 0;
    for (size_t i = 0; i < a.count(); ++i)
        length += a.text(i).size();
    for (size_t i = 0; i < b.count(); ++i)
        length -= b.text(i).size();
    if (length != 0)
        return false;
    // The letters of both, word after word, without joining them.
    size_t wa = 0, ca = 0, wb = 0, cb = 0;
    while (wa < a.count() && wb < b.count()) {
        std::string_view x = a.text(wa), y = b.text(wb);
        if (x[ca] != y[cb])
            return false;
        if (++ca == x.size())
            ++wa, ca = 0;
        if (++cb == y.size())
            ++wb, cb = 0;
    }
    return wa == a.count() && wb == b.count();
}

// The rule for given names, over any form of them: Words has count() (the
// number of given names), canon(i) (something equal for canonically equal
// names: the canonical text, or its number), word(i) (the name as written,
// or its number) and text(i) (the name as written); close(x, y) tells how
// near two written names are (match_names_nearness, or a cache of it).
template <typename Words, typename Close>
GivenOutcome match_given_outcome(const Words& a, const Words& b, const Close& close)
{
    if (a.count() == 0 || b.count() == 0)
        return GivenOutcome::missing;
    bool same = a.canon(0) == b.canon(0);
    uint8_t near = same ? uint8_t{NAMES_CLOSE} : static_cast<uint8_t>(close(a.word(0), b.word(0)));
    if (near == NAMES_APART) {
        if (match_given_one_side(a, b))
            return GivenOutcome::one_side;
        // A tree that knew only the initial of the first name (J. Smith).
        if ((a.text(0).size() == 1) != (b.text(0).size() == 1)
            && match_is_initial_of(a.text(0), b.text(0)))
            return GivenOutcome::initial_only;
        if (match_given_split(a, b))
            return GivenOutcome::close;  // Ja Ck for Jack
        // One tree uses the name the person went by: another given name
        // agrees, and one of the two has a single given name.
        bool other = false;
        for (size_t i = 0; i < a.count() && !other; ++i)
            for (size_t j = 0; j < b.count() && !other; ++j)
                other = (i > 0 || j > 0) && a.canon(i) == b.canon(j);
        if (other && (a.count() < 2 || b.count() < 2))
            return GivenOutcome::other;
        // Both have more given names and one of the others agrees: the
        // first replaced or misspelt past likeness in one tree, or two
        // persons who share a middle name (siblings often do). Its own
        // level, whose worth each run learns.
        return other ? GivenOutcome::later_same : GivenOutcome::differ;
    }
    // The second given names, when both persons have one and they differ
    // (canonically and in spelling): Ada Emma and Ada Florence are two persons.
    if (a.count() >= 2 && b.count() >= 2 && !(a.canon(1) == b.canon(1))
        && !close(a.word(1), b.word(1))) {
        if (match_is_initial_of(a.text(1), b.text(1)))  // John F. and John Francis
            return same ? GivenOutcome::same_initials : GivenOutcome::close;
        return same ? GivenOutcome::same_second_differs : GivenOutcome::close_second_differs;
    }
    return same ? GivenOutcome::same
           : near == NAMES_TWO_SLIPS ? GivenOutcome::two_slips : GivenOutcome::close;
}

// match_given_outcome of two persons' folded given names.
GivenOutcome match_compare_given(const Person& a, const Person& b);
// match_given_outcome of two folded given names ("john francis").
GivenOutcome match_compare_given_texts(std::string_view a, std::string_view b);

// ---- Surnames ----

enum class SurnameOutcome : uint8_t {
    missing,   ///< either has none, or a designation (of Aragon) stands for one that differs
    same,
    close,     ///< a typo, a sound-alike, or another romanisation (Ivanoff, Ivanov)
    differ,
    married,   ///< one's surname is among the other's other surnames (_MARNM, other NAMEs, a husband's)
    swapped,   ///< given name and surname swapped between the two (match_names_further)
    skeleton,  ///< Hebrew or Arabic script against a romanisation: the consonants agree
    crossed,   ///< names swapped on one side and one of them changed: the other agrees crossed over
    two_slips, ///< five letters or more each, two slips apart and alike (Kzein, Kleiin)
};
SurnameOutcome match_compare_surnames(const Person& a, const Person& b);

// ---- Names beyond one field ----

// The rules that look at more than one folded field of a pair, applied to the
// outcomes match_compare_given and match_compare_surnames gave (every path
// calls it after them, the candidate pass after its caches):
//   a designation standing in for a surname never conflicts (missing);
//   a surname among the other's other surnames is a married name (married);
//   a name in Hebrew or Arabic script whose consonant skeleton one reading
//     of the other's Latin name gives (skeleton, for each part);
//   a first given name among the other's alternates (alternate);
//   each one's first given name the other's surname (swapped, both parts);
//   one name of a swapped side agreeing crossed over, the other changed
//     (crossed, for the surname).
void match_names_further(const Person& a, const Person& b, GivenOutcome* given,
                         SurnameOutcome* surname);

// What of a person match_names_further looks at beyond its names, as bits,
// and whether for two persons with these bits and these outcomes any of its
// rules can apply: the candidate pass asks this of bits it keeps beside
// the names, and reads the persons only when the answer is yes.
// Eight bytes, kept beside the numbers of a person's names.
struct MatchFurtherInputs {
    uint8_t bits;        ///< which of skeletons, alternates, designation the person has
    char given[2];       ///< the first two letters of the given names (0 past the first word)
    char surname[2];     ///< the first two letters of the surname
    uint8_t surnameBit;  ///< the Soundex of the surname as one of 16 bits (a hash), 16 for none
    uint16_t otherBits;  ///< the Soundex codes of the other surnames so, one bit each
};
MatchFurtherInputs match_names_further_inputs(const Person& p);
bool match_names_further_may_apply(const MatchFurtherInputs& a, const MatchFurtherInputs& b,
                                   GivenOutcome given, SurnameOutcome surname);
// The same answer from the persons themselves, reading of them only what
// it needs (match_names_further asks it first).
bool match_names_further_may_apply(const Person& a, const Person& b, GivenOutcome given,
                                   SurnameOutcome surname);

// Given name and surname swapped between the two sides: the first given name
// of each is the other's surname (folded, exactly or within one slip).
bool match_names_swapped(std::string_view givenA, std::string_view surnameA,
                         std::string_view givenB, std::string_view surnameB);

// Whether a name in Hebrew or Arabic script (its skeleton) and a folded
// Latin name can be one name: a skeleton of at least two consonants that
// one of the Latin name's readings gives (match_latin_skeletons).
bool match_skeletons_agree(std::string_view scriptSkeleton, std::string_view folded);

// Whether one of the alternates ('|'-separated folded names) is, canonically,
// the first of the folded given names.
bool match_alternate_agrees(std::string_view alternates, std::string_view foldedGiven);

// ---- Stable identifiers ----

// Two persons' stable identifiers (Person::stableId and otherId, keys of
// match_stable_id): the same key of one kind is near-certain evidence;
// different keys are none against (each program makes its own). Only keys
// of one kind compare: a _UID and a FamilySearch id say nothing of each
// other, and a person with both agrees with one who carries either.
enum class IdOutcome : uint8_t { missing, same, differ };
IdOutcome match_compare_ids(std::string_view a, std::string_view otherA, std::string_view b,
                            std::string_view otherB);
// The same over keys numbered by kind (0: none; equal numbers, equal keys).
inline IdOutcome match_compare_id_numbers(uint32_t uidA, uint32_t familySearchA, uint32_t uidB,
                                          uint32_t familySearchB)
{
    if ((uidA != 0 && uidA == uidB) || (familySearchA != 0 && familySearchA == familySearchB))
        return IdOutcome::same;
    return (uidA != 0 && uidB != 0) || (familySearchA != 0 && familySearchB != 0)
               ? IdOutcome::differ
               : IdOutcome::missing;
}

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
    other_reading,  ///< a numeric date read with day and month the other way round gives the same day
    digits_near,    ///< full dates one copying slip apart (match_date_near) that would conflict
    years_off_same_day,  ///< full dates of one day and month, years further apart (the year miscopied)
};
struct DateOutcome {
    DateLevel level;
    int width;  ///< with overlap: years of the wider span, widened by its qualifier
};
DateOutcome match_compare_dates(const MatchDate& a, const MatchDate& b);

// How near two full dates (year, month and day) come that do not agree as
// they stand: the slips a copyist makes in the digits of a date.
enum class DateNear : uint8_t {
    none,               ///< equal, not both full single dates, or not near in these ways
    one_digit,          ///< one digit of YYYYMMDD differs (1908 for 1958)
    transposed,         ///< two neighbouring digits swapped (1985 for 1958, 21 for 12)
    day_month_swapped,  ///< 5 JUN against 6 MAY of one year
};
DateNear match_date_near(const MatchDate& a, const MatchDate& b);

// An approximate date: how many years either side ABT 1842 allows.
inline constexpr int MATCH_ABOUT_SLACK = 2;

// A date that stands in for a missing one of its pair (christening for birth,
// burial for death): it may lie a year off.
MatchDate match_loosened_date(MatchDate d);

// ---- Places ----

// The town of a folded place: its first part, or its second where the first
// names a church, a chapel or a churchyard in it ("stadtkirche,munster,
// westfalen" is in Munster; words of the languages of our name tables).
std::string_view match_place_town(std::string_view place);

// How two folded places (as in MatchEvent::placeKey) compare.
enum class PlaceOutcome : uint8_t {
    missing,  ///< either is empty
    same,     ///< the towns agree (match_place_town), or one is a church of the other's town
    close,    ///< the towns are spelt alike
    within,   ///< one is the other with less detail
    differ,
};
PlaceOutcome match_place_outcome(std::string_view a, std::string_view b);

// ---- Addresses ----

// How the addresses of two residences (house number and street, folded, as
// in EventAddress) compare.
enum class AddressOutcome : uint8_t {
    missing,      ///< either has no address, or no street
    same,         ///< the same house number and street
    alike,        ///< the same house number, the streets spelt alike
    street_only,  ///< the street the same or alike, the house numbers differ or one has none
    differ,       ///< other streets
};
// Jaro-Winkler likeness from which two streets are spelt alike.
inline constexpr double ADDRESS_JW_ALIKE = 0.85;
AddressOutcome match_address_outcome(const EventAddress* a, const EventAddress* b);

// The stable identifiers of score cards (MatchScoreCard::stableId) by
// number: the number of the card's _UID and of its FamilySearch id (0:
// none), numbered apart; [0] is none.
using StableIdNumbers = std::vector<std::array<uint32_t, 2>>;
// A card's number is its index there with two bits beside it, so that the
// table is read only for a card with both kinds: a lone key's kind is told
// by the bit.
inline constexpr uint32_t STABLE_ID_BOTH = 1u << 31;          ///< a _UID and a FamilySearch id
inline constexpr uint32_t STABLE_ID_FAMILYSEARCH = 1u << 30;  ///< a FamilySearch id alone
inline constexpr uint32_t STABLE_ID_INDEX = STABLE_ID_FAMILYSEARCH - 1;
// match_compare_ids of two cards' numbers (0: none; equal numbers, equal
// identifiers).
inline IdOutcome match_compare_card_ids(uint32_t a, uint32_t b, const StableIdNumbers& ids)
{
    if (a == 0 || b == 0)
        return IdOutcome::missing;
    if (a == b)
        return IdOutcome::same;
    if (!((a | b) & STABLE_ID_BOTH))  // one key each: of one kind, they differ
        return (a ^ b) & STABLE_ID_FAMILYSEARCH ? IdOutcome::missing : IdOutcome::differ;
    const std::array<uint32_t, 2>& x = ids[a & STABLE_ID_INDEX];
    const std::array<uint32_t, 2>& y = ids[b & STABLE_ID_INDEX];
    return match_compare_id_numbers(x[0], x[1], y[0], y[1]);
}

// The outcomes of places by number: their folded texts and the numbers of
// their towns (match_place_town), with the outcomes of recent pairs kept in
// slots (one comparer per thread; what it keeps never changes a result).
struct PlaceComparer {
    const std::vector<std::string_view>* keys;  ///< folded place by number; [0] is none
    const std::vector<uint32_t>* towns;         ///< the number of each place's town
    const std::vector<const EventAddress*>* addresses;  ///< address by number; [0] is none
    const StableIdNumbers* ids;  ///< the stable identifiers of a card by number
    RecentSlots<PlaceOutcome, 8, 12> recent = {};  ///< by the pair of numbers
    PlaceOutcome compare(uint32_t a, uint32_t b);
    AddressOutcome address(uint32_t a, uint32_t b) const
    {
        return match_address_outcome((*addresses)[a], (*addresses)[b]);
    }
};
