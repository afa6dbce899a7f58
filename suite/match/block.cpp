// Blocking: the index of database 1 and the candidates of a person of
// database 2 (block.h); the keys and the splitting of a large block are
// block_keys.h's.
//
// A block (the persons of database 1 filed under one key) of at most a few
// persons (block_split_run) is taken whole. A larger one is split: its
// persons are filed again, in the next table of the index, under the key
// joined with one further value of theirs (block_keys.h: the given name's
// code, the birth year, the sex, the relatives' names...), and a person of
// database 2 looks up the parts its own values lead to (and the part of the
// persons without that value). A part still too large is split by the next
// facet, and so on; the block itself keeps only a sample of its persons.
// Where the facets run out (persons alike in every key), a block is cut to
// a window of BLOCK_WINDOW persons that starts at a place set by the person
// looking, so that among many persons alike every one is the candidate of
// some. A person of database 2 without a value to split by takes the
// sample, and the part of the persons without the value as well. The
// persons filed again are those of large blocks only, a few times each, and
// each lookup takes at most a fixed number: the cost stays linear in the
// persons, whatever the size of the databases.
#include "block.h"
#include "block_keys.h"
#include "workers.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

static constexpr uint32_t BLOCK_WINDOW = MATCH_BLOCK_WINDOW;

// ---- The index of database 1 ----

namespace {

// An entry filed, in 12 bytes rather than a pair's 16: the chunks of entries
// are held beside the index while it is built, at the peak of match's
// memory.
struct Entry {
    uint32_t keyHigh, keyLow;
    int32_t person;
    Entry(uint64_t key, int32_t p)
        : keyHigh(static_cast<uint32_t>(key >> 32)), keyLow(static_cast<uint32_t>(key)), person(p)
    {
    }
    uint64_t key() const { return (static_cast<uint64_t>(keyHigh) << 32) | keyLow; }
};
using Entries = std::vector<std::vector<Entry>>;

// The entries of a chunk or a part are made in a list of the thread's
// (Scratch, by WorkerPool::thread_number), kept from one to the next, and
// copied out at their size: grown in place and cut to size, each list was
// copied several times into fresh pages (a million persons per side: some
// 500 lists of 300 KB, 256 of 450 KB).
using Scratch = std::vector<std::vector<Entry>>;

std::vector<Entry> exact_copy(const std::vector<Entry>& made)
{
    std::vector<Entry> out;
    out.reserve(made.size());
    out.assign(made.begin(), made.end());
    return out;
}

// The lists given back once a pass has ended.
void free_scratch(Scratch* scratch)
{
    for (std::vector<Entry>& made : *scratch)
        std::vector<Entry>().swap(made);
}

// How the blocks of one table are split into the next (key_index).
struct Splitting {
    int depth;                                ///< of the table being built
    size_t persons;                           ///< of database 1
    const LargeArray<BlockFacets>* facets;   ///< of the persons of database 1
    Entries* below;                           ///< the entries of the next table, made here
    Scratch* scratch;                         ///< of each thread
};

// Writes a block of the table being built (the sorted run [first, last) of
// one key) at entries[*out], with the key's bits below `bits` (those of the
// bucket dropped) and the person in them: the block whole, or, when it is
// split, its entries in the next table (to below) and a sample of it here.
void write_block(const std::pair<uint64_t, int32_t>* first, const std::pair<uint64_t, int32_t>* last,
                 const Splitting& s, std::vector<Entry>* below,
                 std::vector<uint64_t>* values, int bits, uint64_t* entries, uint32_t* out)
{
    size_t n = static_cast<size_t>(last - first);
    uint64_t key = first->first;
    BlockFacet facet = block_split_facet(key, s.depth);
    size_t keep = n;
    if (s.facets && n > block_split_run(key) && facet != FACET_NONE) {
        // The facets are read at random (the persons of a block are far
        // apart): asked for some entries ahead.
        constexpr ptrdiff_t AHEAD = 8;
        for (const auto* e = first; e != last; ++e) {
            if (last - e > AHEAD)
                __builtin_prefetch(&(*s.facets)[static_cast<size_t>(e[AHEAD].second)]);
            block_filed_values((*s.facets)[static_cast<size_t>(e->second)], facet, values);
            for (uint64_t v : *values)
                below->emplace_back(block_refined_key(key, facet, v), e->second);
        }
        keep = block_split_run(key) + 1;
    }
    for (size_t i = 0; i < keep; ++i)
        entries[(*out)++] = (key << bits) | static_cast<uint32_t>(first[i * n / keep].second);
}

// Sorts [first, last) by key and person; returns last. A bucket holds four
// entries on average: insertion sort up to a few dozen, where std::sort
// would spend more on its set-up than on the entries.
using Filed = std::pair<uint64_t, int32_t>;
Filed* sort_bucket(Filed* first, Filed* last)
{
    if (last - first > 32) {
        std::sort(first, last);
        return last;
    }
    if (last - first < 2)
        return last;
    for (Filed* i = first + 1; i < last; ++i) {
        Filed item = *i;
        Filed* j = i;
        for (; j != first && item < j[-1]; --j)
            *j = j[-1];
        *j = item;
    }
    return last;
}

// The index of the keys filed in chunks (persons ascending through the
// chunks), built on the workers like a two-digit radix sort: the entries are
// first spread by the top bits of their key into coarse parts (each chunk
// into places of its own, so the order within a part is the chunks' order),
// then each part on its own into its buckets by counting, each bucket sorted
// by key and person and a key filed twice for one person kept once. The
// index is the one the same steps on one thread give. (100 000 persons per
// side: 0.04 s on one thread.) A block to split is written as its sample,
// its entries in the next table listed as it is written (write_block).
BlockTable key_index(Entries* chunks, const Splitting& splitting)
{
    size_t total = 0;
    for (const auto& c : *chunks)
        total += c.size();
    BlockTable index;
    // About four entries a bucket: the table stays small beside the keys
    // and a bucket's keys share a cache line or two. At least a bucket for
    // each person, so that a person fits in the bits of the key that its
    // bucket gives.
    int bits = 1;
    while (bits < 31 && ((size_t{4} << bits) < total || (size_t{1} << bits) < splitting.persons))
        ++bits;
    index.shift = 64 - bits;
    const int partBits = std::min(bits, 8);
    const int partShift = 64 - partBits;
    const size_t parts = size_t{1} << partBits;
    const size_t bucketsPerPart = size_t{1} << (bits - partBits);
    const size_t chunkCount = chunks->size();

    // Where each chunk's entries of each part go: parts in order, within a
    // part the chunks in order.
    std::vector<uint32_t> place(chunkCount * parts, 0);
    run_in_chunks<char>(chunkCount, [&](size_t begin, size_t end, std::vector<char>*) {
        for (size_t c = begin; c < end; ++c)
            for (const auto& entry : (*chunks)[c])
                ++place[c * parts + static_cast<size_t>(entry.key() >> partShift)];
    }, 1);
    std::vector<uint32_t> partStart(parts + 1, 0);
    uint32_t sum = 0;
    for (size_t p = 0; p < parts; ++p) {
        partStart[p] = sum;
        for (size_t c = 0; c < chunkCount; ++c) {
            uint32_t n = place[c * parts + p];
            place[c * parts + p] = sum;
            sum += n;
        }
    }
    partStart[parts] = sum;
    // The keys and the persons as they come, 12 bytes an entry; each part is
    // then sorted into its entries of 8 bytes where its keys lie, the parts
    // are moved together and the rest of the keys' array is given back. A
    // second array beside these would be the peak of match's memory (100 000
    // persons per side: 178 MB with a second pair of arrays).
    ShrinkableArray<uint64_t> keys(total);
    LargeArray<int32_t> persons(total);
    run_in_chunks<char>(chunkCount, [&](size_t begin, size_t end, std::vector<char>*) {
        for (size_t c = begin; c < end; ++c) {
            uint32_t* next = &place[c * parts];
            for (const Entry& entry : (*chunks)[c]) {
                uint64_t key = entry.key();
                int32_t person = entry.person;
                uint32_t to = next[static_cast<size_t>(key >> partShift)]++;
                keys[to] = key;
                persons[to] = person;
            }
            match_free_now(&(*chunks)[c]);
        }
    }, 1);

    // Each part into its buckets, sorted, repeats dropped, kept at the part's
    // start (a part is copied out before it is written back).
    index.start.assign((size_t{1} << bits) + 1, 0);
    std::vector<uint32_t> kept(parts, 0);
    splitting.below->assign(parts, {});
    run_in_chunks<char>(parts, [&](size_t begin, size_t end, std::vector<char>*) {
        std::vector<uint32_t> at(bucketsPerPart + 1);
        std::vector<std::pair<uint64_t, int32_t>> spread;
        std::vector<uint64_t> values;
        std::vector<Entry>& below = (*splitting.scratch)[WorkerPool::thread_number()];
        for (size_t p = begin; p < end; ++p) {
            below.clear();
            uint32_t from = partStart[p], to = partStart[p + 1];
            size_t firstBucket = p * bucketsPerPart;
            std::fill(at.begin(), at.end(), 0);
            for (uint32_t e = from; e < to; ++e)
                ++at[static_cast<size_t>(keys[e] >> index.shift) - firstBucket + 1];
            for (size_t b = 1; b <= bucketsPerPart; ++b)
                at[b] += at[b - 1];
            spread.resize(to - from);
            std::vector<uint32_t> next(at.begin(), at.end() - 1);
            for (uint32_t e = from; e < to; ++e)
                spread[next[static_cast<size_t>(keys[e] >> index.shift) - firstBucket]++] = {keys[e],
                                                                                             persons[e]};
            uint32_t out = from;
            for (size_t b = 0; b < bucketsPerPart; ++b) {
                // Sorted where it was spread: the bucket is not read again.
                auto* first = spread.data() + at[b];
                auto* last = std::unique(first, sort_bucket(first, spread.data() + at[b + 1]));
                for (auto* e = first; e != last;) {
                    auto* run = e + 1;
                    while (run != last && run->first == e->first)
                        ++run;
                    write_block(e, run, splitting, &below, &values, bits, keys.data(), &out);
                    e = run;
                }
                index.start[firstBucket + b + 1] = out - from;  // within the part, for now
            }
            kept[p] = out - from;
            (*splitting.below)[p] = exact_copy(below);
        }
    }, 1);
    match_free_now(&persons);
    std::vector<uint32_t> partOut(parts + 1, 0);
    for (size_t p = 0; p < parts; ++p)
        partOut[p + 1] = partOut[p] + kept[p];
    run_in_chunks<char>(parts, [&](size_t begin, size_t end, std::vector<char>*) {
        for (size_t p = begin; p < end; ++p)
            for (size_t b = 0; b < bucketsPerPart; ++b)
                index.start[p * bucketsPerPart + b + 1] += partOut[p];
    }, 16);
    // Moving the parts towards the front, in order: a part never lands on one
    // not yet moved.
    for (size_t p = 0; p < parts; ++p)
        if (partOut[p] != partStart[p])
            std::memmove(&keys[partOut[p]], &keys[partStart[p]], kept[p] * sizeof(uint64_t));
    keys.shrink(partOut[parts]);
    index.entries = std::move(keys);
    return index;
}

// The entries [*begin, *end) of index filed under key.
void key_lookup(const BlockTable& index, uint64_t key, size_t* begin, size_t* end)
{
    size_t bucket = static_cast<size_t>(key >> index.shift);
    const uint64_t* entries = index.entries.data();
    const uint64_t* first = entries + index.start[bucket];
    const uint64_t* last = entries + index.start[bucket + 1];
    // From the key's bits with person 0 to them with every person bit set.
    int bits = 64 - index.shift;
    uint64_t low = key << bits;
    const uint64_t* from = std::lower_bound(first, last, low);
    const uint64_t* to = std::upper_bound(from, last, low | ((uint64_t{1} << bits) - 1));
    *begin = static_cast<size_t>(from - entries);
    *end = static_cast<size_t>(to - entries);
}

}  // namespace

BlockIndex match_block_index(const Database& d1)
{
    BlockIndex index;
    index.persons = d1.persons.size();
    Scratch scratch(WorkerPool::instance().threads());
    auto filed = run_in_chunks<Entry>(
        d1.persons.size(),
        [&d1, &scratch](size_t begin, size_t end, std::vector<Entry>* out) {
            std::vector<uint64_t> keys;
            std::vector<Entry>& made = scratch[WorkerPool::thread_number()];
            made.clear();
            for (size_t i = begin; i < end; ++i) {
                block_filed_keys(d1, static_cast<int32_t>(i), &keys);
                for (uint64_t k : keys)
                    made.emplace_back(k, static_cast<int32_t>(i));
            }
            *out = exact_copy(made);  // all chunks are held at once
        });
    free_scratch(&scratch);
    // The facets of every person, for the blocks to split (the same values
    // whatever the threads). They are read at random while the large blocks
    // are split (the persons of a block lie far apart): in large pages,
    // where the system has them (a million persons per side: 36 MB).
    LargeArray<BlockFacets> facets;
    if (d1.persons.size() > BLOCK_SPLIT_RUN_MIN) {
        facets.resize(d1.persons.size());
        run_in_chunks<char>(d1.persons.size(), [&](size_t begin, size_t end, std::vector<char>*) {
            for (size_t i = begin; i < end; ++i)
                facets[i] = block_facets(d1, static_cast<int32_t>(i), false);
        });
    }
    for (int depth = 0;; ++depth) {
        Entries below;
        index.tables.push_back(key_index(
            &filed, Splitting{depth, d1.persons.size(), facets.empty() ? nullptr : &facets, &below, &scratch}));
        free_scratch(&scratch);
        size_t total = 0;
        for (const auto& part : below)
            total += part.size();
        if (total == 0)
            break;
        filed = std::move(below);
    }
    return index;
}

namespace {

constexpr uint32_t BLOCK_RECENT_EMPTY = 255;

size_t recent_slot(uint64_t key)
{
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - BlockScratch::RECENT_BITS));
}

// The lookups of one person of database 2, table by table: every key of a
// table is looked up before any of the next, so that all that a table's
// keys will read is asked for from memory at once (the table's entries,
// then the keys they point to, then the persons filed), not one lookup
// after the other. What each lookup adds to found is what it would add in
// any order: the block of its key taken whole, split further (its parts
// looked up in the next table), or cut to a window.
struct Prober {
    const BlockIndex& index;
    const Database& d2;
    int32_t person;
    std::vector<int32_t>* found;
    std::vector<BlockScratch::Recent>* recent;  ///< null: none kept
    BlockFacets facets[2];
    bool made[2] = {false, false};
    std::vector<BlockScratch::Lookup>* level;   ///< the keys of the table being looked up
    std::vector<BlockScratch::Lookup>* next;    ///< those of the next table
    std::vector<uint64_t> values;

    const BlockFacets& facets_of(bool swapped)
    {
        if (!made[swapped]) {
            facets[swapped] = block_facets(d2, person, swapped);
            made[swapped] = true;
        }
        return facets[swapped];
    }

    const BlockScratch::Recent* known(uint64_t key, int depth) const
    {
        if (!recent)
            return nullptr;
        const BlockScratch::Recent& r = (*recent)[recent_slot(key)];
        return r.key == key && r.depth == static_cast<uint32_t>(depth) ? &r : nullptr;
    }

    void look_up_all()
    {
        for (int depth = 0; !level->empty() && static_cast<size_t>(depth) < index.tables.size(); ++depth) {
            const BlockTable& table = index.tables[static_cast<size_t>(depth)];
            for (const BlockScratch::Lookup& l : *level)
                if (!known(l.key, depth))
                    __builtin_prefetch(&table.start[static_cast<size_t>(l.key >> table.shift)]);
            for (const BlockScratch::Lookup& l : *level)
                if (!known(l.key, depth))
                    __builtin_prefetch(&table.entries[table.start[static_cast<size_t>(l.key >> table.shift)]]);
            for (BlockScratch::Lookup& l : *level) {
                size_t begin, end;
                if (const BlockScratch::Recent* r = known(l.key, depth)) {
                    begin = r->begin;
                    end = begin + r->count;
                } else {
                    key_lookup(table, l.key, &begin, &end);
                    if (recent && end - begin < (size_t{1} << 24))
                        (*recent)[recent_slot(l.key)] = {l.key, static_cast<uint32_t>(begin),
                                                         static_cast<uint32_t>(end - begin),
                                                         static_cast<uint32_t>(depth)};
                }
                l.begin = static_cast<uint32_t>(begin);
                l.end = static_cast<uint32_t>(end);
            }
            next->clear();
            for (const BlockScratch::Lookup& l : *level)
                take(table, l, depth);
            std::swap(level, next);
        }
    }

    // What the block of one looked-up key gives: its persons, or its parts
    // to look up in the next table.
    void take(const BlockTable& table, const BlockScratch::Lookup& l, int depth)
    {
        size_t n = l.end - l.begin;
        // The persons of entries [from, from + count) of the block.
        auto put = [&](size_t from, size_t count) {
            for (size_t e = l.begin + from; e < l.begin + from + count; ++e)
                found->push_back(table.person(e));
        };
        if (n <= block_split_run(l.key)) {
            put(0, n);
            return;
        }
        BlockFacet facet = block_split_facet(l.key, depth);
        if (facet != FACET_NONE && block_probe_values(facets_of(l.swapped), facet, &values)) {
            for (uint64_t v : values)
                next->push_back({block_refined_key(l.key, facet, v), l.swapped, 0, 0});
            return;
        }
        // Without a value of its own: the part of the persons without one
        // too, and a window of the block (its sample, once split).
        if (facet != FACET_NONE)
            next->push_back({block_refined_key(l.key, facet, BLOCK_FACET_MISSING), l.swapped, 0, 0});
        if (n <= BLOCK_WINDOW) {
            put(0, n);
            return;
        }
        // A window of the block, from a place the person sets: the blocks of
        // one group of persons alike, under any key, give it the same window.
        size_t from = static_cast<size_t>(match_hash_mix(0, static_cast<uint64_t>(person)) % n);
        size_t first = std::min<size_t>(BLOCK_WINDOW, n - from);
        put(from, first);
        put(0, BLOCK_WINDOW - first);
    }
};

void block_candidates(const BlockIndex& index, const Database& d2, int32_t person,
                      BlockScratch* scratch, bool keepRecent, std::vector<int32_t>* found)
{
    if (scratch->nextPerson == person) {
        std::swap(scratch->probe, scratch->nextProbe);
        scratch->nextPerson = -1;
    } else {
        block_probe_keys(d2, person, &scratch->probe);
    }
    found->clear();
    if (index.tables.empty())
        return;
    scratch->level.clear();
    for (uint64_t k : scratch->probe)
        scratch->level.push_back({k & ~BLOCK_PROBE_SWAPPED, (k & BLOCK_PROBE_SWAPPED) != 0, 0, 0});
    Prober prober{index,          d2, person, found, keepRecent ? &scratch->recent : nullptr, {},
                  {false, false}, &scratch->level, &scratch->next, {}};
    prober.look_up_all();
    if (!keepRecent) {
        std::sort(found->begin(), found->end());
        found->erase(std::unique(found->begin(), found->end()), found->end());
        return;
    }
    // A person comes in several blocks (four times on average at a million
    // persons per side): each kept once by its bit, then the few sorted.
    std::vector<uint64_t>& seen = scratch->seen;
    size_t kept = 0;
    for (int32_t p : *found) {
        uint64_t& word = seen[static_cast<size_t>(p) >> 6];
        uint64_t bit = uint64_t{1} << (p & 63);
        if (!(word & bit)) {
            word |= bit;
            (*found)[kept++] = p;
        }
    }
    found->resize(kept);
    for (int32_t p : *found)
        seen[static_cast<size_t>(p) >> 6] = 0;
    std::sort(found->begin(), found->end());
}

}  // namespace

void match_block_candidates(const BlockIndex& index, const Database& d2, int32_t person,
                            std::vector<uint64_t>* probe, std::vector<int32_t>* found)
{
    BlockScratch scratch;
    scratch.probe = std::move(*probe);
    block_candidates(index, d2, person, &scratch, false, found);
    *probe = std::move(scratch.probe);
}

void match_block_candidates(const BlockIndex& index, const Database& d2, int32_t person,
                            BlockScratch* scratch, std::vector<int32_t>* found)
{
    if (scratch->recent.empty())
        scratch->recent.assign(size_t{1} << BlockScratch::RECENT_BITS,
                               BlockScratch::Recent{0, 0, 0, BLOCK_RECENT_EMPTY});
    if (scratch->seen.size() < (index.persons + 63) / 64)
        scratch->seen.assign((index.persons + 63) / 64, 0);
    block_candidates(index, d2, person, scratch, true, found);
}

void match_block_ahead(const BlockIndex& index, const Database& d2, int32_t person,
                       BlockScratch* scratch)
{
    block_probe_keys(d2, person, &scratch->nextProbe);
    scratch->nextPerson = person;
    if (index.tables.empty())
        return;
    const BlockTable& table = index.tables[0];
    for (uint64_t k : scratch->nextProbe)
        __builtin_prefetch(&table.start[static_cast<size_t>(k >> table.shift)]);
}

void match_block_ahead_more(const BlockIndex& index, const BlockScratch& scratch)
{
    if (index.tables.empty() || scratch.nextPerson < 0)
        return;
    const BlockTable& table = index.tables[0];
    for (uint64_t k : scratch.nextProbe)
        __builtin_prefetch(&table.entries[table.start[static_cast<size_t>(k >> table.shift)]]);
}
