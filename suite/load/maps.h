// The maps between the two runs of a load: data/foreign1 (the file's INDI
// xrefs -> person ids) and data/foreign2 (its FAM xrefs -> the family ids
// run 1 reserved, and the xrefs of its other records -> the ids reserved for
// them), written by run 1 and read by run 2. The format is in
// docs/database.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common.h"
#include "db.h"
#include "input.h"
#include "xref.h"

namespace loader {

// What run 1 did, for run 2 to commit: the master it started from, what it
// appended to the indi file, and the file it read. Both maps carry it, so
// run 2 takes only a pair of maps that belong together, on the database as
// run 1 left it, with the file run 1 read.
struct PendingLoad {
    uint64_t baseIndi = 0, baseFam = 0;     ///< committed lengths run 1 started from
    int32_t basePersons = 0, baseFamilies = 0;
    int32_t baseNextPerson = 1, baseNextFamily = 1;
    uint64_t baseLoads = 0;                 ///< loads committed then
    uint64_t indiBytes = 0;                 ///< what run 1 appended to the indi file
    uint64_t indiSum = 0;                   ///< DbChecksum of it
    int32_t persons = 0;                    ///< persons in it
    int32_t nextPerson = 1, nextFamily = 1; ///< the ids after run 1 (families reserved)
    InputStamp input;

    bool operator==(const PendingLoad& o) const;
    // True when info is the master run 1 started from.
    bool based_on(const DbInfo& info) const;
};

// Writes the map of one kind from ids (the entries of that kind, in the
// order the records came in the file: for persons the first of each xref,
// for families every FAM record, "-" standing for a missing xref), through a
// temporary file and a rename.
bool write_map(DbKind kind, int number, const std::string& file, const PendingLoad& pending,
               const IdList& ids, Failure* failure);

// One FAM record of the file as run 1 met it: its xref (empty for none) and
// the id reserved for it.
struct FamilySlot {
    std::string xref;
    int32_t id;
};

// Reads the map of one kind for mode's database and file into *map (the
// first record with each xref); refuses one missing, cut short, or made for
// another file or database. The family map also gives every FAM record in
// file order, repeated xrefs and records without one included (*families),
// which is how run 2 finds the id of each, and the ids reserved for the
// other records (*others).
bool read_map(DbKind kind, const Mode& mode, const std::string& file, PendingLoad* pending,
              XrefTable* map, OtherIds* others, std::vector<FamilySlot>* families,
              Failure* failure);

}  // namespace loader
