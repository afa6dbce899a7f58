// String likeness of two folded names: edit distance and Jaro-Winkler, the
// measures the field comparisons (compare.h) are built on.
//
// Written here because no library on our machines has them.
#include "compare.h"

#include <algorithm>
#include <string_view>

// ---- Edit distance ----

// Optimal string alignment distance (insertions, deletions, substitutions
// and swaps of neighbours), stopping early above limit: the slips of the pen
// a typist makes.
int match_edit_distance(std::string_view a, std::string_view b, int limit)
{
    if (a.size() > 64 || b.size() > 64)
        return limit + 1;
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
    if (a.size() > 64 || b.size() > 64) {  // names are short; keep the flags on the stack
        a = a.substr(0, 64);
        b = b.substr(0, 64);
    }
    size_t window = std::max(a.size(), b.size()) / 2;
    window = window > 0 ? window - 1 : 0;
    bool aFlag[64] = {}, bFlag[64] = {};
    size_t matches = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        size_t lo = i > window ? i - window : 0;
        size_t hi = std::min(b.size(), i + window + 1);
        for (size_t j = lo; j < hi; ++j) {
            if (!bFlag[j] && a[i] == b[j]) {
                aFlag[i] = bFlag[j] = true;
                ++matches;
                break;
            }
        }
    }
    if (matches == 0)
        return 0.0;
    size_t half = 0, j = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!aFlag[i])
            continue;
        while (!bFlag[j])
            ++j;
        if (a[i] != b[j])
            ++half;
        ++j;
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
