// A warning repeated at every draw (the Z texture operation) must not cost an
// allocation each time: this file counts the calling thread's allocations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "gx/gx.h"
#include "gx/gx_state.h"

namespace {

thread_local bool counting = false;
thread_local size_t allocations = 0;

}  // namespace

void* operator new(std::size_t n) {
    if (counting) ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Not inlined: GCC would see free() meet a pointer from operator new at the
// call site and warn of a mismatch that is not there.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(GxWarnOnce, RepeatsPrintNothingAndAllocateNothing) {
    gx_start(false);
    const std::string same_text = std::string("Z texture (not drawn)") + ", op";  // another pointer
    testing::internal::CaptureStderr();
    warn_once("Z texture (not drawn), op", 2);
    warn_once(same_text.c_str(), 2);
    warn_once("Z texture (not drawn), op", 3);
    counting = true;
    for (int i = 0; i < 100; ++i) {
        warn_once("Z texture (not drawn), op", 2);
        warn_once(same_text.c_str(), 3);
    }
    counting = false;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "gx: Z texture (not drawn), op 2\ngx: Z texture (not drawn), op 3\n");
    EXPECT_EQ(allocations, 0u);
}

}  // namespace
