// SPDX-License-Identifier: GPL-3.0-or-later
#include "stages/SetSave.h"

#include "support/TextDecoding.h"
#include "support/TextHelpers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace rotavex {

namespace {

// The journal: this line, then for each file its path relative to the set's folder and the name
// of its new version's temporary file beside it, each ended by a NUL (a path holds any byte but
// NUL). What it names is followed only inside the set's folder, so a journal that came with a set
// from elsewhere can at worst put one of that folder's files over another of them.
constexpr std::string_view JournalMagic = "rotavex-save 1\n";
constexpr std::string_view TemporaryMark = ".rotavex-";

// The path of file relative to folder, if it lies inside it.
std::optional<std::filesystem::path> Inside(const std::string& folder, const std::string& file)
{
    const std::filesystem::path relative =
        std::filesystem::path(file).lexically_normal().lexically_relative(
            std::filesystem::path(folder).lexically_normal());
    if (relative.empty() || !relative.is_relative()) return std::nullopt;
    for (const auto& part : relative) {
        if (part == "..") return std::nullopt;
    }
    return relative;
}

std::optional<std::vector<Replacement>> ReadJournal(std::string_view text,
                                                    const std::string& folder)
{
    if (!text.starts_with(JournalMagic)) return std::nullopt;
    text.remove_prefix(JournalMagic.size());
    std::vector<std::string> items;
    while (!text.empty()) {
        const std::size_t end = text.find('\0');
        if (end == std::string_view::npos || end == 0) return std::nullopt;
        items.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (items.size() % 2 != 0) return std::nullopt;
    std::vector<Replacement> files;
    for (std::size_t i = 0; i < items.size(); i += 2) {
        const std::string target = AddBackslash(folder) + items[i];
        const std::string& temporary = items[i + 1];
        if (!Inside(folder, target) || temporary.find('/') != std::string::npos ||
            !temporary.starts_with('.') || temporary.find(TemporaryMark) == std::string::npos)
            return std::nullopt;
        files.push_back({AddBackslash(GetDir(target)) + temporary, target});
    }
    return files;
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

} // namespace

std::string SaveJournalPath(const std::string& setPath)
{
    return AddBackslash(GetDir(setPath)) + "." + GetFileName(setPath) + ".rotavex-journal";
}

SetSave::SetSave(std::string setPath, std::function<void()> afterStep)
    : m_setPath(std::move(setPath)), m_afterStep(std::move(afterStep))
{}

SetSave::~SetSave()
{
    if (m_committed) return;
    for (const Replacement& file : m_files)
        unlink(file.Temporary.c_str());
}

void SetSave::Step() const
{
    if (m_afterStep) m_afterStep();
}

bool SetSave::Add(const std::string& path, std::string_view bytes, std::string& reason)
{
    std::optional<Replacement> file = WriteReplacement(path, bytes, &reason);
    if (!file) return false;
    if (!Inside(GetDir(m_setPath), file->Target)) {
        unlink(file->Temporary.c_str());
        reason = "it is a link to \"" + DecodeToUtf8(file->Target) +
                 "\", outside the set's folder, where a save does not write";
        return false;
    }
    m_files.push_back(std::move(*file));
    Step();
    return true;
}

bool SetSave::Commit(std::string& reason)
{
    std::string journal(JournalMagic);
    for (const Replacement& file : m_files) {
        journal += Inside(GetDir(m_setPath), file.Target)->string() + '\0';
        journal += GetFileName(file.Temporary) + '\0';
    }
    const std::string journalPath = SaveJournalPath(m_setPath);
    if (!WriteFileAtomically(journalPath, journal, &reason)) {
        reason = "its journal \"" + DecodeToUtf8(journalPath) + "\" cannot be written: " + reason;
        return false;
    }
    // From here on the files are the journal's: a failure leaves them for RecoverSave.
    m_committed = true;
    Step();
    for (const Replacement& file : m_files) {
        if (rename(file.Temporary.c_str(), file.Target.c_str()) != 0) {
            reason = "\"" + DecodeToUtf8(file.Target) +
                     "\" cannot be replaced: " + std::strerror(errno) +
                     "; opening the set again finishes the save";
            return false;
        }
        Step();
    }
    unlink(journalPath.c_str());
    Step();
    return true;
}

Recovery RecoverSave(const std::string& setPath, std::string& problem)
{
    const std::string journalPath = SaveJournalPath(setPath);
    const FileLock lock(setPath);
    std::string text, reason;
    switch (ReadWholeFile(journalPath, text, &reason)) {
    case FileRead::Missing: return Recovery::NotNeeded;
    case FileRead::Failed:
        problem = "the journal of its last save \"" + DecodeToUtf8(journalPath) +
                  "\" cannot be read (" + reason + ")";
        return Recovery::Failed;
    case FileRead::Read: break;
    }
    const std::optional<std::vector<Replacement>> files = ReadJournal(text, GetDir(setPath));
    if (!files) {
        problem = "the journal of its last save \"" + DecodeToUtf8(journalPath) + "\" is damaged";
        return Recovery::Failed;
    }
    for (const Replacement& file : *files) {
        // Gone: renamed into place before the save was cut short.
        if (!Exists(file.Temporary)) continue;
        if (rename(file.Temporary.c_str(), file.Target.c_str()) != 0) {
            problem = "its last save cannot be finished: \"" + DecodeToUtf8(file.Target) +
                      "\" cannot be replaced (" + std::strerror(errno) + ")";
            return Recovery::Failed;
        }
    }
    unlink(journalPath.c_str());
    return Recovery::Completed;
}

} // namespace rotavex
