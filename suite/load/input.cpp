// Reading the GEDCOM file.

#include "input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace loader {

namespace {

bool read_whole_file(const std::string& path, std::string* raw, Failure* failure)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        *failure = {LOAD_EXIT_INPUT, shown(path) + ": cannot be opened: " + std::strerror(errno)};
        return false;
    }
    raw->clear();
    int64_t size = platform_file_size(path.c_str());
    if (size > 0)
        raw->reserve(static_cast<std::size_t>(size));
    std::vector<char> chunk(1 << 16);
    std::size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), f.get())) > 0)
        raw->append(chunk.data(), got);
    if (std::ferror(f.get())) {
        *failure = {LOAD_EXIT_INPUT, shown(path) + ": cannot be read: " + std::strerror(errno)};
        return false;
    }
    return true;
}

}  // namespace

// A file that cannot be mapped (a directory, an empty file, a pipe) is read
// the ordinary way, which also finds the words for what is wrong with it.
bool read_input(const std::string& path, InputBytes* input, Failure* failure)
{
    input->mapped = platform_map_file(path.c_str(), &input->mappedSize);
    return input->mapped != nullptr || read_whole_file(path, &input->copy, failure);
}

}  // namespace loader
