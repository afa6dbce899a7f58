// The GEDCOM file's bytes as load.exe reads them. (Their conversion to the
// text every later step reads is decode_gedcom, load.h, in charset.cpp.)
//
// The file is read once per run into memory of the run's own, never mapped:
// a file changed or cut while a run reads it can then not pull the bytes
// from under it. Its first bytes are looked at before anything is allocated
// in proportion to its size, so that a large file that is no GEDCOM is
// refused at once. Only a regular file is read: the two runs of a load each
// read it, so a pipe (which the first run would empty) is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common.h"
#include "gedzip.h"
#include "platform/platform.h"

namespace loader {

// What identifies the file a run read: run 2 refuses a file that is not the
// one run 1 read.
struct InputStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    uint64_t sum = 0;  ///< db_checksum of all its bytes
    bool operator==(const InputStamp& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && sum == o.sum;
    }
};

struct InputBytes {
    std::string bytes;  ///< the whole file; of an archive, its gedcom.ged
    InputStamp stamp;   ///< of the file as it is (an archive: the archive)
    bool gedzip = false;                ///< the file is a GEDZIP archive
    std::vector<ArchiveFile> archive;   ///< its files besides gedcom.ged

    // True when view lies in these bytes.
    bool holds(std::string_view view) const
    {
        std::less<const char*> before;  // a total order even for unrelated pointers
        return !view.empty() && !before(view.data(), bytes.data()) &&
               before(view.data(), bytes.data() + bytes.size());
    }
    // Frees the bytes (once converted, they are no longer needed).
    void release() { std::string().swap(bytes); }
};

// How many bytes the first look takes before the rest is read.
inline constexpr std::size_t INPUT_FIRST_LOOK = 64 * 1024;

// Looks at the first bytes of a file: the reason it is no GEDCOM file (a
// message after "file" or "file:line"), or empty when it may be one. whole
// tells that first is the whole file.
std::string not_gedcom(const std::string& file, std::string_view first, bool whole);

// Reads the GEDCOM file at path into *input; of a GEDZIP archive (gedzip.h),
// the gedcom.ged inside. False with *failure set when it cannot be read, is
// not a regular file, is empty, or its first bytes show it is not GEDCOM.
bool read_input(const std::string& path, InputBytes* input, Failure* failure);

}  // namespace loader
