// The baseline of the load benchmark: one pass of the record reader over a
// GEDCOM file, every record read with ged_read_record into a buffer as large
// as load.exe's (8 MiB), its nodes in a pool emptied before every record, as
// load.exe reads. Prints the number of records read.

#include <cstdio>

#include "ged/pool.h"
#include "ged/reader.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_reader_pass FILE.ged\n");
        return 1;
    }
    FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const int32_t budget = 8 * 1024 * 1024;
    Pool* bufferPool = pool_create(64, sizeof(GedNode));
    Pool* nodePool = pool_create(32000, sizeof(GedNode));
    set_current_pool(bufferPool);
    char* buffer = static_cast<char*>(current_pool()->alloc(budget));
    set_current_pool(nodePool);
    long records = 0;
    int16_t status = GED_READ_MORE;
    while (status == GED_READ_MORE || status == GED_READ_SHORT) {
        current_pool()->reset();
        GedNode* root = ged_read_record(f, buffer, budget, &status);
        if (root == nullptr || status == GED_READ_BUDGET)
            break;
        if (root->text[0] == '\0' && root->child == nullptr)
            break;
        ++records;
    }
    std::fclose(f);
    std::printf("%ld records\n", records);
    return 0;
}
