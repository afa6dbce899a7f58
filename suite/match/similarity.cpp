// String likeness of two folded names: edit distance and Jaro-Winkler, the
// measures the field comparisons (compare.h) are built on.
//
// Written here because no library on our machines has them.
#include "compare.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>

// ---- Edit distance ----

// Optimal string alignment distance (insertions, deletions, substitutions
// and swaps of neighbours), stopping early above limit: the slips of the pen
// a typist makes.
// Whether a and b, of lengths at most one apart, are one slip apart: a
// letter left out or added, one changed, or two neighbours swapped. What the
// table below gives with a limit of 1, in one pass over the letters (most
// calls ask for that limit, about names that differ from the first letters).
static bool one_slip_apart(std::string_view a, std::string_view b)
{
    if (a.size() < b.size())
        std::swap(a, b);
    size_t i = 0;
    while (i < b.size() && a[i] == b[i])
        ++i;
    if (a.size() > b.size())  // the first letter that differs is the one added
        return a.substr(i + 1) == b.substr(i);
    if (i == b.size())
        return false;  // equal
    return a.substr(i + 1) == b.substr(i + 1)
           || (i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2));
}

int match_edit_distance(std::string_view a, std::string_view b, int limit)
{
    if (a.size() > 64 || b.size() > 64)
        return limit + 1;
    if (limit <= 1 && limit >= 0) {
        if (a == b)
            return 0;
        size_t longer = std::max(a.size(), b.size()), shorter = std::min(a.size(), b.size());
        return limit == 1 && longer - shorter <= 1 && one_slip_apart(a, b) ? 1 : limit + 1;
    }
    int diff = static_cast<int>(a.size()) - static_cast<int>(b.size());
    if (diff > limit || -diff > limit)
        return limit + 1;
    int rows[3][65];
    int* prev2 = rows[0];
    int* prev = rows[1];
    int* cur = rows[2];
    for (size_t j = 0; j <= b.size(); ++j)
        prev[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = static_cast<int>(i);
        int best = cur[0];
        for (size_t j = 1; j <= b.size(); ++j) {
            int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int v = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                v = std::min(v, prev2[j - 2] + 1);
            cur[j] = v;
            best = std::min(best, v);
        }
        if (best > limit)
            return limit + 1;
        std::swap(prev2, prev);
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

// ---- Jaro-Winkler ----

double match_jaro_winkler(std::string_view a, std::string_view b)
{
    if (a.empty() && b.empty())
        return 1.0;
    if (a.empty() || b.empty())
        return 0.0;
    if (a.size() > 64 || b.size() > 64) {  // names are short; their positions fit a word of bits
        a = a.substr(0, 64);
        b = b.substr(0, 64);
    }
    size_t window = std::max(a.size(), b.size()) / 2;
    window = window > 0 ? window - 1 : 0;
    // The positions of each letter in b as bits: a letter of a takes the
    // first free position of its letter in b within the window, as the
    // scan of the window letter by letter would.
    thread_local uint64_t positions[256] = {};
    for (size_t j = 0; j < b.size(); ++j)
        positions[static_cast<unsigned char>(b[j])] |= uint64_t{1} << j;
    uint64_t aFlags = 0, bFlags = 0;
    size_t matches = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        size_t lo = i > window ? i - window : 0;
        size_t hi = std::min(b.size(), i + window + 1);
        if (lo >= hi)
            continue;
        uint64_t inWindow = (hi == 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1)
                            & ~((uint64_t{1} << lo) - 1);
        uint64_t free = positions[static_cast<unsigned char>(a[i])] & ~bFlags & inWindow;
        if (free != 0) {
            bFlags |= free & (~free + 1);
            aFlags |= uint64_t{1} << i;
            ++matches;
        }
    }
    for (size_t j = 0; j < b.size(); ++j)
        positions[static_cast<unsigned char>(b[j])] = 0;
    if (matches == 0)
        return 0.0;
    // The matched letters of a and of b in order, pair by pair.
    size_t half = 0;
    while (aFlags != 0) {
        if (a[static_cast<size_t>(std::countr_zero(aFlags))] != b[static_cast<size_t>(std::countr_zero(bFlags))])
            ++half;
        aFlags &= aFlags - 1;
        bFlags &= bFlags - 1;
    }
    double m = static_cast<double>(matches);
    double t = static_cast<double>(half / 2);
    double jaro = (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size())
                   + (m - t) / m) / 3.0;
    if (jaro <= 0.7)  // Winkler's boost is only for strings that are already alike
        return jaro;
    size_t prefix = 0;
    while (prefix < 4 && prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    return jaro + static_cast<double>(prefix) * 0.1 * (1.0 - jaro);
}
