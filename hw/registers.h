// The console's register blocks and the processor interface's interrupt
// causes: shared by the host's models and the guest toolkit, so both name
// the same bits.
#pragma once

#include <cstdint>

// Register blocks by physical address (games use the 0xCC006xxx alias of
// the 0xCD00xxxx blocks too, and the Wii also 0xCD80xxxx).
// Block                                          base         bytes
constexpr uint32_t kCommandProcessorBase = 0xCC000000;  // 0x1000
constexpr uint32_t kPixelEngineBase = 0xCC001000;       // 0x1000
constexpr uint32_t kVideoInterfaceBase = 0xCC002000;    // 0x1000, 16-bit registers
constexpr uint32_t kProcessorInterfaceBase = 0xCC003000;  // 0x1000
constexpr uint32_t kDspBase = 0xCC005000;               // 0x1000, 16-bit registers
constexpr uint32_t kWiiIpcBase = 0xCD000000;            // 0x400, 32-bit registers (Wii)
constexpr uint32_t kDiscInterfaceBase = 0xCD006000;     // 0x40 (GameCube mode)
constexpr uint32_t kSerialInterfaceBase = 0xCD006400;   // 0x100
constexpr uint32_t kExternalBusBase = 0xCD006800;       // 0x40
constexpr uint32_t kAudioInterfaceBase = 0xCD006C00;    // 0x20
constexpr uint32_t kGatherPipeBase = 0xCC008000;        // 0x1000, stores only: graphics commands

// A 0xCD006xxx block's address in the 0xCC006xxx alias GameCube titles use.
constexpr uint32_t gamecube_alias(uint32_t address) { return 0xCC000000 | (address & 0xFFFF); }

// Processor interface registers, by offset in its block.
constexpr uint32_t kPiCauseOffset = 0x000;     // computed from every block's state
constexpr uint32_t kPiMaskOffset = 0x004;
// 0x00C-0x014: the CPU's FIFO, the GX front end's (gx/gx_registers.h, pififoreg).
constexpr uint32_t kPiRevisionOffset = 0x02C;  // the console's revision

// Interrupt causes: bits of the cause (0xCC003000) and mask (0xCC003004)
// registers.
constexpr uint32_t kCauseDisc = 0x0004;         // drive interface (GameCube mode)
constexpr uint32_t kCauseSerial = 0x0008;       // serial interface: pads
constexpr uint32_t kCauseExternal = 0x0010;     // external bus: memory card, fonts
constexpr uint32_t kCauseDsp = 0x0040;          // DSP, ARAM and audio DMA
constexpr uint32_t kCauseVideo = 0x0100;        // video interface: display interrupts
constexpr uint32_t kCausePeToken = 0x0200;      // pixel engine: token reached
constexpr uint32_t kCausePeFinish = 0x0400;     // pixel engine: draw done
constexpr uint32_t kCauseCp = 0x0800;           // command processor: FIFO watermarks, breakpoint
constexpr uint32_t kCauseIpc = 0x4000;          // Wii IPC
constexpr uint32_t kCauseResetSwitch = 0x10000; // always set: the switch is never pressed
