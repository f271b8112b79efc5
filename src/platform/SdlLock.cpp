// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SdlLock.h"

namespace rotavex {

std::mutex& SdlLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace rotavex
