// SPDX-License-Identifier: GPL-3.0-or-later
// The stage solver on the bundled set: per stage, the time to the first plan, the whole search
// within a time limit, the states kept and the live frames run per second.
//
// Usage: bench_solver [SECONDS_PER_STAGE] [STAGESET.sts]   (10 seconds, the bundled set)
#include "solver/StageSearch.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    using namespace rotavex;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const std::string set = argc > 2 ? argv[2] : ROTAVEX_BUNDLED_SET;

    std::string problem;
    const auto stages = StageCountOf(set, problem);
    if (!stages || !(seconds > 0)) {
        std::fprintf(stderr, "bench_solver: %s\n", stages ? "bad seconds" : problem.c_str());
        return 1;
    }
    std::printf("%s, %.0f s per stage, one core\n", set.c_str(), seconds);
    std::printf("%5s %-10s %8s %8s | %-10s %8s %10s %12s %10s %6s\n", "stage", "first", "seconds",
                "score", "full", "seconds", "states", "frames/s", "states/s", "score");
    for (std::int32_t stage = 1; stage <= *stages; ++stage) {
        SearchLimits first;
        first.MaxSeconds = seconds;
        first.FirstPlanOnly = true;
        const StageVerdict quick = SolveStage(set, stage, Difficulty::Normal, first);
        SearchLimits full;
        full.MaxSeconds = seconds;
        const StageVerdict best = SolveStage(set, stage, Difficulty::Normal, full);
        const double searched = best.Seconds > 0 ? best.Seconds : 1;
        std::printf("%5d %-10s %8.2f %8lld | %-10s %8.2f %10lld %12.0f %10.0f %6lld\n", stage,
                    std::string(VerdictText(quick.Verdict)).c_str(), quick.Seconds,
                    quick.BestPlan ? static_cast<long long>(quick.BestPlan->Score) : -1LL,
                    best.Exhausted ? "complete" : "cut off", best.Seconds,
                    static_cast<long long>(best.States),
                    static_cast<double>(best.FramesRun) / searched,
                    static_cast<double>(best.States) / searched,
                    best.BestPlan ? static_cast<long long>(best.BestPlan->Score) : -1LL);
        std::fflush(stdout);
    }
    return 0;
}
