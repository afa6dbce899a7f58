// A GEDCOM file in UTF-8 (gedgen's trees) written in ANSEL, for the load
// benchmark: each character is decomposed (NFD) and written as ANSEL writes
// it, its combining marks before the base letter. The table is load.exe's
// own, read back through ansel_to_utf8 byte by byte, so the file holds only
// what the importer knows. The header's CHAR UTF-8 becomes CHAR ANSEL.
//   usage: load_to_ansel IN.ged OUT.ged
// Exit status 1 when a file cannot be read or written or a character has no
// ANSEL form (named on standard error).

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "load.h"

namespace {

// The ANSEL byte of each character load.exe reads from one byte.
std::map<UChar32, unsigned char> ansel_bytes()
{
    std::map<UChar32, unsigned char> bytes;
    for (int c = 0x80; c < 0x100; ++c) {
        int64_t replaced = 0;
        std::string utf8 = ansel_to_utf8(std::string(1, static_cast<char>(c)), &replaced);
        int32_t i = 0, n = static_cast<int32_t>(utf8.size());
        UChar32 cp = -1;
        if (n > 0)
            U8_NEXT(reinterpret_cast<const uint8_t*>(utf8.data()), i, n, cp);
        if (replaced == 0 && cp >= 0x80 && i == n)
            bytes.emplace(cp, static_cast<unsigned char>(c));  // the first byte of a character wins
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: load_to_ansel IN.ged OUT.ged\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(err);
    if (U_FAILURE(err)) {
        std::fprintf(stderr, "load_to_ansel: no NFD: %s\n", u_errorName(err));
        return 1;
    }
    const std::map<UChar32, unsigned char> bytes = ansel_bytes();
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    bool head = true;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(pos, end - pos);
        pos = end;
        if (head && line.rfind("0 ", 0) == 0 && line.rfind("0 HEAD", 0) != 0)
            head = false;
        if (head && line.rfind("1 CHAR ", 0) == 0) {
            out += "1 CHAR ANSEL\n";
            continue;
        }
        icu::UnicodeString decomposed = nfd->normalize(icu::UnicodeString::fromUTF8(line), err);
        if (U_FAILURE(err)) {
            std::fprintf(stderr, "load_to_ansel: %s\n", u_errorName(err));
            return 1;
        }
        // A base character, then the marks NFD put after it; ANSEL writes
        // the marks first.
        std::string base, marks;
        auto flush = [&] {
            out += marks;
            out += base;
            base.clear();
            marks.clear();
        };
        for (int32_t i = 0; i < decomposed.length();) {
            UChar32 cp = decomposed.char32At(i);
            i += U16_LENGTH(cp);
            bool mark = nfd->getCombiningClass(cp) != 0;
            if (!mark)
                flush();
            if (cp < 0x80) {
                base += static_cast<char>(cp);
                continue;
            }
            auto it = bytes.find(cp);
            if (it == bytes.end()) {
                std::fprintf(stderr, "load_to_ansel: U+%04X has no ANSEL form\n", static_cast<unsigned>(cp));
                return 1;
            }
            (mark ? marks : base) += static_cast<char>(it->second);
        }
        flush();
    }
    std::ofstream file(argv[2], std::ios::binary);
    file << out;
    file.close();
    if (!file) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
