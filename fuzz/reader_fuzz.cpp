// The record reader on arbitrary bytes.
//
// Input: two bytes that choose the budget, then the stream. Records are read
// until the stream stops moving; each read must keep these promises:
// - nothing is written outside the buffer: the buffer is an allocation of
//   exactly the budget, so ASan's redzones lie right behind and before it;
// - the stored text ends with a NUL inside the buffer, at the write position
//   returned, and no more bytes were stored than units paid;
// - the status is 0 to 3;
// - the tree builds (the reader never stores a line more than one level
//   deeper than the line before it), every node text lies inside the stored
//   text and every node's length equals its text's length;
// - reading on comes to the end of the stream unless the budget ran out;
// - ged_read_record gives the same tree as its two stages.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ged/ged.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "reader_fuzz: %s\n", what);
    std::abort();
}

void require(bool ok, const char* what) {
    if (!ok) fail(what);
}

// Checks every node below and after `node`; returns the number of nodes.
size_t check_tree(GedNode* node, GedNode* parent, const char* begin, const char* end) {
    size_t count = 0;
    for (; node != nullptr; node = node->sibling) {
        require(node->parent == parent, "parent link broken");
        require(node->text >= begin && node->text <= end, "node text outside the stored text");
        size_t length = std::strlen(node->text);
        require(node->text + length <= end, "node text runs past the stored text");
        require(node->length == (length > 65535 ? 65535 : length), "length differs from the text's");
        count += 1 + check_tree(node->child, node, begin, end);
    }
    return count;
}

// The same shape and the same text offsets in two buffers.
bool same_tree(GedNode* a, const char* bufferA, GedNode* b, const char* bufferB) {
    for (; a != nullptr && b != nullptr; a = a->sibling, b = b->sibling) {
        if (a->text - bufferA != b->text - bufferB || a->length != b->length) return false;
        if (!same_tree(a->child, bufferA, b->child, bufferB)) return false;
    }
    return a == nullptr && b == nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::vector<char> bytes(data + 2, data + size);
    bytes.push_back('\0');  // fmemopen wants a buffer even for an empty stream
    // Budgets from 1 to a little more than the stream: both ends matter.
    int32_t budget = 1 + static_cast<int32_t>((data[0] | data[1] << 8) % (bytes.size() + 32));

    Pool* pool = pool_create(1000, sizeof(GedNode));
    require(pool != nullptr, "no pool");
    set_current_pool(pool);
    FILE* stream = fmemopen(bytes.data(), bytes.size() - 1, "r");
    FILE* twin = fmemopen(bytes.data(), bytes.size() - 1, "r");
    require(stream != nullptr && twin != nullptr, "no stream");

    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(budget)));
    char* twinBuffer = static_cast<char*>(std::malloc(static_cast<size_t>(budget)));
    require(buffer != nullptr && twinBuffer != nullptr, "no buffer");
    int16_t status = -1;
    for (size_t reads = 0;; ++reads) {
        require(reads <= bytes.size() + 1, "the reader does not come to the end of the stream");
        long before = std::ftell(stream);
        std::memset(buffer, 0xa5, static_cast<size_t>(budget));

        char* cursor = buffer;
        int32_t left = budget;
        status = -1;
        char* end = ged_read_lines(stream, &cursor, &left, &status);
        require(end == cursor, "write position and result differ");
        require(end >= buffer && end < buffer + budget, "write position outside the buffer");
        require(*end == '\0', "stored text not ended by a NUL");
        require(left >= 1 && left <= budget, "budget out of range");
        require(end - buffer <= budget - left, "more bytes stored than paid for");
        require(status >= 0 && status <= 3, "status out of range");

        char* build = buffer;
        GedNode* root = ged_build_tree(&build);
        require(root != nullptr, "the stored record does not build");
        require(root->parent == nullptr && root->sibling == nullptr, "root has links");
        check_tree(root, nullptr, buffer, end);

        int16_t twinStatus = -1;
        GedNode* twinRoot = ged_read_record(twin, twinBuffer, budget, &twinStatus);
        require(twinStatus == status, "ged_read_record gives another status");
        require(same_tree(root, buffer, twinRoot, twinBuffer), "ged_read_record gives another tree");
        require(std::ftell(twin) == std::ftell(stream), "ged_read_record leaves the stream elsewhere");

        current_pool()->reset();
        if (std::ftell(stream) == before) break;
    }
    std::free(buffer);
    std::free(twinBuffer);
    if (status != GED_READ_BUDGET) {
        require(std::getc(stream) == EOF, "reading stopped before the end of the stream");
        require(status == GED_READ_SHORT, "a read at the end of the stream is not status 0");
    }

    std::fclose(stream);
    std::fclose(twin);
    current_pool()->destroy();
    set_current_pool(nullptr);
    return 0;
}
