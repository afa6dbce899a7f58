// Run 2 of a load: the families and the other records (the header,
// sources, notes, media, repositories, submitters, shared notes, custom
// records), every pointer resolved through the maps run 1 left. It reads
// with the record reader every record but the persons (scanner.h:
// next_not_person) and appends each as it goes, the families to the fam
// file and the others to the misc file.
// Once they are on disk it commits the whole load, persons, families and
// other records, by replacing the master (db_commit): the one point at which the load becomes
// visible. It goes on only from maps that belong to the database as it is
// now and to the very file run 1 read.

#include <array>
#include <string>
#include <vector>

#include "maps.h"
#include "run.h"
#include "store.h"
#include "xref.h"

namespace loader {

namespace {

// "other records 5 read = 5 stored: HEAD 1 (@H3@..@H3@), SOUR 4 (@S1@..@S4@)":
// every kind with a record, its ids (first..next-1: a load's ids of a kind
// are one run of numbers).
std::string other_summary(const std::array<int32_t, DB_OTHER_KINDS>& first,
                          const std::array<int32_t, DB_OTHER_KINDS>& next,
                          const std::array<int32_t, DB_OTHER_KINDS>& stored)
{
    int64_t total = 0;
    std::string kinds;
    for (int k = 0; k < DB_OTHER_KINDS; ++k) {
        total += stored[k];
        if (stored[k] == 0)
            continue;
        kinds += kinds.empty() ? ": " : ", ";
        kinds += DB_OTHER[k].tag != nullptr ? DB_OTHER[k].tag : "other tags";
        kinds += " " + std::to_string(stored[k]) + " (" +
                 id_range(DB_OTHER[k].letter, first[k], next[k] - first[k]) + ")";
    }
    return "other records " + std::to_string(total) + " read = " + std::to_string(total) +
           " stored" + kinds;
}

}  // namespace

bool run_families(Run* run, Failure* failure)
{
    const std::string& file = run->file;
    XrefTable ids;
    std::vector<FamilySlot> families;
    OtherIds others;
    PendingLoad pending, pendingFam;
    if (!read_map(DbKind::indi, *run->mode, file, &pending, &ids, &others, nullptr, failure) ||
        !read_map(DbKind::fam, *run->mode, file, &pendingFam, &ids, &others, &families, failure))
        return false;
    const int number = run->mode->number;
    if (!(pending == pendingFam) || !pending.based_on(run->info)) {
        *failure = {LOAD_EXIT_DATABASE,
                    std::string("data/foreign1: not the maps of a load waiting for its families "
                                "(database ") +
                        std::to_string(number) +
                        " has changed since they were made, or they are another load's); run "
                        "the whole load again"};
        return false;
    }
    if (!(pending.input == run->raw.stamp)) {
        *failure = {LOAD_EXIT_INPUT, shown(file) +
                                         ": not the file the individuals were read from (it was "
                                         "replaced or changed since); run the whole load again"};
        return false;
    }
    // The persons of run 1 stay; anything after them, and after the
    // committed families, goes.
    std::string error;
    if (!db_cut_files(number, pending.baseIndi + pending.indiBytes, pending.baseFam,
                      run->info.miscLength, &error)) {
        *failure = {LOAD_EXIT_DATABASE, error + " (run the whole load again)"};
        return false;
    }
    InputReader reader(file, run->input.text);
    if (!reader.open(failure))
        return false;
    run->progress.start("Loading families:", run->input.text.size());
    std::size_t total = run->input.text.size();
    std::size_t nextSlot = 0;  // the FAM records come in the order of families
    auto misfit = [&] {
        *failure = {LOAD_EXIT_DATABASE, "data/foreign2: does not fit the families of " +
                                            shown(file) + "; run the whole load again"};
        return false;
    };
    Maps maps{&ids, &others};
    Counters counters;
    std::string one;
    int64_t famRead = 0, repeated = 0, noXref = 0, trailers = 0, duplicates = 0;
    int32_t storedCount = 0;
    // The other records: the ids run 1 reserved go on from the master's,
    // and those it could not reserve (no xref, an xref used before) follow.
    std::array<int32_t, DB_OTHER_KINDS> nextOther = run->info.nextOther, otherStored{};
    for (const OtherIds::Ref& ref : others.refs)
        nextOther[ref.kind] = std::max(nextOther[ref.kind], ref.id + 1);
    Appender out, misc;
    if (!out.open(db_path(run->mode->number, DbKind::fam), failure) ||
        !misc.open(db_path(run->mode->number, DbKind::misc), failure))
        return false;
    // One other record: under the id run 1 reserved for its xref, or a new one.
    auto store_other = [&](const InputRecord& r) {
        int kind = db_other_kind(r.tag);
        OtherIds::Ref* ref = r.xref.empty() ? nullptr : others.find(r.xref);
        int32_t id;
        if (ref != nullptr && ref->kind == kind && !ref->stored) {
            ref->stored = true;
            id = ref->id;
        } else {
            if (nextOther[kind] == INT32_MAX) {
                *failure = {LOAD_EXIT_DATABASE, at_line(file, r.line) + ": database " +
                                                    std::to_string(number) + " is full"};
                return false;
            }
            id = nextOther[kind]++;
            if (ref != nullptr) {
                ++duplicates;
                std::string first;
                db_append_other_id(&first, ref->kind, ref->id);
                std::string self;
                db_append_other_id(&self, kind, id);
                run->log.line(at_line(file, r.line) + ": " + shown(r.tag) + " " + shown(r.xref) +
                              " has the xref of an earlier record: kept as " + self +
                              "; pointers to " + shown(r.xref) + " go to the earlier one, " +
                              first);
            }
        }
        one.clear();
        store_record(r, DB_OTHER[kind].letter, id, maps, file, &run->log, &counters, &one,
                     nullptr);
        if (!fits(*run, r, one.size(), failure) || !misc.write(one, failure))
            return false;
        ++otherStored[kind];
        return true;
    };
    InputRecord record;
    bool first = true;
    for (;;) {
        if (!first) {
            bool passed = false;
            std::size_t at = next_not_person(run->input.text, reader.position(), &passed);
            if (at == std::string_view::npos)
                break;
            if (passed && !reader.skip_to(at, failure))
                return false;
        }
        if (!reader.next(&record, failure))
            break;
        run->progress.show(reader.position(), total, 0, 1);
        if (first && !check_head(*run, record, failure))
            return false;
        first = false;
        if (record.level != 0)
            continue;
        RecordKind kind = record_kind(record.tag);
        if (kind == RecordKind::trailer)
            ++trailers;
        if (kind == RecordKind::other && !store_other(record))
            return false;
        if (kind != RecordKind::family)
            continue;
        ++famRead;
        if (nextSlot == families.size() || families[nextSlot].xref != record.xref)
            return misfit();
        int32_t id = families[nextSlot++].id;
        int32_t earlier = record.xref.empty() ? 0 : ids.find(record.xref);
        log_xref(run, record, 'F', id, earlier == -id ? 0 : earlier, &noXref, &repeated);
        one.clear();
        store_record(record, 'F', id, maps, file, &run->log, &counters, &one, nullptr);
        if (!fits(*run, record, one.size(), failure) || !out.write(one, failure))
            return false;
        ++storedCount;
    }
    if (!read_through(*run, first, failure))
        return false;
    if (nextSlot != families.size())
        return misfit();
    run->progress.show(total, total, 0, 1);
    if (!out.finish(failure) || !misc.finish(failure))
        return false;
    // The one commit of the load: the persons of run 1, the families and the
    // other records.
    DbInfo next = run->info;
    next.indiLength += pending.indiBytes;
    next.persons += pending.persons;
    next.nextPerson = pending.nextPerson;
    next.nextFamily = pending.nextFamily;
    next.famLength += out.bytes;
    next.families += storedCount;
    next.miscLength += misc.bytes;
    int32_t othersStored = 0;
    for (int k = 0; k < DB_OTHER_KINDS; ++k) {
        next.others[k] += otherStored[k];
        next.nextOther[k] = nextOther[k];
        othersStored += otherStored[k];
    }
    next.sources.push_back({file, pending.persons, storedCount, pending.indiBytes, out.bytes,
                            pending.indiSum, out.sum.value(), othersStored, misc.bytes,
                            misc.sum.value()});
    if (!db_commit(next, &error)) {
        *failure = {LOAD_EXIT_DATABASE, error};
        return false;
    }
    run->log.line(shown(file) + ": " + run->mode->name + ", database " +
                  std::to_string(run->mode->number) + ": FAM " + std::to_string(famRead) +
                  " read = " + std::to_string(storedCount) + " stored" +
                  (repeated + noXref > 0 ? " (" + kept_apart(repeated, noXref) + ")" : "") + "; " +
                  other_summary(run->info.nextOther, nextOther, otherStored) +
                  (duplicates > 0 ? " (" + std::to_string(duplicates) + " with an xref used before)" : "") +
                  "; TRLR " + std::to_string(trailers) + "; " + links_summary(counters));
    return true;
}

}  // namespace loader
