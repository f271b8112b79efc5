// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/GameEnd.h"

#include "game/Game.h"
#include "game/PlayerInput.h"
#include "game/Situations.h"
#include "game/StageDrawing.h"
#include "game/StageLoading.h"
#include "stages/StageHash.h"
#include "stages/StageSetFile.h"
#include "support/Convert.h"
#include "support/TextDecoding.h"

#include <limits>
#include <optional>

namespace rotavex {

namespace {

// Stores the score as the stage's "HighScore" when it beats the one the panel shows and the one
// the file holds now: another game on the same set may have stored a better one meanwhile. The
// file is held for the read and the write, so that no other game's write comes between. A
// replay stores nothing.
void RecordHighScore(Game& game)
{
    if (game.Replaying) return;
    Controls& ui = game.Ui;
    const std::string& setPath = game.Stage.StageSetPath;
    const std::string setName = DecodeToUtf8(setPath);
    const std::optional<double> score = TextToDouble(ui.Score.Text);
    const std::optional<double> highScore = TextToDouble(ui.HighScore.Text);
    if (!highScore) {
        // A hand-edited set: nothing to compare with, so the player's score takes its place.
        game.Ports.Messages.Show("The high score \"" + ui.HighScore.Text + "\" stored for stage " +
                                 ui.Stage.Text + " in \"" + setName +
                                 "\" is not a number; your score replaces it.");
    } else if (!score || *score <= *highScore) {
        return;
    }

    ProfileFiles& profiles = game.Ports.Profiles;
    const std::string section = "Stage" + ui.Stage.Text;
    std::string stored;
    bool beaten = true;
    bool saved = false;
    bool stageChanged = false;
    std::string reason;
    profiles.Exclusively(setPath, [&] {
        // The editor may have saved the set meanwhile: its section of this number may now be
        // another stage, or this one changed, whose score this is not.
        const std::optional<std::int32_t> number = TextToLong(ui.Stage.Text);
        std::string problem;
        const std::optional<std::string> now =
            number ? StageHash(profiles, setPath, *number, problem) : std::nullopt;
        stageChanged = !now || *now != game.Stage.LoadedStageHash;
        if (stageChanged) return;
        stored = GetINI(profiles, setPath, section, "HighScore");
        const std::optional<double> storedScore = TextToDouble(stored);
        beaten = !score || !storedScore || *score > *storedScore;
        if (beaten)
            saved = WriteINI(profiles, setPath, section, "HighScore", ui.Score.Text, &reason) != 0;
    });
    if (stageChanged) {
        game.Ports.Messages.Show("Your score is not saved: stage " + ui.Stage.Text + " of \"" +
                                 setName + "\" has changed since it was loaded.");
        return;
    }
    if (!beaten) {
        ui.HighScore.Text = DecodeToUtf8(stored);
        return;
    }

    game.Ports.Messages.Show("You Got HighScore!!!");
    if (!saved) {
        game.Ports.Messages.Show("Your high score could not be saved to \"" + setName +
                                 "\": " + reason + ".");
    }
}

// The no-stage-loaded situation: no set, the panel as at start-up, nothing to start.
void UnloadStage(Game& game)
{
    game.Stage = StageSettings{};
    const Controls startUp;
    for (PanelLabel Controls::*label :
         {&Controls::StageName, &Controls::Stage, &Controls::HighScore, &Controls::Score,
          &Controls::RemnantTime}) {
        game.Ui.*label = startUp.*label;
    }
    game.Ui.Menus.mnuStart.Enabled = false;
    game.ReportedBadBackground.clear();
    DrawStage(game);
}

// Makes stage n current. When it is refused (LoadStage has said why), the stage just played is
// loaded afresh, so that its panel shows what its files hold now; when that too is refused,
// nothing is left to start and the result is false.
bool LoadStageOrReplayed(Game& game, std::int32_t n, std::int32_t played)
{
    if (LoadStage(game, n)) return true;
    if (n != played && LoadStage(game, played)) return true;
    UnloadStage(game);
    return false;
}

// The stopped situation: no loop, the arm hidden, Start and the options available again.
void StopGame(Game& game)
{
    game.Ui.tmrMainArmed = false;
    game.Play.StopLoop = true;
    game.Ui.RemnantTime.ForeColor = TimeResetColour;

    ShowReadySituation(game.Ui);
}

} // namespace

void StageClear(Game& game)
{
    const MenuState& menus = game.Ui.Menus;
    if (menus.mnuSound.Checked) game.Sound.PlayEffect("Clear.WAV");
    if (menus.mnuBGM.Checked) game.Sound.StopMusic();
    // The player needs the cursor for the message boxes.
    if (menus.mnuMouse.Checked) ReleaseCursor(game);
    game.Ports.Messages.Show("Congratulations!");

    RecordHighScore(game);

    DrawStage(game);
    StopGame(game);

    const std::optional<std::int32_t> cleared = TextToLong(game.Ui.Stage.Text);
    if (!cleared) return;
    if (*cleared == game.Stage.StageCount) {
        AllStagesClear(game);
    } else if (*cleared < std::numeric_limits<std::int32_t>::max()) {
        LoadStageOrReplayed(game, *cleared + 1, *cleared);
    }
}

void AllStagesClear(Game& game)
{
    if (game.Ui.Menus.mnuBGM.Checked) game.Sound.PlayJingle("Allclear.mid");
    game.Ports.Messages.Show("All Stage Clear!");
    const std::int32_t cleared = TextToLong(game.Ui.Stage.Text).value_or(1);
    LoadStageOrReplayed(game, 1, cleared);
    // Also when stage 1 was refused: this ends the jingle, which LoadStage did not get to stop.
    if (game.Ui.Menus.mnuBGM.Checked) game.Sound.SwitchMusic(StageMusicFile(game.Stage.BgmNumber));
}

void GameOver(Game& game)
{
    Controls& ui = game.Ui;
    MenuState& menus = ui.Menus;

    ReleaseCursor(game);
    if (menus.mnuBGM.Checked) game.Sound.PlayJingle("Gameover.mid");
    game.Ports.Messages.Show("GemeOver!");

    // The stage just lost is loaded again from its files: its items are back.
    bool nothingToStart = false;
    if (const auto stage = TextToLong(ui.Stage.Text)) {
        nothingToStart = !LoadStageOrReplayed(game, *stage, *stage);
    }
    ui.RemnantTime.ForeColor = TimeResetColour;
    game.Play.StopLoop = true;

    ShowReadySituation(ui);
    if (nothingToStart) menus.mnuStart.Enabled = false;
    // The stage's music is ready again, silent until Start.
    if (menus.mnuBGM.Checked) game.Sound.SwitchMusic(StageMusicFile(game.Stage.BgmNumber));
    // IsDead stays true until the next Start.
}

} // namespace rotavex
