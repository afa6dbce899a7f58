// match, comparison: what the comparison files (compare_names.cpp,
// compare_further.cpp, compare_facts.cpp) share and no caller needs.
// Callers use compare.h.
#pragma once

#include "compare.h"

#include <cstddef>
#include <string_view>

// Jaro-Winkler at or above this is a typo or a spelling variant (Smith/Smyth
// 0.89 falls below, so it is caught by the phonetic codes instead). Names and
// places are held to the same likeness.
inline constexpr double NAME_JW_CLOSE = 0.9;

// An equal phonetic code counts only with some likeness of spelling as well:
// Daitch-Mokotoff codes are coarse (Thwaite and David share 373000), while
// Kohn and Cohn (0.83) are the cases the codes are for.
inline constexpr double PHONETIC_JW_MIN = 0.75;
// One slip of the pen (Adan for Adam, Jphn for John) in a name of at least
// this many letters; in shorter names one letter is too much of the name.
inline constexpr size_t TYPO_MIN_LENGTH = 3;

// Names this unlike are not one name in two romanisations (Tschaikowsky and
// Chaikovsky are 0.83 apart); the keys are made only above it.
inline constexpr double ROMANISED_JW_MIN = 0.7;

// Two names alike once written in one romanisation (match_romanisation_key):
// equal, or a long name one slip apart (Alexander, Aleksandr); jw is their
// Jaro-Winkler likeness.
bool romanised_alike(std::string_view a, std::string_view b, double jw);

// Two different folded surnames spelt alike, jw being their Jaro-Winkler
// likeness: a typo, a sound-alike (phonetic() tells whether a phonetic code
// of the two agrees; asked last), or another romanisation.
template <typename Phonetic>
inline bool surnames_alike(std::string_view a, std::string_view b, double jw, const Phonetic& phonetic)
{
    return jw >= NAME_JW_CLOSE || (a.size() >= TYPO_MIN_LENGTH && match_edit_distance(a, b, 1) <= 1)
           || romanised_alike(a, b, jw) || (jw >= PHONETIC_JW_MIN && phonetic());
}

// match_compare_dates the general way, for any two dates: what
// match_compare_dates gives, which takes a shorter way for two dates of one
// day each.
DateOutcome match_compare_dates_general(const MatchDate& a, const MatchDate& b);
