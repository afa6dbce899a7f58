// Console routines shared by main, the configuration read and the
// transaction loader: the status line, message formatting, the fatal stops and
// running a command line that must succeed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../ged/node.h"

// Writes "\r", 66 blanks, "\r", then the message, to standard output, and
// flushes it. No line end is added.
void show_status(const char* message);

// Formats into buffer (size bytes, NUL included) and returns buffer. Only %s
// and %d occur. A text longer than the buffer is cut; nothing is written past
// size bytes.
char* format_message(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// "\a\a%s\n" on standard output, then (for a node) its path and tree, then
// the end of the program with the given status (its low 8 bits).
[[noreturn]] void fatal_error(const char* message, GedNode* node, int16_t status);

// Returns pointer unchanged; a null pointer stops the program with
// "\nError. NULL in function: %s\n" and status 50.
void* check_not_null(void* pointer, const char* name);

// Runs a command line through the command interpreter; returns only when it
// succeeded. Otherwise writes the system's error text and a line end to
// standard error and ends the program with status 255.
void run_command(const char* commandLine);
