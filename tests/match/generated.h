// Test fixture: a pair of trees that gedgen writes, as texts.
#pragma once

#include <cstdint>
#include <string>

struct GeneratedPair {
    std::string a, b, truth;  ///< tree A, tree B, the truth file
};

// The pair gedgen writes for persons, seed and noise; a failure to write it
// fails the test.
GeneratedPair generated_pair(int32_t persons, uint64_t seed, double noise);
