// The MATCH_TIMES trace (match.h).
#include "match.h"

#include <chrono>
#include <cstdlib>

void match_trace(const char* step)
{
    static const bool on = std::getenv("MATCH_TIMES") != nullptr;
    static const auto start = std::chrono::steady_clock::now();
    if (!on)
        return;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "match: %7.3f s  %s\n", seconds, step);
}
