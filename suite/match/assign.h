// match, assignment: a one-to-one choice among scored pairs, each person of
// either database in at most one chosen pair.
//
// The choice is deterministic: best total weight first, ties by the lower
// index in database 1, then database 2, whatever the threads. Decisions a
// person has made about pairs (this pair is one person, that pair is not)
// are meant to come in here, as pairs taken before any score and pairs never
// taken, so that one-to-one still holds around them.
#pragma once

#include <vector>

#include "model.h"

// The pairs of pairs scoring minScore or more chosen one to one, sorted by
// (a, b). A pair decided the same (MatchPair::decided) is taken whatever its
// score and before every other; pairs decided different are not in the list
// at all (match_databases leaves them out).
std::vector<MatchPair> match_assign(const std::vector<MatchPair>& pairs, int minScore);
