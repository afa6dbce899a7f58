// The modification time of a file.
#include "platform.h"

#include <sys/stat.h>

int64_t platform_file_time(const char* path)
{
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_mtime);
}
