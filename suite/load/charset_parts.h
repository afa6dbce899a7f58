// The parts of decode_gedcom (load.h), shared by their files: which
// charset a file is in (charset_detect.cpp), the conversions to UTF-8
// (code_pages.cpp through glibc iconv, ansel.cpp), and the final form every
// later step reads (final_form.cpp); and below, the UTF-8 helpers they all
// use, inline because they run over every byte of a file. (Internal: the
// contract is load.h.)
#pragma once

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "load.h"

namespace loader::charset {

// ---- UTF-8 ----

inline void put_utf8(std::string* out, uint32_t cp)
{
    char buf[4];
    int32_t len = 0;
    UBool error = false;
    U8_APPEND(buf, len, 4, cp, error);
    if (!error)
        out->append(buf, static_cast<std::size_t>(len));
}

inline constexpr uint32_t kReplacement = 0xFFFD;

// Plain ASCII is passed over eight bytes at a time; only the bytes from 0x80
// up go through ICU's check.
inline bool valid_utf8(std::string_view s)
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
inline const char* ascii_run_end(const char* p, const char* end)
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

// The first CR or NUL from p on, and with High the first byte from 0x80 up
// too (end if none). Eight bytes at a time: the plain scan was a tenth of a
// run on a 61 MB file (perf, bench/load/run.sh); this one is a small
// fraction of that.
template <bool High>
inline const char* next_stop(const char* p, const char* end)
{
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto has_zero = [&](uint64_t w) { return ((w - ones) & ~w & highs) != 0; };
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if ((High && (w & highs) != 0) || has_zero(w) || has_zero(w ^ (ones * '\r')))
            break;
        p += 8;
    }
    while (p < end && !(High && static_cast<unsigned char>(*p) >= 0x80) && *p != '\r' && *p != '\0')
        ++p;
    return p;
}

// The first byte from p on that is 0x80 or above, CR or NUL (end if none).
inline const char* next_special(const char* p, const char* end)
{
    return next_stop<true>(p, end);
}

// The first CR or NUL from p on (end if none).
inline const char* next_cr_nul(const char* p, const char* end)
{
    return next_stop<false>(p, end);
}

// ---- Which charset (charset_detect.cpp) ----

enum class Source { utf8, utf8_or_cp1252, ansel, iconv };

struct Choice {
    Source source = Source::utf8_or_cp1252;
    const char* iconvName = nullptr;  ///< for Source::iconv
    std::size_t skip = 0;             ///< bytes of a byte-order mark
    std::string name;                 ///< for Decoded::charset
    std::string note;
};

// The charset of a file from its first bytes and its HEAD.CHAR: a
// byte-order mark, UTF-16 by the pattern of its first bytes, a declared
// charset by its names, or else UTF-8 or CP1252 by what the bytes are
// (Source::utf8_or_cp1252, for the caller to settle).
Choice choose_charset(std::string_view raw);

// ---- To UTF-8 (code_pages.cpp, ansel.cpp) ----

// A code page of one byte per character (CP1252, ISO-8859-1, IBM437...)
// through a table of the UTF-8 of its bytes from 0x80 up, which glibc iconv
// fills once; ASCII is copied in spans found eight bytes at a time. Bytes
// iconv has no character for become U+FFFD, as they would through iconv.
// Returns false when iconv does not know from. trusted is set when every
// character of the table stands on its own in NFC.
bool single_byte_to_utf8(std::string_view in, const char* from, int64_t* replaced, std::string* out,
                         bool* trusted);

// glibc iconv over the whole text; bytes it cannot convert become U+FFFD
// (one unit of the source charset skipped for each).
std::string iconv_to_utf8(std::string_view in, const char* from, int64_t* replaced);

// ANSEL to UTF-8 with every letter and its marks composed (NFC); bytes
// without a meaning become U+FFFD and are counted in replaced. stray is set
// when marks stand before a line end or the end, with no letter to go on
// (the text is then not in NFC as it stands).
std::string ansel_convert(std::string_view ansel, int64_t* replaced, bool* stray);

// ANSEL straight to the final form (see finish_text) in one pass: as
// ansel_convert, and CR and CR LF become LF, NUL bytes are left out; the
// text and the counts go into *out. False, with *out as it was, when marks
// stand before a line end or the end with no letter to go on: the caller
// then takes the longer way, ansel_convert and finish_text.
bool ansel_to_final(std::string_view ansel, Decoded* out);

// ---- The final form (final_form.cpp) ----

// The final form of a text that is in UTF-8 or has been converted to it:
// text itself when it is clean throughout (no copy), else out->converted.
// A trusted text (what our own converters made: valid UTF-8 in NFC that
// nothing before it can compose with) needs only its line ends and NULs
// looked at.
// A converted text that is clean is moved into out->converted as it is.
void finish_text(std::string_view text, std::string* converted, Decoded* out, bool trusted = false);

}  // namespace loader::charset
