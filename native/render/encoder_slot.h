#pragma once

#include "platform/process.h"
#include "render/render_state.h"

namespace rs::render {

// Puts a render's encoder run in the slot, where a cancel or a close request can end it; a cancel
// already pending ends it at once. A process still left there is released outside the lock.
void put_in_slot(RenderState& state, platform::ChildProcess process);

// Takes the run out of the slot and waits for its end, under the slot's lock: a cancel or a close
// request that comes meanwhile finds the slot empty once it gets the lock. Answers whether the run
// ended with success; false when the slot was already empty.
bool reap_slot(RenderState& state);

// Ends whatever run still sits in the slot and releases it, outside the lock.
void clear_slot(RenderState& state);

} // namespace rs::render
