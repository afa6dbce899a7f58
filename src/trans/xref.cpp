// Identifiers written into trees: cross-references made from a prefix and a
// word, and rfn tags set as a value. Both take the word the same way: one
// leading "@" dropped, cut at a blank, an "@" or a fixed number of
// characters, so that outside text can never overrun the fixed buffers.

#include "trans.h"

#include <cstring>

#include "../console/console.h"
#include "../ged/search.h"
#include "../ged/text.h"

namespace {

constexpr int RFN_WORD_MAX = 15;
constexpr int16_t RFN_MISSING_STATUS = 50;

// Copies the word of text into destination (at most max characters and a
// NUL) and returns the number copied.
std::size_t copy_word(char* destination, const char* text, std::size_t max) {
    if (*text == '@') ++text;
    std::size_t count = 0;
    while (count < max && text[count] != '\0' && text[count] != ' ' && text[count] != '@') {
        destination[count] = text[count];
        ++count;
    }
    destination[count] = '\0';
    return count;
}

}  // namespace

// ---- Cross-references ----

char* make_xref(char* buffer, const char* prefix, const char* word) {
    if (!buffer) return nullptr;
    const std::size_t prefixLength = prefix ? std::strlen(prefix) : 0;
    buffer[0] = '@';
    if (prefixLength) std::memcpy(buffer + 1, prefix, prefixLength);
    char* end = buffer + 1 + prefixLength;
    end += copy_word(end, word ? word : "", XREF_WORD_MAX);
    end[0] = '@';
    end[1] = '\0';
    return buffer;
}

// ---- Rfn tags ----
// Only a node below root is changed: a null pattern finds nothing here (path
// search would answer the root itself).

GedNode* build_trans(GedNode* root, GedNode* pattern, const char* rfnTag) {
    if (!rfnTag || *rfnTag == '\0')
        fatal_error("NULL rfn tag sent to build_trans(). \n", root, RFN_MISSING_STATUS);
    char word[RFN_WORD_MAX + 1];
    copy_word(word, rfnTag, RFN_WORD_MAX);
    if (GedNode* node = pattern ? ged_find(root, pattern, 1) : nullptr) ged_set_value(node, word);
    return root;
}
