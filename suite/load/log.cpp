// The log and the progress line of load.exe.

#include "log.h"

#include "platform/platform.h"

namespace loader {

// Judges a LOGGING value by its text alone, without touching the disk, and draws a run's
// percentage on standard output. Progress::start decides once whether anything is drawn; until it
// has been called, show does nothing, because on begins false.
bool log_name_ok(std::string_view name, std::string_view gedcom, std::string* why)
{
    static const char* const workspaceFiles[] = {"configm", "tivmor.doc", "tivmor",
                                                 "load.exe", "match",     "data"};
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        name == "." || name == "..") {
        *why = "is a path; give a plain file name (the log goes in the current directory)";
        return false;
    }
    for (const char* f : workspaceFiles)
        if (name == f) {
            *why = "names a file of the workspace";
            return false;
        }
    if (name == gedcom) {
        *why = "names the GEDCOM file";
        return false;
    }
    return true;
}

void Progress::start(const char* what, std::size_t inputSize)
{
    label = what;
    on = inputSize >= (256u << 10) && platform_is_terminal(stdout);
}

void Progress::show(std::size_t done, std::size_t total, int pass, int passes)
{
    if (!on || total == 0)
        return;
    // Each pass takes an equal share: pass 1 of 2 (the second) with half its input done gives (100
    // + 50) / 2 = 75.
    int percent = static_cast<int>((100.0 * pass + 100.0 * static_cast<double>(done) /
                                                       static_cast<double>(total)) /
                                   passes);
    // Callers may report after each record; only a new whole percent reaches the terminal.
    if (percent == shownPercent)
        return;
    shownPercent = percent;
    std::printf("\r                                                                  \r%s %d%%",
                label, percent);
    std::fflush(stdout);
}

}  // namespace loader
