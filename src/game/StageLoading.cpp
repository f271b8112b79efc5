// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/StageLoading.h"

#include "stages/StageHash.h"

#include "game/Game.h"
#include "game/StageDrawing.h"
#include "stages/MapFile.h"
#include "stages/StageSetFile.h"
#include "support/Convert.h"
#include "support/PathLookup.h"
#include "support/TextDecoding.h"

#include <limits>
#include <optional>
#include <system_error>

namespace rotavex {

namespace {

// The largest and smallest "Time" whose doubling on Easy still fits in 32 bits. A set is refused
// on every difficulty alike, so that it does not play on one and fail on another.
constexpr std::int32_t LargestStageTime = std::numeric_limits<std::int32_t>::max() / 2;
constexpr std::int32_t SmallestStageTime = std::numeric_limits<std::int32_t>::min() / 2;

constexpr std::int32_t EasyTimeFactor = 2;

} // namespace

std::string RefusalMessage(std::int32_t n, const std::string& setPath, const std::string& problem)
{
    return "Stage " + LongToText(n) + " of the stage set \"" + DecodeToUtf8(setPath) +
           "\" cannot be loaded: " + problem + ".";
}

std::string ReadStage(ProfileFiles& profiles, const std::string& setPath, const std::string& setDir,
                      std::int32_t n, StageCandidate& stage)
{
    const std::string section = "Stage" + LongToText(n);
    if (!profiles.HasSection(setPath, section)) {
        return "the stage set has no section [" + section + "]";
    }
    const auto read = [&](std::string_view key) { return GetINI(profiles, setPath, section, key); };

    stage.MapFileName = read("FileName");
    stage.StageName = read("StageName");
    const std::string timeText = read("Time");
    const std::string radiusText = read("Radius");
    stage.BlockSize = read("BlockSize") == "Small" ? SmallBlockSize : LargeBlockSize;
    stage.BgFileName = read("BG");
    const std::string bgmText = read("BGM");

    std::string problem;
    const std::optional<std::int32_t> time = ReadWholeNumber("Time", timeText, problem);
    if (!time) return problem;
    if (*time > LargestStageTime) return "its \"Time\" value " + timeText + " is too large";
    if (*time < SmallestStageTime) return "its \"Time\" value " + timeText + " is too small";
    stage.StageTime = *time;

    const std::optional<std::int32_t> radius = ReadWholeNumber("Radius", radiusText, problem);
    if (!radius) return problem;
    // The arm's length divides the turning arithmetic; an arm of no length cannot be played.
    if (*radius <= 0) return "its \"Radius\" value " + radiusText + " is not greater than 0";
    stage.StartRadius = *radius;

    const std::optional<std::int32_t> bgm = ReadWholeNumber("BGM", bgmText, problem);
    if (!bgm) return problem;
    stage.BgmNumber = *bgm;

    if (stage.MapFileName.empty()) return "it names no map file (\"FileName\" is empty)";
    // The name is always taken relative to the set's directory, even when it is a full path.
    const std::string mapPath = ResolveStagePath(setDir + stage.MapFileName);
    std::string mapProblem;
    if (!ReadMapFile(mapPath, stage.BlockSize, stage.Map, mapProblem)) {
        return "the map file \"" + DecodeToUtf8(mapPath) + "\" " + mapProblem;
    }
    return {};
}

namespace {

// Makes the stage current, in the order the panel, the music device and the drawing expect.
void CommitStage(Game& game, std::int32_t n, const StageCandidate& stage)
{
    game.Stage.MapFileName = stage.MapFileName;
    game.Ui.StageName.Text = DecodeToUtf8(stage.StageName);
    game.Stage.StageTime = stage.StageTime;
    game.Play.StartRadius = stage.StartRadius;
    game.Stage.BlockSize = stage.BlockSize;
    game.Stage.BgFileName = stage.BgFileName;
    game.Stage.BgmNumber = stage.BgmNumber;

    // The music is switched whatever the music option, so the device holds this stage's music
    // when the option is turned on. The device opens music files relative to the program
    // directory.
    game.Sound.StopMusic();
    game.Sound.CloseMusic();
    game.Ports.Directory.Change(game.Play.AppDir);
    game.Sound.OpenMusic(StageMusicFile(stage.BgmNumber));

    const std::string highScore =
        GetINI(game.Ports.Profiles, game.Stage.StageSetPath, "Stage" + LongToText(n), "HighScore");
    game.Ui.HighScore.Text = highScore.empty() ? "0" : DecodeToUtf8(highScore);
    game.Ui.Score.Text = "0";
    game.Ui.Stage.Text = LongToText(n);
    const bool easy = game.Ui.Menus.mnuDifEasy.Checked;
    game.Ui.RemnantTime.Text =
        LongToText(easy ? stage.StageTime * EasyTimeFactor : stage.StageTime);

    game.StageMap = stage.Map;
    DrawStage(game);
}

} // namespace

bool LoadStage(Game& game, std::int32_t n)
{
    StageCandidate stage;
    // Cells outside this stage's part of the grid keep what an earlier stage left there.
    stage.Map = game.StageMap;
    const std::string problem =
        ReadStage(game.Ports.Profiles, game.Stage.StageSetPath, game.Stage.StageSetDir, n, stage);
    if (!problem.empty()) {
        game.Ports.Messages.Show(RefusalMessage(n, game.Stage.StageSetPath, problem));
        return false;
    }
    CommitStage(game, n, stage);
    std::string ignored;
    game.Stage.LoadedStageHash =
        StageHash(game.Ports.Profiles, game.Stage.StageSetPath, n, ignored).value_or("");
    return true;
}

} // namespace rotavex
