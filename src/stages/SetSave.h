// SPDX-License-Identifier: GPL-3.0-or-later
// Saving the files of a stage set (the set, its maps, its pictures) as one change. Each file's new
// contents are first written beside it; then a journal beside the set names every one of them,
// each is renamed into place, and the journal is removed. Killed before the journal is written, a
// save leaves the old files (and temporary files the next save of theirs replaces); killed after,
// it leaves the journal, which RecoverSave follows to the end. A set with a journal beside it is
// not loaded (StageSetProblem) until the editor has recovered it.
#pragma once

#include "platform/Files.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rotavex {

// ".<set file name>.rotavex-journal" beside the set.
std::string SaveJournalPath(const std::string& setPath);

class SetSave {
public:
    // afterStep, when given, runs after each step that leaves something on the disk: a test
    // stops the save there.
    explicit SetSave(std::string setPath, std::function<void()> afterStep = {});
    // A save not committed removes what it wrote; the files keep their old contents.
    ~SetSave();
    SetSave(const SetSave&) = delete;
    SetSave& operator=(const SetSave&) = delete;

    // The new contents of the file at path, written beside it for now. False, with the reason,
    // when they cannot be.
    bool Add(const std::string& path, std::string_view bytes, std::string& reason);
    // Puts every file added in its place. False, with the reason, when the journal cannot be
    // written (nothing has changed then) or a rename fails (the journal stays for RecoverSave).
    bool Commit(std::string& reason);

private:
    void Step() const;

    std::string m_setPath;
    std::function<void()> m_afterStep;
    std::vector<Replacement> m_files;
    bool m_committed = false;
};

enum class Recovery {
    NotNeeded, // no journal: the last save ended
    Completed, // a save cut short after its journal is finished now
    Failed,    // the journal cannot be read or followed; problem says why
};

// Finishes a save of the set that was cut short after its journal was written: the new files
// still beside their old ones are renamed into place, and the journal is removed.
Recovery RecoverSave(const std::string& setPath, std::string& problem);

} // namespace rotavex
