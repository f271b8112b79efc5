// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing keys of the loaded stage-set file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rotavex {

class ProfileFiles;

// The value of key in section, or the empty text; cut to 1023 bytes.
std::string GetINI(ProfileFiles& files, const std::string& fileName, std::string_view section,
                   std::string_view key);
// Nonzero on success, 0 on failure with the reason in failureReason when given.
std::int32_t WriteINI(ProfileFiles& files, const std::string& fileName, std::string_view section,
                      std::string_view key, std::string_view value,
                      std::string* failureReason = nullptr);

// The whole-number value of key as read from a set: nothing when it is empty, not a number or
// beyond 32 bits, with the reason in problem ("it has no "Time" value", "its "Time" value
// 3000000000 is too large", "its "Time" value "x" is not a number").
std::optional<std::int32_t> ReadWholeNumber(std::string_view key, const std::string& value,
                                            std::string& problem);

// Why the stage set at path cannot be used, or nothing when its header is sound; then also
// gives the stage count read from it.
std::optional<std::string> StageSetProblem(ProfileFiles& files, const std::string& path,
                                           std::int32_t& stageCount);
// The numbers n of the "[Stage<n>]" sections in a set's bytes, in order and each once: what a set
// holds, which may be far fewer than its Stages value counts.
std::vector<std::int32_t> StageSectionNumbers(std::string_view bytes);

// "The stage set "<path>" has 3 stages: there is no stage 5.": the one wording for a stage asked
// for that the set does not have.
std::string NoSuchStage(const std::string& path, std::int32_t stageCount, std::int32_t n);

// The message that refuses the set at path for that problem.
std::string StageSetRefusal(const std::string& path, const std::string& problem);

} // namespace rotavex
