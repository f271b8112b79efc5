// SPDX-License-Identifier: GPL-3.0-or-later
// The runs kept for the player: for each stage of each stage set, the best run at each
// difficulty and the last game played. Nothing else is kept, so the store stays small.
#pragma once

#include "game/Plan.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace rotavex {

// $XDG_DATA_HOME/rotavex/runs/, with ~/.local/share for $XDG_DATA_HOME when it is unset, empty
// or not absolute. Ends in "/".
std::string RunsFolder();

// True when run a is better than run b: a clear beats any game over, then the higher score.
bool Beats(const Plan& a, const Plan& b);

// The files, in the folder given, one folder per stage set:
//
//   <set file name>-<hash of the set's path>/stage3-normal-best.run
//                                            stage3-last.run
//
// The set's name is cut to letters, digits, "-" and "_" (anything else becomes "_"), so no name
// of a set makes a path of its own; the 16 hexadecimal digits of the hash of its full path keep
// two sets of one name apart. Files are written atomically: a run kept is whole or not there.
class RunStore {
public:
    // Why a run kept does not play on its stage as it says, or nothing when it does.
    using RunCheck =
        std::function<std::optional<std::string>(const std::string& setPath, const Plan& run)>;
    // check: RunMismatch's replay, unless a test gives another.
    explicit RunStore(const std::string& folder, RunCheck check = {});

    // Keeps run, a game played on the set at setPath, as the last game of its stage, and as the
    // best of its stage and difficulty when it beats the one kept, which is also replaced when
    // it is damaged, of a stage that has changed since, or (looked at only when it would stay)
    // when its replay does not end as it says. Returns what the player is to be told:
    // a damaged best run replaced, or the first failure to write (later ones are not repeated).
    std::optional<std::string> Keep(const std::string& setPath, const Plan& run);

    // The run kept, or nothing when there is none; problem then says why when there is a file
    // that cannot be read or is damaged.
    std::optional<Plan> Best(const std::string& setPath, std::int32_t stage, Difficulty difficulty,
                             std::string& problem);
    std::optional<Plan> Last(const std::string& setPath, std::int32_t stage, std::string& problem);
    // Whether a run is kept there, without reading it: a file exists. Asked again and again (the
    // menus), so it is remembered, and Keep keeps it up to date.
    bool HasBest(const std::string& setPath, std::int32_t stage, Difficulty difficulty);
    bool HasLast(const std::string& setPath, std::int32_t stage);

    std::string BestPath(const std::string& setPath, std::int32_t stage, Difficulty difficulty);
    std::string LastPath(const std::string& setPath, std::int32_t stage);

private:
    std::string SetFolder(const std::string& setPath);
    bool Exists(const std::string& path);
    std::optional<Plan> Read(const std::string& path, std::string& problem);
    // problem: what the player is to be told, empty after the first failure.
    bool Write(const std::string& path, const Plan& run, std::string& problem);
    std::string WriteFailure(const std::string& folder, const std::string& reason);

    std::string m_folder;
    RunCheck m_check;
    std::map<std::string, bool> m_exists; // by file path
    std::string m_lastSetPath, m_lastSetFolder;
    bool m_writeFailureTold = false;
};

} // namespace rotavex
