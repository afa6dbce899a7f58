// Character sets: whatever a desktop program wrote becomes UTF-8 in NFC with
// LF line ends before the record reader sees it, so everything after this
// file deals with one kind of text.
//
// glibc iconv converts UTF-16 and gives the table of each 8-bit code page,
// ICU checks UTF-8 and produces NFC; ANSEL has a table of our own, since
// no library on the machine knows it.
//
// The steps are a file each: which charset (charset_detect.cpp), the
// conversion (code_pages.cpp, ansel.cpp), the final form (final_form.cpp).
#include "load.h"

#include "charset_parts.h"

using namespace loader::charset;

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
        if (ansel_to_final(body, out))
            break;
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
