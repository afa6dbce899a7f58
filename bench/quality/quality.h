// match_quality: how well match.csv agrees with a truth file of pairs.
// Reads RFC 4180 CSV (quoted fields with commas, doubled quotes and line
// breaks; CR LF or LF rows), takes the `matched` rows of match.csv as the
// predicted pairs (xref1 of database 1's tree, xref2 of database 2's) and
// scores them against the truth rows (xref1,xref2). Xrefs are compared
// without their enclosing @ signs and the apostrophe that match.csv puts
// before a cell beginning with @, so "'@I7@", "@I7@" and "I7" are the same.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quality {

using Row = std::vector<std::string>;

// Splits CSV text into rows of fields. Returns false and sets *error (with
// the line number where the bad row starts) on an unterminated quote or a
// quote inside an unquoted field. A final line end is optional; empty lines
// are skipped.
bool parse_csv(std::string_view text, std::vector<Row>* rows, std::string* error);

using Pair = std::pair<std::string, std::string>;

// The matched pairs of match.csv. When file1/file2 are not empty, only rows
// whose file1 and file2 name those files (as written, or by their last path
// component) count. False with *error on a wrong header, a row of the wrong
// width or an unknown status.
bool predicted_pairs(const std::vector<Row>& rows, std::string_view file1, std::string_view file2,
                     std::set<Pair>* pairs, std::string* error);

// The truth pairs; false with *error on a wrong header or row width.
bool truth_pairs(const std::vector<Row>& rows, std::set<Pair>* pairs, std::string* error);

// A truth file in either form: CSV with the header xref1,xref2 (gedgen's), or
// one pair a line as two xrefs separated by blanks ("@I1070@ @P85@", the form
// of the FEBRL sets in ../shared/data/febrl). False with *error on a line of
// another shape.
bool read_truth(std::string_view text, std::set<Pair>* pairs, std::string* error);

// Every reported pair of match.csv (matched and probable) with its score.
struct Scored {
    Pair pair;
    int score = 0;
    bool matched = false;
};
bool scored_pairs(const std::vector<Row>& rows, std::string_view file1, std::string_view file2,
                  std::vector<Scored>* pairs, std::string* error);

// The figures of a whole run, as lines of text: precision, recall and F1 of
// the matched pairs and of the matched and probable ones together; the
// calibration table (per band of ten points of score: pairs, true ones,
// their share against the band's middle, and whether a band of at least 100
// pairs lies within 10 points of it); the Brier score of the reported pairs
// (score / 100 against 1 for a true pair, 0 for another).
std::string format_full(const std::vector<Scored>& pairs, const std::set<Pair>& truth);

struct Score {
    size_t predicted = 0;  ///< distinct matched pairs
    size_t truth = 0;      ///< distinct truth pairs
    size_t correct = 0;    ///< pairs in both
    double precision = 0;  ///< correct / predicted; 1 when both sets are empty
    double recall = 0;     ///< correct / truth; 1 when both sets are empty
    double f1 = 0;         ///< harmonic mean of the two; 0 when both are 0
};

Score score(const std::set<Pair>& predicted, const std::set<Pair>& truth);

// "precision 0.9950  recall 0.9800  F1 0.9874  (predicted 980, true 1000, correct 975)\n"
std::string format_score(const Score& s);

// The pairs that went wrong, one a line, sorted: "wrong I3,I8\n" for each
// predicted pair not in the truth, then "missed I4,I6\n" for each truth pair
// not predicted.
std::string format_errors(const std::set<Pair>& predicted, const std::set<Pair>& truth);

}  // namespace quality
