// SPDX-License-Identifier: GPL-3.0-or-later
// The stage solver on the bundled set: per stage, the time to the first plan, then the whole
// search within a bound on the states kept (the same work on every machine): whether it was
// complete, the best score and, when it was not, the most any plan can score as far as it got,
// the states, the seconds, states and frames per second, and the peak memory of the process that
// searched it.
//
// Usage: bench_solver [MAX_STATES] [STAGESET.sts] [STAGE]   (3000000, the bundled set, every stage)
//
// Each stage is searched in a child process of its own, so that the peak memory (getrusage's
// ru_maxrss of that child) is the stage's alone.
#include "solver/StageSearch.h"

#include <QCoreApplication>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace rotavex;

struct StageLine {
    int FirstVerdict = 0;
    double FirstSeconds = 0;
    long long FirstScore = -1;
    int Complete = 0;
    long long Score = -1;
    long long AtMost = -1; // what no plan beats, as a partial search proves it; -1 for none
    long long States = 0;
    long long FramesRun = 0;
    double Seconds = 0;
};

StageLine Measure(const std::string& set, std::int32_t stage, std::int64_t maxStates)
{
    StageLine line;
    SearchLimits first;
    first.MaxStates = maxStates;
    first.FirstPlanOnly = true;
    const StageVerdict quick = SolveStage(set, stage, Difficulty::Normal, first);
    line.FirstVerdict = static_cast<int>(quick.Verdict);
    line.FirstSeconds = quick.Seconds;
    line.FirstScore = quick.BestPlan ? static_cast<long long>(quick.BestPlan->Score) : -1;
    SearchLimits full;
    full.MaxStates = maxStates;
    const StageVerdict best = SolveStage(set, stage, Difficulty::Normal, full);
    line.Complete = best.Exhausted ? 1 : 0;
    line.Score = best.BestPlan ? static_cast<long long>(best.BestPlan->Score) : -1;
    line.AtMost = best.ScoreAtMost ? static_cast<long long>(*best.ScoreAtMost) : -1;
    line.States = static_cast<long long>(best.States);
    line.FramesRun = static_cast<long long>(best.FramesRun);
    line.Seconds = best.Seconds;
    return line;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const long long maxStates = argc > 1 ? std::atoll(argv[1]) : 3'000'000;
    const std::string set = argc > 2 ? argv[2] : ROTAVEX_BUNDLED_SET;
    const int only = argc > 3 ? std::atoi(argv[3]) : 0;

    std::string problem;
    const auto stages = StageCountOf(set, problem);
    if (!stages || maxStates < 1) {
        std::fprintf(stderr, "bench_solver: %s\n", stages ? "bad state bound" : problem.c_str());
        return 1;
    }
    std::printf("%s, at most %lld states per pass, one core per stage\n", set.c_str(), maxStates);
    std::printf("%5s %-13s %7s %6s | %-8s %6s %7s %9s %8s %9s %10s %8s\n", "stage", "first plan",
                "seconds", "score", "search", "score", "at most", "states", "seconds", "states/s",
                "frames/s", "peak MB");
    std::fflush(stdout);
    for (std::int32_t stage = 1; stage <= *stages; ++stage) {
        if (only != 0 && stage != only) continue;
        int channel[2];
        if (pipe(channel) != 0) return 1;
        const pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            close(channel[0]);
            const StageLine line = Measure(set, stage, maxStates);
            const bool written = write(channel[1], &line, sizeof line) == sizeof line;
            _exit(written ? 0 : 1);
        }
        close(channel[1]);
        StageLine line;
        const bool read = ::read(channel[0], &line, sizeof line) == sizeof line;
        close(channel[0]);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("%5d the search failed\n", stage);
            continue;
        }
        const double seconds = line.Seconds > 0 ? line.Seconds : 1e-3;
        const std::string atMost = line.AtMost >= 0 ? std::to_string(line.AtMost) : "-";
        std::printf(
            "%5d %-13s %7.2f %6lld | %-8s %6lld %7s %9lld %8.2f %9.0f %10.0f %8.1f\n", stage,
            std::string(VerdictText(static_cast<Verdict>(line.FirstVerdict))).c_str(),
            line.FirstSeconds, line.FirstScore, line.Complete ? "complete" : "partial", line.Score,
            atMost.c_str(), line.States, line.Seconds, static_cast<double>(line.States) / seconds,
            static_cast<double>(line.FramesRun) / seconds,
            static_cast<double>(usage.ru_maxrss) / 1024);
        std::fflush(stdout);
    }
    return 0;
}
