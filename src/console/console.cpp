// The console routines: one status line rewritten in place, bounded message
// formatting, and the program's fatal stops.

#include "console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../ged/walk.h"
#include "../platform/platform.h"

// ---- Status line ----
//
// Flushed at once, so that a message stands on the screen while a child
// program runs, and comes before the child's own output on a pipe or a file.

void show_status(const char* message)
{
    std::printf("\r                                                                  \r%s", message);
    std::fflush(stdout);
}

// ---- Message formatting ----

// vsnprintf never writes past size bytes and always ends what it wrote with a
// NUL, so a text longer than the buffer is cut, never overflows it.
char* format_message(char* buffer, std::size_t size, const char* format, ...)
{
    if (buffer == nullptr || size == 0)
        return buffer;
    std::va_list values;
    va_start(values, format);
    std::vsnprintf(buffer, size, format, values);
    va_end(values);
    return buffer;
}

// ---- Fatal stops ----

// The message first, so that after a status line the stop's bells continue
// the line that holds it; then the record node, if any, to show where in it
// the trouble lies.
void fatal_error(const char* message, GedNode* node, int16_t status)
{
    std::printf("\a\a%s\n", message);
    if (node != nullptr) {
        ged_print_path(node);
        ged_print_tree(node, stdout);
    }
    std::fflush(stdout);
    std::exit(status);
}

void* check_not_null(void* pointer, const char* name)
{
    if (pointer == nullptr) {
        char message[100];
        format_message(message, sizeof message, "\nError. NULL in function: %s\n", name);
        fatal_error(message, nullptr, 50);
    }
    return pointer;
}

// The error text is taken before anything else can touch errno; standard
// output is flushed first so that the status line stands before the error.
void run_command(const char* commandLine)
{
    if (platform_command(commandLine) == 0)
        return;
    std::string text = platform_error_text();
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::exit(-1);
}
