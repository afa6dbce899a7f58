// The maps between the two runs of a load.

#include "maps.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace loader {

namespace {

// Writes and reads back the text files that carry a load's ids from one run to the next. write_map
// formats a header, a LOAD line, the entries and a counted END line; read_map takes the same lines
// in the same order and refuses whatever is out of place. map_header builds the first line for
// both directions, while pending_line and parse_pending must be changed together. In memory the
// sign tells persons (above 0) from families (below 0); the files hold ids without it.
const char* map_path(DbKind kind)
{
    return kind == DbKind::indi ? "data/foreign1" : "data/foreign2";
}

const char* kind_tag(DbKind kind)
{
    return kind == DbKind::indi ? "INDI" : "FAM";
}

// data/foreign1 or data/foreign2: a header naming the database and the file,
// one "xref id" line per record, and an END line with the count, so that a
// cut or foreign map is never taken for the right one. The family map also
// holds the ids reserved for the other records, "xref <letter><id>" (the
// letter of their kind, DB_OTHER).
std::string map_header(DbKind kind, int number, const std::string& file)
{
    return "TIVMOR MAP " + std::to_string(number) + " " + kind_tag(kind) + " " +
           db_escape_name(file);
}

std::string pending_line(const PendingLoad& p)
{
    // These sixteen numbers have no names in the file: parse_pending assigns them by position, so
    // a field added, dropped or moved here needs the same change there.
    std::string line = "LOAD";
    for (uint64_t v : {p.baseIndi, p.baseFam, uint64_t(p.basePersons), uint64_t(p.baseFamilies),
                       uint64_t(p.baseNextPerson), uint64_t(p.baseNextFamily), p.baseLoads,
                       p.indiBytes, p.indiSum, uint64_t(p.persons),
                       uint64_t(p.nextPerson), uint64_t(p.nextFamily), p.input.device,
                       p.input.inode, p.input.size, p.input.sum})
        line += " " + std::to_string(v);
    return line;
}

bool parse_pending(std::string_view line, PendingLoad* p)
{
    if (line.substr(0, 5) != "LOAD ")
        return false;
    line.remove_prefix(5);
    uint64_t v[16];
    for (int i = 0; i < 16; ++i) {
        std::size_t space = line.find(' ');
        std::string_view word = line.substr(0, space);
        auto r = std::from_chars(word.data(), word.data() + word.size(), v[i]);
        // A word must be digits to its end: an empty word, a sign, a trailing character or a
        // number beyond 64 bits refuses the line.
        if (word.empty() || r.ec != std::errc() || r.ptr != word.data() + word.size())
            return false;
        // Exactly the sixteenth word has no space after it, so a line with too few or too many
        // numbers fails here.
        if ((space == std::string_view::npos) != (i == 15))
            return false;
        line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    // A number too large for int32_t becomes -1 instead of wrapping round to one that looks
    // plausible.
    auto i32 = [](uint64_t x) { return x <= INT32_MAX ? static_cast<int32_t>(x) : -1; };
    *p = PendingLoad{v[0], v[1], i32(v[2]), i32(v[3]), i32(v[4]), i32(v[5]), v[6], v[7], v[8],
                     i32(v[9]), i32(v[10]), i32(v[11]), InputStamp{v[12], v[13], v[14], v[15]}};
    return true;
}

}  // namespace

bool PendingLoad::operator==(const PendingLoad& o) const
{
    // Comparing the formatted lines covers each field that is written, including any added to
    // pending_line later.
    return pending_line(*this) == pending_line(o);
}

bool PendingLoad::based_on(const DbInfo& info) const
{
    // Lengths, counts, next ids and the number of loads must all agree; a commit since run 1 that
    // changed one of them makes its ids and appended bytes unusable.
    return info.indiLength == baseIndi && info.famLength == baseFam &&
           info.persons == basePersons && info.families == baseFamilies &&
           info.nextPerson == baseNextPerson && info.nextFamily == baseNextFamily &&
           info.sources.size() == baseLoads;
}

// The entries of one kind, in the order the records came in the file.
bool write_map(DbKind kind, int number, const std::string& file, const PendingLoad& pending,
               const IdList& ids, Failure* failure)
{
    std::string path = map_path(kind), temp = path + ".new";
    // Formatted by hand into one buffer: fprintf per line took 80 ms for the
    // 420 000 lines of the 300 000-person file (perf).
    std::string text = map_header(kind, number, file) + "\n" + pending_line(pending) + "\n";
    char digits[16];
    std::size_t count = 0;
    for (const IdList::Item& item : ids.items) {
        // One list feeds both maps. An item with id 7 and other -1 is a person and goes to
        // foreign1; id -3 is a family and goes to foreign2, as does id 12 with other 2, a reserved
        // id of another kind of record.
        if (kind == DbKind::indi ? item.id <= 0 || item.other >= 0 : item.id >= 0 && item.other < 0)
            continue;
        if (item.length == 0)
            text += '-';
        else
            text.append(item.key, item.length);
        text += ' ';
        if (item.other >= 0)
            text += DB_OTHER[item.other].letter;
        // Family ids lose their sign here, so -3 is written as 3; read_map puts it back in the
        // table.
        auto end = std::to_chars(digits, digits + sizeof digits, item.id > 0 ? item.id : -item.id).ptr;
        text.append(digits, static_cast<std::size_t>(end - digits));
        text += '\n';
        ++count;
    }
    text += "END " + std::to_string(count) + "\n";
    if (platform_write_file(path.c_str(), temp.c_str(), text.data(), text.size()) != 0) {
        *failure = {LOAD_EXIT_DATABASE, path + ": cannot be written: " + std::strerror(errno)};
        return false;
    }
    return true;
}

// The output arguments are filled line by line, so after a false return they may hold part of a
// map and must not be used. *others and *families are touched for the family map only.
bool read_map(DbKind kind, const Mode& mode, const std::string& file, PendingLoad* pending,
              XrefTable* map, OtherIds* others, std::vector<FamilySlot>* families,
              Failure* failure)
{
    std::string path = map_path(kind);
    const char* first = mode.number == 1 ? "loaddata" : "loaddat2";
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        *failure = {LOAD_EXIT_DATABASE, path + ": cannot be opened: " + std::strerror(errno) +
                                            " (" + mode.name + " needs the maps of a " + first +
                                            " run of " + shown(file) + ")"};
        return false;
    }
    std::string header = map_header(kind, mode.number, file);
    bool headerOk = false, pendingOk = false, ended = false;
    std::size_t count = 0;
    // Takes one line without its line end; headerOk, pendingOk and ended say which part of the
    // file is due, and false stops the reading.
    auto take_line = [&](std::string_view text) {
        if (!headerOk) {
            headerOk = text == header;
            return headerOk;
        }
        if (!pendingOk) {
            pendingOk = parse_pending(text, pending);
            return pendingOk;
        }
        if (ended)
            return false;
        if (text.substr(0, 4) == "END ") {
            // The count must equal the entries taken so far, so a map that lost or gained a line
            // is refused.
            ended = text == "END " + std::to_string(count);
            return ended;
        }
        // The last space separates xref from id, because an xref may itself hold blanks: "A B 12"
        // is xref "A B" with id 12.
        std::size_t space = text.rfind(' ');
        if (space == std::string_view::npos || space == 0)
            return false;
        int other = -1;
        if (kind == DbKind::fam && space + 1 < text.size()) {
            other = db_other_kind_of_letter(text[space + 1]);
            if (other >= 0)
                ++space;  // the number follows the letter
        }
        int32_t id = 0;
        if (space + 1 == text.size())
            return false;
        for (std::size_t i = space + 1; i < text.size(); ++i) {
            // The bound is tested before multiplying, so id cannot overflow: 214748363 is the
            // largest that goes on, and with a 9 it becomes 2147483639.
            if (text[i] < '0' || text[i] > '9' || id > (INT32_MAX - 9) / 10)
                return false;
            id = id * 10 + (text[i] - '0');
        }
        if (other >= 0) {
            // space now stands on the letter, so the xref ends one character before it.
            if (id < 1 || !others->add(text.substr(0, space - 1), other, id))
                return false;
            ++count;
            return true;
        }
        std::string_view key = text.substr(0, space);
        if (key == "-")
            key = {};
        bool fresh = false;
        int32_t* entry = key.empty() ? nullptr : map->insert(key, &fresh);
        // Only the first record with an xref sets the entry. With F1 listed under 4 and again
        // under 9, the table gives -4, while *families holds both.
        if (fresh)
            *entry = kind == DbKind::indi ? id : -id;
        if (kind == DbKind::fam)
            families->push_back({std::string(key), id});
        ++count;
        return id > 0;
    };
    // Read whole and split in place: a copy per line cost more than the
    // lookups (perf, 300 000 persons).
    std::string all;
    std::vector<char> chunk(1 << 16);
    std::size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), f.get())) > 0)
        all.append(chunk.data(), got);
    // fread also returns 0 on a read error, which must not pass for the end of the file.
    bool ok = std::ferror(f.get()) == 0;
    std::string_view left(all);
    for (std::size_t end; ok && (end = left.find('\n')) != std::string_view::npos;) {
        ok = take_line(left.substr(0, end));
        left.remove_prefix(end + 1);
    }
    // Text left over has no line end, the mark of a file cut within a line; a file cut between
    // lines is caught by the absent END.
    if (!ok || !ended || !left.empty()) {
        *failure = {LOAD_EXIT_DATABASE,
                    path + ": " +
                        (headerOk ? std::string("damaged")
                                  : std::string("not the maps of a ") + first + " run of " +
                                        shown(file) + " into database " +
                                        std::to_string(mode.number))};
        return false;
    }
    return true;
}

}  // namespace loader
