// The record format of the databases: the first and last lines of a stored
// record as load.exe writes them, and the ids and record kinds as every reader
// checks them (docs/database.md, "Records").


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

#include "../../src/ged/pool.h"
#include "../../src/ged/reader.h"
#include "../../src/ged/text.h"
#include "../../src/platform/platform.h"

// ---- The record format ----

void db_append_id(std::string* out, DbKind kind, int32_t id)
{
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, id).ptr;
    *out += '@';
    *out += db_letter(kind);
    out->append(digits, static_cast<std::size_t>(end - digits));
    *out += '@';
}

void db_append_other_id(std::string* out, int kind, int32_t id)
{
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, id).ptr;
    *out += '@';
    *out += DB_OTHER[kind].letter;
    out->append(digits, static_cast<std::size_t>(end - digits));
    *out += '@';
}

void db_append_record_head(std::string* out, DbKind kind, int32_t id, std::string_view tag)
{
    out->append("0 ");
    db_append_id(out, kind, id);
    if (!tag.empty()) {
        *out += ' ';
        out->append(tag);
    }
    *out += '\n';
}

void db_append_other_head(std::string* out, int kind, int32_t id, std::string_view tag)
{
    out->append("0 ");
    db_append_other_id(out, kind, id);
    if (!tag.empty()) {
        *out += ' ';
        out->append(tag);
    }
    *out += '\n';
}

void db_append_record_tail(std::string* out, std::string_view file, std::string_view xref)
{
    *out += "1 ";
    *out += DB_TAG_SOURCE;
    *out += ' ';
    for (char c : file) {
        if (c == '\n' || c == '\r')
            *out += "\n2 CONT ";
        else
            *out += c;
    }
    *out += "\n1 ";
    *out += DB_TAG_XREF;
    if (!xref.empty()) {
        *out += ' ';
        out->append(xref);
    }
    *out += '\n';
}

namespace {

// The n of "@<any letter><n>@".
int32_t parse_number(std::string_view text)
{
    int64_t n = 0;
    std::size_t i = 2;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + (text[i] - '0');
        if (n > INT32_MAX)
            return -1;
    }
    if (i == 2 || i >= text.size() || text[i] != '@')
        return -1;
    return static_cast<int32_t>(n);
}

}  // namespace

int32_t db_parse_id(std::string_view text, DbKind kind)
{
    if (kind == DbKind::misc || text.size() < 4 || text[0] != '@' || text[1] != db_letter(kind))
        return -1;
    return parse_number(text);
}

int32_t db_parse_other_id(std::string_view text, int* kind)
{
    if (text.size() < 4 || text[0] != '@')
        return -1;
    *kind = db_other_kind_of_letter(text[1]);
    return *kind < 0 ? -1 : parse_number(text);
}

namespace {

// The misc file's side of db_check_record: an id of an other kind and a tag
// of that kind (for the last kind, a tag none of the others has).
// A word of a node's text as the record library ends it (at white space).
std::string_view word_of(const char* p)
{
    std::size_t n = 0;
    while (p != nullptr && p[n] != '\0' && !ged_is_space(p[n]))
        ++n;
    return p == nullptr ? std::string_view() : std::string_view(p, n);
}

bool check_other(const DbInfo& info, GedNode* record, int32_t* id, int* other, std::string* what)
{
    // the xref and tag as the record library reads them
    int kind = -1;
    std::string_view xref = word_of(ged_xref(record));
    int32_t n = xref.empty() ? -1 : db_parse_other_id(xref, &kind);
    std::string_view tag = n < 1 ? std::string_view() : word_of(ged_tag(record));
    // (a record with no tag at all is an other record too: load.exe keeps it)
    if (n < 1 || tag == "INDI" || tag == "FAM" || db_other_kind(tag) != kind) {
        *what = "not an other record of the database";
        return false;
    }
    if (n >= info.nextOther[kind]) {
        *what = "id " + std::to_string(n) + " beyond the ids the master has given";
        return false;
    }
    *id = n;
    if (other != nullptr)
        *other = kind;
    return true;
}

}  // namespace

bool db_check_record(const DbInfo& info, DbKind kind, GedNode* record, int32_t* id,
                     std::string* what, int* other)
{
    if (kind == DbKind::misc)
        return check_other(info, record, id, other, what);
    // As the record library reads the first line: its xref and its tag as
    // words (whatever followed the tag in the file stays on the line).
    const char* xref = ged_xref(record);
    int32_t n = xref != nullptr ? db_parse_id(xref, kind) : -1;
    int32_t next = kind == DbKind::indi ? info.nextPerson : info.nextFamily;
    if (n < 1 || tag_compare(ged_tag(record), kind == DbKind::indi ? "INDI" : "FAM") != 0) {
        *what = std::string("not a ") + (kind == DbKind::indi ? "person" : "family") +
                " record of the database";
        return false;
    }
    if (n >= next) {
        *what = "id " + std::to_string(n) + " beyond the ids the master has given";
        return false;
    }
    *id = n;
    return true;
}

bool db_check_ids(const DbInfo& info, DbKind kind, std::vector<int32_t> ids, std::string* error)
{
    std::string path = db_path(info.number, kind);
    int32_t committed = kind == DbKind::indi ? info.persons : info.families;
    if (ids.size() != static_cast<std::size_t>(committed)) {
        *error = path + ": damaged: " + std::to_string(ids.size()) + " records where " +
                 db_master_path(info.number) + " commits " + std::to_string(committed);
        return false;
    }
    std::sort(ids.begin(), ids.end());
    auto twice = std::adjacent_find(ids.begin(), ids.end());
    if (twice != ids.end()) {
        std::string id;
        db_append_id(&id, kind, *twice);
        *error = path + ": damaged: the id " + id + " is given twice";
        return false;
    }
    return true;
}

bool db_check_other_ids(const DbInfo& info,
                        std::array<std::vector<int32_t>, DB_OTHER_KINDS> ids, std::string* error)
{
    std::string path = db_path(info.number, DbKind::misc);
    for (int k = 0; k < DB_OTHER_KINDS; ++k) {
        std::vector<int32_t>& of = ids[static_cast<std::size_t>(k)];
        if (of.size() != static_cast<std::size_t>(info.others[k])) {
            *error = path + ": damaged: " + std::to_string(of.size()) + " " + DB_OTHER[k].name +
                     " where " + db_master_path(info.number) + " commits " +
                     std::to_string(info.others[k]);
            return false;
        }
        std::sort(of.begin(), of.end());
        auto twice = std::adjacent_find(of.begin(), of.end());
        if (twice != of.end()) {
            std::string id;
            db_append_other_id(&id, k, *twice);
            *error = path + ": damaged: the id " + id + " is given twice";
            return false;
        }
    }
    return true;
}
