// Support for the transaction loader's tests: a child process that runs in a
// fresh directory of its own and hands back its standard output, exit status
// and a log of the file and pool events it caused; a rendering of trees that
// shows the links the loader must leave; a pool current for a scope.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ged/ged.h"

// What a child process left behind.
struct ChildRun {
    std::string out;     ///< every byte written to standard output
    int status;          ///< exit status; 1000 + signal number when killed
    std::string events;  ///< one line per fopen, fclose and pool_create, in order
};

// A file to put into the child's directory.
struct Fixture {
    std::string name;
    std::string contents;
};

// Makes a temporary directory holding files, runs body in a child process
// whose working directory it is, and removes the directory again. A body
// that returns ends the child with status 0. While body runs, fopen, fclose
// and pool_create are logged, and the call of pool_create numbered
// failPoolCreateAt (counted from 1; 0 for none) answers null.
ChildRun run_in_child(const std::vector<Fixture>& files, const std::function<void()>& body,
                      int failPoolCreateAt = 0);

// The pools that pool_create made in this process while events were logged.
extern std::vector<Pool*> createdPools;

// The node's text and its subtree, one line each, two blanks deeper per
// level, each line ended by a line feed. A root with a parent or a sibling
// shows " ^parent" or " >sibling" behind its text; a node below it whose
// parent link does not lead to the node above shows " ^wrong-parent".
std::string render(GedNode* node);

// A pool of its own, current for the scope; destroyed at its end.
struct ScopedPool {
    Pool* pool;
    ScopedPool();
    ~ScopedPool();
    ScopedPool(const ScopedPool&) = delete;
    ScopedPool& operator=(const ScopedPool&) = delete;
};
