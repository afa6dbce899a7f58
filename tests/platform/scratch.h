// A scratch directory for one test: made fresh, made the current directory
// for the test's lifetime, and removed with everything in it afterwards.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The constructor enters the new directory and the destructor steps back out before deleting it,
// so relative names given to write_file and read_file resolve inside it meanwhile.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = std::filesystem::temp_directory_path() / "tivmor-test.XXXXXX";
        // mkdtemp overwrites the six X's in pattern's own buffer, so made points into pattern.
        char* made = mkdtemp(pattern.data());
        if (made == nullptr)
            std::abort();
        path_ = made;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchDir()
    {
        std::filesystem::current_path(previous_);
        // Given an error code, remove_all doesn't throw filesystem errors out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

inline void write_file(const std::string& name, const std::string& content, mode_t mode = 0644)
{
    std::ofstream(name, std::ios::binary) << content;
    // chmod sets the exact mode, unaffected by the umask.
    chmod(name.c_str(), mode);
}

inline std::string read_file(const std::string& name)
{
    // A file that cannot be opened reads as "", just like an empty one.
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
