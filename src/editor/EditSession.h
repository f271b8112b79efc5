// SPDX-License-Identifier: GPL-3.0-or-later
// One stage set open in the editor with its undo history: every edit is a command on the undo
// stack, so that each can be undone and redone, and the set knows whether it has unsaved
// changes.
#pragma once

#include "editor/StageSetModel.h"

#include <QString>
#include <QUndoStack>

#include <functional>
#include <optional>
#include <string>

namespace rotavex {

// What an edit, its undo or its redo changed, for the views to show.
struct SetChange {
    enum class Kind {
        Stages, // stages added, removed or reordered, or the set's name
        Keys,   // keys of Stage
        Cells,  // cells of Map
    };
    Kind What = Kind::Stages;
    int Stage = -1;
    const MapDocument* Map = nullptr;
};

class EditSession {
public:
    explicit EditSession(StageSetModel set, bool saved = true);
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    const StageSetModel& Set() const { return m_set; }
    QUndoStack& History() { return m_history; }
    // Called after every edit, undo and redo.
    std::function<void(const SetChange&)> OnChange;

    // Unsaved changes: edits since the last save, or a set never saved.
    bool Modified() const { return !m_saved || !m_history.isClean(); }
    // Saves to path (the set's own, or another for Save As). False with the reason in problem.
    bool Save(const std::string& path, std::string& problem);

    // The cells of stage's map changed by changes. With alreadyApplied the map shows them
    // already (a stroke drawn as the mouse moves), and only the undo step is recorded.
    void ChangeCells(int stage, CellChanges changes, const QString& what,
                     bool alreadyApplied = false);
    // Sets a key of a stage to value (bytes for the file). Consecutive changes of the same key
    // make one undo step, as typing a name does.
    void SetKey(int stage, StageKey key, const std::string& value);
    void SetSetName(const std::string& name);
    // Remembers a picture from outside the set's folder, copied there as fileName on saving.
    void ChoosePicture(int stage, const std::string& fileName, const std::string& source);

    // The new stage's index.
    int AddStage();
    int DuplicateStage(int stage);
    void DeleteStage(int stage);
    // Moves the stage one place up (-1) or down (+1); the sections are renumbered on saving.
    void MoveStage(int stage, int by);

    // Switches the stage, and the stages sharing its map, to blockSize, converting the map: 10-
    // to 5-pixel cells split every cell in four, 5- to 10-pixel merge four into one. Returns the
    // merged cells that lost detail (0 when none did or nothing changed).
    int SwitchBlockSize(int stage, std::int32_t blockSize);

    // Direct access for the commands.
    StageSetModel& MutableSet() { return m_set; }
    void Notify(const SetChange& change)
    {
        if (OnChange) OnChange(change);
    }

private:
    StageSetModel m_set;
    QUndoStack m_history;
    bool m_saved;
};

} // namespace rotavex
