// What the system's limits leave a run: the open-file limit, read in this one
// place, and the threads that fit in it and in the address space.
//
// Each worker thread holds a file open, and each name in flight may hold a
// folder of the walk open: both have a quarter of the open-file limit, after a
// reserve for the process's own files, so that the folders on a walk's path
// have the rest.
#pragma once

#include <cstddef>

namespace kelvane::cli {

// A walk holds a folder open for each level of its depth: it may go as deep as
// the system lets this user open files. Raises the limit to its hard maximum.
void RaiseOpenFileLimit();

// The share of the open-file limit for files in flight: at least 1, and
// SIZE_MAX where there is no limit.
std::size_t OpenFileShare();

// The number of threads a run uses: requested, or the cores for 0; always
// within OpenFileShare(), and their stacks and read buffers within an eighth of
// the address space a limit allows.
unsigned Threads(unsigned requested);

}  // namespace kelvane::cli
