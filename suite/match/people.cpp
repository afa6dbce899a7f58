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
#include <cstdint>
#include <cstring>
#include <future>
#include <malloc.h>
#include <memory>
#include <thread>
#include <unordered_map>

#include "../../src/ged/pool.h"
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
    std::unordered_map<std::string_view, const EventPlace*> places;            ///< PLAC value
    std::unordered_map<std::string_view, const EventDate*> dates;              ///< DATE value
    /// where the dates and places go; handed to the database after the load
    std::unique_ptr<EventStore> events = std::make_unique<EventStore>();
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

// The place as kept, with its folded form.
const EventPlace* place_of(TextStore* text, LoadCaches* cache, std::string_view place)
{
    auto it = cache->places.find(place);
    if (it != cache->places.end())
        return it->second;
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
    std::string_view stored = text_store_add(text, place);
    const EventPlace* kept = cache->events->places.add(EventPlace{stored, text_store_add(text, folded)});
    cache->places.emplace(stored, kept);
    return kept;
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
        if (it == cache->dates.end()) {
            std::string_view stored = text_store_add(text, date);
            const EventDate* kept = cache->events->dates.add(EventDate{match_parse_date(date), stored});
            it = cache->dates.emplace(stored, kept).first;
        }
        event->when = it->second;
    }
    if (!place.empty())
        event->where = place_of(text, cache, place);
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
    if (db->caches) {
        db->events.push_back(std::move(db->caches->events));
        db->caches.reset();
    }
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
    std::vector<Person> persons;
    std::string error;    ///< why the range could not be read
    bool ok = true;
};

// The normalisation caches of one thread for one database, with the texts
// its persons point to (they join the database's store at the end): names
// repeat across ranges, so a thread keeps what it normalised for the next
// range it reads.
struct ThreadShare {
    LoadCaches cache;
    TextStore text;
};

// What one range of a family file gives; childBegin counts from the start
// of children until the ranges are joined.
struct FamilyRange {
    uint64_t begin, end;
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
    std::string arena;
    std::vector<RawPerson> raws;
    range->ok = db_read_range(
        db.info, DbKind::indi, range->begin, range->end,
        [&](GedNode* record) {
            RawPerson raw{};
            if (raw_person(record, &arena, &raw))
                raws.push_back(raw);
            return true;
        },
        &range->error);
    prepared.wait();
    range->persons.reserve(raws.size());
    for (const RawPerson& raw : raws)
        range->persons.push_back(person_from_raw(&share->text, &share->cache, db.info, arena, raw));
}

void read_families(const Database& db, const std::vector<int32_t>& byId, FamilyRange* range)
{
    range->ok = db_read_range(
        db.info, DbKind::fam, range->begin, range->end,
        [&](GedNode* record) {
            range->families.push_back(family_of(record, byId, &range->children));
            return true;
        },
        &range->error);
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

void join_persons(Database* db, std::vector<PersonRange>* ranges)
{
    size_t total = 0;
    for (const PersonRange& r : *ranges)
        total += r.persons.size();
    db->persons.reserve(total);
    for (PersonRange& r : *ranges) {
        db->persons.insert(db->persons.end(), r.persons.begin(), r.persons.end());
        std::vector<Person>().swap(r.persons);
    }
}

// The person index of each database id (the first person with it), from the
// ranges before they are joined.
std::vector<int32_t> person_index_by_id(const std::vector<PersonRange>& ranges)
{
    int32_t top = 0;
    for (const PersonRange& r : ranges)
        for (const Person& p : r.persons)
            top = std::max(top, p.id);
    std::vector<int32_t> byId(static_cast<size_t>(top) + 1, -1);
    int32_t index = 0;
    for (const PersonRange& r : ranges)
        for (const Person& p : r.persons) {
            if (byId[static_cast<size_t>(p.id)] < 0)
                byId[static_cast<size_t>(p.id)] = index;
            ++index;
        }
    return byId;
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
    // The shared name tables (ICU's transliterator among them: about 0.015 s)
    // are built beside the first ranges being read.
    std::shared_future<void> prepared = std::async(std::launch::async, match_names_prepare).share();
    size_t parts = WorkerPool::instance().threads() * LOAD_RANGES_PER_WORKER;
    Pool* saved = set_current_pool(db_thread_pool());

    // The persons of both databases, every range of both files in one pass.
    std::vector<PersonRange> persons[2];
    for (int k = 0; k < 2; ++k)
        if (usable[k] && !split_ranges(*dbs[k], DbKind::indi, parts, &persons[k], &errors[k]))
            usable[k] = false;
    std::vector<std::pair<int, size_t>> jobs;
    for (int k = 0; k < 2; ++k)
        for (size_t i = 0; i < persons[k].size(); ++i)
            jobs.emplace_back(k, i);
    std::vector<std::array<ThreadShare, 2>> shares(WorkerPool::instance().threads());
    for (auto& pair : shares)
        for (int k = 0; k < 2; ++k)
            pair[static_cast<size_t>(k)].cache.names.reserve(
                static_cast<size_t>(std::max(dbs[k]->info.persons, 0)) / shares.size() + 64);
    WorkerPool::instance().run(jobs.size(), [&](size_t j) {
        int k = jobs[j].first;
        ThreadShare* share = &shares[WorkerPool::thread_number()][static_cast<size_t>(k)];
        read_persons(*dbs[k], share, prepared, &persons[k][jobs[j].second]);
    });
    std::vector<int32_t> byId[2];
    for (int k = 0; k < 2; ++k) {
        if (usable[k] && !ranges_ok(persons[k], &errors[k]))
            usable[k] = false;
        byId[k] = person_index_by_id(persons[k]);
        for (auto& pair : shares) {
            ThreadShare& share = pair[static_cast<size_t>(k)];
            for (std::string& block : share.text.blocks)
                dbs[k]->text.blocks.push_back(std::move(block));
            dbs[k]->events.push_back(std::move(share.cache.events));
        }
    }
    // Then the families, which name the persons by id; the persons' ranges
    // are joined beside them.
    std::vector<FamilyRange> families[2];
    for (int k = 0; k < 2; ++k)
        if (usable[k] && !split_ranges(*dbs[k], DbKind::fam, parts, &families[k], &errors[k]))
            usable[k] = false;
    jobs = {{0, SIZE_MAX}, {1, SIZE_MAX}};  // the joins first: they take longest
    for (int k = 0; k < 2; ++k)
        for (size_t i = 0; i < families[k].size(); ++i)
            jobs.emplace_back(k, i);
    WorkerPool::instance().run(jobs.size(), [&](size_t j) {
        int k = jobs[j].first;
        if (jobs[j].second == SIZE_MAX)
            join_persons(dbs[k], &persons[k]);
        else
            read_families(*dbs[k], byId[k], &families[k][jobs[j].second]);
    });
    current_pool()->destroy();  // empties this thread's arena
    set_current_pool(saved);
    // The caches go on the workers, the families of each database are joined
    // and linked beside them (100 000 persons per side: 0.04 s for dropping
    // the caches on one thread, and 0.02 s for the joins after it).
    size_t caches = shares.size() * 2;
    WorkerPool::instance().run(caches + 2, [&](size_t j) {
        if (j < caches) {
            shares[j / 2][j % 2].cache = LoadCaches();
            return;
        }
        int k = static_cast<int>(j - caches);
        if (usable[k] && !ranges_ok(families[k], &errors[k]))
            usable[k] = false;
        join_families(dbs[k], &families[k]);
        std::vector<FamilyRange>().swap(families[k]);
        match_link_families(dbs[k]);
    });
    shares.clear();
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
