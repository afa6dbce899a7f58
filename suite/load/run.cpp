// What both runs of load.exe share: preparing a run and appending what it
// stores.

#include "run.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace loader {

bool prepare(Run* run, const std::string& logging, Failure* failure)
{
    if (!logging.empty()) {
        std::string why;
        if (!log_name_ok(logging, run->file, &why)) {
            *failure = {LOAD_EXIT_USAGE, "LOGGING value " + shown(logging) + " " + why};
            return false;
        }
        run->log.file = std::fopen(logging.c_str(), "a");
        if (run->log.file == nullptr) {
            *failure = {LOAD_EXIT_USAGE,
                        shown(logging) + ": cannot be opened for the log: " + std::strerror(errno)};
            return false;
        }
    }
    if (platform_make_dir("data") != 0) {
        *failure = {LOAD_EXIT_DATABASE, std::string("data: cannot be made: ") + std::strerror(errno)};
        return false;
    }
    std::string error;
    DbState state = db_read_info(run->mode->number, &run->info, &error);
    if (state == DbState::damaged) {
        *failure = {LOAD_EXIT_DATABASE, error + " (database " + std::to_string(run->mode->number) +
                                            " is damaged; start it anew)"};
        return false;
    }
    if (!db_cut_uncommitted(run->info, &error)) {
        *failure = {LOAD_EXIT_DATABASE, error};
        return false;
    }
    if (!read_input(run->file, &run->raw, failure))
        return false;
    if (run->raw.bytes().empty()) {
        *failure = {LOAD_EXIT_INPUT, shown(run->file) + ": not a GEDCOM file (it is empty)"};
        return false;
    }
    decode_gedcom(run->raw.bytes(), &run->input);
    if (!run->raw.holds(run->input.text))
        run->raw.release();  // converted: the file's own bytes are no longer needed
    if (!run->input.note.empty())
        run->log.line(shown(run->file) + ": read as " + run->input.charset + " (" +
                      run->input.note + ")");
    if (run->input.replaced > 0)
        run->log.line(at_line(run->file, run->input.firstBadLine) + ": " +
                      std::to_string(run->input.replaced) + " bytes not valid in " +
                      run->input.charset + " replaced by U+FFFD (the first on this line)");
    return true;
}

bool check_head(const Run& run, const InputRecord& record, Failure* failure)
{
    if (record.level == 0 && record.tag == "HEAD")
        return true;
    *failure = {LOAD_EXIT_INPUT, at_line(run.file, record.line) +
                                     ": not a GEDCOM file (it does not begin with a HEAD record)"};
    return false;
}

// Appends stored records to a database file and forces them to disk; until

// A buffer of 1 MiB instead of stdio's 4 KiB: the 63 MB of persons of the
// 300 000-person file went out in 15 000 write calls, a twentieth of run 1
// (perf); now in 60.
bool Appender::open(const std::string& to, Failure* failure)
{
    path = to;
    file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        *failure = {LOAD_EXIT_DATABASE, path + ": cannot be written: " + std::strerror(errno)};
        return false;
    }
    constexpr std::size_t size = 1 << 20;
    buffer.reset(new char[size]);
    std::setvbuf(file, buffer.get(), _IOFBF, size);
    return true;
}

bool Appender::write(const char* data, std::size_t size, Failure* failure)
{
    if (size == 0 || std::fwrite(data, 1, size, file) == size) {
        bytes += size;
        // Have the disk start on what is written every 8 MiB, so that
        // finish's sync waits for the last part only: the sync of the
        // 63 MB of persons of the 300 000-person file went from 84 ms
        // to 33 ms (strace -T).
        if (bytes - started >= (8u << 20)) {
            started = bytes;
            if (platform_start_sync(file) != 0) {
                *failure = {LOAD_EXIT_DATABASE, path + ": cannot be written: " + std::strerror(errno)};
                return false;
            }
        }
        return true;
    }
    *failure = {LOAD_EXIT_DATABASE, path + ": cannot be written: " + std::strerror(errno)};
    return false;
}

bool Appender::finish(Failure* failure)
{
    bool ok = platform_sync(file) == 0;
    int saved = errno;
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    if (!ok) {
        *failure = {LOAD_EXIT_DATABASE, path + ": cannot be written: " + std::strerror(saved)};
        return false;
    }
    return true;
}

Appender::~Appender()
{
    if (file != nullptr)
        std::fclose(file);
}

bool fits(const Run& run, const InputRecord& record, std::size_t stored, Failure* failure)
{
    if (stored + 16 < static_cast<std::size_t>(DB_RECORD_LIMIT))
        return true;
    *failure = {LOAD_EXIT_INPUT, at_line(run.file, record.line) + ": record too long to store"};
    return false;
}

std::string id_range(char letter, int32_t first, int32_t count)
{
    if (count == 0)
        return "none";
    return "@" + std::string(1, letter) + std::to_string(first) + "@..@" + letter +
           std::to_string(first + count - 1) + "@";
}

}  // namespace loader
