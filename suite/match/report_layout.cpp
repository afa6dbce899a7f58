// The report's text for the terminal: columns counted in characters,
// lines wrapped at blanks to the report's width, and control characters
// shown as escapes.
#include "report_parts.h"
#include "report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

namespace {

// The lines of text broken at blanks to at most width columns, each handed
// to put_line(blanks, line) as it is made, to be put out after so many
// blanks; the lines after the first start with hang blanks. A word longer
// than a line is cut.
//
// The report wraps several texts for each of its pairs, so nothing here
// allocates once the thread's buffers have grown. Texts in the usual form
// (words between single blanks, none longer than a line) are laid out by
// their words' places in the text, a line being a piece of the text handed
// on as it is; others are built word by word.
template <typename Put>
void wrap_lines(std::string_view text, size_t width, size_t hang, const Put& put_line)
{
    struct Word {
        size_t begin, end, columns;
    };
    thread_local std::vector<Word> words;
    words.clear();
    bool usual = hang < width && !text.empty() && text.front() != ' ' && text.back() != ' ';
    for (size_t i = 0; usual && i < text.size();) {
        Word w{i, i, 0};
        while (w.end < text.size() && text[w.end] != ' ')
            w.columns += (static_cast<unsigned char>(text[w.end++]) & 0xC0) != 0x80;
        usual = w.columns <= width - hang && (w.end == text.size() || text[w.end + 1] != ' ');
        words.push_back(w);
        i = w.end + 1;
    }
    if (usual) {
        // lineColumns counts the hang of the lines after the first
        size_t start = 0, lineEnd = 0, lineColumns = 0;
        bool first = true;
        auto put_piece = [&] {
            put_line(first ? 0 : hang, text.substr(start, lineEnd - start));
            first = false;
        };
        for (size_t k = 0; k < words.size(); ++k) {
            const Word& w = words[k];
            if (k > 0 && lineColumns + 1 + w.columns > width) {
                put_piece();
                start = w.begin;
                lineColumns = hang + w.columns;
            } else {
                lineColumns += k == 0 ? w.columns : 1 + w.columns;
            }
            lineEnd = w.end;
        }
        put_piece();
        return;
    }
    thread_local std::string line;
    line.clear();
    size_t made = 0;
    size_t lineColumns = 0;  // columns(line), kept as it grows
    auto put = [&] {
        put_line(0, std::string_view(line));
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
        put_line(0, std::string_view(line));
}

}  // namespace

void wrap(std::string_view text, size_t width, size_t hang, Lines* lines, size_t indent)
{
    wrap_lines(text, width, hang, [lines, indent](size_t blanks, std::string_view line) {
        lines->add(indent + blanks, line);
    });
}

void Lines::add(size_t blanks, std::string_view line)
{
    text_.append(blanks, ' ');
    text_.append(line);
    ends_.push_back(text_.size());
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
    wrap_lines(text, REPORT_WIDTH - indent, hang, [out, indent](size_t blanks, std::string_view line) {
        out->append(indent + blanks, ' ');
        size_t from = out->size();
        out->append(line);
        std::replace(out->begin() + static_cast<std::ptrdiff_t>(from), out->end(), KEEP, ' ');
        out->push_back('\n');
    });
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
    // Words of eight bytes without a byte a control can begin with (one
    // below 0x20 but the line break, DEL, or 0xC2, the lead byte of the C1
    // controls) are passed over at once, all eight bytes tested together: a
    // report is megabytes without a control in it.
    constexpr size_t BLOCK = 8;
    constexpr uint64_t ONES = 0x0101010101010101u, HIGH = 0x8080808080808080u;
    auto has_zero = [](uint64_t v) { return (v - ONES) & ~v & HIGH; };
    const char* bytes = text->data();
    auto suspect = [&](size_t at) {
        uint64_t x;
        std::memcpy(&x, bytes + at, sizeof x);
        // the line breaks' bytes exactly, their top bit set so that they
        // are not below 0x20
        uint64_t t = x ^ (ONES * '\n');
        uint64_t breaks = ~(((t & ~HIGH) + ~HIGH) | t | ~HIGH);
        uint64_t y = x | breaks;
        uint64_t below = (y - ONES * 0x20) & ~y & HIGH;
        return (below | has_zero(x ^ (ONES * 0x7f)) | has_zero(x ^ (ONES * 0xc2))) != 0;
    };
    size_t n = text->size(), i = from;
    for (;;) {
        while (i + BLOCK <= n && !suspect(i))
            i += BLOCK;
        size_t stop = std::min(n, i + BLOCK);
        while (i < stop && !control(*text, i))
            ++i;
        if (i == n)
            return;  // the usual case: nothing to change
        if (i < stop)
            break;
    }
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
