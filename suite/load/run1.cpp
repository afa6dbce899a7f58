// Run 1 of a load: the individuals.
//
// One pass over the file, reading with the record reader the persons it
// stores and passing over the others by their first lines (scanner.h). Run
// 1 gives every INDI its database id and reserves one for every FAM as it
// meets them (from the FAM's first line alone), and keeps the persons in
// memory with their pointers left open, since a link usually names a family
// further on; once the file is read, the pointers are settled and the
// persons appended. (Measured with bench/load/run.sh on a 300 000-person
// file: one pass instead of two saves about a seventh of run 1's time, at
// the cost of holding its output.) Nothing is committed until the appended
// data is on disk and the maps say what run 2 is to commit with the families;
// the master is not touched, so until run 2 commits, the persons lie beyond
// the committed length, unseen by readers and cut off by the next load.

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "maps.h"
#include "platform/platform.h"
#include "run.h"
#include "store.h"
#include "xref.h"

namespace loader {

namespace {

// Writes the persons of run 1 with every pointer settled, in file order
// (settle_pointer): the id of the record it names; DB_VOID for a pointer of
// another tag than a link that names no record of the file, logged; for a
// link that names no person or family, the line and the lines below it left
// out and logged.
bool settle_pointers(const Deferred& d, const Maps& maps, const std::string& file, Log* log,
                     Counters* counters, Appender* out, Failure* failure)
{
    std::size_t cursor = 0;  // d.pending is written up to here
    std::string piece;
    for (const Fixup& f : d.fixups) {
        if (f.lineStart < cursor)
            continue;  // below a line already left out
        std::string_view value(d.names.data() + f.value, f.valueLen);
        std::string_view pointer = value.substr(0, f.pointerLen);
        piece.clear();
        Settled settled = settle_pointer(maps, pointer, f.want, &piece);
        if (settled != Settled::linked) {
            std::string_view prefix(d.pending.data() + f.lineStart, f.at - f.lineStart);
            std::string_view tag = prefix.substr(std::min(prefix.size(), prefix.find(' ') + 1));
            tag = tag.substr(0, tag.find(' '));
            log_dangling(log, file, f.line, tag, pointer, "INDI",
                         std::string_view(d.names.data() + f.owner, f.ownerLen), f.want);
        }
        if (settled != Settled::dropped) {
            counters->voided += settled == Settled::voided;
            piece += '\n';
            if (!out->write(d.pending.data() + cursor, f.at - cursor, failure) ||
                !out->write(piece.data(), piece.size(), failure))
                return false;
            cursor = f.at;
            continue;
        }
        if (!out->write(d.pending.data() + cursor, f.lineStart - cursor, failure))
            return false;
        cursor = f.skipTo;
        ++counters->danglingSkipped;
    }
    return out->write(d.pending.data() + cursor, d.pending.size() - cursor, failure);
}

// A family's reserved id: the map lists every FAM record in file order, and
// the first with an xref is the one pointers to it name.
void reserve_family(std::string_view xref, int32_t id, XrefTable* ids, IdList* idList)
{
    bool fresh = false;
    int32_t* entry = xref.empty() ? nullptr : ids->insert(xref, &fresh);
    if (fresh)
        *entry = -id;
    idList->add(xref, -id);
}

}  // namespace

// Run 1: the individuals.
bool run_individuals(Run* run, Failure* failure)
{
    const std::string& file = run->file;
    std::string error;
    if (!db_cut_uncommitted(run->info, &error)) {  // what a load left half done
        *failure = {LOAD_EXIT_DATABASE, error};
        return false;
    }
    InputReader reader(file, run->input.text);
    if (!reader.open(failure))
        return false;
    run->progress.start("Loading individuals:", run->input.text.size());
    std::size_t total = run->input.text.size();

    // One pass: ids for persons, reserved ids for families, the persons
    // stored with their pointers left open.
    XrefTable ids;
    OtherIds others;
    IdList idList;
    idList.items.reserve(run->input.text.size() / 128);
    int32_t nextPerson = run->info.nextPerson, nextFamily = run->info.nextFamily;
    std::array<int32_t, DB_OTHER_KINDS> nextOther = run->info.nextOther;
    int64_t indiRead = 0, famRead = 0, repeated = 0, noXref = 0, strays = 0, otherReserved = 0;
    Maps maps{&ids, &others};
    // An other record's id, reserved from its first line for the pointers
    // to it; one without an xref, or with one used before, gets its id in
    // run 2, which stores them.
    auto reserve_other = [&](std::string_view xref, std::string_view tag) {
        if (xref.empty() || tag == "TRLR")
            return;
        int kind = db_other_kind(tag);
        if (nextOther[kind] == INT32_MAX || others.find(xref) != nullptr)
            return;  // run 2 finds the database full
        others.add(xref, kind, nextOther[kind]);
        idList.add(xref, nextOther[kind]++, kind);
        ++otherReserved;
    };
    Counters counters;
    Deferred deferred;
    // Room for all of it at once: growing by copies would cost as much again.
    deferred.pending.reserve(run->input.text.size() + run->input.text.size() / 4);
    deferred.names.reserve(run->input.text.size() / 16);
    deferred.fixups.reserve(run->input.text.size() / 64);
    // Large pages for what is filled once from start to end: a page fault
    // per 4 KiB was a tenth of run 1 (perf); with them run 1 went from
    // 0.82 to 0.74 s (best of four, 300 000 persons).
    platform_advise_large_pages(deferred.pending.data(), deferred.pending.capacity());
    platform_advise_large_pages(deferred.fixups.data(), deferred.fixups.capacity() * sizeof(Fixup));
    int32_t storedCount = 0;
    InputRecord record;
    bool first = true;
    const std::string_view text = run->input.text;
    std::size_t cursor = 0;  // between lines: where the next record is looked for
    bool behind = false;     // the reader stands before records passed over
    std::string scratch;
    for (;;) {
        if (!first) {
            // Families and other records are passed over unread unless they
            // may be too long for the reader, which then says so as before.
            TextLine line, next;
            bool passed = false, unused = false;
            if (!next_record_line(text, cursor, &line, &passed))
                break;
            std::string_view xref, tag;
            first_line_words(text, line, &scratch, &xref, &tag);
            RecordKind kind = record_kind(tag);
            if (kind != RecordKind::person) {
                std::size_t end = next_record_line(text, line.end, &next, &unused) ? next.digits : text.size();
                if (end - line.digits <= static_cast<std::size_t>(LOAD_RECORD_LIMIT)) {
                    cursor = end;
                    behind = true;
                    run->progress.show(cursor, total, 0, 1);
                    if (kind == RecordKind::other)
                        reserve_other(xref, tag);
                    if (kind != RecordKind::family)
                        continue;
                    ++famRead;
                    if (nextFamily == INT32_MAX) {
                        int64_t at = 1 + count_newlines(text.data(), text.data() + line.digits);
                        *failure = {LOAD_EXIT_DATABASE, at_line(file, at) + ": database " +
                                                            std::to_string(run->mode->number) + " is full"};
                        return false;
                    }
                    reserve_family(xref, nextFamily++, &ids, &idList);
                    continue;
                }
            }
            if ((behind || passed) && !reader.skip_to(line.digits, failure))
                return false;
        }
        if (!reader.next(&record, failure))
            break;
        cursor = reader.position();
        behind = false;
        run->progress.show(reader.position(), total, 0, 1);
        if (first && !check_head(*run, record, failure))
            return false;
        first = false;
        if (record.level != 0) {
            ++strays;
            run->log.line(at_line(file, record.line) + ": a line of level " +
                          std::to_string(record.level) + " outside any record: skipped");
            continue;
        }
        RecordKind kind = record_kind(record.tag);
        if (kind == RecordKind::other)
            reserve_other(record.xref, record.tag);
        if (kind == RecordKind::other || kind == RecordKind::trailer)
            continue;
        bool indi = kind == RecordKind::person;
        (indi ? indiRead : famRead)++;
        if ((indi ? nextPerson : nextFamily) == INT32_MAX) {
            *failure = {LOAD_EXIT_DATABASE, at_line(file, record.line) + ": database " +
                                                std::to_string(run->mode->number) + " is full"};
            return false;
        }
        std::string_view xref = record.xref;
        if (!indi) {
            reserve_family(xref, nextFamily++, &ids, &idList);
            continue;
        }
        // Every person is kept under an id of its own; the first with an
        // xref is the one pointers to it name.
        int32_t id = nextPerson++;
        bool fresh = false;
        int32_t* entry = xref.empty() ? nullptr : ids.insert(xref, &fresh);
        if (fresh) {
            *entry = id;
            idList.add(xref, id);
        }
        log_xref(run, record, 'I', id, fresh || xref.empty() ? 0 : *entry, &noXref, &repeated);
        std::size_t start = deferred.pending.size(), pointers = deferred.fixups.size();
        store_record(record, 'I', id, maps, file, &run->log, &counters, &deferred.pending,
                     &deferred);
        // each settled pointer may grow by an id of up to 12 characters
        std::size_t size = deferred.pending.size() - start + 12 * (deferred.fixups.size() - pointers);
        if (!fits(*run, record, size, failure))
            return false;
        ++storedCount;
    }
    if (!read_through(*run, first, failure))
        return false;
    // The persons, their pointers settled, appended and forced to disk; then
    // the maps, which tell run 2 what to commit with the families.
    Appender out;
    if (!out.open(db_path(run->mode->number, DbKind::indi), failure) ||
        !settle_pointers(deferred, maps, file, &run->log, &counters, &out, failure) ||
        !out.finish(failure))
        return false;
    PendingLoad pending;
    pending.baseIndi = run->info.indiLength;
    pending.baseFam = run->info.famLength;
    pending.basePersons = run->info.persons;
    pending.baseFamilies = run->info.families;
    pending.baseNextPerson = run->info.nextPerson;
    pending.baseNextFamily = run->info.nextFamily;
    pending.baseLoads = run->info.sources.size();
    pending.indiBytes = out.bytes;
    pending.indiSum = out.sum.value();
    pending.persons = storedCount;
    pending.nextPerson = nextPerson;
    pending.nextFamily = nextFamily;
    pending.input = run->raw.stamp;
    if (!write_map(DbKind::indi, run->mode->number, file, pending, idList, failure) ||
        !write_map(DbKind::fam, run->mode->number, file, pending, idList, failure))
        return false;
    int32_t reserved = nextFamily - run->info.nextFamily;
    run->log.line(shown(file) + ": " + run->mode->name + ", database " +
                  std::to_string(run->mode->number) + ": INDI " + std::to_string(indiRead) +
                  " read = " + std::to_string(storedCount) + " stored (" +
                  id_range('I', run->info.nextPerson, storedCount) +
                  (repeated + noXref > 0 ? "; " + kept_apart(repeated, noXref) : "") + "); FAM " +
                  std::to_string(famRead) +
                  " read, " + std::to_string(reserved) + " ids reserved (" +
                  id_range('F', run->info.nextFamily, reserved) + "); other records: " +
                  std::to_string(otherReserved) + " ids reserved; " + links_summary(counters) +
                  (strays > 0 ? "; stray lines skipped: " + std::to_string(strays) : ""));
    return true;
}

}  // namespace loader
