// Files as the databases need them: whole files written atomically, the
// identity of a file, an input read once, a log opened safely, and the
// workspace lock.

#include "platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A bare name yields "." and a name directly under the root yields "/", because cutting at the
// slash would leave an empty string there: "data/x" gives "data", "/x" gives "/", "x" gives ".".
std::string parent_of(const char* path)
{
    std::string p(path);
    std::string::size_type slash = p.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

// fsync works on a descriptor, so the directory is opened read-only just for this. The errno of
// fsync is carried past close, which may overwrite it.
int sync_directory(const std::string& dir)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int rc = fsync(fd);
    int saved = errno;
    close(fd);
    errno = saved;
    return rc == 0 ? 0 : -1;
}

// Refuses a name that does not fit with its terminator instead of cutting it short, since a
// shortened name would be another file: with a 512-byte field, 511 characters pass and 512 do not.
bool copy_name(char* to, std::size_t size, const char* from)
{
    std::size_t n = std::strlen(from);
    if (n >= size)
        return false;
    std::memcpy(to, from, n + 1);
    return true;
}

}  // namespace

// ---- Whole files written atomically ----

int platform_atomic_open(const char* path, const char* temp, PlatformAtomicFile* file)
{
    // Both names are checked and copied before the disk is touched, so a name that is too long
    // changes nothing there. Commit and abandon work from these copies, and the caller's strings
    // need not outlive this call.
    if (path == nullptr || temp == nullptr || file == nullptr ||
        !copy_name(file->path, sizeof file->path, path) ||
        !copy_name(file->temp, sizeof file->temp, temp)) {
        errno = EINVAL;
        return -1;
    }
    // A temporary left by a run that was killed, or anything planted at its
    // name, goes first; unlink never follows a link.
    if (unlink(temp) != 0 && errno != ENOENT)
        return -1;
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    file->stream = fdopen(fd, "wb");
    if (file->stream == nullptr) {
        // Until fdopen succeeds the descriptor is still ours to close, and the new empty temporary
        // must go too.
        int saved = errno;
        close(fd);
        unlink(temp);
        errno = saved;
        return -1;
    }
    return 0;
}

int platform_atomic_commit(PlatformAtomicFile* file)
{
    if (file == nullptr || file->stream == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // The order matters: fflush hands the buffered bytes to the system, ferror catches an earlier
    // write that failed, and fsync puts the data on disk before the rename. Renaming first could
    // leave the final name on an incomplete file after a crash.
    bool ok = std::fflush(file->stream) == 0 && !std::ferror(file->stream) &&
              fsync(fileno(file->stream)) == 0;
    int saved = errno;
    // The stream is closed even after a failure. An error from fclose counts only when nothing
    // failed before it, so errno keeps the first cause.
    if (std::fclose(file->stream) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    // Cleared at once, so that a later abandon or commit finds nothing open and cannot close the
    // stream twice.
    file->stream = nullptr;
    if (ok && rename(file->temp, file->path) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(file->temp);
        errno = saved == 0 ? EIO : saved;
        return -1;
    }
    // The rename is a change to the directory, so it survives a crash for certain only once the
    // directory itself is synced.
    return sync_directory(parent_of(file->path));
}

int platform_atomic_write_back(PlatformAtomicFile* file)
{
    if (file == nullptr || file->stream == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // The request below covers only what the system already holds, so stdio's buffer is emptied
    // first. Offset 0 with length 0 means from the start to the end of the file.
    if (std::fflush(file->stream) != 0)
        return -1;
#ifdef __linux__
    // A hint: where the file system cannot take it, the commit's sync does
    // all the writing as before.
    if (sync_file_range(fileno(file->stream), 0, 0, SYNC_FILE_RANGE_WRITE) != 0
        && errno != ENOSYS && errno != EINVAL && errno != ESPIPE)
        return -1;
#endif
    return 0;
}

void platform_atomic_abandon(PlatformAtomicFile* file)
{
    if (file == nullptr || file->stream == nullptr)
        return;
    // Callers report why the write failed after this returns, so errno is kept across the close
    // and the unlink. Errors of those two do not matter for a file being thrown away.
    int saved = errno;
    std::fclose(file->stream);
    file->stream = nullptr;
    unlink(file->temp);
    errno = saved;
}

const char* platform_atomic_finish(PlatformAtomicFile* file, bool written)
{
    if (file == nullptr || file->stream == nullptr) {
        errno = EINVAL;
        // Null would mean success, so a missing file object is answered with an empty name.
        return file == nullptr ? "" : file->temp;
    }
    if (!written || std::ferror(file->stream) != 0) {
        platform_atomic_abandon(file);  // errno kept
        return file->temp;
    }
    return platform_atomic_commit(file) == 0 ? nullptr : file->path;
}

int platform_write_file(const char* path, const char* temp, const char* data, std::size_t size)
{
    PlatformAtomicFile file;
    if (platform_atomic_open(path, temp, &file) != 0)
        return -1;
    // With size 0 fwrite is skipped, data is not touched, and an empty file is put in place.
    if (size > 0 && std::fwrite(data, 1, size, file.stream) != size) {
        int saved = errno;
        platform_atomic_abandon(&file);
        errno = saved == 0 ? EIO : saved;
        return -1;
    }
    return platform_atomic_commit(&file);
}

// ---- Identity of files ----

int platform_file_id(const char* path, PlatformFileId* id)
{
    struct stat st;
    if (path == nullptr || id == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (stat(path, &st) != 0)
        return -1;
    id->device = static_cast<uint64_t>(st.st_dev);
    id->inode = static_cast<uint64_t>(st.st_ino);
    return 0;
}

// A directory that cannot be opened gives the same false as one without the file. Symbolic links
// are not followed, so a link to the file does not count, while a hard link does, having the same
// device and inode.
bool platform_dir_holds(const char* dir, const PlatformFileId& id)
{
    DIR* d = opendir(dir);
    if (d == nullptr)
        return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            static_cast<uint64_t>(st.st_dev) == id.device &&
            static_cast<uint64_t>(st.st_ino) == id.inode) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

// ---- Reading an input file once ----

int platform_open_input(const char* path, PlatformInput* input)
{
    if (path == nullptr || input == nullptr) {
        errno = EINVAL;
        return -1;
    }
    *input = PlatformInput{};
    // O_NONBLOCK so that opening a FIFO never waits for a writer; reads are
    // made blocking again below.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    // Asked of the open descriptor, not the path, so the answers describe the file that will be
    // read even if the name is replaced meanwhile.
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    // Opening a directory read-only succeeds, so it has to be turned away here.
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    input->fd = fd;
    input->id.device = static_cast<uint64_t>(st.st_dev);
    input->id.inode = static_cast<uint64_t>(st.st_ino);
    input->regular = S_ISREG(st.st_mode);
    input->size = input->regular ? static_cast<int64_t>(st.st_size) : 0;
    // Seconds and nanoseconds become one number: 2 s and 500 ns give 2000000500.
    input->modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return 0;
}

// One read may return less than asked, as pipes often do, so it repeats until the buffer is full
// or the end is reached. With size 100, pieces of 60 and 40 return 100; 60 and then the end return
// 60.
int64_t platform_read_input(PlatformInput* input, char* buffer, std::size_t size)
{
    if (input == nullptr || input->fd < 0) {
        errno = EBADF;
        return -1;
    }
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = read(input->fd, buffer + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<int64_t>(got);
}

void platform_close_input(PlatformInput* input)
{
    if (input != nullptr && input->fd >= 0) {
        close(input->fd);
        input->fd = -1;
    }
}

// ---- A log file ----

FILE* platform_open_log(const char* path, PlatformFileId* id)
{
    if (path == nullptr || id == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;  // ELOOP for a link; ENXIO for a FIFO nobody reads
    struct stat st;
    // A device, or a FIFO that has a reader, can be opened for writing, so the kind is checked on
    // the descriptor before anything is written.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    id->device = static_cast<uint64_t>(st.st_dev);
    id->inode = static_cast<uint64_t>(st.st_ino);
    FILE* stream = fdopen(fd, "a");
    // On success the stream owns the descriptor and fclose closes it; only a failed fdopen leaves
    // it to be closed here.
    if (stream == nullptr)
        close(fd);
    return stream;
}

FILE* platform_open_append(const char* path)
{
    if (path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    FILE* stream = fdopen(fd, "ab");
    if (stream == nullptr)
        close(fd);
    return stream;
}

// ---- The workspace lock ----

namespace {

// The descriptor named by the lock variable, when it is the lock file.
int inherited_lock()
{
    const char* value = std::getenv(PLATFORM_LOCK_VARIABLE);
    // strtol would accept leading blanks and a sign, so the first character must be a digit.
    if (value == nullptr || *value < '0' || *value > '9')
        return -1;
    char* end = nullptr;
    long fd = std::strtol(value, &end, 10);
    // The whole value must be the number: "7" is taken, "7x" is not. The upper limit also catches
    // the value strtol returns on overflow and keeps the cast to int exact.
    if (*end != '\0' || fd < 0 || fd > 1 << 20)
        return -1;
    // The number alone proves nothing, as it may be closed or belong to another file in this
    // process. Device and inode must match the lock file, and lstat keeps a link at that path from
    // matching.
    struct stat held, named;
    if (fstat(static_cast<int>(fd), &held) != 0 ||
        lstat(PLATFORM_LOCK_PATH, &named) != 0 || !S_ISREG(named.st_mode) ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino)
        return -1;
    return static_cast<int>(fd);
}

void read_holder(int fd, char* heldBy, std::size_t size)
{
    if (heldBy == nullptr || size == 0)
        return;
    heldBy[0] = '\0';
    ssize_t n = pread(fd, heldBy, size - 1, 0);
    if (n <= 0)
        return;
    heldBy[n] = '\0';
    // Keeps the first line only, ending at any control character. The cast matters where char is
    // signed: bytes from 0x80 up would be negative and cut the text.
    for (ssize_t i = 0; i < n; ++i)
        if (heldBy[i] == '\n' || static_cast<unsigned char>(heldBy[i]) < 0x20) {
            heldBy[i] = '\0';
            break;
        }
}

}  // namespace

PlatformLockResult platform_lock(bool exclusive, const char* holder, PlatformLock* lock,
                                 char* heldBy, std::size_t heldBySize)
{
    if (heldBy != nullptr && heldBySize > 0)
        heldBy[0] = '\0';
    // The inherited descriptor is tried first because a lock taken through a fresh open would
    // conflict with the parent's own, and the child would find it busy.
    int fd = inherited_lock();
    if (fd >= 0) {
        // The parent's open file: converting its lock cannot fail while the
        // parent holds it, and takes it when the parent does not.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lock->fd = fd;
            lock->inherited = true;
            lock->exclusive = true;
            return PlatformLockResult::taken;
        }
    }
    // O_CLOEXEC keeps ordinary children from holding the lock open after this process ends;
    // platform_run_locked lifts it for its one child.
    fd = open(PLATFORM_LOCK_PATH, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return PlatformLockResult::failed;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return PlatformLockResult::failed;
    }
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        int saved = errno;
        // Read while the descriptor is still open; without words in the file heldBy stays empty.
        if (saved == EWOULDBLOCK)
            read_holder(fd, heldBy, heldBySize);
        close(fd);
        errno = saved;
        return saved == EWOULDBLOCK ? PlatformLockResult::busy : PlatformLockResult::failed;
    }
    // Written only once the lock is held, so no other holder's words are overwritten. The file is
    // emptied first, since shorter words would leave the tail of longer ones.
    if (exclusive && holder != nullptr) {
        std::string words = std::string(holder) + " (process " + std::to_string(getpid()) + ")\n";
        if (ftruncate(fd, 0) != 0 ||
            pwrite(fd, words.data(), words.size(), 0) != static_cast<ssize_t>(words.size())) {
            // the words are a courtesy; the lock is what counts
        }
    }
    lock->fd = fd;
    lock->inherited = false;
    lock->exclusive = exclusive;
    return PlatformLockResult::taken;
}

void platform_unlock(PlatformLock* lock)
{
    if (lock == nullptr || lock->fd < 0)
        return;
    // An inherited descriptor shares the parent's open file, so unlocking or emptying it would act
    // on the parent's lock and words; it is only forgotten here.
    if (!lock->inherited) {
        // Emptied before the close, while the lock is still held: afterwards the next holder may
        // already have written its own words.
        if (lock->exclusive && ftruncate(lock->fd, 0) != 0) {
            // the words are a courtesy; the lock is what counts
        }
        close(lock->fd);  // closing the last descriptor lets the lock go
    }
    lock->fd = -1;
    lock->inherited = false;
}
