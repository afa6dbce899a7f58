// Loading both databases at once: the ranges of both files read on the
// workers, each range's records normalised through its thread's caches, the
// ranges joined in file order, the families linked.
#include "arrays.h"
#include "match.h"
#include "people.h"
#include "records.h"
#include "workers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../../src/ged/pool.h"
#include "../../src/platform/platform.h"

// ---- Loading both databases ----

// Each file is divided into ranges of whole records (db_split_file) that the
// workers read at once, with db_thread_pool() current so that the record
// library takes each thread's nodes from an arena of its own. A range gives
// its persons (or families) in file order; joined range after range they are
// the database's lists, whatever the timing. The persons of both databases
// come first: a family names its members by database id, and the person
// index of an id is known only once all persons are in.
//
// (100 000 persons per side: reading both databases takes about 0.16 s this
// way; one thread reading every record, in batches for the workers to
// normalise, took 0.69 s, and reading alone on one thread takes 0.3 s.)

namespace {

// Ranges per file: a few per worker, so that none waits long for the
// slowest.
constexpr size_t LOAD_RANGES_PER_WORKER = 3;

// What one range of a person file gives.
struct PersonRange {
    uint64_t begin, end;
    std::vector<Person> persons;  ///< until they are appended to the database's list
    std::string error;            ///< why the range could not be read
    bool ok = true;
    bool read = false;  ///< its persons are made; under PersonPlacer::lock
};

// The persons of a database's ranges appended to its list in file order as
// soon as every range before them is read, by one thread at a time, so that
// a range's persons are held twice only until the ranges before it are in.
// (All ranges joined after the last was read, both copies of every person
// were held at once: 30 000 persons per side, match's peak was the list
// made beside the ranges, 61 of 62 MB; 100 000: 157 against 148 MB for the
// scoring after it.)
struct PersonPlacer {
    std::mutex lock;
    size_t next = 0;       ///< the first range not yet appended
    bool placing = false;  ///< a thread is appending ranges
};

// Marks range i of ranges read, and appends to db's list every range whose
// predecessors are all in, unless another thread is at it already.
void place_persons(Database* db, std::vector<PersonRange>* ranges, size_t i, PersonPlacer* placer)
{
    std::vector<size_t> ready;
    {
        std::lock_guard<std::mutex> hold(placer->lock);
        (*ranges)[i].read = true;
        if (placer->placing)
            return;
        placer->placing = true;
    }
    for (;;) {
        ready.clear();
        {
            std::lock_guard<std::mutex> hold(placer->lock);
            while (placer->next < ranges->size() && (*ranges)[placer->next].read)
                ready.push_back(placer->next++);
            if (ready.empty()) {
                placer->placing = false;
                return;
            }
        }
        for (size_t r : ready) {
            std::vector<Person>& persons = (*ranges)[r].persons;
            db->persons.insert(db->persons.end(), persons.begin(), persons.end());
            std::vector<Person>().swap(persons);
        }
    }
}

// The normalisation caches of one thread for one database, with the texts
// its persons point to (they join the database's store at the end): names
// repeat across ranges, so a thread keeps what it normalised for the next
// range it reads.
struct ThreadShare {
    LoadCaches cache;
    TextStore text;
    bool sized = false;  ///< the cache's tables reserved for the thread's share
};

// What one range of a family file gives: its records raw (read beside the
// persons), then as families once the persons' indices are known;
// childBegin counts from the start of children until the ranges are joined.
struct FamilyRange {
    uint64_t begin, end;
    std::vector<RawFamily> raws;
    std::vector<RawLink> links;
    std::vector<Family> families;
    std::vector<int32_t> children;
    std::string error;
    bool ok = true;
};

template <typename Range>
bool split_ranges(const Database& db, DbKind kind, size_t parts, std::vector<Range>* ranges,
                  std::string* error)
{
    std::vector<uint64_t> starts;
    if (!db_split_file(db.info, kind, parts, &starts, error))
        return false;
    uint64_t committed = kind == DbKind::indi ? db.info.indiLength : db.info.famLength;
    ranges->resize(starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        (*ranges)[i].begin = starts[i];
        (*ranges)[i].end = i + 1 < starts.size() ? starts[i + 1] : committed;
    }
    return true;
}

// The records of a range are read first and normalised after, so that the
// first ranges are read while the name tables are still being built
// (prepared is ready once they are).
void read_persons(const Database& db, ThreadShare* share, const std::shared_future<void>& prepared,
                  PersonRange* range)
{
    // Room for what a range of this size holds, from what the records of
    // real trees take (about 260 bytes a person, 100 bytes of them kept).
    std::string arena;
    std::vector<RawPerson> raws;
    arena.reserve(static_cast<size_t>(range->end - range->begin) / 2);
    raws.reserve(static_cast<size_t>(range->end - range->begin) / 200);
    range->ok = db_read_range(
        db.info, DbKind::indi, range->begin, range->end,
        [&](GedNode* record) {
            RawPerson raw{};
            if (match_raw_person(record, &arena, &raw))
                raws.push_back(raw);
            return true;
        },
        &range->error);
    prepared.wait();
    range->persons.reserve(raws.size());
    for (const RawPerson& raw : raws)
        range->persons.push_back(match_person_from_raw(&share->text, &share->cache, db.info, arena, raw));
}

void read_families(const Database& db, FamilyRange* range)
{
    // Room for what a range of this size holds (a family takes some 180
    // bytes of its file, a member named some 30), so that the lists are
    // never copied as they grow.
    size_t bytes = static_cast<size_t>(range->end - range->begin);
    range->raws.reserve(bytes / 100);
    range->links.reserve(bytes / 25);
    range->ok = db_read_range(
        db.info, DbKind::fam, range->begin, range->end,
        [&](GedNode* record) {
            range->raws.push_back(match_raw_family(record, &range->links));
            return true;
        },
        &range->error);
}

void resolve_families(const std::vector<int32_t>& byId, FamilyRange* range)
{
    range->families.reserve(range->raws.size());
    for (const RawFamily& raw : range->raws)
        range->families.push_back(match_family_from_raw(raw, range->links, byId, &range->children));
    std::vector<RawFamily>().swap(range->raws);
    std::vector<RawLink>().swap(range->links);
}

// The first error of the ranges, in file order; true when there is none.
template <typename Range>
bool ranges_ok(const std::vector<Range>& ranges, std::string* error)
{
    for (const Range& r : ranges)
        if (!r.ok) {
            *error = r.error;
            return false;
        }
    return true;
}

// Room in the database's list for the persons its master counts (pages
// are taken only as the ranges fill it; a damaged count costs a copy as the
// list grows past it).
void make_room_for_persons(Database* db)
{
    size_t expected = static_cast<size_t>(std::max(db->info.persons, 0));
    db->persons.reserve(expected);
    // Read at random by every later pass, over hundreds of megabytes at a
    // million persons: in large pages, where the system has them.
    if (expected * sizeof(Person) >= MATCH_LARGE_ARRAY_BYTES)
        platform_advise_large_pages(db->persons.data(), expected * sizeof(Person));
}

// The person index of each database id (the first person with it).
std::vector<int32_t> person_index_by_id(const std::vector<Person>& persons)
{
    int32_t top = 0;
    for (const Person& p : persons)
        top = std::max(top, p.id);
    std::vector<int32_t> byId(static_cast<size_t>(top) + 1, -1);
    int32_t index = 0;
    for (const Person& p : persons) {
        if (byId[static_cast<size_t>(p.id)] < 0)
            byId[static_cast<size_t>(p.id)] = index;
        ++index;
    }
    return byId;
}

// The ids of the persons, for db_check_ids.
std::vector<int32_t> person_ids(const std::vector<Person>& persons)
{
    std::vector<int32_t> ids;
    ids.reserve(persons.size());
    for (const Person& p : persons)
        ids.push_back(p.id);
    return ids;
}

void join_families(Database* db, std::vector<FamilyRange>* ranges)
{
    size_t families = 0, children = 0;
    for (const FamilyRange& r : *ranges) {
        families += r.families.size();
        children += r.children.size();
    }
    db->families.reserve(families);
    db->children.reserve(children);
    for (FamilyRange& r : *ranges) {
        uint32_t offset = static_cast<uint32_t>(db->children.size());
        for (Family f : r.families) {
            f.childBegin += offset;
            db->families.push_back(f);
        }
        db->children.insert(db->children.end(), r.children.begin(), r.children.end());
    }
}

}  // namespace

void match_load_databases(Database* d1, Database* d2, LoadResult results[2],
                          std::string errors[2])
{
    Database* dbs[2] = {d1, d2};
    bool usable[2];
    for (int k = 0; k < 2; ++k) {
        dbs[k]->number = k + 1;
        DbState state = db_read_info(k + 1, &dbs[k]->info, &errors[k]);
        usable[k] = state == DbState::ok;
        results[k] = state == DbState::missing   ? LoadResult::missing
                     : state == DbState::damaged ? LoadResult::damaged
                                                 : LoadResult::ok;
    }
    // The shared name tables are built beside the first ranges being read.
    std::shared_future<void> prepared = std::async(std::launch::async, match_names_prepare).share();
    size_t parts = WorkerPool::instance().threads() * LOAD_RANGES_PER_WORKER;
    Pool* saved = set_current_pool(db_thread_pool());

    // The persons of both databases, every range of both files in one pass.
    std::vector<PersonRange> persons[2];
    PersonPlacer placers[2];
    for (int k = 0; k < 2; ++k) {
        if (usable[k] && !split_ranges(*dbs[k], DbKind::indi, parts, &persons[k], &errors[k]))
            usable[k] = false;
        if (usable[k])
            make_room_for_persons(dbs[k]);
    }
    // The families' records beside them, raw: they name the persons by id,
    // and the index of an id is known once all persons are in. (100 000
    // persons per side: read after the persons, they took a pass of their
    // own, 0.03 s.) What is wrong with the family file is told after what
    // is wrong with the persons'.
    std::vector<FamilyRange> families[2];
    std::string familySplitErrors[2];
    bool familiesSplit[2] = {false, false};
    for (int k = 0; k < 2; ++k)
        if (usable[k])
            familiesSplit[k] = split_ranges(*dbs[k], DbKind::fam, parts, &families[k], &familySplitErrors[k]);
    // Beside them, each database's committed bytes against the checksums
    // of its master: nothing it says is believed until they agree.
    enum class Job { verify, persons, families };
    struct Step {
        int k;
        Job job;
        size_t range;
    };
    std::vector<Step> jobs;
    std::string verifyErrors[2];
    bool verified[2] = {true, true};
    for (int k = 0; k < 2; ++k)
        if (usable[k])
            jobs.push_back({k, Job::verify, 0});
    for (int k = 0; k < 2; ++k)
        for (size_t i = 0; i < persons[k].size(); ++i)
            jobs.push_back({k, Job::persons, i});
    for (int k = 0; k < 2; ++k)
        for (size_t i = 0; i < families[k].size(); ++i)
            jobs.push_back({k, Job::families, i});
    std::vector<std::array<ThreadShare, 2>> shares(WorkerPool::instance().threads());
    auto shared = std::make_unique<std::array<SharedCaches, 2>>();
    for (auto& pair : shares)
        for (size_t k = 0; k < 2; ++k)
            pair[k].cache.shared = &(*shared)[k];
    std::atomic<size_t> rangesRead{0};
    WorkerPool::instance().run(jobs.size(), [&](size_t j) {
        int k = jobs[j].k;
        if (jobs[j].job == Job::verify) {
            verified[k] = db_verify(dbs[k]->info, &verifyErrors[k]);
            return;
        }
        if (jobs[j].job == Job::families) {
            read_families(*dbs[k], &families[k][jobs[j].range]);
            match_progress("reading the databases", ++rangesRead, jobs.size());
            return;
        }
        ThreadShare* share = &shares[WorkerPool::thread_number()][static_cast<size_t>(k)];
        if (!share->sized) {
            // Each thread sees about its share of the persons, nearly every
            // one with a NAME and a date of its own: the tables are sized
            // for that once, on the thread that fills them.
            size_t expected = static_cast<size_t>(std::max(dbs[k]->info.persons, 0)) / shares.size() + 64;
            share->cache.dates.reserve(expected);
            share->cache.givenSides.reserve(expected / 2);
            share->sized = true;
        }
        read_persons(*dbs[k], share, prepared, &persons[k][jobs[j].range]);
        place_persons(dbs[k], &persons[k], jobs[j].range, &placers[k]);
        match_progress("reading the databases", ++rangesRead, jobs.size());
    });
    // Each database's persons checked and indexed by id, the four at once.
    std::vector<int32_t> byId[2];
    WorkerPool::instance().run(4, [&](size_t job) {
        int k = static_cast<int>(job % 2);
        if (job / 2 == 1) {
            byId[k] = person_index_by_id(dbs[k]->persons);
            for (auto& pair : shares) {
                ThreadShare& share = pair[static_cast<size_t>(k)];
                for (std::string& block : share.text.blocks)
                    dbs[k]->text.blocks.push_back(std::move(block));
                dbs[k]->events.push_back(std::move(share.cache.events));
            }
            return;
        }
        if (usable[k] && !verified[k]) {
            usable[k] = false;
            errors[k] = verifyErrors[k];
        }
        if (usable[k] && !ranges_ok(persons[k], &errors[k]))
            usable[k] = false;
        if (usable[k] && !db_check_ids(dbs[k]->info, DbKind::indi, person_ids(dbs[k]->persons), &errors[k]))
            usable[k] = false;
    });
    // Then the families are linked to the persons' indices.
    for (int k = 0; k < 2; ++k)
        if (usable[k] && !familiesSplit[k]) {
            usable[k] = false;
            errors[k] = familySplitErrors[k];
        }
    for (int k = 0; k < 2; ++k)
        if (!usable[k])
            families[k].clear();
    struct Link {
        int k;
        size_t range;
    };
    std::vector<Link> steps;
    for (int k = 0; k < 2; ++k)
        for (size_t i = 0; i < families[k].size(); ++i)
            steps.push_back({k, i});
    WorkerPool::instance().run(steps.size(), [&](size_t j) {
        resolve_families(byId[steps[j].k], &families[steps[j].k][steps[j].range]);
    });
    current_pool()->destroy();  // empties this thread's arena
    set_current_pool(saved);
    // The caches go on the workers; the families of each database are joined
    // and linked beside them, and their ids checked beside that (100 000
    // persons per side: 0.04 s for dropping the caches on one thread, and
    // 0.02 s for the joins after it). The joins and the checks are the
    // first jobs: taken after the caches, they waited for threads to drop
    // them (300 000 persons per side: 0.11 s).
    size_t caches = shares.size() * 2;
    bool familiesOk[2] = {usable[0], usable[1]}, idsOk[2] = {usable[0], usable[1]};
    std::string idErrors[2];
    WorkerPool::instance().run(caches + 4, [&](size_t j) {
        if (j >= 4) {
            shares[(j - 4) / 2][(j - 4) % 2].cache = LoadCaches();
            return;
        }
        int k = static_cast<int>(j % 2);
        if (j >= 2) {
            if (idsOk[k]) {
                std::vector<int32_t> ids;
                for (const FamilyRange& r : families[k])
                    for (const Family& f : r.families)
                        ids.push_back(f.id);
                idsOk[k] = db_check_ids(dbs[k]->info, DbKind::fam, std::move(ids), &idErrors[k]);
            }
            return;
        }
        if (familiesOk[k] && !ranges_ok(families[k], &errors[k]))
            familiesOk[k] = false;
        join_families(dbs[k], &families[k]);
        match_link_families(dbs[k]);
    });
    for (int k = 0; k < 2; ++k) {
        std::vector<FamilyRange>().swap(families[k]);
        if (usable[k] && !familiesOk[k])
            usable[k] = false;
        if (usable[k] && !idsOk[k]) {
            usable[k] = false;
            errors[k] = idErrors[k];
        }
    }
    shares.clear();
    shared.reset();
    // What the caches held is given back before the index and the pairs are
    // made (100 000 persons per side: 35 MB of pages that stayed with the
    // process; peak memory 151 -> 141 MB).
    malloc_trim(0);
    for (int k = 0; k < 2; ++k)
        if (results[k] == LoadResult::ok)
            results[k] = !usable[k]              ? LoadResult::damaged
                         : dbs[k]->persons.empty() ? LoadResult::empty
                                                   : LoadResult::ok;
}
