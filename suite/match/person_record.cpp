// One INDI record of a database read into a Person: first copied raw into
// an arena (match_raw_person), then normalised through caches of the NAME,
// DATE, PLAC and ADDR values already seen (match_person_from_raw), so that
// each distinct value is normalised once and shared (records.h).
#include "records.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../../src/ged/pool.h"
#include "../../src/ged/text.h"

// ---- Reading one record ----

// The tag of a node as a view (up to white space).
std::string_view match_tag_of(GedNode* node)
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
std::string_view match_value_of(GedNode* node)
{
    const char* value = ged_value(node);
    if (!value)
        return std::string_view();
    std::string_view v(value);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
        v.remove_suffix(1);
    return v;
}

// The id of a stored record, as suite/db writes it; -1 for none.
int32_t match_record_id(GedNode* record, DbKind kind)
{
    const char* xref = ged_xref(record);
    return xref ? db_parse_id(xref, kind) : -1;
}

namespace {

// "Anne /Miller/" -> "Anne Miller": slashes out, blanks collapsed; into out.
void display_name(std::string_view value, std::string* outText)
{
    std::string& out = *outText;
    out.clear();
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
}

// The '|'-separated list of the parts that are not empty, kept in text.
std::string_view joined_list(TextStore* text, const std::vector<std::string>& parts)
{
    std::string joined;
    for (const std::string& part : parts)
        if (!part.empty())
            joined += (joined.empty() ? "" : "|") + part;
    return text_store_add(text, joined);
}

// Where a NAME value's surname lies: between its first two slashes (to the
// end without a second one); open is npos for a NAME without a slash.
struct NameSlashes {
    size_t open, close;
};
NameSlashes slashes_of(std::string_view value)
{
    size_t open = value.find('/');
    size_t close = open == std::string_view::npos ? open : value.find('/', open + 1);
    return {open, close};
}

// The given side of a NAME as a NAME of its own, with the surname cut out
// and the slashes kept ("John /Smith/ Jr" -> "John // Jr"): it reads as the
// whole NAME does but for the surname, and two NAMEs with the same given
// side give the same text.
std::string_view given_side_key(std::string_view value, NameSlashes at, std::string* key)
{
    if (at.open == std::string_view::npos)
        return value;
    key->assign(value.substr(0, at.open));
    *key += at.close == std::string_view::npos ? "/" : "//";
    if (at.close != std::string_view::npos)
        *key += value.substr(at.close + 1);
    return *key;
}

// The consonants of a Hebrew or Arabic skeleton with a vowel between each
// two (כהן: "kahan"), coded as Cohen and Kahn are: blocking meets
// romanisations through the phonetic codes of these, in place of the folded
// letters'.
std::pair<uint32_t, uint32_t> skeleton_codes(std::string_view skeleton)
{
    std::string voiced;
    for (char c : skeleton) {
        if (c == ' ')
            continue;
        if (!voiced.empty())
            voiced += 'a';
        voiced += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    std::vector<uint32_t> dm = match_daitch_mokotoff(voiced);
    return {dm.size() > 0 ? dm[0] : 0, dm.size() > 1 ? dm[1] : 0};
}

// The value of text in table, else in shared (when there is one), else
// make()'s: a pair of the text as kept (for the life of the database) and
// the value; what is found or made is kept in table.
template <typename Value, typename Make>
Value cached(TextTable<Value>* table, SharedTextTable<Value>* shared, std::string_view text,
             const Make& make)
{
    if (auto* known = table->find(text))
        return known->second;
    auto [kept, value] = shared ? shared->get(text, make) : make();
    table->insert(kept, value);
    return value;
}

GivenSide given_side(TextStore* text, LoadCaches* cache, std::string_view value, NameSlashes at)
{
    std::string_view key = given_side_key(value, at, &cache->scratch);
    SharedTextTable<GivenSide>* shared = cache->shared ? &cache->shared->givenSides : nullptr;
    return cached(&cache->givenSides, shared, key, [&] {
        NameParts parts = match_split_name(key);
        GivenSide side{};
        side.given = text_store_add(text, parts.given);
        std::string_view first = std::string_view(parts.given).substr(0, parts.given.find(' '));
        // Most first names are their own canonical form: the key is then the
        // first word of the given names kept just before.
        std::string_view canonical = match_given_canonical(first);
        side.givenKey = canonical == first ? side.given.substr(0, first.size())
                                           : text_store_add(text, canonical);
        side.alternates = joined_list(text, parts.alternates);
        side.territory = text_store_add(text, parts.territory);
        // Names in scripts without written vowels keep their consonants, to meet
        // their romanisations (match_names_further).
        std::string_view givenText = value.substr(0, at.open);
        if (match_is_abjad(givenText))
            side.givenSkeleton = text_store_add(text, match_script_skeleton(givenText));
        return std::make_pair(text_store_add(text, key), side);
    });
}

// A folded surname as kept, with its phonetic codes (made once per surname).
SurnameCodes surname_codes(TextStore* text, LoadCaches* cache, std::string_view surname)
{
    SharedTextTable<SurnameCodes>* shared = cache->shared ? &cache->shared->surnames : nullptr;
    return cached(&cache->surnames, shared, surname, [&] {
        std::string core = match_surname_core(surname);
        std::vector<uint32_t> dm = match_daitch_mokotoff(core);
        SurnameCodes codes{text_store_add(text, surname), text_store_add(text, match_soundex(core)),
                           {dm.size() > 0 ? dm[0] : 0, dm.size() > 1 ? dm[1] : 0}};
        return std::make_pair(codes.surname, codes);
    });
}

SurnameSide surname_side(TextStore* text, LoadCaches* cache, std::string_view surnameText)
{
    SharedTextTable<SurnameSide>* shared = cache->shared ? &cache->shared->surnameSides : nullptr;
    return cached(&cache->surnameSides, shared, surnameText, [&] {
        std::string name = "/" + std::string(surnameText) + "/";
        NameParts parts = match_split_name(name);
        SurnameSide side{};
        side.surname = text_store_add(text, parts.surname);
        side.surnameAlternates = joined_list(text, parts.surnameAlternates);
        side.codes = surname_codes(text, cache, side.surname);
        side.abjad = match_is_abjad(surnameText);
        if (side.abjad) {
            std::string skeleton = match_script_skeleton(surnameText);
            side.surnameSkeleton = text_store_add(text, skeleton);
            std::tie(side.skeletonDm[0], side.skeletonDm[1]) = skeleton_codes(skeleton);
        }
        std::string_view key = side.surname == surnameText ? side.surname : text_store_add(text, surnameText);
        return std::make_pair(key, side);
    });
}

// What a NAME value normalises to: its two sides (each read once per
// distinct text), joined as match_split_name joins them, and its display
// form. Whole NAME values are not kept: a thread meets few of them twice
// (100 000 persons per side: 12 % of the lookups found one), and a table
// of them held more memory than the persons' list at the end of the read.
NameInfo name_info(TextStore* text, LoadCaches* cache, std::string_view value)
{
    NameSlashes at = slashes_of(value);
    const GivenSide given = given_side(text, cache, value, at);
    SurnameSide surname{};
    if (at.open != std::string_view::npos)
        surname = surname_side(
            text, cache,
            value.substr(at.open + 1, at.close == std::string_view::npos ? at.close : at.close - at.open - 1));
    NameInfo info{};
    display_name(value, &cache->scratch);
    info.display = text_store_add(text, cache->scratch);
    info.given = given.given;
    info.givenKey = given.givenKey;
    info.alternates = given.alternates;
    info.givenSkeleton = given.givenSkeleton;
    info.surnameAlternates = surname.surnameAlternates;
    info.surnameSkeleton = surname.surnameSkeleton;
    // A NAME without a surname but with a territorial designation is known
    // by the designation.
    bool territorial = surname.surname.empty() && !given.territory.empty();
    info.territorial = territorial;
    SurnameCodes codes = at.open != std::string_view::npos && !territorial
                             ? surname.codes
                             : surname_codes(text, cache, territorial ? given.territory : std::string_view());
    info.surname = codes.surname;
    info.soundex = codes.soundex;
    info.dm[0] = codes.dm[0];
    info.dm[1] = codes.dm[1];
    if (surname.abjad) {
        info.dm[0] = surname.skeletonDm[0];
        info.dm[1] = surname.skeletonDm[1];
    }
    return info;
}

// The place as kept, with its folded form.
const EventPlace* place_of(TextStore* text, LoadCaches* cache, std::string_view place)
{
    if (auto* known = cache->places.find(place))
        return known->second;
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
    cache->places.insert(stored, kept);
    return kept;
}

// The NAME value, appended to out; for a NAME without slashes but with
// SURN/GIVN lines below it, the slashed form made of those.
void append_name_value(GedNode* nameNode, std::string* out)
{
    std::string_view value = match_value_of(nameNode);
    if (value.find('/') != std::string_view::npos) {
        out->append(value);
        return;
    }
    std::string_view given, surname;
    for (GedNode* c = ged_child(nameNode); c; c = ged_sibling(c)) {
        std::string_view tag = match_tag_of(c);
        if (tag == "GIVN" && given.empty())
            given = match_value_of(c);
        else if (tag == "SURN" && surname.empty())
            surname = match_value_of(c);
    }
    if (surname.empty()) {
        out->append(value);
        return;
    }
    out->append(given.empty() ? value : given);
    *out += " /";
    out->append(surname);
    *out += '/';
}

// ---- Raw persons ----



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
    if (tag == "RESI")
        return RAW_RESIDENCE;
    return -1;
}

}  // namespace

// The first NAME, the sex, for each kind of event the first one that gives
// a date or a place (its first DATE and PLAC; of residences the first with a
// place), the ADDR of the first residence with one, the source file and the
// xref.
// False for a record without a database id.
bool match_raw_person(GedNode* record, std::string* arena, RawPerson* raw)
{
    *raw = RawPerson{};
    raw->id = match_record_id(record, DbKind::indi);
    raw->sex = 'U';
    if (raw->id < 0)
        return false;
    bool haveName = false, haveSource = false, haveXref = false;
    std::string others, uid, familySearch;
    for (GedNode* c = ged_child(record); c; c = ged_sibling(c)) {
        std::string_view tag = match_tag_of(c);
        int event = raw_event_of(tag);
        if (event >= 0) {
            if (event == RAW_RESIDENCE && !raw->address.size)
                for (GedNode* d = ged_child(c); d; d = ged_sibling(d))
                    if (match_tag_of(d) == "ADDR" && !match_value_of(d).empty()) {
                        raw->address = raw_add(arena, match_value_of(d));
                        break;
                    }
            if (raw->date[event].size || raw->place[event].size)
                continue;
            if (event == RAW_RESIDENCE) {  // where a person lived: its place alone
                for (GedNode* d = ged_child(c); d; d = ged_sibling(d))
                    if (match_tag_of(d) == "PLAC") {
                        raw->place[event] = raw_add(arena, match_value_of(d));
                        break;
                    }
                continue;
            }
            bool date = false, place = false;
            for (GedNode* d = ged_child(c); d; d = ged_sibling(d)) {
                std::string_view sub = match_tag_of(d);
                if (sub == "DATE" && !date) {
                    date = true;
                    raw->date[event] = raw_add(arena, match_value_of(d));
                } else if (sub == "PLAC" && !place) {
                    place = true;
                    raw->place[event] = raw_add(arena, match_value_of(d));
                }
            }
        } else if (tag == "NAME") {
            // The first NAME is the person's; the others, and the married
            // surnames written below any of them, are other names.
            if (!haveName) {
                size_t at = arena->size();
                append_name_value(c, arena);
                raw->name = RawText{static_cast<uint32_t>(at), static_cast<uint32_t>(arena->size() - at)};
            } else {
                append_name_value(c, &others);
                others += '\n';
            }
            haveName = true;
            for (GedNode* d = ged_child(c); d; d = ged_sibling(d))
                if (match_tag_of(d) == "_MARNM")
                    others += "/" + std::string(match_value_of(d)) + "/\n";
        } else if (tag == "_MARNM") {
            others += "/" + std::string(match_value_of(c)) + "/\n";
        } else if (tag == "_UID" || tag == "UID" || tag == "_FSFTID" || tag == "_FSID"
                   || tag == "FSID") {
            // The first of each kind: a _UID (or UID), a FamilySearch id.
            std::string key = match_stable_id(tag, match_value_of(c));
            std::string& kind = !key.empty() && key[0] == 'U' ? uid : familySearch;
            if (kind.empty())
                kind = std::move(key);
        } else if (tag == "SEX") {
            std::string_view v = match_value_of(c);
            char sex = v.empty() ? 'U' : static_cast<char>(v[0] & ~0x20);
            raw->sex = (sex == 'M' || sex == 'F') ? sex : 'U';
        } else if (tag == DB_TAG_SOURCE && !haveSource) {
            haveSource = true;
            raw->source = raw_add(arena, match_value_of(c));
        } else if (tag == DB_TAG_XREF && !haveXref) {
            haveXref = true;
            raw->xref = raw_add(arena, match_value_of(c));
        }
    }
    raw->otherNames = raw_add(arena, others);
    // The primary identifier is the _UID before a FamilySearch id; a
    // program that writes both keeps the _UID of its own and the id of
    // FamilySearch's tree, and another tree may carry either.
    raw->stableId = raw_add(arena, uid.empty() ? familySearch : uid);
    raw->otherId = raw_add(arena, uid.empty() ? std::string() : familySearch);
    return true;
}

namespace {

// The address as kept, with its house number and street apart: the number
// is the first run of digits with the letters right after it ("12a"), the
// street the words around it, folded (which drops any other digits: "Flat
// 3, 12 Main St" gives "3" and "flat main st").
const EventAddress* address_of(TextStore* text, LoadCaches* cache, std::string_view address)
{
    if (auto* known = cache->addresses.find(address))
        return known->second;
    // The number: the first run of digits (and the letters right after it).
    std::string number, streetText;
    size_t i = 0;
    while (i < address.size() && !(address[i] >= '0' && address[i] <= '9'))
        ++i;
    if (i < address.size()) {
        size_t j = i;
        while (j < address.size()
               && ((address[j] >= '0' && address[j] <= '9') || (address[j] >= 'A' && address[j] <= 'Z')
                   || (address[j] >= 'a' && address[j] <= 'z')))
            ++j;
        for (size_t k = i; k < j; ++k)
            number += static_cast<char>(address[k] >= 'A' && address[k] <= 'Z' ? address[k] - 'A' + 'a'
                                                                                : address[k]);
        streetText = std::string(address.substr(0, i)) + ' ' + std::string(address.substr(j));
    } else {
        streetText = std::string(address);
    }
    std::string street = match_fold(streetText);
    std::string_view stored = text_store_add(text, address);
    const EventAddress* kept = cache->events->addresses.add(
        EventAddress{stored, text_store_add(text, number), text_store_add(text, street)});
    return cache->addresses.insert(stored, kept);
}

void event_from_raw(TextStore* text, LoadCaches* cache, std::string_view date,
                    std::string_view place, MatchEvent* event)
{
    if (!date.empty()) {
        SharedTextTable<const EventDate*>* shared = cache->shared ? &cache->shared->dates : nullptr;
        event->when = cached(&cache->dates, shared, date, [&] {
            const EventDate* kept = text_store_add_date(text, match_parse_date(date), date);
            return std::make_pair(kept->text(), kept);
        });
    }
    if (!place.empty())
        event->where = place_of(text, cache, place);
}

}  // namespace

// The Person of a raw record, its texts in text and normalised through cache.
Person match_person_from_raw(TextStore* text, LoadCaches* cache, const DbInfo& info,
                       const std::string& arena, const RawPerson& raw)
{
    Person p{};
    p.id = raw.id;
    p.sex = raw.sex;
    p.parentFamily = -1;
    PersonForms forms{};
    if (raw.name.size) {
        const NameInfo n = name_info(text, cache, raw_view(arena, raw.name));
        p.name = n.display;
        p.given = n.given;
        p.givenKey = n.givenKey;
        p.surname = n.surname;
        p.soundex = n.soundex;
        p.dmCodes[0] = n.dm[0];
        p.dmCodes[1] = n.dm[1];
        forms.givenSkeleton = n.givenSkeleton;
        forms.surnameSkeleton = n.surnameSkeleton;
        p.territorial = n.territorial;
        // Other names: the bracketed ones of the NAME, then those of the
        // other NAME lines and the married surnames.
        std::string alternates(n.alternates), surnames(n.surnameAlternates);
        std::string_view others = raw_view(arena, raw.otherNames);
        for (size_t i = 0; i < others.size();) {
            size_t j = std::min(others.find('\n', i), others.size());
            const NameInfo o = name_info(text, cache, others.substr(i, j - i));
            auto add = [](std::string* list, std::string_view name) {
                if (!name.empty())
                    *list += (list->empty() ? "" : "|") + std::string(name);
            };
            add(&alternates, o.given);
            add(&alternates, o.alternates);
            add(&surnames, o.surname);
            add(&surnames, o.surnameAlternates);
            i = j + 1;
        }
        forms.alternates = n.alternates.size() == alternates.size() ? n.alternates
                                                                    : text_store_add(text, alternates);
        forms.otherSurnames = n.surnameAlternates.size() == surnames.size()
                                  ? n.surnameAlternates
                                  : text_store_add(text, surnames);
    }
    forms.stableId = text_store_add(text, raw_view(arena, raw.stableId));
    if (raw.otherId.size)
        forms.otherId = text_store_add(text, raw_view(arena, raw.otherId));
    if (forms.any())
        p.forms = cache->events->forms.add(forms);
    MatchEvent* events[RAW_EVENTS] = {&p.birth, &p.christening, &p.death, &p.burial, &p.residence};
    for (int e = 0; e < RAW_EVENTS; ++e)
        event_from_raw(text, cache, raw_view(arena, raw.date[e]), raw_view(arena, raw.place[e]),
                       events[e]);
    if (raw.address.size)
        p.address = address_of(text, cache, raw_view(arena, raw.address));
    std::string_view file = raw_view(arena, raw.source);
    auto* it = cache->sources.find(file);
    if (!it) {
        uint16_t index = 0;
        for (; index < info.sources.size(); ++index)
            if (info.sources[index].file == file)
                break;
        cache->sources.insert(text_store_add(text, file), index);
        it = cache->sources.find(file);
    }
    p.source = it->second;
    p.xref = text_store_add(text, raw_view(arena, raw.xref));
    return p;
}