// Exception delivery into the guest OS's own handlers.
#pragma once

#include <cstdint>

// Thrown by the context-switch hook when a handler loads the context its
// interrupt saved; carries that context's guest address.
struct InterruptReturn {
    uint32_t context;
};

constexpr uint32_t kExternalInterrupt = 4;
constexpr uint32_t kDecrementerInterrupt = 8;
