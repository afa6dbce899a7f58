// Path search over a tree read from arbitrary bytes.
//
// Input: two bytes for n (16-bit signed), one byte for the length of the path
// text, the path text, then the stream of which the first record is read.
// The pattern made from the path must be one node per word (at least one),
// each the only child of the one before; ged_find must give exactly the n-th
// match in document order (n below 1 counting as 1), found here by a plain
// recursive enumeration of the chains whose tags match the pattern level by
// level; ged_find_path must agree with ged_find.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ged/ged.h"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "search_fuzz: %s\n", what);
        std::abort();
    }
}

bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

size_t count_words(const std::string& text) {
    size_t words = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!is_white(text[i]) && (i == 0 || is_white(text[i - 1]))) ++words;
    return words;
}

// Every node below `node` at the depth of the pattern's end whose chain of
// ancestors matches pattern[depth..], in document order.
void collect(GedNode* node, const std::vector<GedNode*>& pattern, size_t depth, std::vector<GedNode*>& matches) {
    for (GedNode* child = node->child; child != nullptr; child = child->sibling) {
        if (!ged_tags_match(child, pattern[depth])) continue;
        if (depth + 1 == pattern.size()) matches.push_back(child);
        else collect(child, pattern, depth + 1, matches);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int16_t n = static_cast<int16_t>(static_cast<uint16_t>(data[0] | data[1] << 8));
    size_t pathLength = data[2] < size - 3 ? data[2] : size - 3;
    std::string path(reinterpret_cast<const char*>(data + 3), pathLength);
    path = path.c_str();  // the path is a C string: it ends at a NUL
    std::vector<char> bytes(data + 3 + pathLength, data + size);
    bytes.push_back('\0');

    Pool* pool = pool_create(1000, sizeof(GedNode));
    require(pool != nullptr, "no pool");
    set_current_pool(pool);
    FILE* stream = fmemopen(bytes.data(), bytes.size() - 1, "r");
    require(stream != nullptr, "no stream");
    int32_t budget = static_cast<int32_t>(bytes.size()) + 16;
    std::vector<char> buffer(static_cast<size_t>(budget));
    int16_t status;
    GedNode* root = ged_read_record(stream, buffer.data(), budget, &status);
    require(root != nullptr, "no record");

    GedNode* top = ged_make_path(path.c_str());
    require(top != nullptr, "no pattern");
    require(top->parent == nullptr && top->sibling == nullptr, "pattern top has links");
    std::vector<GedNode*> pattern;
    for (GedNode* p = top; p != nullptr; p = p->child) {
        require(p->sibling == nullptr, "pattern node has a sibling");
        require(p == top || p->parent == pattern.back(), "pattern parent link broken");
        pattern.push_back(p);
    }
    size_t words = count_words(path);
    require(pattern.size() == (words == 0 ? 1 : words), "pattern is not one node per word");

    std::vector<GedNode*> matches;
    collect(root, pattern, 0, matches);
    size_t wanted = n < 1 ? 1 : static_cast<size_t>(n);
    GedNode* expected = wanted <= matches.size() ? matches[wanted - 1] : nullptr;
    require(ged_find(root, top, n) == expected, "ged_find is not the n-th match");
    require(ged_find_path(root, path.c_str(), n) == expected, "ged_find_path differs from ged_find");
    require(ged_find(root, nullptr, n) == (n < 2 ? root : nullptr), "null pattern");

    std::fclose(stream);
    current_pool()->destroy();
    set_current_pool(nullptr);
    return 0;
}
