// Helpers of the tests of blocking, assignment and relational evidence: a
// person's record as text, and the pairs of a match as (a, b).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "match.h"

inline std::vector<std::pair<int32_t, int32_t>> pairs_of(const std::vector<MatchPair>& pairs)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const MatchPair& p : pairs)
        out.emplace_back(p.a, p.b);
    return out;
}

// "0 @I<id>@ INDI" and then lines.
inline std::string indi(int id, const std::string& lines)
{
    return "0 @I" + std::to_string(id) + "@ INDI\n" + lines;
}
