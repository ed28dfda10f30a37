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

// Wii low memory, written by the boot of a Wii disc only.
// Word                                                   address       bytes  meaning
constexpr uint32_t kWiiMem1PhysicalSize = 0x80003100;   //   4    main memory (MEM1) bytes
constexpr uint32_t kWiiMem1SimulatedSize = 0x80003104;  //   4    MEM1 as the OS may use it
constexpr uint32_t kWiiMem1End = 0x80003108;            //   4    the address after MEM1
constexpr uint32_t kWiiMem1ArenaLow = 0x8000310C;       //   4    0: the OS picks it
constexpr uint32_t kWiiMem1ArenaHigh = 0x80003110;      //   4    top of the MEM1 heap: the file-system table
constexpr uint32_t kWiiUnused3114 = 0x80003114;         //   4    kWiiUnusedWord
constexpr uint32_t kWiiMem2PhysicalSize = 0x80003118;   //   4    the second memory (MEM2) bytes
constexpr uint32_t kWiiMem2SimulatedSize = 0x8000311C;  //   4    MEM2 as the OS may use it
constexpr uint32_t kWiiMem2End = 0x80003120;            //   4    the end of MEM2 the processor may use
constexpr uint32_t kWiiMem2ArenaLow = 0x80003124;       //   4    bottom of the MEM2 heap
constexpr uint32_t kWiiMem2ArenaHigh = 0x80003128;      //   4    top of the MEM2 heap: the IPC buffer
constexpr uint32_t kWiiUnused312C = 0x8000312C;         //   4    kWiiUnusedWord
constexpr uint32_t kWiiIpcBufferLow = 0x80003130;       //   4    the IOS inter-processor buffer
constexpr uint32_t kWiiIpcBufferHigh = 0x80003134;      //   4    its end
constexpr uint32_t kWiiHardwareVersion = 0x80003138;    //   4    the console's chip-set revision
constexpr uint32_t kWiiUnused313C = 0x8000313C;         //   4    kWiiUnusedWord
constexpr uint32_t kWiiIosVersion = 0x80003140;         //   4    the running IOS: version << 16 | revision
constexpr uint32_t kWiiIosBuildDate = 0x80003144;       //   4    its build date, 0xMMDDYYYY in hex digits
constexpr uint32_t kWiiIosHeapLow = 0x80003148;         //   4    MEM2 kept for IOS
constexpr uint32_t kWiiIosHeapHigh = 0x8000314C;        //   4    its end
constexpr uint32_t kWiiUnused3150 = 0x80003150;         //   4    kWiiUnusedWord
constexpr uint32_t kWiiUnused3154 = 0x80003154;         //   4    kWiiUnusedWord
constexpr uint32_t kWiiMemoryVendor = 0x80003158;       //   4    the graphics memory's vendor code
constexpr uint32_t kWiiBootFlags = 0x8000315C;          //   4    how the boot program left the drive
constexpr uint32_t kWiiInitSemaphore = 0x80003160;      //   4    0: the OS has not set itself up yet
constexpr uint32_t kWiiGameCode = 0x80003180;           //   4    the disc header's game code
constexpr uint32_t kWiiApplicationType = 0x80003184;    //   4    0x80000000: a disc game
constexpr uint32_t kWiiTitleIos = 0x80003188;           //   4    the IOS the title asked for (kWiiIosVersion)
constexpr uint32_t kWiiDiscLayers = 0x8000319C;         //   1    0x80: a single-layer disc

constexpr uint32_t kWiiUnusedWord = 0xDEADBEEF;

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
