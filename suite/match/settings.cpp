// Settings from configm: optional level-1 lines below the file's first line,
// read with the record library. Each has a default, so match works without
// any of them or without the file.
#include "match.h"

#include <cstdlib>
#include <string>

#include "../../src/ged/pool.h"
#include "../../src/ged/reader.h"
#include "../../src/ged/search.h"
#include "../../src/ged/text.h"

// Defaults. A pair at 80 is four times likelier the same person than not
// after all evidence (see PRIOR_BITS in model.cpp); below 50 a pair is more
// likely two persons and not worth a reader's time.
static constexpr int DEFAULT_THRESHOLD = 80;
static constexpr int DEFAULT_PROBABLE = 50;
// The budget for configm's first record: far more than a few settings need.
static constexpr int32_t CONFIG_BUDGET = 8000;

MatchSettings match_default_settings()
{
    return MatchSettings{DEFAULT_THRESHOLD, DEFAULT_PROBABLE, true};
}

namespace {

std::string trimmed(const char* value)
{
    std::string v = value ? value : "";
    size_t end = v.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : v.substr(0, end + 1);
}

// A whole number from lo to hi, or false.
bool parse_number(const std::string& text, int lo, int hi, int* out)
{
    if (text.empty() || text.size() > 6)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    int v = std::atoi(text.c_str());
    if (v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

void read_score(GedNode* root, const char* key, int* value, FILE* warnings)
{
    GedNode* line = ged_find_path(root, key, 1);
    if (!line)
        return;
    std::string text = trimmed(ged_value(line));
    if (!parse_number(text, 0, 100, value) && warnings)
        std::fprintf(warnings, "match: configm: %s \"%s\" is not a whole number from 0 to 100; "
                               "using %d\n", key, text.c_str(), *value);
}

}  // namespace

MatchSettings match_read_settings(const char* path, FILE* warnings)
{
    MatchSettings s = match_default_settings();
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return s;
    Pool* previous = currentPool;
    Pool* pool = pool_create(CONFIG_BUDGET, sizeof(GedNode));
    if (!pool) {
        std::fclose(f);
        return s;
    }
    set_current_pool(pool);
    char* buffer = static_cast<char*>(pool->alloc(CONFIG_BUDGET));
    int16_t status = 0;
    GedNode* root = buffer ? ged_read_record(f, buffer, CONFIG_BUDGET, &status) : nullptr;
    std::fclose(f);
    if (root) {
        read_score(root, "MATCH_THRESHOLD", &s.threshold, warnings);
        read_score(root, "MATCH_PROBABLE", &s.probable, warnings);
        if (GedNode* line = ged_find_path(root, "MATCH_RELATIONAL", 1)) {
            std::string text = trimmed(ged_value(line));
            if (text == "1")
                s.relational = true;
            else if (text == "0")
                s.relational = false;
            else if (warnings)
                std::fprintf(warnings, "match: configm: MATCH_RELATIONAL \"%s\" is neither 1 nor 0; "
                                       "using 1\n", text.c_str());
        }
    }
    pool->destroy();
    set_current_pool(previous);
    if (s.probable > s.threshold) {
        if (warnings)
            std::fprintf(warnings, "match: configm: MATCH_PROBABLE %d is above MATCH_THRESHOLD %d; "
                                   "using %d\n", s.probable, s.threshold, s.threshold);
        s.probable = s.threshold;
    }
    return s;
}
