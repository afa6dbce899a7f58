// ANSEL (with the GEDCOM additions) to UTF-8. It has a table of our own,
// since no library on the machine knows it.
#include "charset_parts.h"

#include "platform/platform.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace loader::charset {

namespace {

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
// its own or is a combining mark (empty: none), made once.
struct AnselTable {
    char bytes[128][4] = {};
    std::string_view utf8[128];
    bool combining[128] = {};
    AnselTable()
    {
        for (int c = 0x80; c < 0x100; ++c) {
            std::string s;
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
            std::memcpy(bytes[c - 0x80], s.data(), s.size());
            utf8[c - 0x80] = std::string_view(bytes[c - 0x80], s.size());
        }
    }
};

const AnselTable& table()
{
    static const AnselTable made;
    return made;
}

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// One pass over ANSEL text. ASCII, nearly all of a real file, is copied in
// spans found eight bytes at a time; a letter with marks is written composed
// (NFC), each distinct one normalised once, so the text needs no NFC pass
// after: an ASCII letter with one mark, the common case, through a table
// filled as they come, any other through a map. In final form (Final) the
// spans also end at CR and NUL, which are dealt with here as finish_text
// would, so that the text needs no pass after at all.
template <bool Final>
class AnselPass {
public:
    std::string out;           ///< the text made so far
    int64_t replaced = 0;      ///< bytes without a meaning, each now U+FFFD
    int64_t firstBadLine = 0;  ///< line of the first of them (Final only)
    int64_t nuls = 0;          ///< NUL bytes left out (Final only)
    int64_t firstNulLine = 0;  ///< line of the first of them (Final only)
    bool stray = false;        ///< marks before a line end or the end, with no letter to go on

    // False when Final and marks are stray (then out is not in final form).
    bool run(std::string_view ansel)
    {
        const AnselTable& t = table();
        out.reserve(ansel.size() + ansel.size() / 8);
        platform_advise_large_pages(out.data(), out.capacity());  // filled once, start to end
        const char* p = ansel.data();
        const char* end = p + ansel.size();
        while (p < end) {
            if (marks_.empty()) {
                const char* q = Final ? next_special(p, end) : ascii_run_end(p, end);
                out.append(p, static_cast<std::size_t>(q - p));
                p = q;
                if (p == end)
                    break;
            }
            unsigned char c = static_cast<unsigned char>(*p++);
            if (c >= 0x80 && t.combining[c - 0x80]) {
                marks_.push_back(static_cast<char>(c));
                continue;
            }
            if (c == '\r' || c == '\n') {
                if (!marks_.empty()) {
                    stray = true;
                    if (Final)
                        return false;
                    put_marks();  // marks with no base before the line end stay in the line
                }
                if (Final && c == '\r') {
                    // CR LF is one line end, also with non-sorting markers
                    // (no text) between them.
                    out += '\n';
                    const char* q = p;
                    while (q < end && (*q == '\x88' || *q == '\x89'))
                        ++q;
                    if (q < end && *q == '\n')
                        p = q + 1;
                    continue;
                }
                out += static_cast<char>(c);
                continue;
            }
            if (c == 0x88 || c == 0x89)
                continue;  // non-sorting markers: no text of their own
            if (c >= 0x80 && t.utf8[c - 0x80].empty()) {
                if (Final && replaced == 0)
                    firstBadLine = line();
                ++replaced;
            }
            if (Final && c == '\0') {
                // Left out; the marks before it stay, in their canonical
                // order, as they would if the NUL were dropped after.
                if (nuls++ == 0)
                    firstNulLine = line();
                if (!marks_.empty())
                    out.append(composed(c).substr(1));
                marks_.clear();
                continue;
            }
            if (marks_.empty()) {
                out.append(c < 0x80 ? std::string_view(p - 1, 1) : letter(c));
                continue;
            }
            out.append(composed(c));
            marks_.clear();
        }
        if (!marks_.empty()) {
            stray = true;
            if (Final)
                return false;
            put_marks();
        }
        return true;
    }

private:
    std::string marks_;  ///< the ANSEL bytes of the marks waiting for their base letter
    // The NFC of an ASCII letter with one mark.
    struct Short {
        char bytes[7];
        int8_t size = -1;  ///< of bytes; -1 while not made yet
    };
    std::vector<Short> short_ = std::vector<Short>(31 * 128);  ///< by mark (0xE0..0xFE), then letter
    std::unordered_map<std::string, std::string> long_;  ///< any other, by its ANSEL bytes: marks, then letter

    int64_t line() const { return 1 + std::count(out.begin(), out.end(), '\n'); }

    static std::string_view letter(unsigned char c)
    {
        std::string_view s = table().utf8[c - 0x80];
        return s.empty() ? kReplacementUtf8 : s;
    }

    void put_marks()
    {
        for (char m : marks_)
            out.append(table().utf8[static_cast<unsigned char>(m) - 0x80]);
        marks_.clear();
    }

    // ANSEL writes the marks before their letter, Unicode after it.
    std::string cluster(unsigned char c) const
    {
        std::string s = c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string(letter(c));
        for (char m : marks_)
            s.append(table().utf8[static_cast<unsigned char>(m) - 0x80]);
        return s;
    }

    // The letter c with the waiting marks, composed.
    std::string_view composed(unsigned char c)
    {
        if (marks_.size() == 1 && c < 0x80 && c != 0) {
            Short& s = short_[static_cast<std::size_t>(static_cast<unsigned char>(marks_[0]) - 0xE0) * 128 + c];
            if (s.size < 0) {
                std::string made = nfc_of(cluster(c));
                if (made.size() <= sizeof s.bytes) {
                    std::memcpy(s.bytes, made.data(), made.size());
                    s.size = static_cast<int8_t>(made.size());
                }
            }
            if (s.size >= 0)
                return std::string_view(s.bytes, static_cast<std::size_t>(s.size));
        }
        std::string key = marks_;
        key += static_cast<char>(c);
        auto it = long_.find(key);
        if (it == long_.end())
            it = long_.emplace(std::move(key), nfc_of(cluster(c))).first;
        return it->second;
    }
};

}  // namespace

std::string ansel_convert(std::string_view ansel, int64_t* replaced, bool* stray)
{
    AnselPass<false> pass;
    pass.run(ansel);
    *replaced += pass.replaced;
    *stray = *stray || pass.stray;
    return std::move(pass.out);
}

// (tivmor -n1 against one reader pass, 100 000 persons in ANSEL, best of
// five: 8.6 times byte by byte with ICU over every line with a mark, about
// 4.3 times with each distinct letter normalised once. The final form in
// the same pass: load_decode_bench on 300 000 persons, 63 MB, median of
// seven, 40.5 ms with a pass for it after the conversion, 29.2 ms now,
// against 25.9 ms for the memchr pass and 26.5 ms for the same tree in
// UTF-8.)
bool ansel_to_final(std::string_view ansel, Decoded* out)
{
    AnselPass<true> pass;
    if (!pass.run(ansel))
        return false;
    out->converted = std::move(pass.out);
    out->text = out->converted;
    out->replaced += pass.replaced;
    if (pass.replaced > 0 && out->firstBadLine == 0)
        out->firstBadLine = pass.firstBadLine;
    out->nuls += pass.nuls;
    if (pass.nuls > 0 && out->firstNulLine == 0)
        out->firstNulLine = pass.firstNulLine;
    return true;
}

}  // namespace loader::charset

std::string ansel_to_utf8(std::string_view ansel, int64_t* replaced)
{
    bool stray = false;
    return loader::charset::ansel_convert(ansel, replaced, &stray);
}
