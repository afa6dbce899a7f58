// Console routines shared by main, the configuration read and the
// transaction loader: the status line, message formatting, the fatal stops and
// running a command line that must succeed.
//
// Everything goes to standard output except the error text of run_command,
// which goes to standard error. Standard output is flushed after every message,
// so a status message stands on the screen while a child program runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../ged/node.h"

// Writes "\r", 66 blanks, "\r", then the message, to standard output, and
// flushes it. No line end is added; a message that needs one carries it. Only
// the first 66 columns are blanked, so the tail of a longer earlier message can
// stay visible behind a shorter one.
void show_status(const char* message);

// Formats into buffer (size bytes, NUL included) and returns buffer. Only %s
// and %d occur. A text longer than the buffer is cut; nothing is written past
// size bytes, and the result always ends with a NUL when size is at least 1.
char* format_message(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// "\a\a%s\n" on standard output, then (for a node) its path and, continuing
// the path's line, its tree indented two blanks per level, then the end of the
// program with the given status (its low 8 bits: -1 becomes 255). Undoes
// nothing.
[[noreturn]] void fatal_error(const char* message, GedNode* node, int16_t status);

// Returns pointer unchanged and prints nothing; a null pointer stops the
// program with "\nError. NULL in function: %s\n" (name filled in) and status 50.
void* check_not_null(void* pointer, const char* name);

// Runs a command line through the command interpreter; returns only when it
// succeeded, printing nothing of its own. Otherwise writes the system's error
// text and a line end to standard error (no prefix) and ends the program with
// status 255.
void run_command(const char* commandLine);
