// GEDCOM 7's GEDZIP archives (.gdz): a zip archive whose gedcom.ged is the
// GEDCOM file and whose other files are the media it refers to. load.exe
// reads gedcom.ged and lists the rest in the log. The zip format is libzip's
// (Debian's libzip), not read by hand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common.h"

namespace loader {

// True when bytes begin as a zip archive does ("PK\3\4").
bool is_zip(std::string_view bytes);

// A file of the archive besides gedcom.ged.
struct ArchiveFile {
    std::string name;   ///< its path in the archive
    uint64_t size = 0;  ///< uncompressed bytes
};

// Reads gedcom.ged out of the archive (the whole file's bytes, in memory)
// into *gedcom and the names of the other files, in archive order, into
// *others (folders left out). False with *failure set when the archive is
// damaged, holds no gedcom.ged, or it cannot be read (encrypted, a method
// libzip lacks, a checksum that does not agree, no memory).
bool read_gedzip(const std::string& file, std::string_view archive, std::string* gedcom,
                 std::vector<ArchiveFile>* others, Failure* failure);

}  // namespace loader
