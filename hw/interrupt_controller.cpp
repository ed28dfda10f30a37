#include "hw/interrupt_controller.h"

#include <mutex>

#include "gx/gx_bus.h"
#include "hw/audio_dsp.h"
#include "hw/disc_interface.h"
#include "hw/external_bus.h"
#include "hw/hw_clock.h"
#include "hw/hw_lock.h"
#include "hw/serial_interface.h"
#include "hw/video_interface.h"
#include "runtime/console.h"
#include "wii/ios_ipc.h"

namespace {

uint32_t pi_mask;

}  // namespace

uint32_t pi_mask_read() { return pi_mask; }
void pi_mask_write(uint32_t value) { pi_mask = value; }

uint32_t pi_cause() {
    uint32_t cause = gx_irq() | kCauseResetSwitch;
    if (g_gamecube && di_interrupt_asserted()) cause |= 0x04;
    if (si_interrupt_asserted()) cause |= 0x08;
    if (exi_interrupt_asserted()) cause |= 0x10;
    if (dsp_interrupt_asserted()) cause |= 0x40;
    if (vi_interrupt_asserted()) cause |= 0x100;
    if (ios_irq_flags() & ios_irq_mask()) cause |= 0x4000;
    return cause;
}

bool hw_external_pending() {
    std::lock_guard<std::recursive_mutex> lock(g_hw);
    ios_tick();
    ar_tick();
    di_tick();
    return (pi_cause() & pi_mask & ~kCauseResetSwitch) != 0;
}
