// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Commands.h"

#include "game/Game.h"
#include "game/PlayerInput.h"
#include "game/Situations.h"
#include "game/StageLoading.h"
#include "stages/StageSetFile.h"
#include "support/TextDecoding.h"
#include "support/TextHelpers.h"

#include <QCoreApplication>

namespace rotavex {

namespace {

// The translation of a text of the open dialog (UTF-8), the text itself without one.
std::string Translate(const char* source)
{
    return QCoreApplication::translate("Commands", source).toStdString();
}

// Start's steps, for the player's game or a replayed one.
void BeginGame(Game& game, bool replaying)
{
    PlayState& play = game.Play;
    MenuState& menus = game.Ui.Menus;
    game.Replaying = replaying;
    game.Ui.LinesVisible = true;
    play.StopLoop = false;
    game.Ui.tmrMainArmed = true;
    menus.mnuStart.Enabled = false;
    // The pivot, the tip and the arm lines stay where they were: the first frames of the
    // trail still show the previous game's positions.
    play.ArmAngle = 0;
    play.ArmRadius = play.StartRadius;
    play.IsDead = false;
    play.SlowFrames = 0;
    menus.mnuPause.Enabled = true;
    menus.mnuGameOver.Enabled = true;
    EnableOptionMenus(menus, false);
    // A replay leaves the cursor to the player, also one that a game it replaces held.
    if (menus.mnuMouse.Checked) {
        if (replaying)
            ReleaseCursor(game);
        else
            CaptureCursor(game);
    }
    if (menus.mnuBGM.Checked) game.Sound.PlayMusicFromStart();
    if (menus.mnuSound.Checked) game.Sound.PlayEffect("Start.WAV");
    TellObservers(game, [&](FrameObserver& observer) { observer.GameStarted(game); });
}

} // namespace

void Start(Game& game)
{
    BeginGame(game, false);
}

void StartReplayedGame(Game& game)
{
    BeginGame(game, true);
}

void PauseOrResume(Game& game)
{
    MenuState& menus = game.Ui.Menus;
    if (!menus.mnuPause.Checked) {
        // The running loop finishes its frame, pacing included, and ends.
        game.Ui.tmrMainArmed = false;
        game.Play.StopLoop = true;
        menus.mnuPause.Checked = true;
        EnableOptionMenus(menus, true);
        if (menus.mnuMouse.Checked) ReleaseCursor(game);
        if (menus.mnuBGM.Checked) game.Sound.StopMusic();
    } else {
        game.Play.StopLoop = false;
        game.Ui.tmrMainArmed = true;
        menus.mnuPause.Checked = false;
        EnableOptionMenus(menus, false);
        if (menus.mnuMouse.Checked) CaptureCursor(game);
        if (menus.mnuBGM.Checked) game.Sound.ResumeMusic();
    }
}

void Abort(Game& game)
{
    // The options, the cursor and the music stay as they are until GameOver.
    game.Ui.Menus.mnuPause.Checked = false;
    game.Play.StopLoop = false;
    game.Play.IsDead = true;
    game.Ui.tmrMainArmed = true;
}

void LoadStageData(Game& game)
{
    // In the language installed now; the patterns are no text to translate.
    const std::string filter =
        Translate(QT_TRANSLATE_NOOP("Commands", "ステージセット(*.sts)")) + '\0' + "*.sts" + '\0' +
        Translate(QT_TRANSLATE_NOOP("Commands", "すべてのファイル(*.*)")) + '\0' + "*.*";
    const std::string path =
        game.Ports.Dialog.Show(Translate(QT_TRANSLATE_NOOP("Commands", "ステージセットを開く")),
                               filter, game.Ports.Directory.Get());
    if (path.empty()) return;
    LoadStageSet(game, path);
}

bool LoadStageSet(Game& game, const std::string& path)
{
    std::int32_t stageCount = 0;
    if (const auto problem = StageSetProblem(game.Ports.Profiles, path, stageCount)) {
        game.Ports.Messages.Show(StageSetRefusal(path, *problem));
        return false;
    }

    // Tried with the new set in place; a stage 1 that cannot be used puts the old one back.
    const StageSettings before = game.Stage;
    const std::string captionBefore = game.Ui.Caption;
    const std::string reportedBefore = game.ReportedBadBackground;
    game.Stage.StageSetPath = path;
    game.Ui.Caption =
        "Rotavex - " + DecodeToUtf8(GetINI(game.Ports.Profiles, path, "StageSet", "SetName"));
    game.Stage.StageCount = stageCount;
    game.Stage.StageSetDir = AddBackslash(GetDir(path));
    game.ReportedBadBackground.clear();
    if (!LoadStage(game, 1)) {
        game.Stage = before;
        game.Ui.Caption = captionBefore;
        game.ReportedBadBackground = reportedBefore;
        return false;
    }
    game.Ui.Menus.mnuStart.Enabled = true;
    return true;
}

void OnClosing(Game& game)
{
    if (game.Closing) return;
    game.Closing = true;
    game.Play.StopLoop = true;
    // A running loop closes the music device once it has ended (a frame could still reopen it).
    if (!game.InFrameLoop) game.Sound.CloseMusic();
}

} // namespace rotavex
