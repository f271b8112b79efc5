// SPDX-License-Identifier: GPL-3.0-or-later
// The process's own current directory, for the game in a window.
#pragma once

#include "ports/Devices.h"

namespace rotavex {

class ProcessDirectory final : public CurrentDirectory {
public:
    std::string Get() override;
    void Change(const std::string& directory) override;
};

} // namespace rotavex
