// SPDX-License-Identifier: GPL-3.0-or-later
// Loads and draws stage 1 of a stage set made from arbitrary bytes. The first byte's low bits
// choose the difficulty; of the bytes after it, those before the first NUL are the set file and
// those after it the map file "m.txt" beside it. Whatever the bytes, a stage is either loaded in
// full or refused with one message, and drawing never fails.
#include "FuzzFiles.h"
#include "game/Game.h"
#include "game/QuietPorts.h"
#include "game/StageDrawing.h"
#include "game/StageLoading.h"
#include "platform/PrivateProfile.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

using rotavex::fuzzing::Folder;
using rotavex::fuzzing::WriteFile;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Picture loading and drawing as in the game, without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = bytes.find('\0');
    const std::string_view setBytes = bytes.substr(0, split);
    const std::string_view mapBytes =
        split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1);
    WriteFile("set.sts", setBytes);
    WriteFile("m.txt", mapBytes);

    rotavex::QuietPorts ports;
    rotavex::DiskProfileFiles profiles;
    rotavex::Game game(ports.With(profiles));
    game.Stage.StageSetPath = Folder() + "set.sts";
    game.Stage.StageSetDir = Folder();
    game.Stage.StageCount = 1;
    game.Ui.Menus.mnuDifHard.Checked = (flags & 1) != 0;
    game.Ui.Menus.mnuDifEasy.Checked = (flags & 2) != 0;
    rotavex::FillPalette(game);

    const bool loaded = rotavex::LoadStage(game, 1);
    if (!loaded && ports.Messages.Texts.size() != 1) std::abort();
    const std::int32_t blockSize = game.Stage.BlockSize;
    if (loaded != (blockSize == rotavex::SmallBlockSize || blockSize == rotavex::LargeBlockSize)) {
        std::abort();
    }
    if (loaded && game.Play.StartRadius <= 0) std::abort();

    // A stage drawn again on the other difficulty, as the difficulty commands do.
    game.Ui.Menus.mnuDifHard.Checked = !game.Ui.Menus.mnuDifHard.Checked;
    rotavex::DrawStage(game);
    return 0;
}
