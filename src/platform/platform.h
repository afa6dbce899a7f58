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

// Atomically replaces to by from and makes the rename durable. 0 on success.
int platform_replace_file(const char* from, const char* to);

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

// Opens path for reading ("rb") as a stream that ends after its first length
// bytes, whatever lies beyond them; seeking and telling work within that
// prefix. Null (errno set) when the file cannot be opened or is shorter than
// length. Close it with fclose.
FILE* platform_open_prefix(const char* path, uint64_t length);
