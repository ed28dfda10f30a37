/*
 * Gathers the interrupt causes of the register blocks into one word, computed afresh on each
 * request, and tests it against the mask the guest wrote to decide whether an external interrupt
 * is pending.
 */
#include "hw/interrupt_controller.h"

#include <mutex>

#include "hw/hw_clock.h"
#include "hw/hw_lock.h"
#include "hw/register_blocks.h"

namespace {

uint32_t pi_mask;

}  // namespace

uint32_t pi_mask_read() { return pi_mask; }
void pi_mask_write(uint32_t value) { pi_mask = value; }

uint32_t pi_cause() {
    hw_assert_held("pi_cause");
    uint32_t cause = kCauseResetSwitch;
    for (const RegisterBlock& block : register_blocks())
        if (block.cause && (!block.present || block.present())) cause |= block.cause();
    return cause;
}

bool hw_external_pending() {
    std::lock_guard lock(g_hw);
    // Must precede pi_cause, so that work falling due now already counts in this poll.
    for (const RegisterBlock& block : register_blocks())
        if (block.tick_on_poll) block.tick();
    // pi_cause sets the reset-switch bit unconditionally, so it is removed here or unmasking it
    // would report an interrupt forever.
    return (pi_cause() & pi_mask & ~kCauseResetSwitch) != 0;
}
