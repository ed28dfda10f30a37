/*
 * Formats the runtime's messages to stderr, ends the process on fatal ones, and holds the
 * per-thread state whose ctx decides whether a backtrace is added.
 */
#include "runtime/log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/symbols.h"
#include "runtime/thread_state.h"

constinit thread_local PpcThreadState t_ppc;

void rt_log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // One buffered write per line keeps lines from different threads whole.
    char line[2048];
    int n = vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the uncut length: a 3000-character message gives n = 3000, brought back to
    // the 2046 that leave room for the newline.
    if (n > static_cast<int>(sizeof line) - 2) {
        // A longer line is cut, and says so.
        static const char kCutMark[] = " [line cut]";
        n = sizeof line - 2;
        memcpy(line + n - (sizeof kCutMark - 1), kCutMark, sizeof kCutMark - 1);
    }
    line[n] = '\n';
    fwrite(line, 1, static_cast<size_t>(n) + 1, stderr);
}

void rt_die(const char* format, ...) {
    fputs("pellam: ", stderr);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    if (t_ppc.ctx) rt_backtrace(*t_ppc.ctx, stderr, 24);
    // _exit does not flush stdio buffers, so pending output would be lost without these calls.
    fflush(stderr);
    fflush(stdout);
    _exit(1);
}
