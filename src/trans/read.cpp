// Reading transaction files: a whole file as a list of records, one record
// that must be read, and a file open that must succeed. Each of them either
// delivers or stops the program; callers never see a failure.

#include "trans.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "../console/console.h"
#include "../ged/pool.h"
#include "../ged/reader.h"

namespace {

constexpr int16_t READ_FAILED_STATUS = 4;
constexpr int16_t OPEN_FAILED_STATUS = 50;
constexpr const char* READ_FAILED_MESSAGE = "Cannot read node from file.\n";

}  // namespace

// ---- Record lists ----
// Reading goes on while the reader says more may follow. The record that came
// with status 0 is empty or ends in a line without text and is not kept; the
// one that came with the end of the stream is.

GedNode* read_grammar(FILE* stream, int32_t budget) {
    GedNode* root = ged_new_node_copy("grammar", nullptr, nullptr);
    if (!root) fatal_error(READ_FAILED_MESSAGE, nullptr, READ_FAILED_STATUS);
    int16_t status = GED_READ_MORE;
    while (status == GED_READ_MORE) {
        GedNode* record = read_record_or_die(stream, &status, budget);
        if (status == GED_READ_SHORT) break;
        ged_add_child(root, record, -1);
    }
    return root;
}

// ---- One record ----
// The buffer is exactly the budget and comes from the current pool, so the
// record's texts live as long as its nodes. A record cut short by the budget
// is a failure, never a shorter definition.

GedNode* read_record_or_die(FILE* stream, int16_t* status, int32_t budget) {
    Pool* pool = current_pool();
    char* buffer = pool && budget > 0 ? static_cast<char*>(pool->alloc(static_cast<uint32_t>(budget))) : nullptr;
    GedNode* record = buffer ? ged_read_record(stream, buffer, budget, status) : nullptr;
    if (!record || *status == GED_READ_BUDGET) fatal_error(READ_FAILED_MESSAGE, nullptr, READ_FAILED_STATUS);
    return record;
}

// ---- Opening a file ----
// The message buffer is 150 characters, or larger when the path needs it:
// the message always carries the whole path.

FILE* open_file_or_die(const char* path, const char* mode) {
    FILE* stream = path && mode ? std::fopen(path, mode) : nullptr;
    if (stream) return stream;
    const char* shown = path ? path : "";
    std::vector<char> buffer(std::max<std::size_t>(150, std::strlen(shown) + sizeof "\nCould not open file: %s\n"));
    fatal_error(format_message(buffer.data(), buffer.size(), "\nCould not open file: %s\n", shown), nullptr,
                OPEN_FAILED_STATUS);
}
