// SPDX-License-Identifier: GPL-3.0-or-later
// rotavex-solve: tells for each stage of a set whether it can be cleared with the keyboard,
// the best score found and the keys that reach it.
#include "platform/Files.h"
#include "solver/SolveReport.h"
#include "solver/StageSearch.h"
#include "stages/StageSetFile.h"
#include "support/Convert.h"
#include "support/TextHelpers.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace rotavex;

constexpr int ExitAllClearable = 0;
constexpr int ExitNotAllClearable = 1;
constexpr int ExitUsage = 2;
constexpr int ExitPlanNotWritten = 3;

constexpr const char* Usage =
    "usage: rotavex-solve [options] STAGESET.sts\n"
    "\n"
    "Searches every stage of the set (or one) for keys that clear it and reports, per stage,\n"
    "whether it can be cleared, the best score found and the frames used. Each plan found is\n"
    "replayed on a fresh game before it is reported, and written to a file that\n"
    "'rotavex --replay PLAN STAGESET.sts' plays in the window. The set is never written.\n"
    "\n"
    "  --difficulty hard|normal|easy  the difficulty to play at (normal)\n"
    "  --stage N                      only stage N\n"
    "  --out DIR                      where the plans go (the current directory)\n"
    "  --max-states N                 game states kept per pass of a stage's search, about 60\n"
    "                                 bytes each (3000000): the answer is the same on every "
    "machine\n"
    "  --max-seconds S                also stop a stage's search after S seconds (no limit): a\n"
    "                                 safety cap whose answer depends on the machine's speed\n"
    "  --first-plan                   stop at the first plan found, for a quick verdict\n"
    "  --json                         JSON instead of the table\n"
    "\n"
    "Verdicts: 'clearable'; 'not clearable' only when every way of holding the keys was tried;\n"
    "'unknown' when a limit ended the search first. Search 'complete' means the best score is\n"
    "the best there is (every plan was tried, up to those that provably cannot do better);\n"
    "'partial', that a better one may exist, and how good it can be at most when the search\n"
    "can tell ('partial, at most 207').\n"
    "Exit status: 0 when every stage searched is clearable, 1 otherwise,\n"
    "2 for bad arguments or a set that cannot be loaded, 3 when a plan found could not be\n"
    "written.\n";

// What a run does when no option is given. An empty Stage means every stage, and an empty SetPath
// means that none has been given yet.
struct Options {
    std::string SetPath;
    Difficulty Level = Difficulty::Normal;
    std::optional<std::int32_t> Stage;
    std::string OutDir = ".";
    SearchLimits Limits;
    bool Json = false;
};

// The options, or nothing after a message on standard error.
std::optional<Options> ParseOptions(int argc, char* argv[])
{
    Options options;
    // Returning std::nullopt, which converts to an empty optional of Options, lets each mistake
    // below be reported and left with one return statement.
    const auto fail = [](const std::string& message) {
        std::fprintf(stderr, "rotavex-solve: %s\n%s", message.c_str(), Usage);
        return std::nullopt;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            std::exit(ExitAllClearable);
        }
        // These two take no value, so they must be matched before the branch below, which would
        // swallow the next argument.
        if (arg == "--json" || arg == "--first-plan") {
            (arg == "--json" ? options.Json : options.Limits.FirstPlanOnly) = true;
            continue;
        }
        if (arg.starts_with("--")) {
            if (i + 1 >= argc) return fail("option " + std::string(arg) + " needs a value");
            // Moves i past the value, so that the loop does not meet it again: in "--stage 3
            // set.sts" the 3 is read here and only set.sts is left to become the path.
            const std::string_view value = argv[++i];
            const std::string bad =
                "bad value \"" + std::string(value) + "\" for " + std::string(arg);
            if (arg == "--difficulty") {
                const auto level = DifficultyFromName(value);
                if (!level) return fail(bad + ": give hard, normal or easy");
                options.Level = *level;
            } else if (arg == "--stage") {
                const auto stage = ParseWholeNumber<std::int32_t>(value);
                // Only the lower end can be checked here; main compares the number with the stage
                // count once the set has been read.
                if (!stage || *stage < 1) return fail(bad + ": give a stage number from 1");
                options.Stage = stage;
            } else if (arg == "--out") {
                options.OutDir = std::string(value);
            } else if (arg == "--max-seconds") {
                const auto seconds = ParseWholeNumber<double>(value);
                // Written as a negated comparison so that a NaN is refused too: it is not above 0,
                // but a test for <= 0 would let it through.
                if (!seconds || !(*seconds > 0)) return fail(bad + ": give seconds above 0");
                options.Limits.MaxSeconds = *seconds;
            } else if (arg == "--max-states") {
                const auto states = ParseWholeNumber<std::int64_t>(value);
                // The ceiling also keeps the search's node numbers, which are 32 bits wide and
                // stored plus 1, well below their limit of about 4.29 billion.
                if (!states || *states < 1 || *states > 1'000'000'000)
                    return fail(bad + ": give a number from 1 to 1000000000");
                options.Limits.MaxStates = *states;
            } else {
                return fail("unknown option " + std::string(arg));
            }
            continue;
        }
        if (!options.SetPath.empty()) return fail("only one stage set at a time");
        options.SetPath = std::string(arg);
    }
    if (options.SetPath.empty()) return fail("no stage set given");
    return options;
}

// SET-stageN-DIFFICULTY.plan in the output folder, from the set's own file name.
std::string PlanPath(const Options& options, std::int32_t stage)
{
    std::string stem = GetFileName(options.SetPath);
    // Cuts only the last extension, so "a.b.sts" gives "a.b". A dot in first place is kept, as
    // cutting there would leave an empty stem.
    if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    // Stage 3 of "caves.sts" gives a name starting "caves-stage3-". Stage and difficulty are both
    // part of it, so the plans of one set do not collide in the folder.
    return (std::filesystem::path(options.OutDir) /
            (stem + "-stage" + std::to_string(stage) + "-" +
             std::string(DifficultyName(options.Level)) + ".plan"))
        .string();
}

// The stages from first to last that have a [StageN] section in the set, read once: a set may
// count far more stages than it holds.
std::vector<std::int32_t> StagesWithSections(const std::string& setPath, std::int32_t first,
                                             std::int32_t last)
{
    std::string bytes;
    if (ReadWholeFile(setPath, bytes) != FileRead::Read) return {};
    std::vector<std::int32_t> stages = StageSectionNumbers(bytes);
    std::erase_if(stages, [&](std::int32_t n) { return n < first || n > last; });
    return stages;
}

} // namespace

int main(int argc, char* argv[])
{
    // Pictures load through Qt's image plugins; no window is opened.
    QCoreApplication app(argc, argv);
    const std::optional<Options> parsed = ParseOptions(argc, argv);
    if (!parsed) return ExitUsage;
    const Options& options = *parsed;

    std::string problem;
    const std::optional<std::int32_t> stageCount = StageCountOf(options.SetPath, problem);
    if (!stageCount) {
        std::fprintf(stderr, "rotavex-solve: %s\n", problem.c_str());
        return ExitUsage;
    }
    if (options.Stage && *options.Stage > *stageCount) {
        std::fprintf(stderr, "rotavex-solve: %s\n",
                     NoSuchStage(options.SetPath, *stageCount, *options.Stage).c_str());
        return ExitUsage;
    }
    std::error_code error;
    std::filesystem::create_directories(options.OutDir, error);
    if (error || !std::filesystem::is_directory(options.OutDir, error)) {
        std::fprintf(stderr, "rotavex-solve: the folder \"%s\" for the plans cannot be made\n",
                     options.OutDir.c_str());
        return ExitUsage;
    }

    SetReport report{options.SetPath, options.Level, {}, {}};
    bool allClearable = true, allWritten = true;
    const std::int32_t first = options.Stage.value_or(1);
    const std::int32_t last = options.Stage.value_or(*stageCount);
    const std::vector<std::int32_t> stages = StagesWithSections(options.SetPath, first, last);
    // Each run of stages without a section is told once, where it stands among the others.
    std::int64_t next = first;
    const auto reportMissingBefore = [&](std::int64_t stage) {
        if (stage <= next) return;
        const MissingStages missing{static_cast<std::int32_t>(next),
                                    static_cast<std::int32_t>(stage - 1)};
        report.Missing.push_back(missing);
        allClearable = false;
        if (!options.Json) std::fprintf(stderr, "%s\n", MissingStagesProblem(missing).c_str());
    };
    for (const std::int32_t stage : stages) {
        reportMissingBefore(stage);
        next = std::int64_t{stage} + 1;
        StageReport line{SolveStage(options.SetPath, stage, options.Level, options.Limits), {}};
        if (line.Verdict.BestPlan) {
            const std::string path = PlanPath(options, stage);
            std::string writeProblem;
            if (WritePlanFile(path, *line.Verdict.BestPlan, writeProblem)) {
                line.PlanFile = path;
            } else {
                line.Verdict.Problem = writeProblem;
                allWritten = false;
            }
        }
        allClearable = allClearable && line.Verdict.Verdict == Verdict::Clearable;
        report.Stages.push_back(std::move(line));
        if (!options.Json) {
            // Progress for a long set: each stage's line as soon as it is known.
            std::fprintf(stderr, "stage %d: %s\n", stage,
                         std::string(VerdictText(report.Stages.back().Verdict.Verdict)).c_str());
        }
    }
    reportMissingBefore(std::int64_t{last} + 1);
    const std::string text = options.Json ? ReportJson(report) : ReportTable(report);
    std::fputs(text.c_str(), stdout);
    if (!allWritten) return ExitPlanNotWritten;
    return allClearable ? ExitAllClearable : ExitNotAllClearable;
}
