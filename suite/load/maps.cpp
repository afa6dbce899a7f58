// The maps between the two runs of a load.

#include "maps.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace loader {

namespace {

const char* map_path(DbKind kind)
{
    return kind == DbKind::indi ? "data/foreign1" : "data/foreign2";
}

const char* kind_tag(DbKind kind)
{
    return kind == DbKind::indi ? "INDI" : "FAM";
}

// data/foreign1 or data/foreign2: a header naming the database and the file,
// one "xref id" line per record, and an END line with the count, so that a
// cut or foreign map is never taken for the right one.
std::string map_header(DbKind kind, int number, const std::string& file)
{
    return "TIVMOR MAP " + std::to_string(number) + " " + kind_tag(kind) + " " +
           db_escape_name(file);
}


}  // namespace

// The entries of one kind, in the order the records came in the file.
bool write_map(DbKind kind, int number, const std::string& file, const IdList& ids,
               Failure* failure)
{
    std::string path = map_path(kind), temp = path + ".new";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        *failure = {LOAD_EXIT_DATABASE, temp + ": cannot be written: " + std::strerror(errno)};
        return false;
    }
    // Formatted by hand into one buffer: fprintf per line took 80 ms for the
    // 420 000 lines of the 300 000-person file (perf).
    std::string text = map_header(kind, number, file) + "\n";
    char digits[16];
    std::size_t count = 0;
    for (const IdList::Item& item : ids.items) {
        if (kind == DbKind::indi ? item.id <= 0 : item.id >= 0)
            continue;
        text.append(item.key, item.length);
        text += ' ';
        auto end = std::to_chars(digits, digits + sizeof digits, item.id > 0 ? item.id : -item.id).ptr;
        text.append(digits, static_cast<std::size_t>(end - digits));
        text += '\n';
        ++count;
    }
    text += "END " + std::to_string(count) + "\n";
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = platform_sync(f) == 0 && ok;
    int saved = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || platform_replace_file(temp.c_str(), path.c_str()) != 0) {
        if (ok)
            saved = errno;
        platform_remove(temp.c_str());
        *failure = {LOAD_EXIT_DATABASE, path + ": cannot be written: " + std::strerror(saved)};
        return false;
    }
    return true;
}

bool read_map(DbKind kind, const Mode& mode, const std::string& file, XrefTable* map,
              int32_t* firstFamily, int32_t* lastFamily, Failure* failure)
{
    std::string path = map_path(kind);
    const char* first = mode.number == 1 ? "loaddata" : "loaddat2";
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        *failure = {LOAD_EXIT_DATABASE, path + ": cannot be opened: " + std::strerror(errno) +
                                            " (" + mode.name + " needs the maps of a " + first +
                                            " run of " + shown(file) + ")"};
        return false;
    }
    std::string header = map_header(kind, mode.number, file);
    bool headerOk = false, ended = false;
    std::size_t count = 0;
    auto take_line = [&](std::string_view text) {
        if (!headerOk) {
            headerOk = text == header;
            return headerOk;
        }
        if (ended)
            return false;
        if (text.substr(0, 4) == "END ") {
            ended = text == "END " + std::to_string(count);
            return ended;
        }
        std::size_t space = text.rfind(' ');
        if (space == std::string_view::npos || space == 0)
            return false;
        int32_t id = 0;
        for (std::size_t i = space + 1; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9' || id > (INT32_MAX - 9) / 10)
                return false;
            id = id * 10 + (text[i] - '0');
        }
        bool fresh;
        *map->insert(text.substr(0, space), &fresh) = kind == DbKind::indi ? id : -id;
        if (kind == DbKind::fam && id > 0) {
            *firstFamily = std::min(*firstFamily, id);
            *lastFamily = std::max(*lastFamily, id);
        }
        ++count;
        return true;
    };
    // Read whole and split in place: a copy per line cost more than the
    // lookups (perf, 300 000 persons).
    std::string all;
    std::vector<char> chunk(1 << 16);
    std::size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), f.get())) > 0)
        all.append(chunk.data(), got);
    bool ok = std::ferror(f.get()) == 0;
    std::string_view pending(all);
    for (std::size_t end; ok && (end = pending.find('\n')) != std::string_view::npos;) {
        ok = take_line(pending.substr(0, end));
        pending.remove_prefix(end + 1);
    }
    if (!ok || !ended || !pending.empty()) {
        *failure = {LOAD_EXIT_DATABASE,
                    path + ": " +
                        (headerOk ? std::string("damaged")
                                  : std::string("not the maps of a ") + first + " run of " +
                                        shown(file) + " into database " +
                                        std::to_string(mode.number))};
        return false;
    }
    return true;
}

}  // namespace loader
