// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/CheckJob.h"

#include <QThread>

#include <chrono>

namespace rotavex {

namespace {

// Runs CheckStage for one stage after another on a worker thread, while the owner polls atomics
// for progress and fetches finished results under a mutex. Start is meant for one call per job, as
// it overwrites m_thread. Times come from the steady clock, which changes of the system time do
// not move.
std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CheckJob::CheckJob(std::unique_ptr<QTemporaryDir> folder, std::string setPath,
                   std::vector<int> stages, Difficulty difficulty, std::int64_t maxStates)
    : m_folder(std::move(folder)), m_setPath(std::move(setPath)), m_stages(std::move(stages)),
      m_difficulty(difficulty), m_maxStates(maxStates)
{}

CheckJob::~CheckJob()
{
    // Set before the wait, so that Run stops at its next progress call; the thread must end before
    // the members it uses are destroyed.
    m_cancel = true;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void CheckJob::Start()
{
    m_stageStartedNs = NowNs();
    m_thread = QThread::create([this] { Run(); });
    m_thread->start();
}

double CheckJob::Seconds() const
{
    return static_cast<double>(NowNs() - m_stageStartedNs) / 1e9;
}

std::vector<std::pair<int, StageCheck>> CheckJob::TakeResults()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_results, {});
}

void CheckJob::Run()
{
    for (const int stage : m_stages) {
        m_current = stage;
        m_states = 0;
        m_stageStartedNs = NowNs();
        StageCheck check =
            CheckStage(m_setPath, stage, m_difficulty, m_maxStates, [this](std::int64_t states) {
                m_states = states;
                return !m_cancel;
            });
        {
            const std::lock_guard lock(m_mutex);
            m_results.emplace_back(stage, std::move(check));
        }
        // The stage under way when the check was cancelled says so; the rest are not begun.
        if (m_cancel) break;
    }
    // Set after the last result is stored: whoever sees Finished() and then calls TakeResults()
    // misses none.
    m_finished = true;
}

} // namespace rotavex
