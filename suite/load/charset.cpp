// Character sets: whatever a desktop program wrote becomes UTF-8 in NFC with
// LF line ends before the record reader sees it, so everything after this
// file deals with one kind of text.
//
// glibc iconv converts UTF-16 and gives the table of each 8-bit code page,
// ICU checks UTF-8 and produces NFC; ANSEL has a table of our own below,
// since no library on the machine knows it.

#include "load.h"

#include "platform/platform.h"

#include <iconv.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// ---- ANSEL ----

// Spacing characters 0xA1..0xCF (0 = no meaning). 0xBE/0xBF are the GEDCOM
// empty and black boxes, 0xCD/0xCE its midline e and o, 0xCF its eszett;
// 0xC7 (eszett) and 0xC8 (euro) are the later MARC additions.
const char16_t kAnselSpacing[0xD0 - 0xA1] = {
    0x0141, 0x00D8, 0x0110, 0x00DE, 0x00C6, 0x0152, 0x02B9, 0x00B7,  // A1..A8
    0x266D, 0x00AE, 0x00B1, 0x01A0, 0x01AF, 0x02BC, 0,      0x02BB,  // A9..B0
    0x0142, 0x00F8, 0x0111, 0x00FE, 0x00E6, 0x0153, 0x02BA, 0x0131,  // B1..B8
    0x00A3, 0x00F0, 0,      0x01A1, 0x01B0, 0x25A1, 0x25A0, 0x00B0,  // B9..C0
    0x2113, 0x2117, 0x00A9, 0x266F, 0x00BF, 0x00A1, 0x00DF, 0x20AC,  // C1..C8
    0,      0,      0,      0,      0x0065, 0x006F, 0x00DF,          // C9..CF
};

// Combining marks 0xE0..0xFE, written before their base letter in ANSEL.
const char16_t kAnselCombining[0xFF - 0xE0] = {
    0x0309, 0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307,  // E0..E7
    0x0308, 0x030C, 0x030A, 0xFE20, 0xFE21, 0x0315, 0x030B, 0x0310,  // E8..EF
    0x0327, 0x0328, 0x0323, 0x0324, 0x0325, 0x0333, 0x0332, 0x0326,  // F0..F7
    0x031C, 0x032E, 0xFE22, 0xFE23, 0,      0,      0x0313,          // F8..FE
};

void put_utf8(std::string* out, uint32_t cp)
{
    char buf[4];
    int32_t len = 0;
    UBool error = false;
    U8_APPEND(buf, len, 4, cp, error);
    if (!error)
        out->append(buf, static_cast<std::size_t>(len));
}

constexpr uint32_t kReplacement = 0xFFFD;

// ---- Charset detection ----

enum class Source { utf8, utf8_or_cp1252, ansel, iconv };

struct Choice {
    Source source = Source::utf8_or_cp1252;
    const char* iconvName = nullptr;  ///< for Source::iconv
    std::size_t skip = 0;             ///< bytes of a byte-order mark
    std::string name;                 ///< for Decoded::charset
    std::string note;
};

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

// Plain ASCII is passed over eight bytes at a time; only the bytes from 0x80
// up go through ICU's check.
bool valid_utf8(std::string_view s)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
    int32_t n = static_cast<int32_t>(s.size()), i = 0;
    if (s.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    while (i < n) {
        if (n - i >= 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if ((w & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 cp;
        U8_NEXT(p, i, n, cp);
        if (cp < 0)
            return false;
    }
    return true;
}

// Where the run of ASCII bytes that begins at p ends: eight bytes at a time,
// then one by one.
const char* ascii_run_end(const char* p, const char* end)
{
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if ((w & 0x8080808080808080ull) != 0)
            break;
        p += 8;
    }
    while (p < end && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    return p;
}

// A code page of one byte per character (CP1252, ISO-8859-1, IBM437...)
// through a table of the UTF-8 of its bytes from 0x80 up, which glibc iconv
// fills once; ASCII is copied in spans found eight bytes at a time. Bytes
// iconv has no character for become U+FFFD, as they would through iconv.
// (tivmor -n1 against one reader pass, 100 000 persons in CP1252, best of
// five: 7.4 times with the whole text through iconv, about 4.6 times this
// way.)
bool single_byte_to_utf8(std::string_view in, const char* from, int64_t* replaced, std::string* out,
                         bool* trusted)
{
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string table[128];
    bool known[128] = {};
    for (int c = 0x80; c < 0x100; ++c) {
        char byte = static_cast<char>(c), utf8[8];
        char* src = &byte;
        char* dst = utf8;
        std::size_t left = 1, room = sizeof utf8;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1) && left == 0) {
            table[c - 0x80].assign(utf8, static_cast<std::size_t>(dst - utf8));
            known[c - 0x80] = true;
        }
    }
    iconv_close(cd);
    // The text is final as it stands when every character of the table is
    // in NFC and composes with nothing before it.
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
    *trusted = U_SUCCESS(err);
    for (int c = 0; c < 128 && *trusted; ++c) {
        const uint8_t* s = reinterpret_cast<const uint8_t*>(table[c].data());
        int32_t i = 0, n = static_cast<int32_t>(table[c].size());
        while (i < n && *trusted) {
            UChar32 cp;
            U8_NEXT(s, i, n, cp);
            *trusted = cp >= 0 && nfc->hasBoundaryBefore(cp);  // its class 0, NFC on its own
        }
    }
    out->clear();
    out->reserve(in.size() + in.size() / 16);
    platform_advise_large_pages(out->data(), out->capacity());  // filled once, start to end
    const char* p = in.data();
    const char* end = p + in.size();
    while (p < end) {
        const char* q = ascii_run_end(p, end);
        out->append(p, static_cast<std::size_t>(q - p));
        if (q == end)
            break;
        unsigned char c = static_cast<unsigned char>(*q);
        if (known[c - 0x80]) {
            out->append(table[c - 0x80]);
        } else {
            put_utf8(out, kReplacement);
            ++*replaced;
        }
        p = q + 1;
    }
    return true;
}

// glibc iconv over the whole text; bytes it cannot convert become U+FFFD
// (one unit of the source charset skipped for each).
std::string iconv_to_utf8(std::string_view in, const char* from, int64_t* replaced)
{
    std::string out;
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        *replaced += static_cast<int64_t>(in.size());
        return out;
    }
    std::size_t unit = std::strncmp(from, "UTF-16", 6) == 0 ? 2 : 1;
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    std::vector<char> chunk(1 << 16);
    while (left > 0) {
        char* dst = chunk.data();
        std::size_t room = chunk.size();
        std::size_t rc = iconv(cd, &src, &left, &dst, &room);
        out.append(chunk.data(), static_cast<std::size_t>(dst - chunk.data()));
        if (rc != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // EILSEQ (not valid) or EINVAL (cut short at the end)
        put_utf8(&out, kReplacement);
        ++*replaced;
        std::size_t step = std::min(unit, left);
        src += step;
        left -= step;
    }
    iconv_close(cd);
    return out;
}

// ---- Final form: LF line ends, no NUL, valid UTF-8, NFC ----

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

// The first byte from p on that is 0x80 or above, CR or NUL (end if none).
// Eight bytes at a time: the plain scan was a tenth of a run on a 61 MB file
// (perf, bench/load/run.sh); this one is a small fraction of that.
const char* next_special(const char* p, const char* end)
{
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto has_zero = [&](uint64_t w) { return ((w - ones) & ~w & highs) != 0; };
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if ((w & highs) != 0 || has_zero(w) || has_zero(w ^ (ones * '\r')))
            break;
        p += 8;
    }
    while (p < end && static_cast<unsigned char>(*p) < 0x80 && *p != '\r' && *p != '\0')
        ++p;
    return p;
}

// The first CR or NUL from p on (end if none), eight bytes at a time.
const char* next_cr_nul(const char* p, const char* end)
{
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto has_zero = [&](uint64_t w) { return ((w - ones) & ~w & highs) != 0; };
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (has_zero(w) || has_zero(w ^ (ones * '\r')))
            break;
        p += 8;
    }
    while (p < end && *p != '\r' && *p != '\0')
        ++p;
    return p;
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
    out->text = done;
}

// The final form of a text that is in UTF-8 or has been converted to it:
// text itself when it is clean throughout (no copy), else out->converted.
// A trusted text (what our own converters made: valid UTF-8 in NFC that
// nothing before it can compose with) needs only its line ends and NULs
// looked at.
// A converted text that is clean is moved into out->converted as it is.
void finish_text(std::string_view text, std::string* converted, Decoded* out, bool trusted = false)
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

}  // namespace

namespace {

// The NFC form of one short piece of UTF-8 (a letter and its marks).
std::string nfc_of(const std::string& piece)
{
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
    if (U_FAILURE(err))
        return piece;
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    nfc->normalizeUTF8(0, icu::StringPiece(piece.data(), static_cast<int32_t>(piece.size())), sink,
                       nullptr, err);
    return U_SUCCESS(err) ? out : piece;
}

// The UTF-8 of each ANSEL byte from 0x80 up that stands for a character of
// its own (empty: none, or a combining mark), made once.
struct AnselTable {
    std::string utf8[128];
    bool combining[128] = {};
    AnselTable()
    {
        for (int c = 0x80; c < 0x100; ++c) {
            std::string& s = utf8[c - 0x80];
            if (c >= 0xE0 && c <= 0xFE && kAnselCombining[c - 0xE0] != 0) {
                put_utf8(&s, kAnselCombining[c - 0xE0]);
                combining[c - 0x80] = true;
            } else if (c >= 0xA1 && c <= 0xCF && kAnselSpacing[c - 0xA1] != 0) {
                put_utf8(&s, kAnselSpacing[c - 0xA1]);
            } else if (c == 0x8D) {
                put_utf8(&s, 0x200D);  // zero width joiner
            } else if (c == 0x8E) {
                put_utf8(&s, 0x200C);  // zero width non-joiner
            }
        }
    }
};

}  // namespace

// ASCII, nearly all of a real file, is copied in spans found eight bytes at
// a time; a letter with marks is written composed (NFC), each distinct one
// normalised once, so the text needs no NFC pass after. (tivmor -n1 against
// one reader pass, 100 000 persons in ANSEL, best of five: 8.6 times before,
// about 4.3 times now; byte by byte, with ICU over every line with a mark,
// the conversion was a third of each run, perf.)
namespace {

std::string ansel_convert(std::string_view ansel, int64_t* replaced, bool* stray)
{
    static const AnselTable table;
    std::unordered_map<std::string, std::string> composed;
    std::string out;
    out.reserve(ansel.size() + ansel.size() / 8);
    platform_advise_large_pages(out.data(), out.capacity());  // filled once, start to end
    std::string marks;  // combining marks waiting for their base letter
    const char* p = ansel.data();
    const char* end = p + ansel.size();
    while (p < end) {
        if (marks.empty()) {
            const char* q = ascii_run_end(p, end);
            out.append(p, static_cast<std::size_t>(q - p));
            p = q;
            if (p == end)
                break;
        }
        unsigned char c = static_cast<unsigned char>(*p++);
        if (c >= 0x80 && table.combining[c - 0x80]) {
            marks += table.utf8[c - 0x80];
            continue;
        }
        if (c == '\r' || c == '\n') {
            *stray = *stray || !marks.empty();
            out += marks;  // marks with no base before the line end stay in the line
            marks.clear();
            out += static_cast<char>(c);
            continue;
        }
        std::string_view letter;
        char ascii = static_cast<char>(c);
        if (c < 0x80) {
            letter = std::string_view(&ascii, 1);
        } else if (c == 0x88 || c == 0x89) {
            continue;  // non-sorting markers: no text of their own
        } else if (!table.utf8[c - 0x80].empty()) {
            letter = table.utf8[c - 0x80];
        } else {
            letter = "\xEF\xBF\xBD";  // U+FFFD
            ++*replaced;
        }
        if (marks.empty()) {
            out.append(letter);
            continue;
        }
        // ANSEL writes the marks before their letter, Unicode after it.
        std::string cluster(letter);
        cluster += marks;
        marks.clear();
        auto it = composed.find(cluster);
        if (it == composed.end())
            it = composed.emplace(cluster, nfc_of(cluster)).first;
        out += it->second;
    }
    *stray = *stray || !marks.empty();
    out += marks;
    return out;
}

}  // namespace

std::string ansel_to_utf8(std::string_view ansel, int64_t* replaced)
{
    bool stray = false;
    return ansel_convert(ansel, replaced, &stray);
}

void decode_gedcom(std::string_view raw, Decoded* out)
{
    out->text = {};
    out->converted.clear();
    out->charset.clear();
    out->note.clear();
    out->replaced = 0;
    out->firstBadLine = 0;
    out->nuls = 0;
    out->firstNulLine = 0;
    Choice choice = choose_charset(raw);
    std::string_view body = raw.substr(choice.skip);
    if (choice.source == Source::utf8_or_cp1252) {
        bool utf8 = valid_utf8(body);
        choice.source = utf8 ? Source::utf8 : Source::iconv;
        choice.iconvName = "CP1252";
        choice.name = utf8 ? "UTF-8" : "CP1252";
        if (!utf8)
            choice.note += std::string(choice.note.empty() ? "" : "; ") + "not valid UTF-8";
        else if (choice.note == "no CHAR in the header")
            choice.note.clear();  // plain ASCII or UTF-8: nothing was guessed
    }
    out->charset = choice.name;
    out->note = choice.note;
    switch (choice.source) {
    case Source::utf8:
    case Source::utf8_or_cp1252:
        finish_text(body, nullptr, out);
        break;
    case Source::ansel: {
        bool stray = false;  // marks before a line end: not in NFC as they stand
        std::string text = ansel_convert(body, &out->replaced, &stray);
        finish_text(text, &text, out, !stray);
        break;
    }
    case Source::iconv: {
        std::string text;
        bool trusted = false;  // set when every character of the table stands on its own in NFC
        if (std::strncmp(choice.iconvName, "UTF-16", 6) == 0 ||
            !single_byte_to_utf8(body, choice.iconvName, &out->replaced, &text, &trusted))
            text = iconv_to_utf8(body, choice.iconvName, &out->replaced);
        finish_text(text, &text, out, trusted);
        break;
    }
    }
}
