// Record reader: stage one reads a record's lines from a stream into the
// caller's buffer, a byte budget paid unit by unit; stage two splits that
// buffer in place into a GedNode tree. See reader.h for the line format, the
// statuses and the choices made where the format leaves room.
#include "reader.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {

// Character classes
//
// One table for every test the reader makes on a character, indexed by the
// character + 1 so that EOF (-1) from getc has an entry of its own.
enum CharClass : uint8_t {
    CHAR_DIGIT = 1,  // '0'..'9': level numbers
    CHAR_BREAK = 2,  // CR, LF: line breaks
    CHAR_BLANK = 4,  // blank, tab: passed over before a line's text
    CHAR_STOP = 8,   // EOF, NUL, CR, LF: where scanning a line's text stops to look
};

constexpr std::array<uint8_t, 257> make_char_classes() {
    std::array<uint8_t, 257> table{};
    for (int c = '0'; c <= '9'; ++c) table[c + 1] = CHAR_DIGIT;
    table['\r' + 1] = CHAR_BREAK | CHAR_STOP;
    table['\n' + 1] = CHAR_BREAK | CHAR_STOP;
    table['\0' + 1] = CHAR_STOP;
    table[EOF + 1] = CHAR_STOP;
    table[' ' + 1] = CHAR_BLANK;
    table['\t' + 1] = CHAR_BLANK;
    return table;
}

constexpr std::array<uint8_t, 257> charClasses = make_char_classes();

// For a result of getc, EOF included.
inline bool read_has_class(int c, uint8_t cls) { return (charClasses[c + 1] & cls) != 0; }

// For a character of the buffer.
inline bool has_class(char c, uint8_t cls) { return read_has_class(static_cast<unsigned char>(c), cls); }

// value * 10 + digit, saturating at GED_LEVEL_MAX; value is never negative,
// so the sum is computed in int without overflow.
inline int16_t add_digit(int16_t value, char digit) {
    int next = value * 10 + (digit - '0');
    return static_cast<int16_t>(next > GED_LEVEL_MAX ? GED_LEVEL_MAX : next);
}

// Budget
//
// A byte may be stored only if a unit is left after paying for it: that unit
// is the room for the final NUL, which costs nothing.
inline bool pay(int32_t* budget) {
    if (*budget <= 1) return false;
    --*budget;
    return true;
}

// Stage one: the stream into the buffer
//
// Characters are read with getc_unlocked: the stream belongs to one thread,
// and the locking getc made the whole reader run at 8 % of fread+memchr
// (bench/reader, 63 MB gedgen file) instead of 12 %.
//
// Inside one read the character that ends a level number or a line is handed
// on to the next step instead of being pushed back and read again; it goes
// back onto the stream (ungetc) only where a public function returns. With a
// push-back after every level number and every line, ungetc took 8 % of the
// time reading the 63 MB gedgen file; handing the character on removed it.

constexpr int NOTHING_PENDING = -2;  // unlike EOF and every character

// What a read left over goes back onto the stream.
inline void release(FILE* stream, int pending) {
    if (pending >= 0) std::ungetc(pending, stream);
}

// Takes the digits of a level number out of the buffer again and pays them
// back; the write position stays where they began, on a NUL.
void take_out(char* digits, char* end, int32_t* budget) {
    *budget += static_cast<int32_t>(end - digits);
    *digits = '\0';
}

// Sets the stream back to where reading a level number began: the pending
// character, the digits and the characters passed over go back with ungetc,
// last first. glibc serves each by moving its read pointer back while the
// character is still in its buffer. fseek to a noted position would do the
// same but costs an lseek system call every time (glibc resyncs the file
// offset even for a target inside its buffer): reading the 63 MB gedgen file
// (300 000 persons) that way made 420 702 lseek calls, one per record, and
// ran at 6 % of fread+memchr instead of 12 %. A character that cannot be
// pushed back, or a run passed over longer than the reader remembers, falls
// back to one relative fseek over what is still unread.
constexpr int REMEMBERED_SKIPS = 16;

// consumed counts every character read since the level number's reading
// began, pending included; nulsInDigits those NULs among the digits that were
// passed over (the buffer does not hold them, so only the fseek can undo them).
void step_back(FILE* stream, int pending, long consumed, const char* skipped, long skipCount, const char* digits,
               const char* digitsEnd, long nulsInDigits) {
    long left = consumed;
    if (skipCount <= REMEMBERED_SKIPS && nulsInDigits == 0 && (pending < 0 || std::ungetc(pending, stream) != EOF)) {
        if (pending >= 0) --left;
        for (const char* p = digitsEnd; p > digits && std::ungetc(static_cast<unsigned char>(p[-1]), stream) != EOF;
             --p)
            --left;
        if (left == skipCount) {
            for (long i = skipCount; i > 0 && std::ungetc(static_cast<unsigned char>(skipped[i - 1]), stream) != EOF;
                 --i)
                --left;
        }
    }
    if (left > 0) std::fseek(stream, -left, SEEK_CUR);
}

// ged_read_level from the character c already read. Sets *pending to the
// character that ended the digits (or the digit that did not fit), or to
// NOTHING_PENDING when the line was stepped back over, which *steppedBack
// then tells.
int16_t read_level(FILE* stream, int c, char** cursor, int32_t* budget, int16_t limit, int* pending,
                   bool* steppedBack) {
    *steppedBack = false;
    char skipped[REMEMBERED_SKIPS];
    long skipCount = 0;
    while (c != EOF && !read_has_class(c, CHAR_DIGIT)) {
        if (skipCount < REMEMBERED_SKIPS) skipped[skipCount] = static_cast<char>(c);
        ++skipCount;
        c = getc_unlocked(stream);
    }

    char* digits = *cursor;
    char* out = digits;
    int16_t value = 0;
    long nulsInDigits = 0;
    while (read_has_class(c, CHAR_DIGIT) || (c == '\0' && out != digits)) {
        if (c == '\0') {  // passed over: see reader.h
            ++nulsInDigits;
            c = getc_unlocked(stream);
            continue;
        }
        if (!pay(budget)) {
            *pending = c;
            take_out(digits, out, budget);
            return GED_LEVEL_NO_BUDGET;
        }
        *out++ = static_cast<char>(c);
        value = add_digit(value, static_cast<char>(c));
        c = getc_unlocked(stream);
    }
    *pending = c;

    bool anyDigit = out != digits;
    if (anyDigit && value <= limit) {
        // The line belongs to the next record: leave it on the stream.
        long consumed = skipCount + (out - digits) + nulsInDigits + (c >= 0 ? 1 : 0);
        step_back(stream, c, consumed, skipped, skipCount, digits, out, nulsInDigits);
        *pending = NOTHING_PENDING;
        take_out(digits, out, budget);
        *steppedBack = true;
        return value;
    }
    if (anyDigit && c == EOF) {
        // A level number that ends the stream: a NUL after it, paid for.
        if (!pay(budget)) {
            take_out(digits, out, budget);
            return GED_LEVEL_NO_BUDGET;
        }
        *out++ = '\0';
    }
    *out = '\0';
    *cursor = out;
    return value;
}

// The first byte of [p, end) with CHAR_STOP (NUL, CR, LF), or end. Eight
// bytes at a time: in each word, the bytes equal to one of the three show
// as the lowest flag of one of three masks (a mask's flags above its lowest
// may be false, its lowest never is).
inline const char* plain_end(const char* p, const char* end) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    for (; end - p >= 8; p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        uint64_t cr = w ^ (ones * '\r'), lf = w ^ (ones * '\n');
        uint64_t found = ((w - ones) & ~w) | ((cr - ones) & ~cr) | ((lf - ones) & ~lf);
        found &= highs;
        if (found != 0) return p + (__builtin_ctzll(found) >> 3);
    }
#endif
    while (p < end && !has_class(*p, CHAR_STOP)) ++p;
    return p;
}

// Copies to out the bytes without CHAR_STOP that the stream's buffer holds
// next, at most room of them, and passes over them: what getc_unlocked would
// hand out one after the other, taken at once. With glibc the buffer's
// bounds are the stream's public read pointers (those getc_unlocked itself
// reads); elsewhere nothing is taken and every byte goes through getc.
// Returns the bytes copied.
inline size_t take_plain_run(FILE* stream, char* out, size_t room) {
#if defined(__GLIBC__)
    const char* from = stream->_IO_read_ptr;
    const char* end = stream->_IO_read_end;
    if (from == nullptr || end <= from) return 0;
    if (static_cast<size_t>(end - from) > room) end = from + room;
    const char* p = plain_end(from, end);
    size_t n = static_cast<size_t>(p - from);
    std::memcpy(out, from, n);
    stream->_IO_read_ptr += n;
    return n;
#else
    (void)stream;
    (void)out;
    (void)room;
    return 0;
#endif
}

// ged_read_line_rest from the character c already read; returns the
// character after the line (EOF at the end of the stream), or the one that
// did not fit.
//
// Its loop is where the reader spends most of its time. Read one character
// at a time it was bound by getc: a byte stored into the buffer may alias
// the stream's read pointer, so the pointer was stored and reloaded around
// every character (bench/reader's getc_store floor, 34 % of fread+memchr).
// The plain bytes after a character are now taken from the stream's buffer
// as one run (take_plain_run); getc still reads every byte that ends or
// continues a line, and refills the buffer.
int read_line_rest(FILE* stream, int c, char** cursor, int32_t* budget, int16_t* status) {
    char* start = *cursor;
    char* out = start;
    // Bytes may be stored while out < limit; a local bound, so that stores
    // into the buffer cannot alias it.
    char* limit = start + (*budget > 1 ? *budget - 1 : 0);
    bool full = false;
    for (;; c = getc_unlocked(stream)) {
        if (!read_has_class(c, CHAR_STOP)) {
            if (out == limit) {
                full = true;
                break;
            }
            *out++ = static_cast<char>(c);
            out += take_plain_run(stream, out, static_cast<size_t>(limit - out));
            continue;
        }
        if (c == EOF) break;
        if (c == '\0') continue;  // passed over: see reader.h
        if (out == limit) {
            full = true;
            break;
        }
        *out++ = static_cast<char>(c);
        do c = getc_unlocked(stream);
        while (c == '\0');
        if (c != '+') break;
        if (out == limit) {
            full = true;
            break;
        }
        *out++ = '+';
    }
    *out = '\0';
    *cursor = out;
    *budget -= static_cast<int32_t>(out - start);
    if (full) *status = GED_READ_BUDGET;
    else if (out - start <= 1) *status = GED_READ_SHORT;
    else *status = c == EOF ? GED_READ_END : GED_READ_MORE;
    return c;
}

}  // namespace

int16_t ged_read_level(FILE* stream, char** cursor, int32_t* budget, int16_t limit) {
    if (stream == nullptr || cursor == nullptr || *cursor == nullptr || budget == nullptr) return 0;
    int pending;
    bool steppedBack;
    int16_t level = read_level(stream, getc_unlocked(stream), cursor, budget, limit, &pending, &steppedBack);
    release(stream, pending);
    return level;
}

void ged_read_line_rest(FILE* stream, char** cursor, int32_t* budget, int16_t* status) {
    if (stream == nullptr || cursor == nullptr || *cursor == nullptr || budget == nullptr || status == nullptr)
        return;
    release(stream, read_line_rest(stream, getc_unlocked(stream), cursor, budget, status));
}

char* ged_read_lines(FILE* stream, char** cursor, int32_t* budget, int16_t* status) {
    if (stream == nullptr || cursor == nullptr || *cursor == nullptr || budget == nullptr || status == nullptr)
        return cursor ? *cursor : nullptr;
    char* recordStart = *cursor;
    int c;
    bool steppedBack;
    int16_t firstLevel =
        read_level(stream, getc_unlocked(stream), cursor, budget, GED_LEVEL_FIRST_LIMIT, &c, &steppedBack);
    if (firstLevel == GED_LEVEL_NO_BUDGET) {
        *status = GED_READ_BUDGET;
        release(stream, c);
        return *cursor;
    }
    c = read_line_rest(stream, c, cursor, budget, status);
    int lastKept = firstLevel;
    while (*status != GED_READ_BUDGET) {
        char* lineStart = *cursor;
        int16_t level = read_level(stream, c, cursor, budget, firstLevel, &c, &steppedBack);
        if (level == GED_LEVEL_NO_BUDGET) {
            *status = GED_READ_BUDGET;
            break;
        }
        if (level <= firstLevel || *cursor == lineStart) {
            // The record is complete: the next record's line was stepped
            // back over, or the stream ended before a digit (no level number
            // stored; this test alone ends the record at the end of the
            // stream, whatever the levels). After a step back, the break of
            // the last kept line (just before the write position) becomes
            // the final NUL.
            if (steppedBack && *cursor > recordStart && has_class((*cursor)[-1], CHAR_BREAK)) {
                --*cursor;
                **cursor = '\0';
            }
            break;
        }
        if (level > lastKept + 1) {
            // Dropped: its digits and text go, its units stay paid.
            *cursor = lineStart;
            c = read_line_rest(stream, c, cursor, budget, status);
            *cursor = lineStart;
            *lineStart = '\0';
            continue;
        }
        c = read_line_rest(stream, c, cursor, budget, status);
        lastKept = level;
    }
    release(stream, c);
    return *cursor;
}

// Stage two: the buffer into a tree

int16_t ged_parse_level(char** cursor) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    char* p = *cursor;
    while (*p != '\0' && !has_class(*p, CHAR_DIGIT)) ++p;
    int16_t value = 0;
    for (; has_class(*p, CHAR_DIGIT); ++p) value = add_digit(value, *p);
    *cursor = p;
    return value;
}

namespace {

// ged_split_line over a buffer whose bytes may all be read up to limit
// (null: up to the NUL that ends the text alone): the plain bytes before
// a break are then passed over eight at a time (plain_end).
char* split_line_in(char** cursor, const char* limit) {
    char* p = *cursor;
    while (has_class(*p, CHAR_BLANK)) ++p;
    char* text = p;
    for (;; ++p) {
        if (limit != nullptr && p < limit) p = const_cast<char*>(plain_end(p, limit));
        if (!has_class(*p, CHAR_STOP)) continue;
        if (*p == '\0') {
            *cursor = p;
            return text;
        }
        if (p[1] != '+') {  // p[1] is at worst the final NUL
            *p = '\0';
            *cursor = p + 1;
            return text;
        }
    }
}

}  // namespace

char* ged_split_line(char** cursor) {
    if (cursor == nullptr || *cursor == nullptr) return nullptr;
    return split_line_in(cursor, nullptr);
}

namespace {

// A node over the line that split_line_in gives next, its length known from
// where the split stopped (the text holds no NUL before its end).
GedNode* new_line_node(char** cursor, const char* limit) {
    char* text = split_line_in(cursor, limit);
    GedNode* node = ged_new_node(nullptr, nullptr, nullptr);
    if (node == nullptr) return nullptr;
    size_t length = static_cast<size_t>(*cursor - text);
    if (*cursor > text && (*cursor)[-1] == '\0') --length;  // the break made NUL
    node->text = text;
    node->length = length > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(length);
    return node;
}

// ged_build_tree, its lines split by split_line_in up to limit.
GedNode* build_tree_in(char** cursor, const char* limit) {
    int firstLevel = ged_parse_level(cursor);
    GedNode* root = new_line_node(cursor, limit);
    if (root == nullptr) return nullptr;
    GedNode* current = root;
    int currentLevel = firstLevel;
    for (;;) {
        int level = ged_parse_level(cursor);
        if (level <= firstLevel) return root;
        GedNode* node;
        if (level == currentLevel + 1) {
            node = new_line_node(cursor, limit);
            if (node == nullptr || ged_add_child(current, node, -1) == nullptr) return nullptr;
        } else if (level <= currentLevel) {
            GedNode* reached = current;
            for (int up = currentLevel - level; up > 0 && reached != nullptr; --up) reached = reached->parent;
            if (reached == nullptr) return nullptr;
            node = new_line_node(cursor, limit);
            if (node == nullptr || ged_add_sibling(reached, node, -1) == nullptr) return nullptr;
        } else {
            return nullptr;
        }
        current = node;
        currentLevel = level;
    }
}

}  // namespace

GedNode* ged_build_tree(char** cursor) {
    if (cursor == nullptr || *cursor == nullptr) return nullptr;
    return build_tree_in(cursor, nullptr);
}

GedNode* ged_read_record(FILE* stream, char* buffer, int32_t budget, int16_t* status) {
    if (stream == nullptr || buffer == nullptr || status == nullptr || budget < 1) return nullptr;
    const char* end = buffer + budget;  // every byte of the buffer may be read
    char* cursor = buffer;
    ged_read_lines(stream, &cursor, &budget, status);
    cursor = buffer;
    return build_tree_in(&cursor, end);
}
