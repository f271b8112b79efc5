// SPDX-License-Identifier: GPL-3.0-or-later
// Checks of stages with the solver on a thread of their own, so that the editor stays usable:
// progress, cancelling, and the results as each stage is done.
#pragma once

#include "editor/SolverAdapter.h"

#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QThread;

namespace rotavex {

class CheckJob {
public:
    // Checks the stages (numbers from 1) of the set at setPath one after another. The job owns
    // folder, which holds the set, and removes it when it ends.
    CheckJob(std::unique_ptr<QTemporaryDir> folder, std::string setPath, std::vector<int> stages,
             Difficulty difficulty, std::int64_t maxStates = CheckStateLimit);
    // Cancels the check and waits for its thread.
    ~CheckJob();
    CheckJob(const CheckJob&) = delete;
    CheckJob& operator=(const CheckJob&) = delete;

    void Start();
    void Cancel() { m_cancel = true; }
    bool Finished() const { return m_finished; }

    // The stage being checked, the states its search keeps and the seconds it has taken so far.
    int CurrentStage() const { return m_current; }
    std::int64_t States() const { return m_states; }
    double Seconds() const;
    // The stages done since the last call, each with its result.
    std::vector<std::pair<int, StageCheck>> TakeResults();
    Difficulty CheckedDifficulty() const { return m_difficulty; }

private:
    void Run();

    std::unique_ptr<QTemporaryDir> m_folder;
    std::string m_setPath;
    std::vector<int> m_stages;
    Difficulty m_difficulty;
    std::int64_t m_maxStates;
    QThread* m_thread = nullptr;

    std::atomic<bool> m_cancel = false;
    std::atomic<bool> m_finished = false;
    std::atomic<int> m_current = 0;
    std::atomic<std::int64_t> m_states = 0;
    std::atomic<std::int64_t> m_stageStartedNs = 0;
    std::mutex m_mutex; // guards m_results
    std::vector<std::pair<int, StageCheck>> m_results;
};

} // namespace rotavex
