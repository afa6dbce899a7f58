// Which charset a GEDCOM file is in: its byte-order mark, the pattern of
// its first bytes, or what its header's CHAR line says.
#include "charset_parts.h"

#include <algorithm>

namespace loader::charset {

namespace {

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The value of HEAD.CHAR: a level-1 CHAR line of the first record of an
// ASCII-compatible file. Empty when there is none.
std::string head_char(std::string_view raw)
{
    std::size_t pos = 0, lines = 0;
    const std::size_t scanLimit = 1 << 20;  // a HEAD is never this long
    while (pos < raw.size() && pos < scanLimit) {
        std::size_t end = raw.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = raw.size();
        std::string_view line = raw.substr(pos, end - pos);
        pos = end + 1;
        std::size_t i = 0;
        while (i < line.size() && is_blank(line[i]))
            ++i;
        std::size_t digits = i;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9')
            ++i;
        if (i == digits)
            continue;  // blank or not a GEDCOM line
        std::string_view level = line.substr(digits, i - digits);
        if (lines++ > 0 && level == "0")
            break;  // the next record
        if (level != "1")
            continue;
        while (i < line.size() && is_blank(line[i]))
            ++i;
        if (line.substr(i, 4) != "CHAR" || (i + 4 < line.size() && !is_blank(line[i + 4])))
            continue;
        std::string_view value = line.substr(std::min(line.size(), i + 4));
        while (!value.empty() && is_blank(value.front()))
            value.remove_prefix(1);
        while (!value.empty() && is_blank(value.back()))
            value.remove_suffix(1);
        return std::string(value);
    }
    return "";
}

}  // namespace

Choice choose_charset(std::string_view raw)
{
    Choice c;
    auto starts = [&](const char* bytes, std::size_t n) {
        return raw.size() >= n && std::memcmp(raw.data(), bytes, n) == 0;
    };
    if (starts("\xEF\xBB\xBF", 3)) {
        c.source = Source::utf8;
        c.skip = 3;
        c.name = "UTF-8";
        return c;
    }
    if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) {
        bool le = raw[0] == '\xFF';
        c.source = Source::iconv;
        c.iconvName = le ? "UTF-16LE" : "UTF-16BE";
        c.skip = 2;
        c.name = c.iconvName;
        return c;
    }
    if (starts("0\0", 2) || starts("\0" "0", 2)) {
        bool le = raw[0] == '0';
        c.source = Source::iconv;
        c.iconvName = le ? "UTF-16LE" : "UTF-16BE";
        c.name = c.iconvName;
        c.note = "no byte-order mark; UTF-16 by its first bytes";
        return c;
    }
    std::string declared = upper(head_char(raw));
    struct Known {
        const char* value;
        Source source;
        const char* iconvName;
        const char* name;
    };
    static const Known known[] = {
        {"UTF-8", Source::utf8, nullptr, "UTF-8"},
        {"UTF8", Source::utf8, nullptr, "UTF-8"},
        {"ANSEL", Source::ansel, nullptr, "ANSEL"},
        {"ANSI", Source::iconv, "CP1252", "CP1252"},
        {"WINDOWS", Source::iconv, "CP1252", "CP1252"},
        {"CP1252", Source::iconv, "CP1252", "CP1252"},
        {"WINDOWS-1252", Source::iconv, "CP1252", "CP1252"},
        {"ISO-8859-1", Source::iconv, "ISO-8859-1", "ISO-8859-1"},
        {"ISO8859-1", Source::iconv, "ISO-8859-1", "ISO-8859-1"},
        {"LATIN1", Source::iconv, "ISO-8859-1", "ISO-8859-1"},
        {"IBMPC", Source::iconv, "IBM437", "IBM437"},
        {"IBM PC", Source::iconv, "IBM437", "IBM437"},
        {"IBM-PC", Source::iconv, "IBM437", "IBM437"},
        {"CP437", Source::iconv, "IBM437", "IBM437"},
        {"CP850", Source::iconv, "IBM850", "IBM850"},
        {"MACINTOSH", Source::iconv, "MACINTOSH", "MACINTOSH"},
        {"MACROMAN", Source::iconv, "MACINTOSH", "MACINTOSH"},
    };
    for (const Known& k : known)
        if (declared == k.value) {
            c.source = k.source;
            c.iconvName = k.iconvName;
            c.name = k.name;
            return c;
        }
    // ASCII is a subset of UTF-8; a file that says ASCII or UNICODE in 8-bit
    // text, or says nothing, is UTF-8 if it is valid UTF-8.
    c.source = Source::utf8_or_cp1252;
    if (!declared.empty() && declared != "ASCII" && declared != "UNICODE")
        c.note = "unknown CHAR " + declared;
    else if (declared.empty())
        c.note = "no CHAR in the header";
    return c;
}

}  // namespace loader::charset
