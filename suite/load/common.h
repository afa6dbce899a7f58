// load.exe's internal parts share these: the modes, a failure that stops a
// run, and outside text as a message shows it. (Internal: the program's
// contract is load.h.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "load.h"

namespace loader {

struct Mode {
    const char* name;  ///< as the front end passes it
    int number;        ///< database 1 or 2
    int run;           ///< 1: individuals, 2: families
};

// loaddata, loadfam, loaddat2, loadfam2; null for anything else.
const Mode* find_mode(std::string_view name);

// A run that cannot go on: its exit status and the one line for standard error.
struct Failure {
    int status = LOAD_EXIT_OK;
    std::string message;
};

// Outside text (file names, xrefs) as it appears in a message: control
// characters become '?', so a name can never break the line or move the
// terminal's cursor.
std::string shown(std::string_view text);

// "file:line", the file shown as above.
std::string at_line(const std::string& file, int64_t line);

}  // namespace loader
