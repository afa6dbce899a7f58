// The one layer that talks to the operating system: processes, the command
// interpreter and files. Everything above it is portable; nothing else calls
// fork, exec, unlink, opendir, fsync or rename. Written for POSIX; the
// interface is small so that a DOS or Windows implementation can sit beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

// ---- Processes and the command interpreter ----

// Carries out one command line and returns its status, 0 meaning success.
// No shell ever runs: "del PATTERN" and "type FILE" are done here. A failure
// returns nonzero with errno set; any other command line is refused.
//
// The line is a command word (either case) and exactly one argument; '\' and
// '/' both separate directories. "del" deletes the regular files of one
// directory whose names match the last component (platform_name_matches);
// directories, symbolic links and other non-files are never deleted. Nothing
// matched gives ENOENT (EISDIR when only non-files matched); a file that
// cannot be deleted does not stop the others, and the first failure's errno is
// reported. "type" copies the file to standard output and flushes it. The
// interpreter itself prints nothing, not even for a "del" that finds nothing:
// the caller's own messages follow. Anything else is refused with EINVAL.
int platform_command(const char* commandLine);

// DOS wildcard match of one file name, without regard to case: '*' any run of
// characters, '?' exactly one. A pattern ending in '.' ("f*.", "*.") matches
// only names without an extension; one ending in ".*" also matches names
// without one, so "*.*" matches every name.
bool platform_name_matches(std::string_view pattern, std::string_view name);

// Runs program (a file in the current directory, never searched along PATH)
// with the null-terminated argument vector argv and waits for it. Status: 0 for
// exit code 0; the exit code; above 255 for an abnormal end (the signal in the
// upper byte); -1 when it cannot be started. Standard output is flushed first.
// A SIGCHLD ignored (as it may be inherited) or set with SA_NOCLDWAIT is set to
// its default for the run and put back afterwards, so the status is not lost.
int16_t platform_run(const char* program, const char* const* argv);

// Replaces the running program by program from the current directory, trying
// the name as it is, then with .com, .exe and .bat. Returns only when none of
// them starts. Standard output is flushed first.
void platform_replace(const char* program, const char* const* argv);

// The system's text for the last reported error (errno).
const char* platform_error_text();

// ---- Files (database storage of load.exe and match) ----

// True when the stream is a terminal.
bool platform_is_terminal(FILE* stream);

// Flushes the stream and forces its data to the disk. 0 on success.
int platform_sync(FILE* stream);

// Flushes the stream and has the system start writing its data to the disk
// without waiting for it, so that a later platform_sync has less left to
// wait for. 0 on success; where there is no such request it only flushes.
int platform_start_sync(FILE* stream);

// Cuts the file to length bytes. 0 on success.
int platform_truncate(const char* path, uint64_t length);

// The size of a regular file in bytes, or -1 when it does not exist or is
// not a regular file.
int64_t platform_file_size(const char* path);

// When a regular file was last modified, in seconds since 1970 (UTC), or -1
// when it does not exist or is not a regular file.
int64_t platform_file_time(const char* path);

// Creates a directory; 0 on success or when it already exists.
int platform_make_dir(const char* path);

// Removes one file; 0 on success or when it did not exist.
int platform_remove(const char* path);

// Maps a regular, non-empty file read-only into memory and sets *size to its
// length. Null when it cannot be opened or mapped, is empty or is not a
// regular file: the caller then reads it the ordinary way. Release it with
// platform_unmap_file.
const char* platform_map_file(const char* path, uint64_t* size);
void platform_unmap_file(const char* data, uint64_t size);

// Advises the system that [data, data + size), memory the caller owns and
// is about to fill, is best backed by large pages; whole large pages inside
// the range only. Changes nothing a program can see but the number of page
// faults; does nothing where there is no such advice.
void platform_advise_large_pages(void* data, std::size_t size);
// Gives the system back the pages wholly inside [data, data + size), memory
// the caller owns and no longer needs: they read as zeros afterwards and
// take memory again only when written. For a large buffer about to be
// freed into a heap that keeps what is freed (its pages would stay with the
// process until the heap is trimmed). Does nothing where there is no such
// call.
void platform_release_pages(void* data, std::size_t size);

// Opens path for reading ("rb") as a stream that ends after its first length
// bytes, whatever lies beyond them; seeking and telling work within that
// prefix. Null (errno set) when the file cannot be opened or is shorter than
// length. Close it with fclose.
FILE* platform_open_prefix(const char* path, uint64_t length);

// ---- Whole files written atomically ----
//
// Every file the suite replaces (a database master, the maps between the
// runs of a load, match.csv) is written under a temporary name, forced to
// disk, renamed over the old one and made durable with a sync of its
// directory: a reader sees the old file or the new one, never a part. The
// temporary is created anew, exclusively and without following a link
// (O_EXCL | O_NOFOLLOW): a stale one is removed first, and a link planted
// at its name is removed, never written through.

struct PlatformAtomicFile {
    FILE* stream = nullptr;  ///< where the caller writes; owned until commit or abandon
    char path[512] = {};     ///< the file to replace
    char temp[512] = {};     ///< the temporary name
};

// Opens temp for writing path. 0 on success; -1 with errno set.
int platform_atomic_open(const char* path, const char* temp, PlatformAtomicFile* file);

// Flushes, syncs and closes the stream, renames temp over path and syncs the
// directory. 0 on success; on failure -1 with errno set, temp removed and
// path as it was.
int platform_atomic_commit(PlatformAtomicFile* file);

// Flushes the stream and starts writing what it holds to the disk without
// waiting for it: a writer of a large file calls it now and then, so that the
// disk works while it makes the rest and the commit waits less. Nothing is
// durable before the commit. 0 on success; -1 with errno set.
int platform_atomic_write_back(PlatformAtomicFile* file);

// Closes the stream and removes temp; path stays as it was.
void platform_atomic_abandon(PlatformAtomicFile* file);

// How a writer ends its file: when the stream has had a write error, or
// written is false (the writer's own word that the file is not whole), the
// temporary is dropped as platform_atomic_abandon does, path stays as it
// was, and file->temp is returned with errno as the failed write left it.
// Otherwise the file is committed as platform_atomic_commit does, and
// file->path is returned with errno set when that fails. Null when the new
// file is in place. Nothing open: EINVAL and file->temp ("" for no file).
const char* platform_atomic_finish(PlatformAtomicFile* file, bool written = true);

// The whole of a file as data, through the three above. 0 or -1 (errno).
int platform_write_file(const char* path, const char* temp, const char* data, std::size_t size);

// ---- Identity of files ----

// What names a file whatever path leads to it.
struct PlatformFileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const PlatformFileId& o) const { return device == o.device && inode == o.inode; }
};

// The identity of the file at path (following links). 0, or -1 (errno).
int platform_file_id(const char* path, PlatformFileId* id);

// True when some regular file directly in dir (not below it) is id.
bool platform_dir_holds(const char* dir, const PlatformFileId& id);

// ---- Reading an input file once ----

// An input file open for reading.
struct PlatformInput {
    int fd = -1;             ///< the open file, owned
    PlatformFileId id;       ///< what it is
    bool regular = false;    ///< a regular file (not a pipe, device or directory)
    int64_t size = 0;        ///< its size when opened (regular files)
    int64_t modified = 0;    ///< its modification time when opened, in nanoseconds
};

// Opens path for reading (following links) and tells what it is. 0, or -1
// (errno; EISDIR for a directory).
int platform_open_input(const char* path, PlatformInput* input);

// Reads up to size bytes, as many as there are: fewer only at the end of
// the file. The count, or -1 (errno).
int64_t platform_read_input(PlatformInput* input, char* buffer, std::size_t size);

void platform_close_input(PlatformInput* input);

// ---- A log file ----

// Opens path for appending without following a link and without waiting
// on a FIFO: only a regular file, or none (then created), is accepted. The
// stream, with *id set; null with errno set otherwise (ELOOP for a link,
// EINVAL for a FIFO, device or directory).
FILE* platform_open_log(const char* path, PlatformFileId* id);

// Opens path for appending records (binary), creating it, without following
// a link. Null with errno set when it cannot be, or is no regular file.
FILE* platform_open_append(const char* path);

// ---- The workspace lock ----
//
// One writer at a time: a program that changes a database holds an
// exclusive lock on PLATFORM_LOCK_PATH for all its steps, one that reads
// them a shared one. The file has an extension, so no del pattern of the
// front end takes it; it holds the words naming its last exclusive holder.
// The lock is the system's advisory file lock (flock), held by an open file
// and let go when every descriptor of it is closed, also when the holder is
// killed.
//
// The front end runs load.exe while it holds the lock: it passes the lock on
// to the child as an inherited descriptor whose number is in the
// environment variable PLATFORM_LOCK_VARIABLE, set for the child only. The
// child takes the lock as inherited when that descriptor is the lock file
// itself (same device and inode) and holds it; anything else in the
// variable is ignored and the child locks as any program does.

inline constexpr const char* PLATFORM_LOCK_PATH = "data/tivmor.lck";
inline constexpr const char* PLATFORM_LOCK_VARIABLE = "TIVMOR_LOCK_FD";

struct PlatformLock {
    int fd = -1;             ///< the open lock file, owned; -1 when not held
    bool inherited = false;  ///< held through the descriptor of a parent
    bool exclusive = false;  ///< held for writing (its words in the file)
};

enum class PlatformLockResult { taken, busy, failed };

// Takes the lock without waiting: exclusive (holder is then written into
// the file) or shared. A lock inherited from the parent counts as taken.
// busy when another holds it (*holder then its words, if any); failed with
// errno set when the file cannot be made or opened (a link, not a file).
PlatformLockResult platform_lock(bool exclusive, const char* holder, PlatformLock* lock,
                                 char* heldBy, std::size_t heldBySize);

// Lets the lock go (an inherited one stays with the parent); an exclusive
// holder first empties the file of its words.
void platform_unlock(PlatformLock* lock);

// Runs program as platform_run does, the lock passed on to it.
int16_t platform_run_locked(const char* program, const char* const* argv, const PlatformLock& lock);
