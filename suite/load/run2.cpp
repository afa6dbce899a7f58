// Run 2 of a load: the families, every link resolved through the maps run 1
// left. It reads with the record reader only the records whose first line
// may be a family's (scanner.h: next_family) and appends each as it goes;
// nothing is committed until the appended data is on disk.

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
    int32_t firstFamily = INT32_MAX, lastFamily = 0;
    if (!read_map(DbKind::indi, *run->mode, file, &ids, &firstFamily, &lastFamily, failure) ||
        !read_map(DbKind::fam, *run->mode, file, &ids, &firstFamily, &lastFamily, failure))
        return false;
    InputReader reader(file, run->input.text);
    if (!reader.open(failure))
        return false;
    run->progress.start("Loading families:", run->input.text.size());
    std::size_t total = run->input.text.size();
    std::vector<bool> stored(
        lastFamily == 0 ? 0 : static_cast<std::size_t>(lastFamily - firstFamily) + 1, false);
    Maps maps{&ids};
    Counters counters;
    std::string one;
    int64_t famRead = 0, famSkipped = 0;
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
        int32_t found = record.xref.empty() ? 0 : ids.find(record.xref);
        bool known = found < 0;
        std::size_t slot = known ? static_cast<std::size_t>(-found - firstFamily) : 0;
        if (!known || stored[slot]) {
            ++famSkipped;
            run->log.line(at_line(file, record.line) + ": FAM " +
                          (record.xref.empty()
                               ? std::string("without an xref")
                               : shown(record.xref) + " has the xref of an earlier record") +
                          ": skipped");
            continue;
        }
        stored[slot] = true;
        one.clear();
        store_record(record, 'F', -found, maps, file, &run->log, &counters, &one, nullptr);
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
    run->progress.show(total, total, 0, 1);
    if (!out.finish(failure))
        return false;
    DbInfo next = run->info;
    next.famLength += out.bytes;
    next.families += storedCount;
    if (!next.sources.empty() && next.sources.back().file == file &&
        next.sources.back().families == 0)
        next.sources.back().families = storedCount;
    else
        next.sources.push_back({file, 0, storedCount});
    std::string error;
    if (!db_commit(next, &error)) {
        *failure = {LOAD_EXIT_DATABASE, error};
        return false;
    }
    run->log.line(shown(file) + ": " + run->mode->name + ", database " +
                  std::to_string(run->mode->number) + ": FAM " + std::to_string(famRead) +
                  " read = " + std::to_string(storedCount) + " stored + " +
                  std::to_string(famSkipped) + " skipped; links skipped: " +
                  std::to_string(counters.danglingSkipped) +
                  (counters.linesLost > 0 ? "; unreadable lines skipped: " + std::to_string(counters.linesLost) : ""));
    return true;
}

}  // namespace loader
