// Names, dates and identifiers in the forms real exports write them, for the
// pair writer: other date formats and languages, miscopied dates, married
// names, titles and designations, initials and nicknames, names in Hebrew,
// Arabic and Cyrillic script against their romanisations, and stable
// identifiers. Internal to bench/gen; its own tables, its own random stream
// (so that the other deviations of a tree stay as they were).
//
// Rates at noise level 1, in parts per million, scaled like NoiseRates:
//   per person (both trees alike): a name in another script 6%, a noble
//     known by title and territory 6%, a _UID both trees share 30%, a
//     FamilySearch id 20% (each tree writes it with one chance in two)
//   per tree: a date in another form 40% per date, a full date miscopied 6%
//     per date, given name and surname swapped 6%, surname left out 6%, a
//     married woman under her husband's name 40%, middle names as initials
//     15%, a quoted nickname 8%, the first given name dropped 10%, the
//     surname in capitals 15%, underscores for blanks 5%, a _UID of the
//     tree's own 50% of those without the shared one
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gen.h"

namespace gen {

// One INDI as a tree writes it, the parts the forms may change.
struct FormTarget {
    std::vector<std::string>* given;       ///< given names
    std::string* surname;
    std::string* nameValue;                ///< set: the NAME value as written (no GIVN/SURN)
    std::vector<std::string>* nameLines;   ///< lines after NAME, with their levels ("2 TYPE married")
    std::vector<std::string*> dates;       ///< the DATE values of the person's events
};

// Applies the forms to person `index` of pop as tree `tree` (1 or 2) writes it.
void apply_forms(const Population& pop, size_t index, uint64_t seed, int tree, double level,
                 const FormTarget& target);

}  // namespace gen
