// Run 2 of a load: the families, every link resolved through the maps run 1
// left. It reads with the record reader only the records whose first line
// may be a family's (scanner.h: next_family) and appends each as it goes.
// Once they are on disk it commits the whole load, persons and families, by
// replacing the master (db_commit): the one point at which the load becomes
// visible. It goes on only from maps that belong to the database as it is
// now and to the very file run 1 read.

#include <string>
#include <vector>

#include "maps.h"
#include "run.h"
#include "store.h"
#include "xref.h"

namespace loader {

bool run_families(Run* run, Failure* failure)
{
    const std::string& file = run->file;
    XrefTable ids;
    std::vector<FamilySlot> families;
    PendingLoad pending, pendingFam;
    if (!read_map(DbKind::indi, *run->mode, file, &pending, &ids, nullptr, failure) ||
        !read_map(DbKind::fam, *run->mode, file, &pendingFam, &ids, &families, failure))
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
    if (!db_cut_files(number, pending.baseIndi + pending.indiBytes, pending.baseFam, &error)) {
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
    Maps maps{&ids};
    Counters counters;
    std::string one;
    int64_t famRead = 0, repeated = 0, noXref = 0;
    int32_t storedCount = 0;
    Appender out;
    if (!out.open(db_path(run->mode->number, DbKind::fam), failure))
        return false;
    InputRecord record;
    bool first = true;
    for (;;) {
        if (!first) {
            bool passed = false;
            std::size_t at = next_family(run->input.text, reader.position(), &passed);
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
        if (record.level != 0 || record_kind(record.tag) != RecordKind::family)
            continue;
        ++famRead;
        if (nextSlot == families.size() || families[nextSlot].xref != record.xref)
            return misfit();
        int32_t id = families[nextSlot++].id;
        if (record.blankInXref)
            run->log.line(at_line(file, record.line) + ": FAM " + shown(record.xref) +
                          ": an xref with a blank in it, taken whole");
        if (record.xref.empty()) {
            ++noXref;
            run->log.line(at_line(file, record.line) + ": FAM without an xref: kept as @F" +
                          std::to_string(id) + "@ (nothing can point to it)");
        } else if (int32_t earlier = ids.find(record.xref); earlier != -id) {
            ++repeated;
            std::string target;
            append_id(&target, earlier > 0 ? 'I' : 'F', earlier > 0 ? earlier : -earlier);
            run->log.line(at_line(file, record.line) + ": FAM " + shown(record.xref) +
                          " has the xref of an earlier record: kept as @F" + std::to_string(id) +
                          "@; pointers to " + shown(record.xref) + " go to the earlier one, " +
                          target);
        }
        one.clear();
        store_record(record, 'F', id, maps, file, &run->log, &counters, &one, nullptr);
        if (!fits(*run, record, one.size(), failure) || !out.write(one, failure))
            return false;
        ++storedCount;
    }
    if (failure->status != LOAD_EXIT_OK)
        return false;
    if (first) {
        *failure = {LOAD_EXIT_INPUT, shown(file) + ": not a GEDCOM file (it holds no records)"};
        return false;
    }
    if (nextSlot != families.size())
        return misfit();
    run->progress.show(total, total, 0, 1);
    if (!out.finish(failure))
        return false;
    // The one commit of the load: the persons of run 1 and the families.
    DbInfo next = run->info;
    next.indiLength += pending.indiBytes;
    next.persons += pending.persons;
    next.nextPerson = pending.nextPerson;
    next.nextFamily = pending.nextFamily;
    next.famLength += out.bytes;
    next.families += storedCount;
    next.sources.push_back(
        {file, pending.persons, storedCount, pending.indiBytes, out.bytes, pending.indiSum, out.sum.value()});
    if (!db_commit(next, &error)) {
        *failure = {LOAD_EXIT_DATABASE, error};
        return false;
    }
    run->log.line(shown(file) + ": " + run->mode->name + ", database " +
                  std::to_string(run->mode->number) + ": FAM " + std::to_string(famRead) +
                  " read = " + std::to_string(storedCount) + " stored" +
                  (repeated + noXref > 0 ? " (" + kept_apart(repeated, noXref) + ")" : "") +
                  "; links skipped: " +
                  std::to_string(counters.danglingSkipped) +
                  (counters.linesLost > 0 ? "; unreadable lines skipped: " + std::to_string(counters.linesLost) : "") +
                  (counters.linesChanged > 0 ? "; lines changed: " + std::to_string(counters.linesChanged) : ""));
    return true;
}

}  // namespace loader
