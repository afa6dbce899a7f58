// match, comparison: what the comparison files (compare_names.cpp,
// compare_facts.cpp) share and no caller needs. Callers use compare.h.
#pragma once

// Jaro-Winkler at or above this is a typo or a spelling variant (Smith/Smyth
// 0.89 falls below, so it is caught by the phonetic codes instead). Names and
// places are held to the same likeness.
inline constexpr double NAME_JW_CLOSE = 0.9;
