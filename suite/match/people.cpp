// The databases as match sees them: every INDI record read once into a
// Person with its names and events already normalised, every FAM record into
// a Family, and the links between them resolved to indices.
//
// Names and places repeat a great deal in a tree, so each distinct NAME and
// PLAC value is normalised once and shared.
#include "match.h"
#include "workers.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>

#include "../../src/ged/text.h"

// ---- Text store ----

// Texts go into blocks that are never moved, so the views into them stay
// valid for the life of the database.
static constexpr size_t TEXT_BLOCK_SIZE = 256 * 1024;

std::string_view text_store_add(TextStore* store, std::string_view text)
{
    if (text.empty())
        return std::string_view();
    if (store->blocks.empty()
        || store->blocks.back().capacity() - store->blocks.back().size() < text.size()) {
        store->blocks.emplace_back();
        store->blocks.back().reserve(text.size() > TEXT_BLOCK_SIZE ? text.size() : TEXT_BLOCK_SIZE);
    }
    std::string& block = store->blocks.back();
    size_t at = block.size();
    block.append(text);
    return std::string_view(block.data() + at, text.size());
}

// ---- Reading one record ----

namespace {

// The tag of a node as a view (up to white space).
std::string_view tag_of(GedNode* node)
{
    const char* tag = ged_tag(node);
    if (!tag)
        return std::string_view();
    size_t n = 0;
    while (tag[n] && tag[n] != ' ' && tag[n] != '\t' && tag[n] != '\r' && tag[n] != '\n')
        ++n;
    return std::string_view(tag, n);
}

// The value of a node, trailing white space removed.
std::string_view value_of(GedNode* node)
{
    const char* value = ged_value(node);
    if (!value)
        return std::string_view();
    std::string_view v(value);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
        v.remove_suffix(1);
    return v;
}

// n of "@I<n>@" or "@F<n>@"; -1 when the text is no such id.
int32_t id_number(std::string_view xref, char kind)
{
    if (xref.size() < 4 || xref[0] != '@' || xref[1] != kind)
        return -1;
    int64_t n = 0;
    size_t i = 2;
    for (; i < xref.size() && xref[i] >= '0' && xref[i] <= '9'; ++i) {
        n = n * 10 + (xref[i] - '0');
        if (n > INT32_MAX)
            return -1;
    }
    if (i == 2 || i >= xref.size() || xref[i] != '@')
        return -1;
    return static_cast<int32_t>(n);
}

int32_t record_id(GedNode* record, char kind)
{
    const char* xref = ged_xref(record);
    return xref ? id_number(xref, kind) : -1;
}

// What a distinct NAME value normalises to.
struct NameInfo {
    std::string_view display, given, givenKey, surname, soundex;
    uint32_t dm[2];
};

}  // namespace

// Caches of the normalisation while a database is loaded, dropped after it.
// The keys are views into the database's text store, so a lookup with the
// view of a record's value allocates nothing.
struct LoadCaches {
    std::unordered_map<std::string_view, NameInfo> names;                       ///< NAME value
    std::unordered_map<std::string_view, std::string_view> places;              ///< PLAC -> folded
    std::unordered_map<std::string_view, MatchDate> dates;                      ///< DATE value
    std::unordered_map<std::string_view, uint16_t> sources;
    /// folded surname -> its Soundex and first two Daitch-Mokotoff codes
    std::unordered_map<std::string_view, std::pair<std::string_view, std::pair<uint32_t, uint32_t>>>
        surnames;
};

namespace {

LoadCaches& caches_of(Database* db)
{
    if (!db->caches) {
        db->caches = std::make_shared<LoadCaches>();
        // Sized for the database up front: rehashing tables of this size as
        // they grow cost a fifth of the whole load.
        size_t expected = static_cast<size_t>(std::max<int32_t>(db->info.persons, 1024));
        db->caches->names.reserve(expected);
        db->caches->dates.reserve(expected);
        db->caches->places.reserve(expected / 4);
        db->caches->surnames.reserve(expected / 8);
    }
    return *db->caches;
}

// "Anne /Miller/" -> "Anne Miller": slashes out, blanks collapsed.
std::string display_name(std::string_view value)
{
    std::string out;
    bool gap = false;
    for (char c : value) {
        if (c == '/' || c == ' ' || c == '\t') {
            gap = true;
            continue;
        }
        if (gap && !out.empty())
            out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

const NameInfo& name_info(TextStore* text, LoadCaches* cache, std::string_view value)
{
    auto it = cache->names.find(value);
    if (it != cache->names.end())
        return it->second;
    std::string_view key = text_store_add(text, value);
    NameParts parts = match_split_name(value);
    NameInfo info{};
    info.display = text_store_add(text, display_name(value));
    info.given = text_store_add(text, parts.given);
    std::string_view first = std::string_view(parts.given).substr(0, parts.given.find(' '));
    info.givenKey = text_store_add(text, match_given_canonical(first));
    // Surnames repeat far more than whole names: their codes are made once.
    auto sur = cache->surnames.find(parts.surname);
    if (sur == cache->surnames.end()) {
        std::string core = match_surname_core(parts.surname);
        std::vector<uint32_t> dm = match_daitch_mokotoff(core);
        sur = cache->surnames
                  .emplace(text_store_add(text, parts.surname),
                           std::make_pair(text_store_add(text, match_soundex(core)),
                                          std::make_pair(dm.size() > 0 ? dm[0] : 0,
                                                         dm.size() > 1 ? dm[1] : 0)))
                  .first;
    }
    info.surname = sur->first;
    info.soundex = sur->second.first;
    info.dm[0] = sur->second.second.first;
    info.dm[1] = sur->second.second.second;
    return cache->names.emplace(key, info).first->second;
}

// The folded form of a place; *stored becomes the place's own text as kept.
std::string_view place_key(TextStore* text, LoadCaches* cache, std::string_view place,
                           std::string_view* stored)
{
    auto it = cache->places.find(place);
    if (it != cache->places.end()) {
        *stored = it->first;
        return it->second;
    }
    // Each part folded, the parts joined by commas: "saint louis,missouri,usa".
    // "St Louis" and "Saint Louis", "Mt" and "Mount" are the same town.
    std::string folded;
    size_t i = 0;
    while (i <= place.size()) {
        size_t j = place.find(',', i);
        if (j == std::string_view::npos)
            j = place.size();
        std::string part = match_fold(place.substr(i, j - i));
        if (part.rfind("st ", 0) == 0)
            part = "saint " + part.substr(3);
        if (part.rfind("mt ", 0) == 0)
            part = "mount " + part.substr(3);
        if (!part.empty()) {
            if (!folded.empty())
                folded += ',';
            folded += part;
        }
        i = j + 1;
    }
    *stored = text_store_add(text, place);
    std::string_view key = text_store_add(text, folded);
    cache->places.emplace(*stored, key);
    return key;
}

// A NAME without slashes but with SURN/GIVN lines below it: build the
// slashed form from those.
std::string name_value(GedNode* nameNode)
{
    std::string value(value_of(nameNode));
    if (value.find('/') != std::string::npos)
        return value;
    std::string_view given, surname;
    for (GedNode* c = ged_child(nameNode); c; c = ged_sibling(c)) {
        std::string_view tag = tag_of(c);
        if (tag == "GIVN" && given.empty())
            given = value_of(c);
        else if (tag == "SURN" && surname.empty())
            surname = value_of(c);
    }
    if (surname.empty())
        return value;
    return std::string(given.empty() ? std::string_view(value) : given) + " /"
           + std::string(surname) + "/";
}

// ---- Raw persons ----

// What the loader keeps of an INDI record while the database is read: the
// values it needs, copied into one arena, so that the normalisation can run
// afterwards on several threads (the record library reads one record at a
// time into a pool of its own, which threads cannot share).
struct RawText {
    uint32_t at;    ///< offset in the arena
    uint32_t size;  ///< bytes
};

enum RawEvent { RAW_BIRTH, RAW_CHRISTENING, RAW_DEATH, RAW_BURIAL, RAW_EVENTS };

struct RawPerson {
    int32_t id;
    char sex;
    RawText name, xref, source;
    RawText date[RAW_EVENTS], place[RAW_EVENTS];
};

RawText raw_add(std::string* arena, std::string_view text)
{
    RawText r{static_cast<uint32_t>(arena->size()), static_cast<uint32_t>(text.size())};
    arena->append(text);
    return r;
}

std::string_view raw_view(const std::string& arena, RawText r)
{
    return std::string_view(arena).substr(r.at, r.size);
}

int raw_event_of(std::string_view tag)
{
    if (tag == "BIRT")
        return RAW_BIRTH;
    if (tag == "CHR" || tag == "BAPM")
        return RAW_CHRISTENING;
    if (tag == "DEAT")
        return RAW_DEATH;
    if (tag == "BURI" || tag == "CREM")
        return RAW_BURIAL;
    return -1;
}

// The first NAME, the sex, for each kind of event the first one that gives
// a date or a place (its first DATE and PLAC), the source file and the xref.
// False for a record without a database id.
bool raw_person(GedNode* record, std::string* arena, RawPerson* raw)
{
    *raw = RawPerson{};
    raw->id = record_id(record, 'I');
    raw->sex = 'U';
    if (raw->id < 0)
        return false;
    bool haveName = false, haveSource = false, haveXref = false;
    for (GedNode* c = ged_child(record); c; c = ged_sibling(c)) {
        std::string_view tag = tag_of(c);
        int event = raw_event_of(tag);
        if (event >= 0) {
            if (raw->date[event].size || raw->place[event].size)
                continue;
            bool date = false, place = false;
            for (GedNode* d = ged_child(c); d; d = ged_sibling(d)) {
                std::string_view sub = tag_of(d);
                if (sub == "DATE" && !date) {
                    date = true;
                    raw->date[event] = raw_add(arena, value_of(d));
                } else if (sub == "PLAC" && !place) {
                    place = true;
                    raw->place[event] = raw_add(arena, value_of(d));
                }
            }
        } else if (tag == "NAME" && !haveName) {
            haveName = true;
            raw->name = raw_add(arena, name_value(c));
        } else if (tag == "SEX") {
            std::string_view v = value_of(c);
            char sex = v.empty() ? 'U' : static_cast<char>(v[0] & ~0x20);
            raw->sex = (sex == 'M' || sex == 'F') ? sex : 'U';
        } else if (tag == "_TIV_SRC" && !haveSource) {
            haveSource = true;
            raw->source = raw_add(arena, value_of(c));
        } else if (tag == "_TIV_XREF" && !haveXref) {
            haveXref = true;
            raw->xref = raw_add(arena, value_of(c));
        }
    }
    return true;
}

void event_from_raw(TextStore* text, LoadCaches* cache, std::string_view date,
                    std::string_view place, MatchEvent* event)
{
    if (!date.empty()) {
        auto it = cache->dates.find(date);
        if (it == cache->dates.end())
            it = cache->dates.emplace(text_store_add(text, date), match_parse_date(date)).first;
        event->dateText = it->first;
        event->date = it->second;
    }
    if (!place.empty())
        event->placeKey = place_key(text, cache, place, &event->place);
}

// The Person of a raw record, its texts in text and normalised through cache.
Person person_from_raw(TextStore* text, LoadCaches* cache, const DbInfo& info,
                       const std::string& arena, const RawPerson& raw)
{
    Person p{};
    p.id = raw.id;
    p.sex = raw.sex;
    p.parentFamily = -1;
    if (raw.name.size) {
        const NameInfo& n = name_info(text, cache, raw_view(arena, raw.name));
        p.name = n.display;
        p.given = n.given;
        p.givenKey = n.givenKey;
        p.surname = n.surname;
        p.soundex = n.soundex;
        p.dmCodes[0] = n.dm[0];
        p.dmCodes[1] = n.dm[1];
    }
    MatchEvent* events[RAW_EVENTS] = {&p.birth, &p.christening, &p.death, &p.burial};
    for (int e = 0; e < RAW_EVENTS; ++e)
        event_from_raw(text, cache, raw_view(arena, raw.date[e]), raw_view(arena, raw.place[e]),
                       events[e]);
    std::string_view file = raw_view(arena, raw.source);
    auto it = cache->sources.find(file);
    if (it == cache->sources.end()) {
        uint16_t index = 0;
        for (; index < info.sources.size(); ++index)
            if (info.sources[index].file == file)
                break;
        it = cache->sources.emplace(text_store_add(text, file), index).first;
    }
    p.source = it->second;
    p.xref = text_store_add(text, raw_view(arena, raw.xref));
    return p;
}

}  // namespace

// ---- Adding records ----

void match_add_person(Database* db, GedNode* record)
{
    std::string arena;
    RawPerson raw{};
    if (!raw_person(record, &arena, &raw))
        return;
    db->persons.push_back(person_from_raw(&db->text, &caches_of(db), db->info, arena, raw));
}

namespace {

// The Family of a FAM record; its children are appended to children (the
// family's childBegin is where they begin there). byId gives the person
// index of a database id.
Family family_of(GedNode* record, const std::vector<int32_t>& byId, std::vector<int32_t>* children)
{
    auto person = [&](GedNode* node) {
        int32_t id = id_number(value_of(node), 'I');
        return id >= 0 && static_cast<size_t>(id) < byId.size() ? byId[static_cast<size_t>(id)] : -1;
    };
    Family f{};
    f.id = record_id(record, 'F');
    f.husband = f.wife = -1;
    f.childBegin = static_cast<uint32_t>(children->size());
    for (GedNode* c = ged_child(record); c; c = ged_sibling(c)) {
        std::string_view tag = tag_of(c);
        if (tag == "HUSB" && f.husband < 0) {
            f.husband = person(c);
        } else if (tag == "WIFE" && f.wife < 0) {
            f.wife = person(c);
        } else if (tag == "CHIL") {
            int32_t child = person(c);
            if (child >= 0)
                children->push_back(child);
        }
    }
    f.childCount = static_cast<uint32_t>(children->size()) - f.childBegin;
    return f;
}

}  // namespace

void match_add_family(Database* db, GedNode* record, std::vector<int32_t>* personIndexById)
{
    std::vector<int32_t>& byId = *personIndexById;
    if (byId.empty() && !db->persons.empty()) {
        int32_t top = 0;
        for (const Person& p : db->persons)
            top = p.id > top ? p.id : top;
        byId.assign(static_cast<size_t>(top) + 1, -1);
        for (size_t i = 0; i < db->persons.size(); ++i)
            if (byId[static_cast<size_t>(db->persons[i].id)] < 0)
                byId[static_cast<size_t>(db->persons[i].id)] = static_cast<int32_t>(i);
    }
    db->families.push_back(family_of(record, byId, &db->children));
}

void match_link_families(Database* db)
{
    std::vector<uint32_t> count(db->persons.size() + 1, 0);
    for (size_t fi = 0; fi < db->families.size(); ++fi) {
        const Family& f = db->families[fi];
        for (uint32_t k = 0; k < f.childCount; ++k) {
            Person& child = db->persons[static_cast<size_t>(db->children[f.childBegin + k])];
            if (child.parentFamily < 0)
                child.parentFamily = static_cast<int32_t>(fi);
        }
        if (f.husband >= 0)
            ++count[static_cast<size_t>(f.husband)];
        if (f.wife >= 0 && f.wife != f.husband)
            ++count[static_cast<size_t>(f.wife)];
    }
    uint32_t at = 0;
    for (size_t i = 0; i < db->persons.size(); ++i) {
        db->persons[i].spouseBegin = at;
        db->persons[i].spouseCount = 0;
        at += count[i];
    }
    db->spouseFamilies.assign(at, -1);
    for (size_t fi = 0; fi < db->families.size(); ++fi) {
        const Family& f = db->families[fi];
        int32_t partners[2] = {f.husband, f.wife != f.husband ? f.wife : -1};
        for (int32_t partner : partners) {
            if (partner < 0)
                continue;
            Person& p = db->persons[static_cast<size_t>(partner)];
            db->spouseFamilies[p.spouseBegin + p.spouseCount++] = static_cast<int32_t>(fi);
        }
    }
    db->caches.reset();
}

// ---- Relatives ----

int32_t match_father(const Database& db, int32_t person)
{
    int32_t fam = db.persons[static_cast<size_t>(person)].parentFamily;
    return fam < 0 ? -1 : db.families[static_cast<size_t>(fam)].husband;
}

int32_t match_mother(const Database& db, int32_t person)
{
    int32_t fam = db.persons[static_cast<size_t>(person)].parentFamily;
    return fam < 0 ? -1 : db.families[static_cast<size_t>(fam)].wife;
}

std::vector<int32_t> match_spouses(const Database& db, int32_t person)
{
    std::vector<int32_t> out;
    const Person& p = db.persons[static_cast<size_t>(person)];
    for (uint32_t k = 0; k < p.spouseCount; ++k) {
        const Family& f = db.families[static_cast<size_t>(db.spouseFamilies[p.spouseBegin + k])];
        int32_t other = f.husband == person ? f.wife : f.husband;
        if (other >= 0 && other != person)
            out.push_back(other);
    }
    return out;
}

std::vector<int32_t> match_children(const Database& db, int32_t person)
{
    std::vector<int32_t> out;
    const Person& p = db.persons[static_cast<size_t>(person)];
    for (uint32_t k = 0; k < p.spouseCount; ++k) {
        const Family& f = db.families[static_cast<size_t>(db.spouseFamilies[p.spouseBegin + k])];
        for (uint32_t c = 0; c < f.childCount; ++c)
            out.push_back(db.children[f.childBegin + c]);
    }
    return out;
}

// ---- Loading both databases ----

// One thread reads the four files (database 1's persons and families, then
// database 2's) in batches through the record library, which has one current
// pool per process and so reads on one thread only; the workers walk the
// batches' trees, normalising persons and parsing families, while the next
// batches are read. Every batch knows where its persons (or families) go, so
// the lists come out in file order whatever the timing.
//
// (100 000 persons per side: reading both databases took 0.53 s when one
// thread read and copied out each person and the workers normalised them
// afterwards, 0.47 s this way; the reading thread alone needs about 0.3 s.)

namespace {

// Text a batch holds before it is handed over: small enough that the batch's
// node pool stays a few blocks (pool_alloc looks over all of them), large
// enough that handing it over costs nothing beside reading it.
constexpr size_t LOAD_BATCH_BYTES = 128 * 1024;

// What one worker keeps for one database: caches of the normalisation and
// the texts the persons point to (they join the database's store at the end).
struct WorkerShare {
    LoadCaches cache;
    TextStore text;
    std::string arena;
};

// The families of one batch and their children, whose childBegin counts
// from the start of children until the batches are joined.
struct FamilyBatch {
    size_t first, count;
    std::vector<int32_t> children;
};

struct LoadJob {
    DbBatch* batch;
    Database* db;
    int share;         ///< 0 or 1: which of the worker's shares (database 1 or 2)
    DbKind kind;
    size_t first;            ///< index of the first person (or family) of the batch
    FamilyBatch* families;   ///< for a batch of families: where its children go
};

// The batches, the jobs and the workers of one load.
class LoadPipeline {
public:
    explicit LoadPipeline(size_t expectedPersons)
    {
        unsigned hw = std::max(1u, std::thread::hardware_concurrency());
        unsigned workers = std::max(1u, std::min<unsigned>(hw, MATCH_MAX_WORKERS) - 1);
        shares_.resize(workers);
        for (auto& pair : shares_)
            for (WorkerShare& share : pair) {
                size_t expected = expectedPersons / workers + 1024;
                share.cache.names.reserve(expected);
                share.cache.dates.reserve(expected);
                share.cache.places.reserve(expected / 4);
                share.cache.surnames.reserve(expected / 8);
            }
        // Enough batches that the reader seldom waits for a worker to give
        // one back.
        slots_.resize(workers + 4);
        for (auto& slot : slots_) {
            slot = std::make_unique<DbBatch>();
            free_.push_back(slot.get());
        }
        for (unsigned w = 0; w < workers; ++w)
            threads_.emplace_back([this, w] { work(w); });
    }
    ~LoadPipeline() { finish(); }

    // A free batch, opened (null without memory). Waits for one.
    DbBatch* take()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        freed_.wait(lock, [this] { return !free_.empty(); });
        DbBatch* batch = free_.back();
        free_.pop_back();
        lock.unlock();
        if (!db_batch_open(batch, LOAD_BATCH_BYTES)) {
            give_back(batch);
            return nullptr;
        }
        return batch;
    }
    void give_back(DbBatch* batch)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(batch);
        freed_.notify_one();
    }
    void submit(const LoadJob& job)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(job);
        queued_.notify_one();
    }
    // Waits until every job submitted has been done.
    void drain()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        freed_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
    }
    // Ends the workers after the last job.
    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
            queued_.notify_all();
        }
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }
    void hand_over_texts(Database* db, int share)
    {
        for (auto& pair : shares_)
            for (std::string& block : pair[static_cast<size_t>(share)].text.blocks)
                db->text.blocks.push_back(std::move(block));
    }
    // The family batches of one database, in file order (a deque: the
    // workers hold on to batches while the reader adds more).
    std::deque<FamilyBatch>& families(int share) { return families_[share]; }
    std::vector<int32_t>& by_id(int share) { return byId_[share]; }

private:
    void work(unsigned w)
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            queued_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                // Each worker drops its own caches, all at once rather than
                // one after the other on the reading thread.
                lock.unlock();
                for (WorkerShare& share : shares_[w])
                    share.cache = LoadCaches();
                return;
            }
            LoadJob job = jobs_.front();
            jobs_.pop_front();
            ++busy_;
            lock.unlock();
            run(&shares_[w][static_cast<size_t>(job.share)], job);
            lock.lock();
            --busy_;
            free_.push_back(job.batch);
            freed_.notify_all();
        }
    }
    void run(WorkerShare* share, const LoadJob& job)
    {
        Database* db = job.db;
        size_t at = job.first;
        if (job.kind == DbKind::indi) {
            for (GedNode* record : job.batch->records) {
                share->arena.clear();
                RawPerson raw{};
                if (raw_person(record, &share->arena, &raw))
                    db->persons[at++] = person_from_raw(&share->text, &share->cache, db->info,
                                                        share->arena, raw);
            }
            return;
        }
        std::vector<int32_t>& kids = job.families->children;
        const std::vector<int32_t>& byId = byId_[job.share];
        for (GedNode* record : job.batch->records)
            db->families[at++] = family_of(record, byId, &kids);
    }

    std::vector<std::array<WorkerShare, 2>> shares_;
    std::vector<std::unique_ptr<DbBatch>> slots_;
    std::vector<DbBatch*> free_;
    std::deque<LoadJob> jobs_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable queued_, freed_;
    unsigned busy_ = 0;
    bool closed_ = false;
    std::deque<FamilyBatch> families_[2];
    std::vector<int32_t> byId_[2];
};

// Reads one file of db in batches and submits them. False with error set
// when the file cannot be read as committed.
bool read_file(LoadPipeline* pipeline, Database* db, int share, DbKind kind, std::string* error)
{
    DbCursor cursor;
    if (!db_cursor_open(db->info, kind, &cursor, error))
        return false;
    std::vector<int32_t>& byId = pipeline->by_id(share);
    size_t count = 0;
    bool ok = true;
    while (!cursor.done && ok) {
        DbBatch* batch = pipeline->take();
        if (batch == nullptr) {
            *error = cursor.path + ": no memory for the record buffer";
            return false;
        }
        ok = db_read_batch(&cursor, batch, error);
        if (batch->records.empty()) {
            pipeline->give_back(batch);
            continue;
        }
        LoadJob job{batch, db, share, kind, count, nullptr};
        if (kind == DbKind::indi) {
            // The person index of each database id: the families need them
            // and are read after every person is.
            for (GedNode* record : batch->records) {
                int32_t id = record_id(record, 'I');
                if (id < 0)
                    continue;
                if (static_cast<size_t>(id) >= byId.size())
                    byId.resize(std::max(static_cast<size_t>(id) + 1, byId.size() * 2), -1);
                if (byId[static_cast<size_t>(id)] < 0)
                    byId[static_cast<size_t>(id)] = static_cast<int32_t>(count);
                ++count;
            }
            if (count > db->persons.size()) {
                pipeline->drain();  // nobody writes while the list moves
                db->persons.resize(std::max(count, db->persons.size() * 2));
            }
        } else {
            count += batch->records.size();
            if (count > db->families.size()) {
                pipeline->drain();
                db->families.resize(std::max(count, db->families.size() * 2));
            }
            pipeline->families(share).push_back(FamilyBatch{job.first, batch->records.size(), {}});
            job.families = &pipeline->families(share).back();
        }
        pipeline->submit(job);
    }
    pipeline->drain();  // the counts below are final only when every batch is done
    if (kind == DbKind::indi)
        db->persons.resize(count);
    else
        db->families.resize(count);
    return ok;
}

// The children of the family batches joined in file order, each family's
// childBegin moved from its batch's list to the database's.
void join_children(Database* db, std::deque<FamilyBatch>* batches)
{
    size_t total = 0;
    for (const FamilyBatch& b : *batches)
        total += b.children.size();
    db->children.clear();
    db->children.reserve(total);
    for (FamilyBatch& b : *batches) {
        uint32_t offset = static_cast<uint32_t>(db->children.size());
        for (size_t f = b.first; f < b.first + b.count && f < db->families.size(); ++f)
            db->families[f].childBegin += offset;
        db->children.insert(db->children.end(), b.children.begin(), b.children.end());
        std::vector<int32_t>().swap(b.children);
    }
}

}  // namespace

void match_load_databases(Database* d1, Database* d2, LoadResult results[2],
                          std::string errors[2])
{
    Database* dbs[2] = {d1, d2};
    bool usable[2];
    size_t expected = 0;
    for (int k = 0; k < 2; ++k) {
        dbs[k]->number = k + 1;
        DbState state = db_read_info(k + 1, &dbs[k]->info, &errors[k]);
        usable[k] = state == DbState::ok;
        results[k] = state == DbState::missing   ? LoadResult::missing
                     : state == DbState::damaged ? LoadResult::damaged
                                                 : LoadResult::ok;
        if (usable[k]) {
            dbs[k]->persons.resize(static_cast<size_t>(std::max(dbs[k]->info.persons, 0)));
            dbs[k]->families.resize(static_cast<size_t>(std::max(dbs[k]->info.families, 0)));
            expected = std::max(expected, dbs[k]->persons.size());
        }
    }
    match_names_prepare();  // the shared tables exist before the workers read them
    LoadPipeline pipeline(expected);
    for (int k = 0; k < 2; ++k) {
        if (!usable[k])
            continue;
        bool ok = read_file(&pipeline, dbs[k], k, DbKind::indi, &errors[k])
                  && read_file(&pipeline, dbs[k], k, DbKind::fam, &errors[k]);
        match_trace(k == 0 ? "database 1 read" : "database 2 read");
        if (!ok)
            results[k] = LoadResult::damaged;
    }
    pipeline.finish();
    for (int k = 0; k < 2; ++k) {
        if (!usable[k])
            continue;
        pipeline.hand_over_texts(dbs[k], k);
        join_children(dbs[k], &pipeline.families(k));
        match_link_families(dbs[k]);
        if (results[k] == LoadResult::ok && dbs[k]->persons.empty())
            results[k] = LoadResult::empty;
    }
}
