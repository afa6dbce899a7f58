// JSON text for match.html's data: numbers, and strings that can stand
// inside the page's script element as they are.
#include "page_data.h"

#include <charconv>

namespace match_page {

void append_number(std::string* out, long n)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out->append(digits, static_cast<size_t>(end - digits));
}

void append_string(std::string* out, std::string_view text)
{
    out->push_back('"');
    // The bytes between those that need an escape are appended a run at a
    // time: a name holds none, mostly.
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != 0xE2)
            continue;
        out->append(text.data() + from, i - from);
        from = i + 1;
        switch (c) {
        case '"': out->append("\\\""); continue;
        case '\\': out->append("\\\\"); continue;
        case '\n': out->append("\\n"); continue;
        case '\r': out->append("\\r"); continue;
        case '\t': out->append("\\t"); continue;
        case '<': out->append("\\u003c"); continue;
        default: break;
        }
        if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out->append("\\u00");
            out->push_back(hex[c >> 4]);
            out->push_back(hex[c & 15]);
        } else if (c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80'
                   && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out->append(text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
            i += 2;
            from = i + 1;
        } else {
            out->push_back(static_cast<char>(c));
        }
    }
    out->append(text.data() + from, text.size() - from);
    out->push_back('"');
}

}  // namespace match_page
