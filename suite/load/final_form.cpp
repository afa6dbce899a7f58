// The final form of a text that is in UTF-8 or has been converted to it:
// LF line ends, no NUL, valid UTF-8, NFC. A text already in that form, by
// far the most common case, is found so by a fast scan and not copied.
#include "charset_parts.h"

#include <unicode/normalizer2.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

namespace loader::charset {

namespace {

// One line (without its break) appended to out in NFC; invalid UTF-8 becomes
// U+FFFD. Lines of plain ASCII, and of characters below U+0300 (all of which
// are already in NFC), are copied as they are.
void finish_line(std::string_view line, std::string* out, int64_t* replaced, bool* bad)
{
    bool high = false, combining = false;
    for (unsigned char c : line) {
        high |= c >= 0x80;
        combining |= c >= 0xCC;
    }
    if (!high) {
        out->append(line);
        return;
    }
    std::string clean;
    std::string_view text = line;
    if (!valid_utf8(line)) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(line.data());
        int32_t n = static_cast<int32_t>(line.size()), i = 0;
        while (i < n) {
            UChar32 cp;
            U8_NEXT(p, i, n, cp);
            if (cp < 0) {
                cp = kReplacement;
                ++*replaced;
                *bad = true;
            }
            put_utf8(&clean, static_cast<uint32_t>(cp));
        }
        text = clean;
        combining = true;
    }
    if (!combining) {
        out->append(text);
        return;
    }
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
    std::vector<UChar> u16(text.size() + 1);
    int32_t len16 = 0;
    u_strFromUTF8(u16.data(), static_cast<int32_t>(u16.size()), &len16, text.data(),
                  static_cast<int32_t>(text.size()), &err);
    if (U_SUCCESS(err) && unorm2_isNormalized(nfc, u16.data(), len16, &err)) {
        out->append(text);
        return;
    }
    err = U_ZERO_ERROR;
    std::vector<UChar> norm(static_cast<std::size_t>(len16) * 3 + 16);
    int32_t normLen = unorm2_normalize(nfc, u16.data(), len16, norm.data(),
                                       static_cast<int32_t>(norm.size()), &err);
    std::vector<char> back(static_cast<std::size_t>(normLen) * 3 + 4);
    int32_t backLen = 0;
    if (U_SUCCESS(err))
        u_strToUTF8(back.data(), static_cast<int32_t>(back.size()), &backLen, norm.data(),
                    normLen, &err);
    if (U_FAILURE(err)) {
        out->append(text);  // cannot happen with valid input; keep the text rather than lose it
        return;
    }
    out->append(back.data(), static_cast<std::size_t>(backLen));
}

// True when one line (without its break) is already in final form: valid
// UTF-8 and NFC. Characters below U+0300 (lead bytes below 0xCC) are all NFC
// on their own; only a line with one from U+0300 up goes to ICU, which checks
// the UTF-8 directly, without a UTF-16 copy.
bool line_is_final(std::string_view line)
{
    bool combining = false;
    for (unsigned char c : line)
        combining |= c >= 0xCC;
    if (!valid_utf8(line))
        return false;
    if (!combining)
        return true;
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
    if (U_FAILURE(err))
        return false;
    bool normalized =
        nfc->isNormalizedUTF8(icu::StringPiece(line.data(), static_cast<int32_t>(line.size())), err);
    return U_SUCCESS(err) && normalized;
}

// How much of text, from its start, is already in final form: everything up
// to the first CR or NUL, or to the start of the first line that is not
// valid NFC UTF-8. Only the lines that hold a byte from 0x80 up are looked at
// closely. (300 000 persons, 61 MB: copying a file that is already in final
// form took 60 ms of each run, a fifth of run 2 as it is now; taking it as
// it is costs only this scan.)
std::size_t clean_prefix(std::string_view text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* from = begin;  // a line start, or the '\n' that ends a line already checked
    for (;;) {
        const char* p = next_special(from, end);
        if (p == end)
            return text.size();
        if (*p == '\r' || *p == '\0')
            return static_cast<std::size_t>(p - begin);
        const void* nl = memrchr(from, '\n', static_cast<std::size_t>(p - from));
        const char* lineStart = nl != nullptr ? static_cast<const char*>(nl) + 1 : from;
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r' && *lineEnd != '\0')
            ++lineEnd;
        if (!line_is_final(std::string_view(lineStart, static_cast<std::size_t>(lineEnd - lineStart))))
            return static_cast<std::size_t>(lineStart - begin);
        from = lineEnd;
    }
}

// The final form of text into out->converted, its first clean bytes (see
// clean_prefix) copied as they are. Clean ASCII (and LF) is copied in spans;
// a line with a byte from 0x80 up goes through finish_line whole; CR and CR LF
// become LF; NUL is dropped.
void finish(std::string_view text, std::size_t clean, Decoded* out, bool trusted)
{
    std::string& done = out->converted;
    done.clear();
    done.reserve(text.size());
    done.append(text.data(), clean);
    std::size_t pos = clean, n = text.size();
    while (pos < n) {
        const char* from = text.data() + pos;
        std::size_t j = static_cast<std::size_t>(
            (trusted ? next_cr_nul(from, text.data() + n) : next_special(from, text.data() + n)) -
            text.data());
        done.append(text.data() + pos, j - pos);
        pos = j;
        if (pos == n)
            break;
        char c = text[pos];
        if (c == '\0') {
            if (out->nuls++ == 0)
                out->firstNulLine = 1 + std::count(done.begin(), done.end(), '\n');
            ++pos;
            continue;
        }
        if (c == '\r') {
            done += '\n';
            ++pos;
            if (pos < n && text[pos] == '\n')
                ++pos;
            continue;
        }
        // The whole line around this byte: what of it is already done, and
        // the rest up to its end.
        std::size_t lineStart = done.rfind('\n');
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        std::string line = done.substr(lineStart);
        done.resize(lineStart);
        std::size_t end = pos;
        while (end < n && text[end] != '\r' && text[end] != '\n' && text[end] != '\0')
            ++end;
        line.append(text.data() + pos, end - pos);
        bool bad = false;
        finish_line(line, &done, &out->replaced, &bad);
        // Replacements made before this step (iconv, ANSEL) show as U+FFFD.
        if (!bad && out->replaced > 0 && out->firstBadLine == 0)
            bad = done.find("\xEF\xBF\xBD", lineStart) != std::string::npos;
        if (bad && out->firstBadLine == 0)
            out->firstBadLine =
                1 + std::count(done.begin(), done.begin() + static_cast<std::ptrdiff_t>(lineStart), '\n');
        pos = end;
    }
    // A trusted text is not looked at line by line: its first replacement,
    // if it lies beyond the clean part, is found here.
    if (out->replaced > 0 && out->firstBadLine == 0) {
        std::size_t bad = done.find("\xEF\xBF\xBD", clean);
        if (bad != std::string::npos)
            out->firstBadLine = 1 + std::count(done.begin(), done.begin() + static_cast<std::ptrdiff_t>(bad), '\n');
    }
    out->text = done;
}

}  // namespace

void finish_text(std::string_view text, std::string* converted, Decoded* out, bool trusted)
{
    std::size_t clean = trusted ? static_cast<std::size_t>(
                                      next_cr_nul(text.data(), text.data() + text.size()) - text.data())
                                : clean_prefix(text);
    // Replacements made before this step (iconv, ANSEL) show as U+FFFD; the
    // clean part is not looked at line by line, so find the first here.
    std::size_t bad = out->replaced > 0 ? text.substr(0, clean).find("\xEF\xBF\xBD") : std::string_view::npos;
    if (bad != std::string_view::npos)
        out->firstBadLine = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bad), '\n');
    if (clean < text.size()) {
        finish(text, clean, out, trusted);
        return;
    }
    if (converted != nullptr) {
        out->converted = std::move(*converted);
        out->text = out->converted;
        return;
    }
    out->text = text;
}

}  // namespace loader::charset
