// ANSEL (with the GEDCOM additions) to UTF-8. It has a table of our own,
// since no library on the machine knows it.
#include "charset_parts.h"

#include "platform/platform.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <unordered_map>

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

}  // namespace loader::charset

std::string ansel_to_utf8(std::string_view ansel, int64_t* replaced)
{
    bool stray = false;
    return loader::charset::ansel_convert(ansel, replaced, &stray);
}
