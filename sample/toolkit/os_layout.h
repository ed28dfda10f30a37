// The guest OS's records and fixed addresses, as the console's OS lays them out.
#pragma once

#include <cstdint>

namespace guest::os {

// Low-memory globals.
constexpr uint32_t kCurrentContext = 0x800000D4;  // address of the current OS context
constexpr uint32_t kCurrentThread = 0x800000E4;   // address of the current OS thread
constexpr uint32_t kExceptionTable = 0x80003000;  // first-level handler per exception number

// OS context record.
constexpr uint32_t kCtxGpr = 0x000;    // r0..r31
constexpr uint32_t kCtxCr = 0x080;
constexpr uint32_t kCtxLr = 0x084;
constexpr uint32_t kCtxCtr = 0x088;
constexpr uint32_t kCtxXer = 0x08C;
constexpr uint32_t kCtxFpr = 0x090;    // f0..f31, doubles
constexpr uint32_t kCtxFpscr = 0x194;
constexpr uint32_t kCtxSrr0 = 0x198;
constexpr uint32_t kCtxSrr1 = 0x19C;
constexpr uint32_t kCtxState = 0x1A2;  // 16-bit; 0x0002: saved by an exception
constexpr uint32_t kCtxGqr = 0x1A4;    // GQR0..GQR7
constexpr uint32_t kCtxPs1 = 0x1C8;    // second paired-single halves of f0..f31
constexpr uint32_t kContextSize = 0x2C8;

// OS thread record: the context first, then the scheduler's fields.
constexpr uint32_t kThreadState = 0x2C8;     // 16-bit, see ThreadState
constexpr uint32_t kThreadPriority = 0x2CC;  // lower runs first
constexpr uint32_t kThreadNext = 0x2D0;      // next thread in the ready queue
constexpr uint32_t kThreadExitCode = 0x2D4;
constexpr uint32_t kThreadSize = 0x318;

enum ThreadState : uint16_t { kThreadFree = 0, kThreadReady = 1, kThreadRunning = 2, kThreadMoribund = 8 };

// What a thread starts with: external interrupts on, floating point, translation, recoverable.
constexpr uint32_t kThreadMsr = 0x9032;

}  // namespace guest::os
