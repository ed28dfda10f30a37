// Which pages of a memory region were written since a point in time, told by
// write-protecting them: the first store to a watched page faults, the fault
// handler notes the page and lifts its protection, and the store goes on.
// Reading watched pages costs nothing. A write that is no CPU store (the
// kernel filling a buffer in read(2), which would fail instead of faulting)
// must release the pages first.
#pragma once

#include <cstddef>
#include <cstdint>

// A point in the watch's time; 0 is never "unwritten since".
using WriteWatchMark = uint64_t;

// Makes [base, base + size) the region watched pages may lie in; base is page
// aligned. Called once; false when the bookkeeping cannot be allocated.
bool write_watch_region(void* base, size_t size);

// Write-protects the pages overlapping [p, p + n), which must be readable and
// writable memory of the region, and returns the mark to test them against;
// 0 when they lie outside the region.
WriteWatchMark write_watch_arm(void* p, size_t n);

// True when no page overlapping [p, p + n) was written since `mark`.
bool write_watch_unwritten(const void* p, size_t n, WriteWatchMark mark);

// Lifts the protection of the pages overlapping [p, p + n) and counts them
// as written; before a write that does not go through CPU stores.
void write_watch_release(void* p, size_t n);

// From the SIGSEGV handler: true when `address` lies on a page this watch
// protects (or has just released), which is then writable again; the access
// is to be retried.
bool write_watch_fault(const void* address);
