// Code pages to UTF-8 through glibc iconv: those of one byte per character
// through a table iconv fills once, any other (UTF-16) through iconv over
// the whole text.
#include "charset_parts.h"

#include "platform/platform.h"

#include <iconv.h>
#include <unicode/normalizer2.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace loader::charset {

// ASCII is copied in spans found eight bytes at a time, every other byte
// through the table. (tivmor -n1 against one reader pass, 100 000 persons in
// CP1252, best of five: 7.4 times with the whole text through iconv, about
// 4.6 times this way.)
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

}  // namespace loader::charset
