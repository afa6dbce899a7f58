// What a run of load.exe tells as it goes: the log (the LOGGING file) and
// the progress line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace loader {

// Appends to the LOGGING file in the current directory; does nothing when
// LOGGING is empty.
struct Log {
    FILE* file = nullptr;

    void line(const std::string& text)
    {
        if (file != nullptr)
            std::fprintf(file, "%s\n", text.c_str());
    }
    ~Log()
    {
        if (file != nullptr)
            std::fclose(file);
    }
};

// The log goes in the current directory: a value naming anything else, or a
// file of the workspace that appending to would damage, is refused (false,
// with *why saying so).
bool log_name_ok(std::string_view name, std::string_view gedcom, std::string* why);

// On a terminal, a run over a large file shows its percentage in the front
// end's status-line format; otherwise it shows nothing.
struct Progress {
    bool on = false;
    int shownPercent = -1;
    const char* label = "";

    void start(const char* what, std::size_t inputSize);
    // done and total in any unit; passes counts 0-based pass of passes.
    void show(std::size_t done, std::size_t total, int pass, int passes);
};

}  // namespace loader
