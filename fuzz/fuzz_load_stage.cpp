// Loads and draws stage 1 of a stage set made from arbitrary bytes. The first byte's low bits
// choose the difficulty; of the bytes after it, those before the first NUL are the set file and
// those after it the map file "m.txt" beside it. Whatever the bytes, a stage is either loaded in
// full or refused with one message, and drawing never fails.
#include "FuzzFiles.h"
#include "game/Game.h"
#include "platform/PrivateProfile.h"
#include "stages/StageDrawing.h"
#include "stages/StageLoading.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

using rotavex::fuzzing::Folder;
using rotavex::fuzzing::WriteFile;

namespace {

// Ports that answer at once and count the messages shown.
class CountingMessages final : public rotavex::MessageBoxes {
public:
    void Show(const std::string&) override { ++Shown; }
    int Shown = 0;
};

class IdleEvents final : public rotavex::EventPump {
public:
    void ProcessPending() override {}
    void WaitUntil(std::uint32_t) override {}
};

class StillCursor final : public rotavex::CursorPort {
public:
    rotavex::ScreenPoint GetPos() override { return {}; }
    void SetPos(rotavex::ScreenPoint) override {}
    void SetVisible(bool) override {}
    rotavex::WindowGeometry Geometry() override { return {}; }
};

class CancelledDialog final : public rotavex::OpenDialog {
public:
    std::string Show(const std::string&, const std::string&, const std::string&) override
    {
        return {};
    }
};

class StoppedClock final : public rotavex::Clock {
public:
    std::uint32_t Now() override { return 0; }
};

class SilentMusic final : public rotavex::MusicDevice {
public:
    std::uint32_t SendString(std::string_view, char*, std::uint32_t) override { return 0; }
};

class SilentEffects final : public rotavex::EffectPlayer {
public:
    bool PlaySound(const std::string&, std::uint32_t) override { return true; }
};

} // namespace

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

    CountingMessages messages;
    IdleEvents events;
    StillCursor cursor;
    CancelledDialog dialog;
    StoppedClock clock;
    SilentMusic music;
    SilentEffects effects;
    rotavex::DiskProfileFiles profiles;
    rotavex::Game game({messages, events, cursor, dialog, clock, music, effects, profiles});
    game.Play.AppDir = Folder();
    game.Stage.StageSetPath = Folder() + "set.sts";
    game.Stage.StageSetDir = Folder();
    game.Stage.StageCount = 1;
    game.Ui.Menus.mnuDifHard.Checked = (flags & 1) != 0;
    game.Ui.Menus.mnuDifEasy.Checked = (flags & 2) != 0;
    rotavex::FillPalette(game);

    const bool loaded = rotavex::LoadStage(game, 1);
    if (!loaded && messages.Shown != 1) std::abort();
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
