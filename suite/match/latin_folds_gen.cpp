// Writes latin_folds.cpp at build time: what ICU's folding transliterator
// (normalise.h, MATCH_FOLDING_TRANSFORM) makes of each code point from U+0080
// to MATCH_LATIN_FOLDS_END, one C string each. Made at run time, the table
// built the transliterator in every run, some 4 MB of the memory of a run on
// a small tree whose names hold no other script.
//   usage: latin_folds_gen OUT.cpp
#include "normalise.h"

#include <unicode/translit.h>
#include <unicode/uclean.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: latin_folds_gen OUT.cpp\n");
        return 2;
    }
    std::string text =
        "// Made by latin_folds_gen from ICU's transliterator: do not edit.\n"
        "#include \"normalise.h\"\n\n"
        "const char* const match_latin_folds[MATCH_LATIN_FOLDS_END - 0x80] = {\n";
    {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> fold(
            icu::Transliterator::createInstance(MATCH_FOLDING_TRANSFORM, UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            fold.reset();  // as at run time: each code point stands for itself
        for (char32_t c = 0x80; c < MATCH_LATIN_FOLDS_END; ++c) {
            icu::UnicodeString one(static_cast<UChar32>(c));
            if (fold)
                fold->transliterate(one);
            std::string utf8;
            one.toUTF8String(utf8);
            text += "    \"";
            for (unsigned char b : utf8) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", b);
                text += hex;
            }
            text += "\",\n";
        }
    }
    text += "};\n";
    u_cleanup();
    FILE* out = std::fopen(argv[1], "w");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "latin_folds_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
