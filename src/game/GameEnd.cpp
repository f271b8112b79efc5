#include "game/GameEnd.h"

#include "game/Game.h"
#include "game/PlayerInput.h"
#include "game/Situations.h"
#include "stages/StageDrawing.h"
#include "stages/StageLoading.h"
#include "stages/StageSetFile.h"
#include "support/Convert.h"
#include "support/TextDecoding.h"

#include <limits>
#include <optional>

namespace rotavex {

namespace {

// Stores the score as the stage's "HighScore" when it beats the one the panel shows.
void RecordHighScore(Game& game)
{
    const Controls& ui = game.Ui;
    const std::string setName = DecodeToUtf8(game.Stage.StageSetPath);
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

    game.Ports.Messages.Show("You Got HighScore!!!");
    std::string reason;
    if (WriteINI(game.Ports.Profiles, game.Stage.StageSetPath, "Stage" + ui.Stage.Text, "HighScore",
                 ui.Score.Text, &reason) == 0) {
        game.Ports.Messages.Show("Your high score could not be saved to \"" + setName +
                                 "\": " + reason + ".");
    }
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

    // A refused next stage leaves this one loaded and drawn; LoadStage has said why.
    const std::optional<std::int32_t> cleared = TextToLong(game.Ui.Stage.Text);
    if (!cleared) return;
    if (*cleared == game.Stage.StageCount) {
        AllStagesClear(game);
    } else if (*cleared < std::numeric_limits<std::int32_t>::max()) {
        LoadStage(game, *cleared + 1);
    }
}

void AllStagesClear(Game& game)
{
    if (game.Ui.Menus.mnuBGM.Checked) game.Sound.PlayJingle("Allclear.mid");
    game.Ports.Messages.Show("All Stage Clear!");
    LoadStage(game, 1);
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
    if (const auto stage = TextToLong(ui.Stage.Text)) LoadStage(game, *stage);
    ui.RemnantTime.ForeColor = TimeResetColour;
    game.Play.StopLoop = true;

    ShowReadySituation(ui);
    // The stage's music is ready again, silent until Start.
    if (menus.mnuBGM.Checked) game.Sound.SwitchMusic(StageMusicFile(game.Stage.BgmNumber));
    // IsDead stays true until the next Start.
}

} // namespace rotavex
