// What other people's trees and census-style records show that the noise
// rates and the export forms do not, for the pair writer: a place of
// residence (RESI), a given name replaced by another or misspelt past
// Jaro-Winkler, a birth date replaced outright, a married-in woman's maiden
// name unrecorded, a residence's street address. Internal to bench/gen; its own random stream (so that the
// other deviations of a tree stay as they were).
//
// Rates in parts per million. Per person, both trees alike: a known place of
// residence 50% (the town of the death, else of the birth), of those a
// street address 30% (the household's: of the person's first marriage, else
// of the parents, so that spouses, children and namesakes of one house share
// it). Per tree, times the noise level X: the residence left out 30%, another
// town 15% (with another address); the street misspelt 10%, the house number
// another 5%; the call
// name replaced by another of the person's names table 3%, misspelt with
// two slips 4%; the birth date replaced by one of another year 3%; a woman
// who married in without her maiden name 10%.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gen.h"

namespace gen {

// One INDI as a tree writes it, the parts the phenomena may change.
struct PhenomenaTarget {
    std::vector<std::string>* given;  ///< given names
    std::string* surname;
    std::string* birthDate;           ///< the BIRT DATE value; null: no birth date
    std::string* residence;           ///< set: the PLAC of a RESI to write
    std::string* address;             ///< set: its ADDR
};

// Applies the phenomena to person `index` of pop as tree `tree` (1 or 2)
// writes it, at noise level `level`.
void apply_phenomena(const Population& pop, size_t index, uint64_t seed, int tree, double level,
                     const PhenomenaTarget& target);

}  // namespace gen
