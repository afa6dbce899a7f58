// The maps between the two runs of a load: data/foreign1 (the file's INDI
// xrefs -> person ids) and data/foreign2 (its FAM xrefs -> the family ids
// run 1 reserved), written by run 1 and read by run 2. The format is in
// docs/database.md.
#pragma once

#include <cstdint>
#include <string>

#include "common.h"
#include "db.h"
#include "xref.h"

namespace loader {

// Writes the map of one kind from ids (the entries of that kind, in the
// order the records came in the file), through a temporary file and a rename.
bool write_map(DbKind kind, int number, const std::string& file, const IdList& ids,
               Failure* failure);

// Reads the map of one kind for mode's database and file into *map; refuses
// one missing, cut short, or made for another file or database. Families'
// ids also widen [*firstFamily, *lastFamily].
bool read_map(DbKind kind, const Mode& mode, const std::string& file, XrefTable* map,
              int32_t* firstFamily, int32_t* lastFamily, Failure* failure);

}  // namespace loader
