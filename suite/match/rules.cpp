// The genealogical facts (rules.h): the bounds of each person's life from
// their own dates, with their parents' and children's beside them, and the
// pairs that the facts refuse.
#include "rules.h"
#include "workers.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int UNKNOWN_LO = INT16_MIN;
constexpr int UNKNOWN_HI = INT16_MAX;
// The two groups of rules: a person's dates against their children's, and
// against their parents'.
constexpr uint8_t AS_PARENT = 1, AS_CHILD = 2;

// The years a date allows, across its whole span.
void date_bounds(const MatchDate& d, int* lo, int* hi)
{
    *lo = UNKNOWN_LO;
    *hi = UNKNOWN_HI;
    switch (d.kind) {
    case DateKind::none: return;
    case DateKind::exact:
    case DateKind::range: *lo = d.yearLo; *hi = d.yearHi; return;
    case DateKind::about:
        *lo = d.yearLo - MATCH_FACT_ABOUT_SLACK;
        *hi = d.yearHi + MATCH_FACT_ABOUT_SLACK;
        return;
    case DateKind::before: *hi = d.yearHi; return;
    case DateKind::after: *lo = d.yearLo; return;
    }
}

int lower_of(const MatchDate& d)
{
    int lo, hi;
    date_bounds(d, &lo, &hi);
    return lo;
}

int upper_of(const MatchDate& d)
{
    int lo, hi;
    date_bounds(d, &lo, &hi);
    return hi;
}

struct Own {
    int bornLo, bornHi, diedHi;
};

// A person's own bounds: the birth gives both ends of the year of birth; a
// christening, a death and a burial each come after the birth, so bound it
// from above; a burial bounds the death from above.
Own own_bounds(const Person& p)
{
    Own o;
    o.bornLo = lower_of(p.birth.date());
    o.diedHi = std::min(upper_of(p.death.date()), upper_of(p.burial.date()));
    o.bornHi = std::min({upper_of(p.birth.date()), upper_of(p.christening.date()), o.diedHi});
    // Born after their own christening, death or burial: one of the
    // record's dates is wrong, and which one cannot be told, so that none
    // of them bounds anything (as a record that breaks a rule with its own
    // relatives says nothing of that rule).
    if (o.bornLo > o.bornHi)
        o = {UNKNOWN_LO, UNKNOWN_HI, UNKNOWN_HI};
    return o;
}

int16_t narrow(int year)
{
    return static_cast<int16_t>(std::clamp(year, UNKNOWN_LO, UNKNOWN_HI));
}

// Whether x, with the relatives of y around it, cannot be one person: x's
// own dates against y's children and parents. female: the person is a woman
// (a mother's rules are the stricter).
// Which groups of rules x breaks with the relatives of y around it: x's own
// dates against y's children (AS_PARENT) and parents (AS_CHILD). female:
// the person is a woman (a mother's rule on a death is the stricter).
//
// One wrong date among the relatives is common (a year misread, another
// person's date copied), and the same relatives in the other tree then
// disagree with it: so the children's bounds are those of the two eldest and
// the two youngest (LifeBounds), and the parents conflict only when each
// parent with a date does.
int conflicts_with(const LifeBounds& x, const LifeBounds& y, bool female)
{
    int found = 0;
    if (x.bornLo != UNKNOWN_LO && y.childBornHi != UNKNOWN_HI
        && x.bornLo + MATCH_PARENT_MIN_AGE > y.childBornHi)
        found |= AS_PARENT;
    if (x.diedHi != UNKNOWN_HI && y.childBornLo != UNKNOWN_LO
        && y.childBornLo > x.diedHi + (female ? 0 : 1))
        found |= AS_PARENT;
    bool father = (x.bornHi != UNKNOWN_HI && y.fatherBornLo != UNKNOWN_LO
                   && x.bornHi < y.fatherBornLo + MATCH_PARENT_MIN_AGE)
                  || (x.bornLo != UNKNOWN_LO && y.fatherDiedHi != UNKNOWN_HI
                      && x.bornLo > y.fatherDiedHi + 1);
    bool mother = (x.bornHi != UNKNOWN_HI && y.motherBornLo != UNKNOWN_LO
                   && x.bornHi < y.motherBornLo + MATCH_PARENT_MIN_AGE)
                  || (x.bornLo != UNKNOWN_LO && y.motherDiedHi != UNKNOWN_HI
                      && x.bornLo > y.motherDiedHi);
    bool fatherDated = y.fatherBornLo != UNKNOWN_LO || y.fatherDiedHi != UNKNOWN_HI;
    bool motherDated = y.motherBornLo != UNKNOWN_LO || y.motherDiedHi != UNKNOWN_HI;
    if ((father || mother) && (father || !fatherDated) && (mother || !motherDated))
        found |= AS_CHILD;
    return found;
}

}  // namespace

std::vector<LifeBounds> match_life_bounds(const Database& db)
{
    size_t n = db.persons.size();
    std::vector<Own> own(n);
    for (size_t i = 0; i < n; ++i)
        own[i] = own_bounds(db.persons[i]);
    std::vector<LifeBounds> out(n);
    for (size_t i = 0; i < n; ++i) {
        int32_t p = static_cast<int32_t>(i);
        LifeBounds& b = out[i];
        b.bornLo = narrow(own[i].bornLo);
        b.bornHi = narrow(own[i].bornHi);
        b.diedHi = narrow(own[i].diedHi);
        b.sex = db.persons[i].sex;
        // The latest two of the children's earliest years of birth, and
        // the earliest two of their latest years.
        int lo1 = UNKNOWN_LO, lo2 = UNKNOWN_LO, hi1 = UNKNOWN_HI, hi2 = UNKNOWN_HI;
        match_each_child(db, p, [&](int32_t c) {
            const Own& o = own[static_cast<size_t>(c)];
            if (o.bornLo > lo1) {
                lo2 = lo1;
                lo1 = o.bornLo;
            } else if (o.bornLo > lo2) {
                lo2 = o.bornLo;
            }
            if (o.bornHi < hi1) {
                hi2 = hi1;
                hi1 = o.bornHi;
            } else if (o.bornHi < hi2) {
                hi2 = o.bornHi;
            }
        });
        b.childBornLo = narrow(lo2 != UNKNOWN_LO ? lo2 : lo1);
        b.childBornHi = narrow(hi2 != UNKNOWN_HI ? hi2 : hi1);
        int32_t father = match_father(db, p), mother = match_mother(db, p);
        Own none{UNKNOWN_LO, UNKNOWN_HI, UNKNOWN_HI};
        const Own& f = father >= 0 ? own[static_cast<size_t>(father)] : none;
        const Own& m = mother >= 0 ? own[static_cast<size_t>(mother)] : none;
        b.fatherBornLo = narrow(f.bornLo);
        b.fatherDiedHi = narrow(f.diedHi);
        b.motherBornLo = narrow(m.bornLo);
        b.motherDiedHi = narrow(m.diedHi);
        b.selfConflicts = 0;
        b.selfConflicts = static_cast<uint8_t>(conflicts_with(b, b, b.sex == 'F'));
    }
    return out;
}

bool match_impossible_as_one(const LifeBounds& a, const LifeBounds& b)
{
    // A woman when either side says so and neither says a man (a sex
    // conflict is the model's rule; the father's looser rules hold then).
    bool female = (a.sex == 'F' || b.sex == 'F') && a.sex != 'M' && b.sex != 'M';
    // A group of rules that either record breaks in its own tree says
    // nothing about the pair: one of the trees has a date or a family
    // wrong, and the other record, the same person, then breaks it with
    // those relatives too.
    int trusted = ~(a.selfConflicts | b.selfConflicts);
    int ab = conflicts_with(a, b, female) & trusted, ba = conflicts_with(b, a, female) & trusted;
    // Two years of birth that cannot both be right (a year misread, a
    // digit changed): one record's dates are wrong, and the person the two
    // would make has the other's. Such a person is impossible only when
    // neither record's dates fit the other's relatives; that the two
    // disagree is the model's to weigh.
    bool birthsDisagree = a.bornLo != UNKNOWN_LO && a.bornHi != UNKNOWN_HI && b.bornLo != UNKNOWN_LO
                          && b.bornHi != UNKNOWN_HI && (a.bornHi < b.bornLo || b.bornHi < a.bornLo);
    return birthsDisagree ? ab != 0 && ba != 0 : (ab | ba) != 0;
}

bool match_refused(const std::vector<LifeBounds>& bounds1, const std::vector<LifeBounds>& bounds2,
                   const MatchPair& pair)
{
    return !pair.decided && !(pair.agrees & FIELD_STABLE_ID)
           && match_impossible_as_one(bounds1[static_cast<size_t>(pair.a)],
                                      bounds2[static_cast<size_t>(pair.b)]);
}

bool match_refused_across(const LifeBounds& a, const LifeBounds& b, const MatchPair& pair,
                          bool fathers, bool mothers)
{
    if (pair.decided || (pair.agrees & FIELD_STABLE_ID))
        return false;
    LifeBounds x = a, y = b;
    auto looser = [](int16_t* p, int16_t* q, int16_t unknown, bool lower) {
        int16_t v = *p == unknown ? *q : *q == unknown ? *p : lower ? std::min(*p, *q) : std::max(*p, *q);
        *p = *q = v;
    };
    if (fathers) {
        looser(&x.fatherBornLo, &y.fatherBornLo, static_cast<int16_t>(UNKNOWN_LO), true);
        looser(&x.fatherDiedHi, &y.fatherDiedHi, static_cast<int16_t>(UNKNOWN_HI), false);
    }
    if (mothers) {
        looser(&x.motherBornLo, &y.motherBornLo, static_cast<int16_t>(UNKNOWN_LO), true);
        looser(&x.motherDiedHi, &y.motherDiedHi, static_cast<int16_t>(UNKNOWN_HI), false);
    }
    return match_impossible_as_one(x, y);
}

void match_refuse_impossible(const std::vector<LifeBounds>& bounds1,
                             const std::vector<LifeBounds>& bounds2,
                             std::vector<MatchPair>* pairs)
{
    // Marked on the workers, removed in one pass: the same list whatever the
    // threads.
    std::vector<char> refused(pairs->size());
    run_in_chunks<char>(pairs->size(), [&](size_t begin, size_t end, std::vector<char>*) {
        for (size_t i = begin; i < end; ++i)
            refused[i] = match_refused(bounds1, bounds2, (*pairs)[i]);
    });
    size_t kept = 0;
    for (size_t i = 0; i < pairs->size(); ++i)
        if (!refused[i])
            (*pairs)[kept++] = (*pairs)[i];
    pairs->resize(kept);
}
