// Files: the few file-system operations the database storage needs to commit
// a load durably (flush to disk, atomic rename, cut back to a committed
// length) and the bounded reading stream that lets a reader ignore whatever
// an interrupted load left beyond the committed length.

#include "platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

// ---- Terminal, sync, rename, truncate ----

bool platform_is_terminal(FILE* stream)
{
    return stream != nullptr && isatty(fileno(stream)) == 1;
}

int platform_sync(FILE* stream)
{
    if (stream == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (fflush(stream) != 0)
        return -1;
    return fsync(fileno(stream)) == 0 ? 0 : -1;
}

int platform_start_sync(FILE* stream)
{
    if (stream == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (fflush(stream) != 0)
        return -1;
#ifdef SYNC_FILE_RANGE_WRITE
    if (sync_file_range(fileno(stream), 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != ENOSYS &&
        errno != EINVAL && errno != ESPIPE)
        return -1;
#endif
    return 0;
}

int platform_truncate(const char* path, uint64_t length)
{
    if (path == nullptr || length > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return -1;
    }
    return truncate(path, static_cast<off_t>(length)) == 0 ? 0 : -1;
}

int64_t platform_file_size(const char* path)
{
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int platform_make_dir(const char* path)
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (mkdir(path, 0777) == 0)
        return 0;
    struct stat st;
    if (errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    if (errno == EEXIST || errno == 0)
        errno = ENOTDIR;
    return -1;
}

int platform_remove(const char* path)
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (unlink(path) == 0 || errno == ENOENT)
        return 0;
    return -1;
}

// ---- Mapping a file ----

// Read-only and private: what load.exe reads is never written back. The
// pages are faulted in at once where the system can (MAP_POPULATE), since
// the whole file is read from start to end right away.
const char* platform_map_file(const char* path, uint64_t* size)
{
    if (path == nullptr || size == nullptr)
        return nullptr;
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return nullptr;
    struct stat st;
    void* data = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
        flags |= MAP_POPULATE;
#endif
        data = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, flags, fd, 0);
    }
    int saved = errno;
    close(fd);
    errno = saved;
    if (data == MAP_FAILED)
        return nullptr;
    *size = static_cast<uint64_t>(st.st_size);
    return static_cast<const char*>(data);
}

void platform_unmap_file(const char* data, uint64_t size)
{
    if (data != nullptr)
        munmap(const_cast<char*>(data), static_cast<size_t>(size));
}

#if defined(MADV_HUGEPAGE) || defined(MADV_DONTNEED)
// madvise over the whole units (pages, large pages) of unit bytes that lie
// within [data, data + size): the partial ones at either end are left alone.
static void advise_whole_units(void* data, std::size_t size, uintptr_t unit, int advice)
{
    uintptr_t start = (reinterpret_cast<uintptr_t>(data) + unit - 1) & ~(unit - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(unit - 1);
    if (data != nullptr && end > start)
        madvise(reinterpret_cast<void*>(start), end - start, advice);
}
#endif

void platform_advise_large_pages(void* data, std::size_t size)
{
#ifdef MADV_HUGEPAGE
    advise_whole_units(data, size, uintptr_t(2) << 20, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void platform_release_pages(void* data, std::size_t size)
{
#ifdef MADV_DONTNEED
    advise_whole_units(data, size, static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)), MADV_DONTNEED);
#else
    (void)data;
    (void)size;
#endif
}

// ---- The bounded reading stream ----

namespace {

// A file descriptor read as if it ended after limit bytes.
struct Prefix {
    int fd;          ///< the open file, owned
    off64_t limit;   ///< bytes readers may see
    off64_t offset;  ///< current position, 0..limit
};

ssize_t prefix_read(void* cookie, char* buf, size_t size)
{
    Prefix* p = static_cast<Prefix*>(cookie);
    off64_t left = p->limit - p->offset;
    if (left <= 0)
        return 0;
    if (static_cast<off64_t>(size) > left)
        size = static_cast<size_t>(left);
    ssize_t got = pread(p->fd, buf, size, p->offset);
    if (got > 0)
        p->offset += got;
    return got;
}

int prefix_seek(void* cookie, off64_t* pos, int whence)
{
    Prefix* p = static_cast<Prefix*>(cookie);
    off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? p->offset : p->limit;
    off64_t target = base + *pos;
    if (target < 0 || target > p->limit) {
        errno = EINVAL;
        return -1;
    }
    p->offset = target;
    *pos = target;
    return 0;
}

int prefix_close(void* cookie)
{
    Prefix* p = static_cast<Prefix*>(cookie);
    int rc = close(p->fd);
    delete p;
    return rc;
}

}  // namespace

FILE* platform_open_prefix(const char* path, uint64_t length)
{
    if (path == nullptr || length > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return nullptr;
    struct stat st;
    int problem = 0;
    if (fstat(fd, &st) != 0)
        problem = errno;
    else if (!S_ISREG(st.st_mode))
        problem = EINVAL;
    else if (static_cast<uint64_t>(st.st_size) < length)
        problem = EIO;  // shorter than what was committed
    if (problem != 0) {
        close(fd);
        errno = problem;
        return nullptr;
    }
    Prefix* p = new Prefix{fd, static_cast<off64_t>(length), 0};
    cookie_io_functions_t io = {prefix_read, nullptr, prefix_seek, prefix_close};
    FILE* stream = fopencookie(p, "rb", io);
    if (stream == nullptr) {
        close(fd);
        delete p;
    }
    return stream;
}
