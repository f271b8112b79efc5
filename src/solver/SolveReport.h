// SPDX-License-Identifier: GPL-3.0-or-later
// What rotavex-solve prints: a table for the terminal, or JSON for tools.
#pragma once

#include "solver/StageSearch.h"

#include <string>
#include <vector>

namespace rotavex {

struct StageReport {
    StageVerdict Verdict;
    std::string PlanFile; // where the plan was written; empty for none
};

// Stages First to Last that the set counts but has no section for.
struct MissingStages {
    std::int32_t First = 0, Last = 0;
};

struct SetReport {
    std::string SetPath;
    rotavex::Difficulty Difficulty = Difficulty::Normal;
    std::vector<StageReport> Stages;
    std::vector<MissingStages> Missing; // in order, each run of missing stages once
};

// "Stage 4: the set has no [Stage4] section", or for several "Stages 4 to 9: ...".
std::string MissingStagesProblem(const MissingStages& missing);

// One line per stage: stage, name, verdict, best score, frames, seconds, whether the search was
// complete (or, partial, the score no plan can beat when it could tell), the plan file; problems
// follow the table, then one line for each run of stages without a section. Names are UTF-8; the
// columns allow for characters that take two cells of a terminal.
std::string ReportTable(const SetReport& report);

// {"set": ..., "difficulty": ..., "stages": [{"stage": 1, "name": ..., "verdict": ..., "score":
// 283 or null, "frames": 18 or null, "seconds": ..., "states": ..., "complete": true,
// "score_at_most": 301 or null (what no plan beats, when a partial search can tell), "plan": path
// or null, "problem": text or null}], "missing": [{"first": 2, "last": 9}]}
std::string ReportJson(const SetReport& report);

// The width of UTF-8 text in terminal cells: East Asian wide characters take two.
int TerminalWidth(std::string_view text);

} // namespace rotavex
