// The report's text for the terminal: columns counted in characters,
// lines wrapped at blanks to the report's width, and control characters
// shown as escapes.
#include "report_parts.h"
#include "report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// The byte offset after the first n characters of s.
size_t bytes_for_columns(std::string_view s, size_t n)
{
    size_t i = 0, cols = 0;
    while (i < s.size()) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (cols == n)
                break;
            ++cols;
        }
        ++i;
    }
    return i;
}

}  // namespace

namespace match_report {

size_t columns(std::string_view s)
{
    size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

void wrap(std::string_view text, size_t width, size_t hang, std::vector<std::string>* lines)
{
    size_t made = 0;
    std::string line;
    size_t lineColumns = 0;  // columns(line), kept as it grows
    auto put = [&] {
        lines->push_back(line);
        ++made;
        line.assign(hang, ' ');
        lineColumns = hang;
    };
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        size_t j = text.find(' ', i);
        if (j == std::string_view::npos)
            j = text.size();
        std::string_view word = text.substr(i, j - i);
        i = j;
        if (word.empty())
            break;
        size_t wordColumns = columns(word);
        size_t indent = made == 0 ? 0 : hang;
        if (!line.empty() && lineColumns + 1 + wordColumns > width) {
            put();
        } else if (!line.empty()) {
            line += ' ';
            ++lineColumns;
        } else {
            line.assign(indent, ' ');
            lineColumns = indent;
        }
        while (lineColumns + wordColumns > width) {
            size_t room = width > lineColumns ? width - lineColumns : 1;
            size_t cut = bytes_for_columns(word, room);
            line += word.substr(0, cut);
            word.remove_prefix(cut);
            wordColumns -= std::min(room, wordColumns);
            put();
        }
        line += word;
        lineColumns += wordColumns;
    }
    if (!line.empty() && line.find_first_not_of(' ') != std::string::npos)
        lines->push_back(line);
}

void put_text(std::string* out, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0)
        out->append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

void put_wrapped(std::string* out, std::string_view text, size_t indent, size_t hang)
{
    thread_local std::vector<std::string> lines;
    lines.clear();
    wrap(text, REPORT_WIDTH - indent, hang, &lines);
    for (std::string& line : lines) {
        std::replace(line.begin(), line.end(), KEEP, ' ');
        out->append(indent, ' ');
        out->append(line);
        out->push_back('\n');
    }
}

void put_rule(std::string* out)
{
    out->append(REPORT_WIDTH, '-');
    out->push_back('\n');
}

void put_heading(std::string* out, const std::string& title)
{
    out->push_back('\n');
    out->append(title);
    out->push_back('\n');
    put_rule(out);
}

}  // namespace match_report

void match_make_visible(std::string* text, size_t from)
{
    auto control = [](const std::string& s, size_t i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20)
            return c != '\n';
        if (c == 0x7f)
            return true;
        return c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9f;
    };
    size_t i = from;
    while (i < text->size() && !control(*text, i))
        ++i;
    if (i == text->size())
        return;  // the usual case: nothing to change
    static const char hex[] = "0123456789ABCDEF";
    std::string out = text->substr(0, i);
    for (; i < text->size(); ++i) {
        if (!control(*text, i)) {
            out.push_back((*text)[i]);
            continue;
        }
        unsigned char c = static_cast<unsigned char>((*text)[i]);
        if (c == 0xc2) {
            c = static_cast<unsigned char>((*text)[++i]);
            out += "\\u00";
        } else {
            out += "\\x";
        }
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    text->swap(out);
}
