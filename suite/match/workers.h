// Workers for the pure passes of match (scoring, relational evidence,
// formatting the report): items cut into chunks that threads take in turn,
// each chunk's results kept apart and handed back in chunk order, so that the
// outcome is the same whatever the number of threads or their timing.
// Internal to suite/match.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

// At most this many threads: the passes wait for memory as much as for the
// processor, and the machine is shared. Measured with bench/match/run.sh, 100 000 persons per side:
// scoring the candidates took 4.5 s on one thread, under 1 s with eight, and
// 0.4 instead of 0.6 s with twelve (on fifteen processors, same run).
inline constexpr unsigned MATCH_MAX_WORKERS = 12;
// The normalisation of a database while it loads runs in this many chunks,
// each with caches and texts of its own that the database keeps, so more of
// them keep more copies of the same names. Eight, as before there were
// twelve workers: twelve chunks made no difference in time or peak that
// stood out of the noise (100 000 persons per side, GNU time).
inline constexpr size_t MATCH_LOAD_CHUNKS = 8;
// Items per chunk: small enough to balance, large enough that taking a chunk
// costs nothing.
inline constexpr size_t MATCH_CHUNK_ITEMS = 2048;

// Calls work(begin, end, &results[chunk]) for every chunk of [0, items).
template <typename T, typename Work>
std::vector<std::vector<T>> run_in_chunks(size_t items, const Work& work,
                                          size_t chunkItems = MATCH_CHUNK_ITEMS)
{
    size_t chunkCount = (items + chunkItems - 1) / chunkItems;
    std::vector<std::vector<T>> results(chunkCount);
    std::atomic<size_t> next{0};
    auto worker = [&]() {
        for (size_t c = next++; c < chunkCount; c = next++)
            work(c * chunkItems, std::min(items, (c + 1) * chunkItems), &results[c]);
    };
    unsigned workers = std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()),
                                          MATCH_MAX_WORKERS);
    workers = static_cast<unsigned>(std::min<size_t>(workers, chunkCount));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < workers; ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads)
        t.join();
    return results;
}
