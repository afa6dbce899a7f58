// The databases of a workspace: the master file that commits a load, its
// checksums, the commit and the lock. (The record format is in record.cpp, the
// reading of committed records in read.cpp.)
//
// The master is a small text file of level-numbered lines:
//
//   0 HEAD TIVMOR DATABASE
//   1 VERS 3
//   1 DB <number>
//   1 INDI_LENGTH <bytes>      1 FAM_LENGTH <bytes>      1 MISC_LENGTH <bytes>
//   1 PERSONS <n>              1 FAMILIES <n>
//   1 NEXT_PERSON <n>          1 NEXT_FAMILY <n>
//   1 RECORDS <letter> <committed> <next id>        (one per other kind, in order)
//   1 SOURCE <persons> <families> <indi bytes> <fam bytes> <indi sum> <fam sum>
//            <others> <misc bytes> <misc sum>
//            <file name, escaped>                       (one per load, one line)
//   0 TRLR
//
// (one key per line). It is only ever replaced whole, by a rename, so it is
// either the old or the new one; a master that does not parse completely,
// whose loads do not add up to its totals, or whose lengths exceed the files,
// is reported as damaged, never guessed at.

#include "db.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <xxhash.h>

#include "../../src/ged/pool.h"
#include "../../src/ged/reader.h"
#include "../../src/ged/text.h"
#include "../../src/platform/platform.h"

// ---- Paths ----

std::string db_path(int number, DbKind kind)
{
    // Only number 2 gets its own prefix, so its persons are in "data/2indi"; any other number
    // shares the plain names such as "data/indi".
    std::string prefix = number == 2 ? "data/2" : "data/";
    return prefix + (kind == DbKind::indi ? "indi" : kind == DbKind::fam ? "fam" : "misc");
}

// Picks the committed length that belongs to a kind. Bytes of the file beyond this length are not
// part of the database, whatever the file's real size is.
uint64_t db_committed_length(const DbInfo& info, DbKind kind)
{
    return kind == DbKind::indi ? info.indiLength : kind == DbKind::fam ? info.famLength
                                                                        : info.miscLength;
}

// Gives the index into DB_OTHER for a record's tag. The loop stops one entry early because the
// last entry is the catch-all: a tag that matches none of the others gets its index, so the result
// is a valid index for any tag.
int db_other_kind(std::string_view tag)
{
    for (int k = 0; k + 1 < DB_OTHER_KINDS; ++k)
        if (tag == DB_OTHER[k].tag)
            return k;
    return DB_OTHER_KINDS - 1;
}

// Unlike the lookup by tag, this one compares the last entry too and has no catch-all: an unknown
// letter gives -1, which a caller must test before using it as an index.
int db_other_kind_of_letter(char letter)
{
    for (int k = 0; k < DB_OTHER_KINDS; ++k)
        if (letter == DB_OTHER[k].letter)
            return k;
    return -1;
}

std::string db_master_path(int number)
{
    return number == 2 ? "data/2master" : "data/master";
}

// The temporary file lies in the same directory as the master, since a rename cannot move a file
// from one file system to another.
std::string db_master_temp_path(int number)
{
    return db_master_path(number) + ".new";
}

// Sets info to a database without loads. parse_master starts from this state as well, and because
// it appends to sources, the list has to be cleared here or old loads would stay in it.
void db_empty_info(int number, DbInfo* info)
{
    info->number = number;
    info->indiLength = 0;
    info->famLength = 0;
    info->persons = 0;
    info->families = 0;
    // Ids start at 1, not 0. With 0 records and next id 1 the empty state also meets the rule
    // checked in parse_master, that a count is smaller than its next id.
    info->nextPerson = 1;
    info->nextFamily = 1;
    info->sources.clear();
    info->miscLength = 0;
    info->others.fill(0);
    info->nextOther.fill(1);
}

namespace {

// The order in which the three files are checked, verified and cut; it decides which file an error
// names when several are wrong.
constexpr DbKind kFiles[] = {DbKind::indi, DbKind::fam, DbKind::misc};

// The bytes one load added to the file of this kind. Over all loads they add up to
// db_committed_length of the same kind, which parse_master enforces.
uint64_t source_bytes(const DbSource& s, DbKind kind)
{
    return kind == DbKind::indi ? s.indiBytes : kind == DbKind::fam ? s.famBytes : s.miscBytes;
}

uint64_t source_sum(const DbSource& s, DbKind kind)
{
    return kind == DbKind::indi ? s.indiSum : kind == DbKind::fam ? s.famSum : s.miscSum;
}

}  // namespace

// ---- Master file text ----

namespace {

}  // namespace

// File names are data: control characters and '%' are written as %XX so a
// name can never break the line format; everything else is kept byte for byte.
std::string db_escape_name(std::string_view name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The byte is taken as unsigned so that UTF-8 bytes from 0x80 up do not compare as negative
    // and get escaped. Spaces stay as they are, because the name is the last item on its line. A
    // newline becomes "%0A" and "a%b" becomes "a%25b".
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '%') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

// Value of one hexadecimal digit, or -1. Only capitals count as letters, as db_escape_name writes
// them; parse_sum handles small letters itself.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reverses db_escape_name. Returns false on a "%" without two capital hexadecimal digits behind
// it; name then holds only the part decoded so far. An empty text gives an empty name and
// succeeds.
bool unescape_name(std::string_view text, std::string* name)
{
    name->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            name->push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: in "a%2" the "%" is at 1 and 1 + 2 reaches the
        // size 3, so it is refused.
        if (i + 2 >= text.size())
            return false;
        int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        name->push_back(static_cast<char>(hi * 16 + lo));
        // Skips the two digits; the loop's own step skips the "%".
        i += 2;
    }
    return true;
}

// A whole decimal number in [0, max]; nothing else on the word.
bool parse_count(std::string_view word, uint64_t max, uint64_t* value)
{
    // Nineteen digits are at most 9999999999999999999, which is below 2^64 (about 1.8e19), so v
    // cannot wrap around before it is compared with max. Signs and blanks are refused by the digit
    // test, leading zeros are accepted.
    if (word.empty() || word.size() > 19)
        return false;
    uint64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max)
        return false;
    *value = v;
    return true;
}

// Sixteen hexadecimal digits.
bool parse_sum(std::string_view word, uint64_t* value)
{
    if (word.size() != 16)
        return false;
    uint64_t v = 0;
    for (char c : word) {
        // master_text prints sums with small letters, which hex_digit does not know, so they are
        // converted here; capitals are accepted too.
        int d = c >= 'a' && c <= 'f' ? c - 'a' + 10 : hex_digit(c);
        if (d < 0)
            return false;
        v = v * 16 + static_cast<uint64_t>(d);
    }
    *value = v;
    return true;
}

// Cuts the first word off rest and returns it. Exactly one space is taken as the separator, so two
// spaces in a row give an empty word, which the number parsers refuse. After the last word rest is
// empty, and further calls return empty words.
std::string_view next_word(std::string_view* rest)
{
    std::size_t space = rest->find(' ');
    std::string_view word = rest->substr(0, space);
    *rest = space == std::string_view::npos ? std::string_view() : rest->substr(space + 1);
    return word;
}

// Writes the text that parse_master reads back. The two must change together: the parser expects
// HEAD on the first line, RECORDS lines in the order of DB_OTHER, the fields of SOURCE in this
// order and nothing after TRLR.
std::string master_text(const DbInfo& info)
{
    std::string text = "0 HEAD TIVMOR DATABASE\n1 VERS " + std::to_string(DB_VERSION) + "\n";
    char line[96];
    std::snprintf(line, sizeof line,
                  "1 DB %d\n1 INDI_LENGTH %" PRIu64 "\n1 FAM_LENGTH %" PRIu64
                  "\n1 MISC_LENGTH %" PRIu64 "\n",
                  info.number, info.indiLength, info.famLength, info.miscLength);
    text += line;
    std::snprintf(line, sizeof line,
                  "1 PERSONS %" PRId32 "\n1 FAMILIES %" PRId32 "\n1 NEXT_PERSON %" PRId32
                  "\n1 NEXT_FAMILY %" PRId32 "\n",
                  info.persons, info.families, info.nextPerson, info.nextFamily);
    text += line;
    for (int k = 0; k < DB_OTHER_KINDS; ++k) {
        std::snprintf(line, sizeof line, "1 RECORDS %c %" PRId32 " %" PRId32 "\n",
                      DB_OTHER[k].letter, info.others[k], info.nextOther[k]);
        text += line;
    }
    for (const DbSource& s : info.sources) {
        // Large enough for the longest SOURCE prefix: three counts of 10 digits, three lengths of
        // 19, three sums of 16, the blanks and the tag make 153 characters. The name has no fixed
        // limit and is therefore appended to the string instead.
        char more[160];
        std::snprintf(more, sizeof more,
                      "1 SOURCE %" PRId32 " %" PRId32 " %" PRIu64 " %" PRIu64 " %016" PRIx64
                      " %016" PRIx64 " %" PRId32 " %" PRIu64 " %016" PRIx64 " ",
                      s.persons, s.families, s.indiBytes, s.famBytes, s.indiSum, s.famSum,
                      s.others, s.miscBytes, s.miscSum);
        text += more;
        text += db_escape_name(s.file);
        text += '\n';
    }
    text += "0 TRLR\n";
    return text;
}

// Parses the master's text into info; on failure, what is wrong.
bool parse_master(std::string_view text, int number, DbInfo* info, std::string* what)
{
    const uint64_t maxCount = INT32_MAX;
    const uint64_t maxLength = INT64_MAX;
    // Parsing fills info line by line, so after a failure it may hold part of a master;
    // db_read_info empties it again in that case.
    db_empty_info(number, info);
    // The enumerators index both keys and seen, so their order must match the array of names
    // below.
    enum { kHead, kVers, kDb, kIndiLen, kFamLen, kMiscLen, kPersons, kFamilies, kNextP, kNextF, kKeys };
    static const char* const keys[kKeys] = {"HEAD",       "VERS",        "DB",
                                            "INDI_LENGTH", "FAM_LENGTH", "MISC_LENGTH",
                                            "PERSONS",    "FAMILIES",    "NEXT_PERSON",
                                            "NEXT_FAMILY"};
    bool seen[kKeys] = {};
    int kindsSeen = 0;  // RECORDS lines, which come in the order of DB_OTHER
    bool trailer = false;
    int lineNo = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        // Each line must end in a newline, the last one included. A text cut off in the middle of
        // a line fails here, before its shortened number could be taken for a whole one.
        if (end == std::string_view::npos) {
            *what = "unfinished last line";
            return false;
        }
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        ++lineNo;
        // Sets the message with the current line number and returns false, so that a caller can
        // write "return fail(...)".
        auto fail = [&](const char* problem) {
            *what = "line " + std::to_string(lineNo) + ": " + problem;
            return false;
        };
        if (trailer)
            return fail("text after TRLR");
        std::string_view rest = line;
        std::string_view level = next_word(&rest);
        std::string_view tag = next_word(&rest);
        // The trailer is looked for before the other rules because it is the only line after the
        // first with level 0. Once it is seen, any further line is an error.
        if (level == "0" && tag == "TRLR" && rest.empty()) {
            trailer = true;
            continue;
        }
        if (lineNo == 1) {
            if (level != "0" || tag != "HEAD" || rest != "TIVMOR DATABASE")
                return fail("not a Tivmor database master");
            seen[kHead] = true;
            continue;
        }
        if (level != "1")
            return fail("unexpected line");
        if (tag == "RECORDS") {
            uint64_t committed = 0, next = 0;
            // The order of these tests matters: the count is compared first so that DB_OTHER is
            // not read past its end, and each next_word call moves rest on to the next field. The
            // final number is parsed from all of rest, so extra words on the line make it fail.
            if (kindsSeen == DB_OTHER_KINDS ||
                next_word(&rest) != std::string_view(&DB_OTHER[kindsSeen].letter, 1) ||
                !parse_count(next_word(&rest), maxCount, &committed) ||
                !parse_count(rest, maxCount, &next))
                return fail("bad RECORDS");
            info->others[kindsSeen] = static_cast<int32_t>(committed);
            info->nextOther[kindsSeen] = static_cast<int32_t>(next);
            ++kindsSeen;
            continue;
        }
        if (tag == "SOURCE") {
            uint64_t p = 0, f = 0, ib = 0, fb = 0, o = 0, mb = 0;
            uint64_t is = 0, fs = 0, ms = 0;
            DbSource source;
            // The calls run from left to right and each takes one word, so this order is the file
            // format. After nine words rest is the escaped name, blanks included: "my file.ged"
            // needs no quoting.
            if (!parse_count(next_word(&rest), maxCount, &p) ||
                !parse_count(next_word(&rest), maxCount, &f) ||
                !parse_count(next_word(&rest), maxLength, &ib) ||
                !parse_count(next_word(&rest), maxLength, &fb) ||
                !parse_sum(next_word(&rest), &is) || !parse_sum(next_word(&rest), &fs) ||
                !parse_count(next_word(&rest), maxCount, &o) ||
                !parse_count(next_word(&rest), maxLength, &mb) ||
                !parse_sum(next_word(&rest), &ms) || !unescape_name(rest, &source.file))
                return fail("bad SOURCE");
            source.others = static_cast<int32_t>(o);
            source.miscBytes = mb;
            source.miscSum = ms;
            source.persons = static_cast<int32_t>(p);
            source.families = static_cast<int32_t>(f);
            source.indiBytes = ib;
            source.famBytes = fb;
            source.indiSum = is;
            source.famSum = fs;
            info->sources.push_back(source);
            continue;
        }
        // The search starts behind kHead, so a HEAD with level 1 is an unknown key. HEAD is
        // accepted on the first line only.
        int key = kVers;
        while (key < kKeys && tag != keys[key])
            ++key;
        if (key == kKeys)
            return fail("unknown key");
        if (seen[key])
            return fail("key given twice");
        seen[key] = true;
        uint64_t v = 0;
        // Lengths may use the whole int64_t range. Counts and ids are limited to INT32_MAX, which
        // is what makes the casts to int32_t below lossless.
        bool isLength = key == kIndiLen || key == kFamLen || key == kMiscLen;
        if (!parse_count(rest, isLength ? maxLength : maxCount, &v))
            return fail("bad number");
        switch (key) {
        case kVers:
            // An earlier format gets its own message with advice. As master_text puts VERS on the
            // second line, this is reported before a later line can fail as an unknown key.
            if (v >= 1 && v < DB_VERSION) {
                *what = "made by an earlier version of Tivmor (format " + std::to_string(v) +
                        "); start the database anew and load its files again";
                return false;
            }
            if (v != DB_VERSION)
                return fail("unknown version");
            break;
        case kDb:
            // Each database has its own master, so a master copied over from the other one is
            // refused here and not read with the wrong files.
            if (v != static_cast<uint64_t>(number))
                return fail("master of another database");
            break;
        case kIndiLen: info->indiLength = v; break;
        case kFamLen: info->famLength = v; break;
        case kMiscLen: info->miscLength = v; break;
        case kPersons: info->persons = static_cast<int32_t>(v); break;
        case kFamilies: info->families = static_cast<int32_t>(v); break;
        case kNextP: info->nextPerson = static_cast<int32_t>(v); break;
        case kNextF: info->nextFamily = static_cast<int32_t>(v); break;
        }
    }
    // Every key must have been given, and there must be one RECORDS line for each kind. SOURCE
    // lines are not required: a database without loads has none, and its totals must then be 0.
    for (bool s : seen)
        if (!s || kindsSeen != DB_OTHER_KINDS) {
            *what = "incomplete (a key is missing)";
            return false;
        }
    if (!trailer) {
        *what = "incomplete (no TRLR)";
        return false;
    }
    // Ids count from 1, so 5 persons need a next id of at least 6. A larger next id is accepted,
    // which means that gaps in the ids are no error.
    if (info->nextPerson < 1 || info->nextFamily < 1 || info->persons >= info->nextPerson ||
        info->families >= info->nextFamily) {
        *what = "counts do not fit the ids";
        return false;
    }
    uint64_t others = 0;
    for (int k = 0; k < DB_OTHER_KINDS; ++k) {
        if (info->nextOther[k] < 1 || info->others[k] >= info->nextOther[k]) {
            *what = "counts do not fit the ids";
            return false;
        }
        // Only the sum over the other kinds can be compared with the loads, since a SOURCE line
        // holds a single count for all of them.
        others += static_cast<uint64_t>(info->others[k]);
    }
    uint64_t indi = 0, fam = 0, misc = 0, persons = 0, families = 0, stored = 0;
    for (const DbSource& s : info->sources) {
        indi += s.indiBytes;
        fam += s.famBytes;
        misc += s.miscBytes;
        persons += static_cast<uint64_t>(s.persons);
        families += static_cast<uint64_t>(s.families);
        stored += static_cast<uint64_t>(s.others);
    }
    // Compared in 64 bits, so that adding up many int32_t counts cannot overflow before the
    // comparison.
    if (indi != info->indiLength || fam != info->famLength || misc != info->miscLength ||
        persons != static_cast<uint64_t>(info->persons) ||
        families != static_cast<uint64_t>(info->families) || stored != others) {
        *what = "the loads do not add up to the totals";
        return false;
    }
    return true;
}

// The whole of a small file; false when it cannot be read.
bool read_small_file(const std::string& path, std::string* text)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f)
        return false;
    text->clear();
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
        text->append(chunk, got);
        // A limit on memory: a file of more than 64 MiB is refused while it is being read, at the
        // first chunk that goes past the limit.
        if (text->size() > 64 * 1024 * 1024)
            return false;
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells a complete
    // text from a broken one.
    return std::ferror(f.get()) == 0;
}

// A missing file counts as 0 bytes long.
uint64_t size_or_zero(const std::string& path)
{
    int64_t size = platform_file_size(path.c_str());
    // This lets a database with nothing committed for a kind pass the length check without having
    // that file.
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

}  // namespace

// ---- Reading the master ----

DbState db_read_info(int number, DbInfo* info, std::string* error)
{
    db_empty_info(number, info);
    std::string master = db_master_path(number);
    std::string text;
    // Only a master that does not exist counts as missing, with info left empty and error
    // untouched. If the size cannot be had for another reason, the read below is tried and its
    // failure reported as damaged.
    if (platform_file_size(master.c_str()) < 0 && errno == ENOENT)
        return DbState::missing;
    if (!read_small_file(master, &text)) {
        *error = master + ": cannot be read: " + std::strerror(errno);
        return DbState::damaged;
    }
    std::string what;
    if (!parse_master(text, number, info, &what)) {
        *error = master + ": " + what;
        db_empty_info(number, info);
        return DbState::damaged;
    }
    for (DbKind kind : kFiles) {
        std::string path = db_path(number, kind);
        uint64_t committed = db_committed_length(*info, kind);
        // Only a file that is too short is damage. Extra bytes at the end are accepted, as they
        // belong to no committed load; db_cut_uncommitted removes them. The contents are not
        // looked at here, that is the work of db_verify.
        if (size_or_zero(path) < committed) {
            *error = path + ": shorter than the " + std::to_string(committed) +
                     " bytes committed in " + master;
            return DbState::damaged;
        }
    }
    return DbState::ok;
}

// ---- Verifying the committed bytes ----

DbChecksum::DbChecksum() : state_(XXH3_createState())
{
    // Throwing here means that an existing object has a state, so the other methods use it without
    // a test for null.
    if (state_ == nullptr)
        throw std::bad_alloc();
    // A newly created XXH3 state is not ready for use; it has to be reset before the first update.
    XXH3_64bits_reset(static_cast<XXH3_state_t*>(state_));
}

DbChecksum::~DbChecksum()
{
    XXH3_freeState(static_cast<XXH3_state_t*>(state_));
}

void DbChecksum::add(const char* data, std::size_t size)
{
    XXH3_64bits_update(static_cast<XXH3_state_t*>(state_), data, size);
}

uint64_t DbChecksum::value() const
{
    // The digest leaves the state unchanged, so value may be asked for at any point and more data
    // added afterwards.
    return XXH3_64bits_digest(static_cast<const XXH3_state_t*>(state_));
}

// Gives the same number as a DbChecksum fed with the same bytes, however they were divided among
// the calls of add.
uint64_t db_checksum(const char* data, std::size_t size)
{
    return XXH3_64bits(data, size);
}

// Reads all committed bytes again and compares them, load by load, with the sums in the master. It
// relies on the loads lying one behind the other in each file, in the order of info.sources, and
// stops at the first difference.
bool db_verify(const DbInfo& info, std::string* error)
{
    // One buffer of 1 MiB serves all files. It is allocated without throwing so that lack of
    // memory becomes an error message like the other failures.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[1 << 20]);
    if (!buffer) {
        *error = db_master_path(info.number) + ": no memory to check the database";
        return false;
    }
    for (DbKind kind : kFiles) {
        std::string path = db_path(info.number, kind);
        uint64_t committed = db_committed_length(info, kind);
        if (committed == 0)
            continue;
        std::unique_ptr<FILE, int (*)(FILE*)> f(platform_open_prefix(path.c_str(), committed),
                                                std::fclose);
        if (!f) {
            *error = path + ": cannot be read as committed: " + std::strerror(errno);
            return false;
        }
        for (const DbSource& s : info.sources) {
            uint64_t left = source_bytes(s, kind);
            // A new sum for each load, so that an error can name the load it belongs to. A load
            // with 0 bytes in a file that has other bytes is compared too, and must carry the
            // checksum of empty input.
            DbChecksum sum;
            while (left > 0) {
                // Limited to what is left of this load, so that a read does not run into the next
                // one. A load of 2.5 MiB is read as 1, 1 and 0.5 MiB into the same sum.
                std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(left, 1 << 20));
                std::size_t got = std::fread(buffer.get(), 1, want, f.get());
                if (got != want) {
                    *error = path + ": cannot be read as committed: " +
                             (std::ferror(f.get()) ? std::strerror(errno) : "cut short");
                    return false;
                }
                sum.add(buffer.get(), got);
                left -= got;
            }
            if (sum.value() != source_sum(s, kind)) {
                *error = path + ": damaged: the records of " + db_escape_name(s.file) +
                         " are not the bytes committed in " + db_master_path(info.number);
                return false;
            }
        }
    }
    return true;
}

// ---- The lock ----

bool db_lock(bool exclusive, const char* holder, DbLock* lock, std::string* error, bool* busy)
{
    char heldBy[256];
    // Cleared first, so that after a false return the caller can tell a lock held by someone else,
    // worth another try, from one that failed. busy may be null when the caller does not need
    // this.
    if (busy != nullptr)
        *busy = false;
    switch (platform_lock(exclusive, holder, &lock->lock, heldBy, sizeof heldBy)) {
    case PlatformLockResult::taken:
        return true;
    case PlatformLockResult::busy:
        if (busy != nullptr)
            *busy = true;
        *error = std::string(PLATFORM_LOCK_PATH) + ": the databases are in use by " +
                 (heldBy[0] != '\0' ? db_escape_name(heldBy) : std::string("another program")) +
                 "; try again when it has ended";
        return false;
    case PlatformLockResult::failed:
        break;
    }
    *error = std::string(PLATFORM_LOCK_PATH) + ": cannot be locked: " + std::strerror(errno);
    return false;
}

// ---- Writing the master ----

bool db_cut_uncommitted(const DbInfo& info, std::string* error)
{
    return db_cut_files(info.number, info.indiLength, info.famLength, info.miscLength, error);
}

// Cuts each file back to the given length. A missing file is fine if its length is 0; one that is
// too short is an error, since cutting cannot bring bytes back. The files are handled in turn, so
// when a later one fails the earlier ones may already be cut.
bool db_cut_files(int number, uint64_t indiLength, uint64_t famLength, uint64_t miscLength,
                  std::string* error)
{
    for (DbKind kind : kFiles) {
        std::string path = db_path(number, kind);
        uint64_t committed = kind == DbKind::indi ? indiLength
                             : kind == DbKind::fam ? famLength
                                                   : miscLength;
        int64_t size = platform_file_size(path.c_str());
        if (size < 0 && committed == 0)
            continue;
        if (size < 0 || static_cast<uint64_t>(size) < committed) {
            *error = path + ": shorter than the " + std::to_string(committed) +
                     " bytes committed";
            return false;
        }
        // A file that already has the right length is not touched. With 1000 bytes committed and a
        // size of 1200, the last 200 go.
        if (static_cast<uint64_t>(size) > committed &&
            platform_truncate(path.c_str(), committed) != 0) {
            *error = path + ": cannot be cut back: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Replacing the master is what makes a load count. The data files must hold all bytes that info
// names before this call, because db_read_info reports a file shorter than its committed length as
// damaged.
bool db_commit(const DbInfo& info, std::string* error)
{
    std::string temp = db_master_temp_path(info.number);
    std::string master = db_master_path(info.number);
    std::string text = master_text(info);
    if (platform_write_file(master.c_str(), temp.c_str(), text.data(), text.size()) != 0) {
        *error = master + ": cannot be replaced: " + std::strerror(errno);
        return false;
    }
    return true;
}
