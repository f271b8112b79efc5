// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Replay.h"

#include "game/Commands.h"
#include "game/Options.h"
#include "game/StageLoading.h"
#include "stages/StageSetFile.h"
#include "ui/GameScreen.h"

namespace rotavex {

bool StartReplay(GameScreen& screen, PlanPlayer& player)
{
    bool started = false;
    screen.CallGameFunction([&](Game& game) {
        const Plan& plan = player.PlayedPlan();
        // Start is enabled once a set is loaded; the set's own load reported any failure.
        if (!game.Ui.Menus.mnuStart.Enabled) return;
        if (plan.Stage > game.Stage.StageCount) {
            game.Ports.Messages.Show(
                NoSuchStage(game.Stage.StageSetPath, game.Stage.StageCount, plan.Stage));
            return;
        }
        const PlayerChoices own = ChoicesOf(game);
        PlayerChoices replay{false, plan.Difficulty, own.Fps};
        if (plan.Run) {
            replay.Mouse = plan.Run->Input == InputMode::Mouse;
            replay.Fps = plan.Run->Fps;
        }
        // Loaded again at this difficulty, as it was played.
        MakeChoices(game, replay);
        if (!LoadStage(game, plan.Stage)) {
            MakeChoices(game, own);
            return;
        }
        player.ReturnTo(own, plan.Stage);
        StartPlan(game, player);
        started = true;
    });
    return started;
}

} // namespace rotavex
