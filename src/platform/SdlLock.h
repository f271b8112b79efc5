// SPDX-License-Identifier: GPL-3.0-or-later
// The one lock under which SDL is started and stopped.
#pragma once

#include <mutex>

namespace rotavex {

// Held while SDL's hints are set, a subsystem starts or stops, or the audio device opens or
// closes: SDL does none of these safely on two threads at once, and the audio output opens its
// device on a thread of its own while the window may be starting the game controllers.
std::mutex& SdlLock();

} // namespace rotavex
