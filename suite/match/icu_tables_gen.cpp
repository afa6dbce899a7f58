// Writes icu_tables.cpp at build time, from ICU's data: what the folding
// transliterator (normalise.h, MATCH_FOLDING_TRANSFORM) makes of each code
// point from U+0080 to MATCH_LATIN_FOLDS_END, and the month names of the
// languages whose dates we read (date_words.h). Made at run time, they cost
// every run the transliterator and the locale data, some 5 MB of the memory
// of a run on a small tree.
//   usage: icu_tables_gen OUT.cpp
#include "date_words.h"
#include "normalise.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/uclean.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// A C string of the UTF-8 text, every byte escaped.
std::string quoted(const icu::UnicodeString& text)
{
    std::string utf8, out = "\"";
    text.toUTF8String(utf8);
    for (unsigned char b : utf8) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", b);
        out += hex;
    }
    return out + "\"";
}

void latin_folds(std::string* text)
{
    *text += "const char* const match_latin_folds[MATCH_LATIN_FOLDS_END - 0x80] = {\n";
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> fold(
        icu::Transliterator::createInstance(MATCH_FOLDING_TRANSFORM, UTRANS_FORWARD, status));
    if (U_FAILURE(status))
        fold.reset();  // as at run time: each code point stands for itself
    for (char32_t c = 0x80; c < MATCH_LATIN_FOLDS_END; ++c) {
        icu::UnicodeString one(static_cast<UChar32>(c));
        if (fold)
            fold->transliterate(one);
        *text += "    " + quoted(one) + ",\n";
    }
    *text += "};\n\n";
}

// Wide and abbreviated, format and stand-alone, of each language.
void month_names(std::string* text)
{
    static const char* const locales[] = {"en", "de", "de_AT", "fr", "nl", "es",
                                          "it", "sv", "da", "nb", "nn"};
    using Symbols = icu::DateFormatSymbols;
    *text += "const DateMonthName date_icu_month_names[] = {\n";
    size_t count = 0;
    for (const char* name : locales) {
        UErrorCode status = U_ZERO_ERROR;
        Symbols symbols(icu::Locale(name), status);
        if (U_FAILURE(status))
            continue;
        for (auto context : {Symbols::FORMAT, Symbols::STANDALONE})
            for (auto width : {Symbols::WIDE, Symbols::ABBREVIATED}) {
                int32_t n = 0;
                const icu::UnicodeString* months = symbols.getMonths(n, context, width);
                for (int32_t m = 0; m < n && m < 12; ++m, ++count)
                    *text += "    {" + quoted(months[m]) + ", " + std::to_string(m + 1) + "},\n";
            }
    }
    if (count == 0)
        *text += "    {\"\", 0},\n";  // no array of no elements; an empty word is passed over
    *text += "};\n";
    *text += "const size_t date_icu_month_name_count = sizeof date_icu_month_names / sizeof date_icu_month_names[0];\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: icu_tables_gen OUT.cpp\n");
        return 2;
    }
    std::string text =
        "// Made by icu_tables_gen from ICU's data: do not edit.\n"
        "#include \"date_words.h\"\n"
        "#include \"normalise.h\"\n\n";
    latin_folds(&text);
    month_names(&text);
    u_cleanup();
    FILE* out = std::fopen(argv[1], "w");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "icu_tables_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
