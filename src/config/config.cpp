// Reading configm: one record, three keys, copies of their values.

#include "config.h"

#include <cstdlib>
#include <cstring>

#include "../console/console.h"
#include "../ged/reader.h"
#include "../ged/search.h"
#include "../ged/text.h"

Settings settings = {nullptr, nullptr, nullptr};

namespace {

// A copy in ordinary memory, so that it outlives the configuration pool; a
// copy made by an earlier read is given back first.
void keep_value(char*& setting, const char* value)
{
    std::free(setting);
    setting = nullptr;
    if (value == nullptr)
        return;
    std::size_t size = std::strlen(value) + 1;
    setting = static_cast<char*>(std::malloc(size));
    if (setting != nullptr)
        std::memcpy(setting, value, size);
}

// The value of the first direct subordinate line of root tagged key, or null.
const char* find_setting(GedNode* root, const char* key)
{
    return ged_value(ged_find_path(root, key, 1));
}

}  // namespace

// ---- The configuration read ----

Pool* create_config_pool(uint16_t blockSize)
{
    Pool* pool = pool_create(blockSize, sizeof(GedNode));
    if (pool == nullptr)
        show_status("Could not create a pool to read in header from temple file.");
    return pool;
}

// The buffer is exactly the budget, so the reader can never write past it.
// Without a configuration pool the default pool serves, and it is the one
// read_config destroys.
GedNode* read_config_record(int32_t budget, FILE* stream)
{
    Pool* pool = current_pool();
    char* buffer = nullptr;
    if (pool != nullptr && budget > 0)
        buffer = static_cast<char*>(pool->alloc(static_cast<uint32_t>(budget)));
    GedNode* root = nullptr;
    int16_t status = GED_READ_SHORT;
    if (buffer != nullptr)
        root = ged_read_record(stream, buffer, budget, &status);
    if (buffer == nullptr || root == nullptr || status == GED_READ_BUDGET)
        show_status("Cannot read GEDCOM file.\n");
    return root;
}

// The pool is current from its creation to its destruction; afterwards no
// pool is current, so that nothing can take memory from the one given back.
void read_config()
{
    FILE* stream = std::fopen("configm", "rb");
    if (stream == nullptr)
        show_status("Couldn't open config file for reading.");
    set_current_pool(create_config_pool(CONFIG_BUDGET));
    GedNode* root = read_config_record(CONFIG_BUDGET, stream);
    if (stream != nullptr)
        std::fclose(stream);
    keep_value(settings.dirExe, find_setting(root, "DIR_EXE"));
    keep_value(settings.logging, find_setting(root, "LOGGING"));
    keep_value(settings.debug, find_setting(root, "DEBUG"));
    if (Pool* pool = current_pool(); pool != nullptr)
        pool->destroy();
    set_current_pool(nullptr);
}
