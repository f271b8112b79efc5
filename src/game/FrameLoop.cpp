// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/FrameLoop.h"

#include "game/Game.h"
#include "game/GameEnd.h"
#include "game/PlayerInput.h"
#include "game/Rules.h"
#include "game/StageDrawing.h"
#include "support/Convert.h"

#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace rotavex {

namespace {

double TimeLeft(const Game& game)
{
    return TextToDouble(game.Ui.RemnantTime.Text).value_or(0);
}

void PickUpItem(Game& game)
{
    PlayState& play = game.Play;
    play.SlowFrames += ItemSlowFrames;
    ++play.ItemCount;
    game.Ui.RemnantTime.Text = DoubleToText(TimeLeft(game) + ItemTimeBonus);
    game.Ui.RemnantTime.ForeColor = TimeItemColour;
    if (game.Ui.Menus.mnuSound.Checked) game.Sound.PlayEffect("Speddown.WAV");

    // The item is taken once: the cell becomes empty and is painted black.
    const int row = play.TipY / game.Stage.BlockSize;
    const int column = (play.TipX - FieldLeft) / game.Stage.BlockSize;
    game.StageMap.Cell(row, column) = CellEmpty;
    BlackOutCell(game, row, column);
}

// Each frame costs at least 1; a shorter arm than the stage's starting one costs more.
void UpdateTime(Game& game)
{
    PlayState& play = game.Play;
    const double t = TimeLeft(game);
    const double q = static_cast<double>(play.StartRadius) / std::abs(play.ArmRadius);

    // Hundredths rounded down, then whole units toward zero. Kept in 64 bits: the time of a long
    // stage on Easy times 100 does not fit in 32.
    double hundredths = std::floor((t - q) * 100);
    constexpr double Limit = 9.0e18;
    hundredths = std::isnan(hundredths) ? 0 : std::fmax(-Limit, std::fmin(Limit, hundredths));
    const std::int64_t newTime = static_cast<std::int64_t>(hundredths) / 100;
    game.Ui.RemnantTime.Text = LongToText(newTime);

    const double timeLeft = TimeLeft(game);
    if (timeLeft <= 0) play.IsDead = true; // the frame goes on: the score still counts it
    const double items = play.ItemCount;
    game.Ui.Score.Text = DoubleToText(timeLeft + items * items * ItemScoreFactor);
    if (game.Ui.Menus.mnuBGM.Checked) game.Sound.KeepMusicLooping();
}

void MoveTrail(Controls& ui, const PlayState& play)
{
    ui.Line4 = ui.Line3;
    ui.Line3 = ui.Line2;
    ui.Line2.X2 = static_cast<float>(play.TipX); // the tip of the previous frame
    ui.Line2.Y2 = static_cast<float>(play.TipY);
}

void PlaceArm(Controls& ui, const PlayState& play)
{
    const float tipX = static_cast<float>(play.TipX);
    const float tipY = static_cast<float>(play.TipY);
    ui.Line2.X1 = tipX;
    ui.Line2.Y1 = tipY;
    ui.Line1 = {static_cast<float>(play.PivotX), static_cast<float>(play.PivotY), tipX, tipY};
    ui.Line5 = {tipX, tipY, tipX, tipY};
}

void ShowRate(Game& game, FrameLoopRun& run)
{
    ++run.FrameCount;
    const std::uint32_t now = game.Ports.Clock.Now();
    // The first frame of a run shows its rate at once.
    if (run.NextDisplay && TickBefore(now, *run.NextDisplay)) return;
    run.NextDisplay = now + 1000;
    game.Ui.Caption = run.CaptionPrefix + LongToText(run.FrameCount) + "FPS";
    run.FrameCount = 0;
}

} // namespace

FrameResult RunLiveFrame(Game& game)
{
    PlayState& play = game.Play;
    Controls& ui = game.Ui;

    if (ui.Menus.mnuKeyboard.Checked) ApplyHeldKeys(game);
    if (ui.Menus.mnuMouse.Checked) ApplyMouseInput(game);

    if (AdvanceAngle(play)) {
        ui.RemnantTime.ForeColor = TimeResetColour;
        if (ui.Menus.mnuSound.Checked) game.Sound.PlayEffect("Spedup.WAV");
    }

    MoveTrail(ui, play);
    ComputeTip(play);
    PlaceArm(ui, play);

    // Leaving the field counts before the map is read.
    if (!TipInField(play)) {
        play.IsDead = true;
        return FrameResult::Crashed;
    }
    const std::int32_t cell = CellUnderTip(play, game.Stage, game.StageMap);
    if (cell == CellWallA || cell == CellWallB) {
        play.IsDead = true;
        return FrameResult::Crashed;
    }
    if (cell == CellGoal) return FrameResult::Goal;
    // On Hard an item is free space.
    if (cell == CellItem && !ui.Menus.mnuDifHard.Checked) PickUpItem(game);
    UpdateTime(game);
    return play.IsDead ? FrameResult::Crashed : FrameResult::Alive; // out of time
}

FrameResult RunDeadFrame(Game& game, FrameLoopRun& run)
{
    const int k = ++run.DeathStep;
    const int grey = 32 * k - 1;
    {
        QPainter painter(&game.Surface);
        painter.setPen(QPen(QColor(grey, grey, grey), 1));
        painter.setBrush(Qt::NoBrush);
        const QPoint tip(game.Play.TipX, game.Play.TipY);
        painter.drawEllipse(tip, 3 * k, 3 * k);
        const int reach = 3 * k + 1; // the radius and the pen
        game.SurfaceChanged |=
            QRect(tip - QPoint(reach, reach), QSize(2 * reach + 1, 2 * reach + 1));
    }
    if (k < DeathCircles) return FrameResult::Dying;
    run.DeathStep = 0;
    return FrameResult::Lost;
}

FrameResult RunFrame(Game& game, FrameLoopRun& run)
{
    return game.Play.IsDead ? RunDeadFrame(game, run) : RunLiveFrame(game);
}

void OnTmrMain(Game& game)
{
    game.Ui.tmrMainArmed = false;
    // Armed again during a run (Abort, Resume, Start after a Load): that run reads the new state.
    if (game.InFrameLoop || game.Closing) return;

    struct InLoop {
        explicit InLoop(bool& flag) : m_flag(flag) { m_flag = true; }
        ~InLoop() { m_flag = false; }
        bool& m_flag;
    } inLoop(game.InFrameLoop);

    Clock& clock = game.Ports.Clock;
    EventPump& events = game.Ports.Events;
    FrameLoopRun run;
    // Intended: each run adds two blanks to the caption, until a stage set sets a new one.
    run.CaptionPrefix = game.Ui.Caption + "  ";
    // The period is fixed for the run; whether to wait at all is read anew each frame.
    if (game.Play.TargetFps != 0) run.Period = 1000 / game.Play.TargetFps;

    do {
        const std::uint32_t deadline = clock.Now() + static_cast<std::uint32_t>(run.Period);
        const FrameResult result = RunFrame(game, run);
        TellObservers(game, [&](FrameObserver& observer) { observer.AfterFrame(game, result); });
        if (result == FrameResult::Goal) StageClear(game);
        if (result == FrameResult::Lost) GameOver(game);
        if (result == FrameResult::Goal || result == FrameResult::Lost)
            TellObservers(game, [&](FrameObserver& observer) { observer.GameEnded(game); });
        if (game.Closing) break;
        events.ProcessPending();
        while (game.Play.TargetFps != 0 && !game.Closing && TickBefore(clock.Now(), deadline)) {
            events.WaitUntil(deadline);
        }
        if (game.Closing) break;
        ShowRate(game, run);
    } while (!game.Play.StopLoop);

    if (game.Closing) {
        // The window is going away: the music device closes now that no frame can reopen it.
        game.Sound.CloseMusic();
        return;
    }
    game.Ui.Caption = run.CaptionPrefix;
}

} // namespace rotavex
