// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Options.h"

#include "game/Game.h"
#include "game/StageDrawing.h"
#include "support/Convert.h"

namespace rotavex {

namespace {

// The time left is twice the stage's time on Easy; these keep it so when Easy is left or entered.
void HalveTime(Game& game)
{
    PanelLabel& time = game.Ui.RemnantTime;
    // Whole-number division drops a remainder: 90 becomes 45, 61 becomes 30. Text that is not a
    // number stays as it is.
    if (const auto value = TextToLong(time.Text)) time.Text = LongToText(*value / 2);
}

void DoubleTime(Game& game)
{
    PanelLabel& time = game.Ui.RemnantTime;
    if (const auto value = TextToDouble(time.Text)) time.Text = DoubleToText(*value * 2);
}

// Each caller passes exactly one true, which keeps a single difficulty marked.
void SetDifficulty(MenuState& menus, bool easy, bool normal, bool hard)
{
    menus.mnuDifEasy.Checked = easy;
    menus.mnuDifNormal.Checked = normal;
    menus.mnuDifHard.Checked = hard;
}

} // namespace

void ChooseKeyboard(Game& game)
{
    // RunLiveFrame tests the two marks separately, so leaving both checked would apply keys and
    // mouse in the same frame.
    game.Ui.Menus.mnuMouse.Checked = false;
    game.Ui.Menus.mnuKeyboard.Checked = true;
}

void ChooseMouse(Game& game)
{
    game.Ui.Menus.mnuKeyboard.Checked = false;
    game.Ui.Menus.mnuMouse.Checked = true;
}

void ToggleBgm(Game& game)
{
    // Only the mark changes here; a running loop reads it in its next UpdateTime.
    game.Ui.Menus.mnuBGM.Checked = !game.Ui.Menus.mnuBGM.Checked;
}

void ToggleSound(Game& game)
{
    game.Ui.Menus.mnuSound.Checked = !game.Ui.Menus.mnuSound.Checked;
}

// Entering or leaving Hard redraws the field, since only Hard covers the items.
void ChooseHard(Game& game)
{
    MenuState& menus = game.Ui.Menus;
    if (menus.mnuDifHard.Checked) return;
    // Tested before SetDifficulty clears the Easy mark, or the doubled time would be kept.
    if (menus.mnuDifEasy.Checked) HalveTime(game);
    SetDifficulty(menus, false, false, true);
    DrawStage(game);
}

void ChooseNormal(Game& game)
{
    MenuState& menus = game.Ui.Menus;
    if (menus.mnuDifEasy.Checked) HalveTime(game);
    const bool leavingHard = menus.mnuDifHard.Checked;
    SetDifficulty(menus, false, true, false);
    if (leavingHard) DrawStage(game);
}

void ChooseEasy(Game& game)
{
    MenuState& menus = game.Ui.Menus;
    // Without this return, choosing Easy twice would double the time again: 100, 200, then 400.
    if (menus.mnuDifEasy.Checked) return;
    const bool leavingHard = menus.mnuDifHard.Checked;
    SetDifficulty(menus, true, false, false);
    if (leavingHard) DrawStage(game);
    DoubleTime(game);
}

void ChooseDifficulty(Game& game, Difficulty difficulty)
{
    switch (difficulty) {
    case Difficulty::Hard: ChooseHard(game); return;
    case Difficulty::Normal: ChooseNormal(game); return;
    case Difficulty::Easy: ChooseEasy(game); return;
    }
}

Difficulty CurrentDifficulty(const Game& game)
{
    const MenuState& menus = game.Ui.Menus;
    if (menus.mnuDifHard.Checked) return Difficulty::Hard;
    if (menus.mnuDifEasy.Checked) return Difficulty::Easy;
    // Also the answer when no difficulty is marked.
    return Difficulty::Normal;
}

void ChooseFrameRate(Game& game, std::int32_t fps)
{
    MenuState& menus = game.Ui.Menus;
    menus.mnuFPSNowait.Checked = fps == 0;
    menus.mnuFPS30.Checked = fps == 30;
    menus.mnuFPS10.Checked = fps == 10;
    menus.mnuFPS5.Checked = fps == 5;
    // A running loop keeps the period it started with (30 gives 1000 / 30 = 33 ms), so a new
    // nonzero rate sets the pace from the next run. Zero ends the waiting at once, because the
    // loop tests TargetFps before each wait.
    game.Play.TargetFps = fps;
}

void ShowVersion(Game& game)
{
    game.Ports.Messages.Show("Rotavex  Ver1.5\nAn arcade maze game for a turning arm.");
}

} // namespace rotavex
