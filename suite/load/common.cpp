// The modes of load.exe and the words of its messages.

#include "common.h"

#include <cstring>

namespace loader {

namespace {

// The table of modes is searched by exact name, and outside text goes through shown before at_line
// puts it into a message.
const Mode kModes[] = {
    {"loaddata", 1, 1}, {"loadfam", 1, 2}, {"loaddat2", 2, 1}, {"loadfam2", 2, 2}};

}  // namespace

const Mode* find_mode(std::string_view name)
{
    for (const Mode& m : kModes)
        if (name == m.name)
            return &m;
    return nullptr;
}

std::string shown(std::string_view text)
{
    std::string out(text);
    // Without the cast, bytes from 0x80 up would be negative where char is signed and turn into
    // '?'; with it, UTF-8 names come through whole.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return out;
}

std::string at_line(const std::string& file, int64_t line)
{
    return shown(file) + ":" + std::to_string(line);
}

}  // namespace loader
