// The console OS's records and fixed addresses, shared by the host (context
// switches, interrupts, the boot) and the guest toolkit.
#pragma once

#include <cstdint>

namespace os_layout {

// Low memory, written by the boot before the game's OS starts.
// Word                                              address       bytes  meaning
constexpr uint32_t kLowDiscHeader = 0x80000000;    //  32    the disc header's first bytes: game code, maker, version
constexpr uint32_t kLowBootMagic = 0x80000020;     //   4    kBootMagic: booted normally
constexpr uint32_t kLowBootVersion = 0x80000024;   //   4    boot program version
constexpr uint32_t kLowMemorySize = 0x80000028;    //   4    physical main memory
constexpr uint32_t kLowConsoleType = 0x8000002C;   //   4    kConsoleGameCube or kConsoleWii
constexpr uint32_t kLowArenaLow = 0x80000030;      //   4    0: the OS picks it
constexpr uint32_t kLowArenaHigh = 0x80000034;     //   4    top of the heap: the file-system table
constexpr uint32_t kLowFstAddress = 0x80000038;    //   4    the disc's file-system table in memory
constexpr uint32_t kLowFstMaxSize = 0x8000003C;    //   4    its largest size across discs
constexpr uint32_t kLowVideoMode = 0x800000CC;     //   4    kVideoNtsc, kVideoPal or kVideoEuRgb60
constexpr uint32_t kLowAramSize = 0x800000D0;      //   4    ARAM bytes (GameCube)
constexpr uint32_t kCurrentContext = 0x800000D4;   //   4    address of the current OS context
constexpr uint32_t kCurrentThread = 0x800000E4;    //   4    address of the current OS thread
constexpr uint32_t kLowSimMemorySize = 0x800000F0; //   4    main memory as the OS may use it
constexpr uint32_t kLowBi2Address = 0x800000F4;    //   4    the disc's second header block in memory
constexpr uint32_t kLowBusClock = 0x800000F8;      //   4    bus clock, Hz
constexpr uint32_t kLowCpuClock = 0x800000FC;      //   4    processor clock, Hz (three times the bus)
constexpr uint32_t kExceptionTable = 0x80003000;   // 4 each first-level handler per exception number

constexpr uint32_t kBootMagic = 0x0D15EA5E;
constexpr uint32_t kConsoleGameCube = 3, kConsoleWii = 0x23;
constexpr uint32_t kVideoNtsc = 0, kVideoPal = 1, kVideoEuRgb60 = 5;

// OS context record.
// Field                                 offset  bytes  meaning
constexpr uint32_t kCtxGpr = 0x000;    //  4x32   r0..r31
constexpr uint32_t kCtxCr = 0x080;     //   4
constexpr uint32_t kCtxLr = 0x084;     //   4
constexpr uint32_t kCtxCtr = 0x088;    //   4
constexpr uint32_t kCtxXer = 0x08C;    //   4
constexpr uint32_t kCtxFpr = 0x090;    //  8x32   f0..f31, doubles
constexpr uint32_t kCtxFpscr = 0x194;  //   4
constexpr uint32_t kCtxSrr0 = 0x198;   //   4      where the context resumes
constexpr uint32_t kCtxSrr1 = 0x19C;   //   4      the machine state it resumes with
constexpr uint32_t kCtxState = 0x1A2;  //   2      kCtxSavedByException
constexpr uint32_t kCtxGqr = 0x1A4;    //  4x8    GQR0..GQR7
constexpr uint32_t kCtxPs1 = 0x1C8;    //  8x32   second paired-single halves of f0..f31
constexpr uint32_t kContextSize = 0x2C8;

constexpr uint16_t kCtxSavedByException = 0x0002;  // the state bit: an exception saved it

// OS thread record: the context first, then the scheduler's fields.
constexpr uint32_t kThreadState = 0x2C8;     // 2  ThreadState
constexpr uint32_t kThreadPriority = 0x2CC;  // 4  lower runs first
constexpr uint32_t kThreadNext = 0x2D0;      // 4  next thread in the ready queue or the queue it waits on
constexpr uint32_t kThreadExitCode = 0x2D4;  // 4
constexpr uint32_t kThreadSize = 0x318;

// Thread queue: the threads waiting for one event, linked through kThreadNext.
constexpr uint32_t kQueueHead = 0x0;  // 4  first waiting thread, 0: none
constexpr uint32_t kQueueTail = 0x4;  // 4
constexpr uint32_t kQueueSize = 0x8;

enum ThreadState : uint16_t { kThreadFree = 0, kThreadReady = 1, kThreadRunning = 2, kThreadWaiting = 4, kThreadMoribund = 8 };

// What a thread starts with: external interrupts on, floating point, translation, recoverable.
constexpr uint32_t kThreadMsr = 0x9032;

// The machine-state bit an exception sets in the state it saves: the
// interrupt is recoverable.
constexpr uint32_t kMsrRI = 0x0002;

}  // namespace os_layout
