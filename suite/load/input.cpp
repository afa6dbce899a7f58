// Reading the GEDCOM file.

#include "input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "db.h"
#include "gedzip.h"

namespace loader {

namespace {

// Reads a file into memory in two steps, so that what is plainly no GEDCOM is refused early.
// read_input takes a first look, lets not_gedcom judge it unless it is a zip archive, and only
// then reads the rest and stamps the bytes. For an archive the stamp is taken before the unpacked
// text replaces them, and that text then gets the same check. not_gedcom works on what narrowed
// returns, so it can treat UTF-16 like single bytes.
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The bytes a reader of the text would see first, narrowed to one byte per
// character when the file is UTF-16 (by its mark or its pattern of zeros).
std::string narrowed(std::string_view first)
{
    std::size_t skip = 0;
    int wide = 0;  // 0: bytes; 1: UTF-16 LE; 2: UTF-16 BE
    if (first.substr(0, 3) == "\xEF\xBB\xBF") {
        skip = 3;
    } else if (first.substr(0, 2) == "\xFF\xFE") {
        skip = 2;
        wide = 1;
    } else if (first.substr(0, 2) == "\xFE\xFF") {
        skip = 2;
        wide = 2;
    } else if (first.size() >= 2 && first[0] != '\0' && first[1] == '\0') {
        // No mark, but a zero as the second byte: 30 00 is '0' in UTF-16 LE, as 00 30 is in BE
        // below.
        wide = 1;
    } else if (first.size() >= 2 && first[0] == '\0' && first[1] != '\0') {
        wide = 2;
    }
    std::string out;
    if (wide == 0)
        return std::string(first.substr(skip));
    for (std::size_t i = skip; i + 1 < first.size(); i += 2) {
        char hi = first[i + (wide == 1 ? 1 : 0)], lo = first[i + (wide == 1 ? 0 : 1)];
        // A character above U+00FF becomes 0x7f, which is no digit, blank or line break. Its low
        // byte alone could mislead: U+0130 would read as '0'.
        out += hi == '\0' ? lo : '\x7f';
    }
    return out;
}

}  // namespace

std::string not_gedcom(const std::string& file, std::string_view first, bool whole)
{
    std::string text = narrowed(first);
    // As the record reader does: everything up to the first digit is passed
    // over; the digits are the level number.
    std::size_t at = 0;
    while (at < text.size() && !is_digit(text[at]))
        ++at;
    if (at == text.size())
        return whole ? shown(file) + ": not a GEDCOM file (it holds no records)"
                     : shown(file) + ": not a GEDCOM file (no record in its first " +
                           std::to_string(first.size()) + " bytes)";
    int64_t line = 1;
    for (std::size_t i = 0; i < at; ++i)
        line += text[i] == '\n';
    std::size_t p = at;
    // Every digit must be 0, so "0" and "00" are level zero and "10" is not.
    bool zero = true;
    for (; p < text.size() && is_digit(text[p]); ++p)
        zero = zero && text[p] == '0';
    std::size_t blanks = p;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
        ++p;
    // At least one blank must follow the level, and the tag must end after HEAD: "0HEAD" and "0
    // HEADER" both fail.
    bool head = zero && p > blanks && text.compare(p, 4, "HEAD") == 0 &&
                (p + 4 == text.size() || text[p + 4] == ' ' || text[p + 4] == '\t' ||
                 text[p + 4] == '\r' || text[p + 4] == '\n');
    // A first look that ends before four bytes of tag, as after "0 HE", cannot be judged while the
    // file goes on, so it passes.
    if (head || (p + 4 > text.size() && !whole))
        return {};
    return at_line(file, line) + ": not a GEDCOM file (it does not begin with a HEAD record)";
}

bool read_input(const std::string& path, InputBytes* input, Failure* failure)
{
    PlatformInput in;
    if (platform_open_input(path.c_str(), &in) != 0) {
        *failure = {LOAD_EXIT_INPUT, shown(path) + (errno == EISDIR ? ": cannot be read: " : ": cannot be opened: ") +
                                         std::strerror(errno)};
        return false;
    }
    struct Closer {
        PlatformInput* in;
        ~Closer() { platform_close_input(in); }
    } closer{&in};
    if (!in.regular) {
        *failure = {LOAD_EXIT_INPUT,
                    shown(path) + ": not a regular file (a pipe or a device): each of the two "
                                  "runs of a load reads the file, so give a file on disk"};
        return false;
    }
    std::string& bytes = input->bytes;
    bytes.clear();
    // The first look, then the rest with room for the size the file had.
    bytes.resize(INPUT_FIRST_LOOK);
    int64_t got = platform_read_input(&in, bytes.data(), bytes.size());
    if (got < 0) {
        *failure = {LOAD_EXIT_INPUT, shown(path) + ": cannot be read: " + std::strerror(errno)};
        return false;
    }
    bytes.resize(static_cast<std::size_t>(got));
    // A file of exactly INPUT_FIRST_LOOK bytes counts as not whole; the loop below then reads 0
    // bytes and stops.
    bool whole = static_cast<std::size_t>(got) < INPUT_FIRST_LOOK;
    if (bytes.empty()) {
        *failure = {LOAD_EXIT_INPUT, shown(path) + ": not a GEDCOM file (it is empty)"};
        return false;
    }
    bool archive = is_zip(bytes);
    std::string why = archive ? std::string() : not_gedcom(path, bytes, whole);
    if (!why.empty()) {
        *failure = {LOAD_EXIT_INPUT, why};
        return false;
    }
    if (!whole) {
        std::size_t size = static_cast<std::size_t>(std::max<int64_t>(in.size, got));
        try {
            // The extra byte lets the first read ask for more than is left, so it comes back short
            // and ends the loop without growing the buffer. With 1 000 000 bytes and 65 536
            // already read, room is at least 934 465 and got is 934 464. A remainder under
            // INPUT_FIRST_LOOK still asks for that much.
            bytes.reserve(size + 1);
            // Large pages for the file's bytes: one fault per 2 MiB rather
            // than per 4 KiB as they are filled.
            platform_advise_large_pages(bytes.data(), bytes.capacity());
            for (;;) {
                std::size_t have = bytes.size();
                std::size_t room = std::max(bytes.capacity() - have, INPUT_FIRST_LOOK);
                bytes.resize(have + room);
                got = platform_read_input(&in, bytes.data() + have, room);
                if (got < 0) {
                    *failure = {LOAD_EXIT_INPUT, shown(path) + ": cannot be read: " + std::strerror(errno)};
                    return false;
                }
                bytes.resize(have + static_cast<std::size_t>(got));
                if (static_cast<std::size_t>(got) < room)
                    break;  // the end of the file
            }
        } catch (const std::bad_alloc&) {
            *failure = {LOAD_EXIT_MEMORY, shown(path) + ": not enough memory to load it"};
            return false;
        }
    }
    input->stamp.device = in.id.device;
    input->stamp.inode = in.id.inode;
    // The size and sum describe the bytes really read, not in.size, which may differ if the file
    // changed meanwhile. They must be taken before the swap below, or an archive would be stamped
    // by its gedcom.ged.
    input->stamp.size = bytes.size();
    input->stamp.sum = db_checksum(bytes.data(), bytes.size());
    input->gedzip = archive;
    input->archive.clear();
    if (!archive)
        return true;
    // A GEDZIP archive: its gedcom.ged is the GEDCOM file, looked at as any
    // other would be.
    std::string gedcom;
    if (!read_gedzip(path, bytes, &gedcom, &input->archive, failure))
        return false;
    bytes.swap(gedcom);
    // After the swap gedcom holds the archive's bytes; they are freed now rather than kept until
    // the function returns. Nothing still points into them: the zip handle is closed and the names
    // in input->archive are copies.
    std::string().swap(gedcom);
    if (bytes.empty()) {
        *failure = {LOAD_EXIT_INPUT, shown(path) + ": gedcom.ged in the archive: not a GEDCOM "
                                                   "file (it is empty)"};
        return false;
    }
    // The full size is known here, so a text of exactly INPUT_FIRST_LOOK bytes counts as whole,
    // unlike in the first look at a file.
    why = not_gedcom(path, std::string_view(bytes).substr(0, INPUT_FIRST_LOOK),
                     bytes.size() <= INPUT_FIRST_LOOK);
    if (!why.empty()) {
        *failure = {LOAD_EXIT_INPUT, shown(path) + ": gedcom.ged in the archive:" +
                                         why.substr(why.find(':') + 1)};
        return false;
    }
    return true;
}

}  // namespace loader
