// What database 2's record of a matched person or family adds to database
// 1's: the part of merge that compares two records. Internal to suite/merge.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "merge.h"

// A pointer value of one database as the output xref, or empty when it names
// no record that is written.
using MergeResolve = std::function<std::string_view(std::string_view)>;

// Index past the subtree of lines[i] (the next line at its level or above).
size_t merge_subtree_end(const std::vector<StoredLine>& lines, size_t i);

// Whether GEDCOM 5.5.1 allows a source citation below a level-1 line with
// this tag of an INDI or FAM record (events, attributes, names,
// associations).
bool merge_citable(std::string_view tag);

struct FactAdditions {
    struct Whole {
        size_t begin, end;  ///< a level-1 subtree of b, added after a's lines
        std::string note;   ///< what it conflicts with in a ("" when nothing)
    };
    struct Extension {
        size_t at;                                   ///< a level-1 line of a
        std::vector<std::pair<size_t, size_t>> add;  ///< level-2 subtrees of b added below it
    };
    std::vector<Whole> whole;
    std::vector<Extension> extend;  ///< by at, ascending
    std::vector<std::string> notes;  ///< level-1 NOTEs on values that cannot be given twice (SEX)
    bool empty() const { return whole.empty() && extend.empty() && notes.empty(); }
};

// Compares the level-1 subtrees of b (database 2's record) with those of a
// (database 1's), pointers compared as they will be written:
//   - one that a has as it is (or that a's has all of) adds nothing; nor do
//     our own lines, CHAN and RIN, nor one whose value points nowhere;
//   - one with the tag and value of one of a's (a BIRT and a BIRT, a NAME
//     and the same NAME) adds the level-2 lines a's lacks below a's, unless
//     they conflict: a DATE, PLAC, AGE, TYPE, CAUS, AGNC or ADDR that a's
//     gives otherwise; then it is added beside a's whole, with a note;
//   - a SEX other than a's (and not U) becomes a note; RESN, RFN and AFN
//     are taken only when a has none;
//   - anything else is added as it is (another NAME, an OCCU, a FAMS).
// file2 names database 2's file in the notes.
FactAdditions merge_facts(const std::vector<StoredLine>& a, const MergeResolve& resolveA,
                          const std::vector<StoredLine>& b, const MergeResolve& resolveB,
                          std::string_view file2);
