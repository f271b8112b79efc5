// SPDX-License-Identifier: GPL-3.0-or-later
// What tells a stage as it plays from a changed one, so that a run of it is known to be stale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rotavex {

class ProfileFiles;

// The identity of stage n of the set at setPath: the keys that decide its play ("FileName",
// "Time", "Radius", "BlockSize") and the bytes of its map file, hashed with SHA-256, of which the
// first 64 bits are written as 16 lower-case hexadecimal digits. Its name, picture, music and high
// score play no part. Nothing, with the reason in problem, when the set has no such stage or its
// map file cannot be read.
std::optional<std::string> StageHash(ProfileFiles& profiles, const std::string& setPath,
                                     std::int32_t n, std::string& problem);

} // namespace rotavex
