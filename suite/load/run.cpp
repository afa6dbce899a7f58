// What both runs of load.exe share: preparing a run and appending what it
// stores.

#include "run.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "store.h"

namespace loader {

namespace {

// The log: a plain name in the current directory (log_name_ok), opened
// without following a link and only when it is a regular file or none, and
// never a file that is also the GEDCOM file or a file of the workspace under
// another name.
bool open_log(Run* run, const std::string& logging, Failure* failure)
{
    std::string why;
    // The name is judged before anything is opened, so a refused value leaves no file behind.
    if (!log_name_ok(logging, run->file, &why)) {
        *failure = {LOAD_EXIT_USAGE, "LOGGING value " + shown(logging) + " " + why};
        return false;
    }
    PlatformFileId id;
    FILE* file = platform_open_log(logging.c_str(), &id);
    if (file == nullptr) {
        // Building the message may change errno, so it is kept first.
        int saved = errno;
        *failure = {LOAD_EXIT_USAGE,
                    saved == ELOOP || saved == EINVAL || saved == ENXIO
                        ? "LOGGING value " + shown(logging) +
                              " is not a regular file (a link, a FIFO or a device): the log must "
                              "be a plain file"
                        : shown(logging) + ": cannot be opened for the log: " + std::strerror(saved)};
        return false;
    }
    PlatformFileId other;
    // Comparing file ids catches what the name check cannot, such as a hard link to the GEDCOM
    // file under another name. When the id cannot be had, this comparison is skipped.
    if (platform_file_id(run->file.c_str(), &other) == 0 && other == id)
        why = "names the GEDCOM file";
    static const char* const workspaceFiles[] = {"configm", "tivmor.doc", "tivmor", "load.exe",
                                                 "match", "match.csv"};
    for (const char* f : workspaceFiles)
        if (why.empty() && platform_file_id(f, &other) == 0 && other == id)
            why = "names a file of the workspace";
    if (why.empty() && platform_dir_holds("data", id))
        why = "names a file of the workspace";
    if (!why.empty()) {
        // run->log does not own the file yet, so it has to be closed here.
        std::fclose(file);
        *failure = {LOAD_EXIT_USAGE, "LOGGING value " + shown(logging) + " " + why};
        return false;
    }
    // From here on the destructor of Log closes the file.
    run->log.file = file;
    return true;
}

}  // namespace

bool prepare(Run* run, const std::string& logging, Failure* failure)
{
    // The log comes first because the later steps write to it; with an empty LOGGING value
    // run->log.file stays null and its lines go nowhere.
    if (!logging.empty() && !open_log(run, logging, failure))
        return false;
    if (platform_make_dir("data") != 0) {
        *failure = {LOAD_EXIT_DATABASE, std::string("data: cannot be made: ") + std::strerror(errno)};
        return false;
    }
    std::string error;
    std::string holder = std::string("load.exe ") + run->mode->name;
    // The lock is taken before the master is read, so that what run->info holds stays true for the
    // rest of the run. It lives in run->lock, past the end of this function.
    if (!db_lock(true, holder.c_str(), &run->lock, &error)) {
        *failure = {LOAD_EXIT_DATABASE, error};
        return false;
    }
    DbState state = db_read_info(run->mode->number, &run->info, &error);
    // Only a damaged database stops the run; with any other state it goes on with what
    // db_read_info left in run->info.
    if (state == DbState::damaged) {
        *failure = {LOAD_EXIT_DATABASE, error + " (database " + std::to_string(run->mode->number) +
                                            " is damaged; start it anew)"};
        return false;
    }
    if (!read_input(run->file, &run->raw, failure))
        return false;
    if (run->raw.gedzip && run->mode->run == 1) {
        // The media of the archive, once per load; line numbers in the log
        // are those of its gedcom.ged.
        run->log.line(shown(run->file) + ": a GEDZIP archive: gedcom.ged read, " +
                      std::to_string(run->raw.archive.size()) + " other file" +
                      (run->raw.archive.size() == 1 ? "" : "s") + " in it");
        for (const ArchiveFile& f : run->raw.archive)
            run->log.line(shown(run->file) + ": in the archive: " + shown(f.name) + " (" +
                          std::to_string(f.size) + " bytes)");
    }
    // Depending on the file, input.text is a view of raw.bytes or of its own converted string. The
    // holds test below tells which, and releasing raw in the first case would leave text pointing
    // at freed memory.
    decode_gedcom(run->raw.bytes, &run->input);
    if (!run->raw.holds(run->input.text))
        run->raw.release();  // converted: the file's own bytes are no longer needed
    if (!run->input.note.empty())
        run->log.line(shown(run->file) + ": read as " + run->input.charset + " (" +
                      run->input.note + ")");
    if (run->input.replaced > 0)
        run->log.line(at_line(run->file, run->input.firstBadLine) + ": " +
                      std::to_string(run->input.replaced) + " bytes not valid in " +
                      run->input.charset + " replaced by U+FFFD (the first on this line)");
    if (run->input.nuls > 0)
        run->log.line(at_line(run->file, run->input.firstNulLine) + ": " +
                      std::to_string(run->input.nuls) + " NUL byte" +
                      (run->input.nuls == 1 ? "" : "s") + " left out (the first on this line)");
    return true;
}

bool check_head(const Run& run, const InputRecord& record, Failure* failure)
{
    // Both parts count: a HEAD line at level 1 is refused as well.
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
    // Kept because write and finish name the file in their messages.
    path = to;
    file = platform_open_append(path.c_str());
    if (file == nullptr) {
        *failure = {LOAD_EXIT_DATABASE, path + ": cannot be written: " + std::strerror(errno)};
        return false;
    }
    constexpr std::size_t size = 1 << 20;
    buffer.reset(new char[size]);
    // setvbuf has to come before any other operation on the stream, so the buffer is set before
    // the first write.
    std::setvbuf(file, buffer.get(), _IOFBF, size);
    return true;
}

bool Appender::write(const char* data, std::size_t size, Failure* failure)
{
    if (size == 0 || std::fwrite(data, 1, size, file) == size) {
        // Size and checksum grow only after a write succeeded, and in the order of the calls. Run
        // 1 records them as indiBytes and indiSum, so bytes appended by another route would not be
        // accounted for.
        bytes += size;
        sum.add(data, size);
        // Have the disk start on what is written every 8 MiB, so that
        // finish's sync waits for the last part only: the sync of the
        // 63 MB of persons of the 300 000-person file went from 84 ms
        // to 33 ms (strace -T).
        if (bytes - started >= (8u << 20)) {
            // Counting restarts at the present size, not at a multiple of 8 MiB: after writes of 5
            // and 4 MiB the request goes out at 9, and the next is due at 17.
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
    // Taken before fclose, which may change errno.
    int saved = errno;
    // fclose stands first in the expression so that it runs even when the sync failed; the other
    // way round, && would skip it and leave the stream open.
    ok = std::fclose(file) == 0 && ok;
    // Keeps the destructor from closing the stream a second time.
    file = nullptr;
    if (!ok) {
        *failure = {LOAD_EXIT_DATABASE, path + ": cannot be written: " + std::strerror(saved)};
        return false;
    }
    return true;
}

Appender::~Appender()
{
    // Reached with an open file when a run gives up between open and finish. The members are
    // destroyed after this body, so buffer is still there when fclose flushes it.
    if (file != nullptr)
        std::fclose(file);
}

bool fits(const Run& run, const InputRecord& record, std::size_t stored, Failure* failure)
{
    // stored must stay more than 16 bytes below the limit. For a person, run 1 has already added
    // 12 bytes per open pointer, so two pointers count as 24 more than the text held so far.
    if (stored + 16 < static_cast<std::size_t>(DB_RECORD_LIMIT))
        return true;
    *failure = {LOAD_EXIT_INPUT, at_line(run.file, record.line) + ": record too long to store"};
    return false;
}

std::string kept_apart(int64_t repeated, int64_t noXref)
{
    // With both counts 0 the text stays empty; run 1 therefore leaves out the whole part, its
    // leading "; " included.
    std::string text;
    if (repeated > 0)
        text = std::to_string(repeated) + " with the xref of an earlier record";
    if (noXref > 0)
        text += (text.empty() ? "" : ", ") + std::to_string(noXref) + " without an xref";
    return text;
}

std::string id_range(char letter, int32_t first, int32_t count)
{
    // Without this case, a count of 0 from id 5 would read as @I5@..@I4@.
    if (count == 0)
        return "none";
    return "@" + std::string(1, letter) + std::to_string(first) + "@..@" + letter +
           std::to_string(first + count - 1) + "@";
}

bool read_through(const Run& run, bool none, Failure* failure)
{
    // The reader's own failure is tested first: when it stops on the very first record, none is
    // true as well, and the message below would replace the real cause.
    if (failure->status != LOAD_EXIT_OK)
        return false;
    if (none) {
        *failure = {LOAD_EXIT_INPUT, shown(run.file) + ": not a GEDCOM file (it holds no records)"};
        return false;
    }
    return true;
}

void log_xref(Run* run, const InputRecord& record, char letter, int32_t id, int32_t earlier,
              int64_t* noXref, int64_t* repeated)
{
    const char* tag = letter == 'I' ? "INDI" : "FAM";
    std::string_view xref = record.xref;
    // Independent of the cases below, so a record with a blank in its xref may get two lines in
    // the log.
    if (record.blankInXref)
        run->log.line(at_line(run->file, record.line) + ": " + tag + " " + shown(xref) +
                      ": an xref with a blank in it, taken whole");
    // This case goes first; it does not look at earlier, for which run 1 passes 0 when there is no
    // xref.
    if (xref.empty()) {
        ++*noXref;
        run->log.line(at_line(run->file, record.line) + ": " + tag + " without an xref: kept as @" +
                      letter + std::to_string(id) + "@ (nothing can point to it)");
    } else if (earlier != 0) {
        ++*repeated;
        std::string target;
        // The sign picks the letter: 12 becomes person I12 and -12 family F12. A person may thus
        // turn out to repeat the xref of a family, since run 1 keeps both in one table.
        append_id(&target, earlier > 0 ? 'I' : 'F', earlier > 0 ? earlier : -earlier);
        run->log.line(at_line(run->file, record.line) + ": " + tag + " " + shown(xref) +
                      " has the xref of an earlier record: kept as @" + letter + std::to_string(id) +
                      "@; pointers to " + shown(xref) + " go to the earlier one, " + target);
    }
}

std::string links_summary(const Counters& counters)
{
    // The skipped links are given even when there are none, so the summary has this part in every
    // case.
    return "links skipped: " + std::to_string(counters.danglingSkipped) +
           (counters.voided > 0 ? "; pointers to no record stored as @VOID@: " +
                                      std::to_string(counters.voided)
                                : "") +
           (counters.linesLost > 0 ? "; unreadable lines skipped: " + std::to_string(counters.linesLost) : "") +
           (counters.linesChanged > 0 ? "; lines changed: " + std::to_string(counters.linesChanged) : "");
}

}  // namespace loader
