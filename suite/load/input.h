// The GEDCOM file's bytes as load.exe reads them. (Their conversion to the
// text every later step reads is decode_gedcom, load.h, in charset.cpp.)
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common.h"
#include "platform/platform.h"

namespace loader {

// The GEDCOM file's bytes: a read-only mapping of it where the system gives
// one, else a copy read with stdio. (bench/load/run.sh, 300 000 persons,
// 61 MB: reading the file into memory took 70 ms of each run, mapping it
// 7 ms.) Not copyable: the mapping goes with its one owner.
struct InputBytes {
    const char* mapped = nullptr;
    uint64_t mappedSize = 0;
    std::string copy;

    InputBytes() = default;
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;
    ~InputBytes() { release(); }

    std::string_view bytes() const
    {
        return mapped != nullptr ? std::string_view(mapped, static_cast<std::size_t>(mappedSize))
                                 : std::string_view(copy);
    }
    // True when view lies in these bytes.
    bool holds(std::string_view view) const
    {
        std::string_view all = bytes();
        std::less<const char*> before;  // a total order even for unrelated pointers
        return !view.empty() && !before(view.data(), all.data()) &&
               before(view.data(), all.data() + all.size());
    }
    void release()
    {
        if (mapped != nullptr)
            platform_unmap_file(mapped, mappedSize);
        mapped = nullptr;
        mappedSize = 0;
        std::string().swap(copy);
    }
};


// Reads the GEDCOM file at path into *input: mapped where it can be, else
// read the ordinary way. False with *failure set when it cannot be read.
bool read_input(const std::string& path, InputBytes* input, Failure* failure);

}  // namespace loader
