// The command interpreter: the two DOS commands the front end uses, carried
// out here so that no shell ever runs and no outside text (a file name, a
// GEDCOM name) can change what a command line does.
//
//   del PATTERN  deletes the regular files of one directory whose names match
//                a DOS wildcard pattern; directories and other non-files are
//                never deleted.
//   type FILE    copies one file to standard output.
//
// Both print nothing of their own: a failure is reported only through a
// nonzero status and errno, and the caller decides what the user sees.

#include "platform.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---- DOS wildcard matching ----
//
// Names are compared as DOS compares them, without regard to case; only
// ASCII letters fold, every other byte is itself.

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Plain glob over the whole name: '*' any run of characters (none included),
// '?' exactly one, everything else itself without regard to case. Iterative
// with one backtrack point, so a pattern of many stars stays linear-ish.
bool glob_matches(std::string_view pattern, std::string_view name)
{
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// A path split into its directory ("." when none) and its last component.
struct SplitPath {
    std::string dir;
    std::string last;
};

// Splits "dir\\name" (or "dir/name"); the directory's separators become '/'.
SplitPath split_path(std::string_view path)
{
    std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string_view::npos)
        return {std::string(1, '.'), std::string(path)};
    std::string dir(cut == 0 ? path.substr(0, 1) : path.substr(0, cut));
    for (char& c : dir)
        if (c == '\\')
            c = '/';
    return {dir, std::string(path.substr(cut + 1))};
}

// ---- Command-line parsing ----
//
// A line is split on blanks and tabs only; nothing in it is ever expanded or
// quoted, so a name can never become a second command.

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The command word (folded) and its one argument; false when the line does not
// have exactly that shape.
bool split_command(std::string_view line, std::string& word, std::string& argument)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i]))
            ++i;
        std::size_t start = i;
        while (i < line.size() && !is_blank(line[i]))
            ++i;
        if (i > start)
            words.emplace_back(line.substr(start, i - start));
    }
    if (words.size() != 2)
        return false;
    word = words[0];
    for (char& c : word)
        c = fold(c);
    argument = words[1];
    return true;
}

// ---- del ----

// Names in dir that match the pattern and are regular files (not followed
// through symbolic links). sawOther tells whether something else matched.
int collect_matches(const std::string& dir, std::string_view pattern,
                    std::vector<std::string>& files, bool& sawOther)
{
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return -1;
    errno = 0;
    while (dirent* entry = readdir(d)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !platform_name_matches(pattern, name)) {
            errno = 0;
            continue;
        }
        std::string path = dir + "/" + std::string(name);
        struct stat info;
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            files.push_back(path);
        else
            sawOther = true;
        errno = 0;
    }
    int readError = errno;
    closedir(d);
    if (readError != 0) {
        errno = readError;
        return -1;
    }
    return 0;
}

// Deletes every matching file; keeps going past a file that cannot be deleted
// and reports the first such failure.
int run_del(std::string_view argument)
{
    auto [dir, pattern] = split_path(argument);
    if (pattern.empty()) {
        errno = ENOENT;
        return 1;
    }
    std::vector<std::string> files;
    bool sawOther = false;
    if (collect_matches(dir, pattern, files, sawOther) != 0)
        return 1;
    if (files.empty()) {
        errno = sawOther ? EISDIR : ENOENT;
        return 1;
    }
    int firstError = 0;
    for (const std::string& path : files)
        if (unlink(path.c_str()) != 0 && firstError == 0)
            firstError = errno;
    if (firstError != 0) {
        errno = firstError;
        return 1;
    }
    return 0;
}

// ---- type ----

// Copies the file byte for byte (no line-end translation); a read or write
// error is reported through errno like a file that cannot be opened.
int run_type(std::string_view argument)
{
    std::string path(argument);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return 1;
    char block[8192];
    int error = 0;
    for (;;) {
        std::size_t got = std::fread(block, 1, sizeof block, in);
        if (got > 0 && std::fwrite(block, 1, got, stdout) != got) {
            error = errno != 0 ? errno : EIO;
            break;
        }
        if (got < sizeof block) {
            if (std::ferror(in))
                error = errno != 0 ? errno : EIO;
            break;
        }
    }
    std::fclose(in);
    if (error == 0 && std::fflush(stdout) != 0)
        error = errno != 0 ? errno : EIO;
    if (error != 0) {
        errno = error;
        return 1;
    }
    return 0;
}

}  // namespace

// A trailing '.' asks for names without an extension ("f*." is "f*" over names
// that hold no '.'); a trailing ".*" also takes a name without an extension,
// so "*.*" is every name, as on DOS. Otherwise the pattern is matched against
// the whole name.
bool platform_name_matches(std::string_view pattern, std::string_view name)
{
    if (!pattern.empty() && pattern.back() == '.') {
        pattern.remove_suffix(1);
        return name.find('.') == std::string_view::npos && glob_matches(pattern, name);
    }
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*"
        && name.find('.') == std::string_view::npos
        && glob_matches(pattern.substr(0, pattern.size() - 2), name))
        return true;
    return glob_matches(pattern, name);
}

int platform_command(const char* commandLine)
{
    std::string word, argument;
    if (commandLine == nullptr || !split_command(commandLine, word, argument)) {
        errno = EINVAL;
        return 1;
    }
    if (word == "del")
        return run_del(argument);
    if (word == "type")
        return run_type(argument);
    errno = EINVAL;
    return 1;
}
