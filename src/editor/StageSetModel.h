// SPDX-License-Identifier: GPL-3.0-or-later
// A stage set as the editor holds it: the set's name, its stages' keys as the bytes the file
// holds, and their maps. It is read with the game's own loader and profile functions and written
// back through them, so that a set saved unchanged keeps every byte.
#pragma once

#include "editor/EditMap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rotavex {

// The keys of a stage section, in the order a new section lists them.
enum class StageKey { FileName, StageName, Time, Radius, BlockSize, BG, BGM, HighScore };
inline constexpr std::size_t StageKeyCount = 8;
// "FileName", "StageName", ...: the names in the file.
const char* StageKeyName(StageKey key);

// One map file of the set. Stages that name the same file share one document, so that it is
// edited and saved once.
struct MapDocument {
    std::string FileName; // as the first stage naming it spells it, relative to the set's folder
    std::string Path;     // where it is read and written
    EditMap Cells;
    EditMap SavedCells;  // what the file holds, as far as the editor knows
    bool OnDisk = false; // the file holds SavedCells
    std::string Problem; // why the file could not be read as it is; empty when it could
    bool Changed() const { return !OnDisk || Cells != SavedCells; }
};

struct StageEntry {
    // Which stage this is, across undo and redo: the key of what the file holds of it.
    int Id = 0;
    std::array<std::string, StageKeyCount> Values; // bytes, as the file would hold them
    std::shared_ptr<MapDocument> Map;

    const std::string& Value(StageKey key) const { return Values[static_cast<std::size_t>(key)]; }
    std::string& Value(StageKey key) { return Values[static_cast<std::size_t>(key)]; }
    // 5 for "Small", 10 for any other value, as the game reads it.
    std::int32_t BlockSize() const;
};

// What the set's file holds of a stage, as last read or saved.
struct StageInFile {
    std::int32_t Section = 0; // the number of its section
    std::array<std::string, StageKeyCount> Values;
    // The game's refusal of the stage as the file holds it; empty when it loads.
    std::string Problem;
};

struct StageSetModel {
    std::string Path; // the .sts file
    std::string Dir;  // its folder, ending in "/"
    std::string SetName, OriginalSetName;
    std::string OriginalStages; // the "Stages" value as read
    // Names are written in Shift-JIS when the set's file already is (it is not UTF-8).
    bool ShiftJis = false;
    std::vector<StageEntry> Stages;
    // By stage Id: the stages the file holds. A stage added since has none.
    std::map<int, StageInFile> InFile;
    int NextId = 1;
    // Background pictures chosen from outside the set's folder: file name in the folder ->
    // the picture to copy there when the set is saved.
    std::map<std::string, std::string> PicturesToCopy;
    // The refusal of the set's header; the stages found are still shown.
    std::string Problem;
};

// The stages that share stage index's map document, index itself included, in order.
std::vector<int> StagesSharingMap(const StageSetModel& set, int index);

// A set of no stages at path, to be written by the first save.
StageSetModel NewStageSet(const std::string& path, const std::string& setName);

// Reads the set at path with the game's loader: the header and every stage it can find, with
// the game's messages for what it cannot use. Nothing when the file cannot be read at all, with
// the game's message in problem.
std::optional<StageSetModel> OpenStageSet(const std::string& path, std::string& problem);

// What the file holds of the stage, or nothing for a stage not saved yet.
const StageInFile* InFile(const StageSetModel& set, const StageEntry& stage);

// A new stage for the set: its own new map file (a name not used in the folder nor in the set)
// of 10-pixel cells, walled round, with a start on the left and a goal on the right.
StageEntry NewStage(StageSetModel& set);
// A copy of stage index with a copy of its map under a new file name.
StageEntry DuplicateStage(StageSetModel& set, int index);

// The set's file as it would be saved onto base (the file's bytes now, or what was read): every
// byte of base is kept except the keys whose values differ from what was read, the stage
// sections renumbered and reordered when stages were added, deleted or moved, and "Stages".
// Nothing, with the reason, when a value cannot be written.
std::optional<std::string> StageSetBytes(const StageSetModel& set, const std::string& base,
                                         std::string& problem);

// Text of stage keys for the profile file: UTF-8 as given, or Shift-JIS for a Shift-JIS set.
// Nothing when the text has characters Shift-JIS lacks.
std::optional<std::string> EncodeForSet(const StageSetModel& set, const std::string& utf8);

// Saves the set to path (its own path, or another for Save As): the maps that changed (every
// map and picture when the folder is another) and the set's file, all as one change (SetSave):
// killed at any point, the save leaves the old files or, after the next OpenStageSet, the new
// ones. Map files must lie inside the set's folder. On success the set then describes the files
// as saved. On failure nothing has changed and problem says why. afterStep: SetSave's.
bool SaveStageSet(StageSetModel& set, const std::string& path, std::string& problem,
                  const std::function<void()>& afterStep = {});

// Writes a playable copy of the set into dir (an empty folder the caller owns): the set's file
// "set.sts" with every stage's map as "stageN.map" and its picture beside it, from what the
// editor holds now, saved or not. Returns the copy's path, or nothing with the reason.
std::optional<std::string> WriteScratchCopy(const StageSetModel& set, const std::string& dir,
                                            std::string& problem);

} // namespace rotavex
