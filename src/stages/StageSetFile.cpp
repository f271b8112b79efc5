// SPDX-License-Identifier: GPL-3.0-or-later
#include "stages/StageSetFile.h"

#include "platform/Files.h"
#include "platform/PrivateProfile.h"
#include "stages/SetSave.h"
#include "support/Convert.h"
#include "support/TextDecoding.h"
#include "support/TextHelpers.h"

#include <set>
#include <sys/stat.h>

namespace rotavex {

namespace {

// The reply buffer of a profile read, in bytes, its terminating NUL included.
constexpr std::size_t IniBufferSize = 1024;

} // namespace

// A caller cannot tell a missing key from a key with an empty value: both give the empty text,
// which ReadWholeNumber then reports as having no value.
std::string GetINI(ProfileFiles& files, const std::string& fileName, std::string_view section,
                   std::string_view key)
{
    // The reply stands in a buffer that ends in a NUL; the value is the text up to the first NUL.
    return TrimAtNul(files.Get(fileName, section, key, IniBufferSize) + '\0');
}

std::int32_t WriteINI(ProfileFiles& files, const std::string& fileName, std::string_view section,
                      std::string_view key, std::string_view value, std::string* failureReason)
{
    return files.Write(fileName, section, key, value, failureReason) ? 1 : 0;
}

std::optional<std::int32_t> ReadWholeNumber(std::string_view key, const std::string& value,
                                            std::string& problem)
{
    const std::string quotedKey = "\"" + std::string(key) + "\"";
    // Tested first because the empty text also fails both conversions below and would otherwise be
    // reported as not being a number.
    if (value.empty()) {
        problem = "it has no " + quotedKey + " value";
        return std::nullopt;
    }
    // A fraction is accepted and rounded with halves to even: "2.5" gives 2 and "3.5" gives 4.
    if (const std::optional<std::int32_t> number = TextToLong(value)) return number;
    // TextToLong has already failed here, so a text that still reads as a double lies beyond 32
    // bits and its sign tells on which side: "-3000000000" is too small.
    if (const std::optional<double> number = TextToDouble(value)) {
        problem = "its " + quotedKey + " value " + value +
                  (*number > 0 ? " is too large" : " is too small");
    } else {
        // Only on this path can value hold arbitrary bytes of the set file, so it is decoded
        // before it enters the message; a text that passed TextToDouble is plain ASCII.
        problem = "its " + quotedKey + " value \"" + DecodeToUtf8(value) + "\" is not a number";
    }
    return std::nullopt;
}

std::optional<std::string> StageSetProblem(ProfileFiles& files, const std::string& path,
                                           std::int32_t& stageCount)
{
    std::string bytes;
    std::string reason;
    switch (ReadWholeFile(path, bytes, &reason)) {
    case FileRead::Missing: return "there is no such file";
    case FileRead::Failed: return "it cannot be read (" + reason + ")";
    case FileRead::Read: break;
    }
    struct stat journal {};
    if (lstat(SaveJournalPath(path).c_str(), &journal) == 0)
        return "its last save in the editor has not finished (opening it in the editor finishes "
               "the save)";
    const std::string stages = GetINI(files, path, "StageSet", "Stages");
    if (stages.empty()) return "its [StageSet] section has no \"Stages\" value";
    std::string problem;
    const std::optional<std::int32_t> count = ReadWholeNumber("Stages", stages, problem);
    if (!count) return problem;
    if (*count < 1) return "its \"Stages\" value " + LongToText(*count) + " is less than 1";
    stageCount = *count;
    return std::nullopt;
}

std::vector<std::int32_t> StageSectionNumbers(std::string_view bytes)
{
    constexpr std::string_view Prefix = "Stage";
    std::set<std::int32_t> found;
    for (const ProfileSection& section : ProfileSections(bytes)) {
        const std::string_view name = section.Name; // without the blanks around it
        if (name.size() <= Prefix.size() || !SameProfileName(name.substr(0, Prefix.size()), Prefix))
            continue;
        const auto n = ParseWholeNumber<std::int32_t>(name.substr(Prefix.size()));
        // "[Stage07]" is not the section of stage 7.
        if (n && *n >= 1 && SameProfileName(name, "Stage" + LongToText(*n))) found.insert(*n);
    }
    return {found.begin(), found.end()};
}

std::string NoSuchStage(const std::string& path, std::int32_t stageCount, std::int32_t n)
{
    return "The stage set \"" + DecodeToUtf8(path) + "\" has " + StageCountText(stageCount) +
           ": there is no stage " + LongToText(n) + ".";
}

std::string StageSetRefusal(const std::string& path, const std::string& problem)
{
    return "The stage set \"" + DecodeToUtf8(path) + "\" cannot be loaded: " + problem + ".";
}

} // namespace rotavex
