// Workers for the pure passes of match (scoring, relational evidence,
// formatting the report): items cut into chunks that threads take in turn,
// each chunk's results kept apart and handed back in chunk order, so that the
// outcome is the same whatever the number of threads or their timing.
// Internal to suite/match.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// At most this many threads: the passes wait for memory as much as for the
// processor, and the machine is shared. Measured at 100 000 persons per side
// on fifteen processors: scoring the candidates took 4.5 s on one thread,
// under 1 s with eight, 0.4 instead of 0.6 s with twelve; later the whole
// match took 0.72 s with fourteen against 0.78 s with twelve (medians of
// five runs in turn).
inline constexpr unsigned MATCH_MAX_WORKERS = 14;
// Items per chunk: small enough to balance, large enough that taking a chunk
// costs nothing.
inline constexpr size_t MATCH_CHUNK_ITEMS = 2048;

// The threads of the whole run, made on first use and kept until the end:
// the report alone hands out some fifty passes, and starting and joining a
// dozen threads for each took 0.05 s at 100 000 persons per side (measured
// apart, 60 rounds of 11 threads).
//
// A pass is a number of chunks; the thread that starts it takes chunks
// itself until none is left, and the pool's threads take them beside it, so
// a pass always ends even when every pool thread is busy elsewhere (two
// threads may run passes at once).
class WorkerPool {
public:
    static WorkerPool& instance()
    {
        static WorkerPool pool;
        return pool;
    }

    // Calls work(chunk) for every chunk of [0, chunkCount) and returns when
    // all have ended.
    template <typename Work>
    void run(size_t chunkCount, const Work& work)
    {
        Pass pass;
        pass.count = chunkCount;
        pass.call = [](void* w, size_t chunk) { (*static_cast<const Work*>(w))(chunk); };
        pass.work = const_cast<void*>(static_cast<const void*>(&work));
        if (chunkCount > 1 && !threads_.empty()) {
            std::lock_guard<std::mutex> lock(mutex_);
            passes_.push_back(&pass);
            wake_.notify_all();
        }
        size_t ran = take_chunks(&pass);
        std::unique_lock<std::mutex> lock(mutex_);
        pass.ended += ran;
        passes_.erase(std::remove(passes_.begin(), passes_.end(), &pass), passes_.end());
        // No pool thread can take the pass up any more; wait for those that
        // have.
        done_.wait(lock, [&pass] { return pass.ended == pass.count && pass.users == 0; });
    }

    unsigned threads() const { return static_cast<unsigned>(threads_.size()) + 1; }

    // 1..threads() - 1 on the pool's threads, 0 on any other thread: while
    // one thread runs a pass, the threads working on it have distinct numbers
    // below threads(), for state of their own.
    static unsigned thread_number() { return number_; }

private:
    struct Pass {
        size_t count = 0;
        std::atomic<size_t> next{0};
        size_t ended = 0;     ///< chunks run to the end; under mutex_
        unsigned users = 0;   ///< pool threads taking chunks of it; under mutex_
        void (*call)(void*, size_t) = nullptr;
        void* work = nullptr;
    };

    WorkerPool()
    {
        unsigned hw = std::max(1u, std::thread::hardware_concurrency());
        unsigned workers = std::min<unsigned>(hw, MATCH_MAX_WORKERS);
        for (unsigned t = 1; t < workers; ++t)
            threads_.emplace_back([this, t] {
                number_ = t;
                serve();
            });
    }
    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
            wake_.notify_all();
        }
        for (std::thread& t : threads_)
            t.join();
    }

    // Runs chunks of pass until none is left; returns how many it ran.
    static size_t take_chunks(Pass* pass)
    {
        size_t ran = 0;
        for (size_t c = pass->next++; c < pass->count; c = pass->next++) {
            pass->call(pass->work, c);
            ++ran;
        }
        return ran;
    }

    void serve()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return closing_ || !passes_.empty(); });
            if (closing_)
                return;
            Pass* pass = passes_.front();
            if (pass->next.load() >= pass->count) {
                // Nothing left to take: the starter removes it when it ends.
                passes_.erase(passes_.begin());
                continue;
            }
            ++pass->users;
            lock.unlock();
            size_t ran = take_chunks(pass);
            lock.lock();
            pass->ended += ran;
            --pass->users;
            if (pass->ended == pass->count && pass->users == 0)
                done_.notify_all();
        }
    }

    static inline thread_local unsigned number_ = 0;
    std::vector<std::thread> threads_;
    std::vector<Pass*> passes_;  ///< passes with chunks that may be left
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    bool closing_ = false;
};

// Calls work(begin, end, &results[chunk]) for every chunk of [0, items).
template <typename T, typename Work>
std::vector<std::vector<T>> run_in_chunks(size_t items, const Work& work,
                                          size_t chunkItems = MATCH_CHUNK_ITEMS)
{
    size_t chunkCount = (items + chunkItems - 1) / chunkItems;
    std::vector<std::vector<T>> results(chunkCount);
    WorkerPool::instance().run(chunkCount, [&](size_t c) {
        work(c * chunkItems, std::min(items, (c + 1) * chunkItems), &results[c]);
    });
    return results;
}

// Sorts v by less on the workers: parts sorted at once, then merged pairwise.
// less must be a strict total order (no two items equivalent), so the result
// is the one std::sort gives, whatever the threads.
template <typename T, typename Less>
void parallel_sort(std::vector<T>* v, const Less& less)
{
    constexpr size_t SMALL = 16384;  // fewer items: one thread is faster
    size_t n = v->size();
    size_t parts = 1;
    while (parts < WorkerPool::instance().threads() && n / (parts * 2) >= SMALL)
        parts *= 2;
    if (parts == 1) {
        std::sort(v->begin(), v->end(), less);
        return;
    }
    auto bound = [n, parts](size_t i) { return n / parts * i + std::min(i, n % parts); };
    WorkerPool::instance().run(parts, [&](size_t i) {
        std::sort(v->begin() + static_cast<std::ptrdiff_t>(bound(i)),
                  v->begin() + static_cast<std::ptrdiff_t>(bound(i + 1)), less);
    });
    for (size_t width = 1; width < parts; width *= 2)
        WorkerPool::instance().run(parts / (2 * width), [&](size_t k) {
            auto begin = v->begin() + static_cast<std::ptrdiff_t>(bound(2 * width * k));
            auto middle = v->begin() + static_cast<std::ptrdiff_t>(bound(2 * width * k + width));
            auto end = v->begin() + static_cast<std::ptrdiff_t>(bound(2 * width * (k + 1)));
            std::inplace_merge(begin, middle, end, less);
        });
}

// ---- Formatting in order ----
// Formats the block of every pair with format (which returns whether it
// wrote one) and writes the blocks in order, a window of pairs at a time so
// that the text of a large report is never all in memory. Returns the number
// of blocks written.
// 8192 pairs: 2 MB less at the peak than 16384 at 100 000 persons per side,
// no slower (GNU time).
inline constexpr size_t REPORT_WINDOW = 8192;
// Pairs a worker formats at a time: a window splits into many more chunks
// than there are workers, so that none waits long for the slowest.
inline constexpr size_t REPORT_CHUNK = 256;
// A file being written goes to the disk every so many bytes, while the rest
// is formatted (platform_atomic_write_back).
inline constexpr long WRITE_BACK_BYTES = 8L << 20;

// after() is called when each window is written. A window is written on a
// thread of its own while the next is formatted: written by the thread that
// formats, the workers waited for each write (1 000 000 persons per side:
// the report went on alone for 2 s after match.csv and match.html, a third
// of it in writing).
template <typename Item, typename Format, typename After>
size_t put_pairs(FILE* out, const std::vector<Item>& pairs, const Format& format, const After& after)
{
    using Blocks = std::vector<std::vector<std::pair<std::string, size_t>>>;
    size_t written = 0;
    // Each chunk's text reserved at what the pairs before took, a little
    // more: a block grown pair by pair was copied about once more in all.
    size_t bytes = 0;
    Blocks writing;
    std::thread writer;
    for (size_t from = 0; from < pairs.size(); from += REPORT_WINDOW) {
        size_t count = std::min(REPORT_WINDOW, pairs.size() - from);
        size_t perPair = from == 0 ? 0 : bytes / from + bytes / from / 8;
        Blocks chunks = run_in_chunks<std::pair<std::string, size_t>>(
            count, [&](size_t begin, size_t end, std::vector<std::pair<std::string, size_t>>* r) {
                std::pair<std::string, size_t> block;
                block.first.reserve(perPair * (end - begin));
                for (size_t i = begin; i < end; ++i)
                    block.second += format(pairs[from + i], &block.first) ? 1 : 0;
                r->push_back(std::move(block));
            },
            REPORT_CHUNK);
        for (const auto& chunk : chunks)
            for (const auto& block : chunk) {
                written += block.second;
                bytes += block.first.size();
            }
        if (writer.joinable())
            writer.join();
        writing = std::move(chunks);
        writer = std::thread([out, &writing, &after] {
            for (const auto& chunk : writing)
                for (const auto& block : chunk)
                    std::fwrite(block.first.data(), 1, block.first.size(), out);
            after();
        });
    }
    if (writer.joinable())
        writer.join();
    return written;
}

template <typename Item, typename Format>
size_t put_pairs(FILE* out, const std::vector<Item>& pairs, const Format& format)
{
    return put_pairs(out, pairs, format, [] {});
}
