// SPDX-License-Identifier: GPL-3.0-or-later
// The game's one window: menus, side panel, playing field. It holds no game state: it shows
// the game object and hands every command and input event to the game's handlers.
#pragma once

#include "game/Game.h"
#include "game/PlanPlayer.h"
#include "platform/ProcessDirectory.h"
#include "runs/Ghost.h"
#include "runs/RunRecorder.h"
#include "runs/RunStore.h"
#include "ui/PanelFont.h"
#include "ui/WindowPorts.h"

#include <QFont>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QTranslator>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QDialog;
class QLabel;
class QMenu;

namespace rotavex {

class FieldView;
class HelpWindow;

// The devices the window's game uses beside the window's own ports.
struct ScreenDevices {
    rotavex::Clock& Clock;
    MusicDevice& Music;
    EffectPlayer& Effects;
    ProfileFiles& Profiles;
    OpenDialog* Dialog = nullptr; // null: the window's file dialog
};

class GameScreen final : public QMainWindow {
public:
    explicit GameScreen(const ScreenDevices& devices);
    ~GameScreen() override;

    // The start-up sequence after the update-checker registration: centre the window on the
    // screen, then the game's own start-up. Runs once, before the window is shown.
    void RunStartUp(const std::string& programDir);

    // Loads the stage set named on the command line, as the Load command does after the dialog.
    void LoadStageSetFromCommandLine(const std::string& path);
    // Then goes to stage n of it (--stage), or says that the set has no such stage.
    void GoToStageFromCommandLine(std::int32_t n);

    // The ghost of the best run beside the player's arm, or none, and the Ghost entry's mark; the
    // entry also remembers the choice.
    void ShowGhost(bool on);

    // Whether losing the focus or minimising pauses a live game: the mark of its Options entry,
    // which also remembers the choice.
    void SetPauseWhenInactive(bool on);

    // Plays run (a recorded run or a plan) on its stage of the set loaded, as Watch best run
    // does once it has found the run fits its stage. False, after a box saying why, when it
    // cannot start.
    bool Watch(Plan run);

    // Copies the game's state into the widgets: caption, labels, menu flags, lines and the
    // loop timer. Runs after every call into the game and before every modal box.
    void Present();

    Game& GameState() { return m_game; }

    // Runs call on the game as a menu command would, and presents the result.
    void CallGameFunction(const std::function<void(Game&)>& call);

    // Runs a modal dialog of the game over this window; a close of the window meanwhile ends it.
    int RunModal(QDialog& dialog);

    // The client area drawn at 1x to 4x, and full screen at the largest factor that fits. The
    // zoom menu's entries call these and remember the choice. A factor whose window the screen
    // cannot hold gives way to the largest one it can; a shown window is kept on the screen.
    void SetZoom(int factor);
    void SetFullScreen(bool on);

    // Shows menus, panel and help in language, "ja" (Japanese, the source texts) or "en"
    // (English; any other text counts as "ja"), all at once, and checks its Language entry. It
    // changes nothing of the game. remember: also written to the preferences file, for the next
    // runs.
    void UseLanguage(const QString& language, bool remember);
    const QString& Language() const { return m_language; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // A change of the application's translators shows every text anew; minimising pauses when
    // "Pause when inactive" is chosen.
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Every call into the game goes through here: it presents the result, and once the
    // outermost call has returned it carries out a close that had to wait for it.
    template <class Call>
    void CallGame(Call&& call);

    void BuildLabels();
    void BuildMenus();
    void BuildLanguageMenu(QMenu* options);
    // Gives action the translation of source (a text of the "GameScreen" context) now and after
    // every change of language.
    QAction* Translated(QAction* action, const char* source);
    template <class Parent>
    QMenu* AddMenu(Parent* parent, const char* caption);
    // Sets every text of the window and of the help window from its source anew.
    void Retranslate();
    QAction* AddEntry(QMenu* menu, const char* name, const char* caption,
                      MenuEntry MenuState::*entry, bool checkable,
                      const QKeySequence& shortcut = {});
    template <class Call>
    void OnTriggered(QAction* action, Call&& call);
    void BuildZoomMenu(QMenu* options);
    // True while a live game in mouse mode holds the cursor at the window's centre (a replay
    // never does).
    bool HoldsTheCursor() const;
    // Rotavex lost the focus to another application, or the window was minimised: a live game
    // pauses when "Pause when inactive" is chosen.
    void PauseWhenLeft();
    void RememberWindowChoices() const;
    // The cursor's scale and the held cursor follow a changed zoom.
    void FollowZoom();
    QAction* ZoomEntry(int factor) const;
    // The window's size at factor outside full screen: the client area under the menu bar.
    QSize WindowSizeAt(int factor) const;
    // Whether that window in the frame last seen around it fits the screen's available area.
    bool FitsOnScreen(int factor) const;
    // Greys the zoom entries whose window the screen cannot hold, and says why.
    void ShowFittingZooms();
    // Moves the frame that was before, now at the window's size for its zoom, to lie inside the
    // screen's available area, its centre kept where it can stay.
    void KeepOnScreen(const QRect& before);
    // Notes the window manager's frame around the window, while it is shown and not full screen.
    void NoteFrame();
    // A zoom chosen before the window was shown is checked again once the window has a frame.
    void FitOnceFramed();
    // The help document of the language shown.
    QString HelpDocument() const;
    void ShowHelp();
    // Key and mouse events of the window, for the game's input handlers.
    void HandleInput(QEvent* event);
    // The number of the stage loaded, if a set is.
    std::optional<std::int32_t> StageLoaded() const;
    // Watch best run and Watch last game are there when Start is and the stage has such a run.
    void ShowWatchEntries();
    // Watches the best run of the stage loaded at its difficulty, or its last game, once it is
    // known to play as it was played.
    void WatchKept(bool best);

    QtMessageBoxes m_messages;
    QtEventPump m_pump;
    QtCursor m_cursor;
    ProcessDirectory m_directory;
    QtOpenDialog m_fileDialog;
    Game m_game;
    RunStore m_runs{RunsFolder()};
    RunRecorder m_recorder{m_runs};         // every game the player starts
    std::unique_ptr<PlanPlayer> m_watching; // the replay watched last
    Ghost m_ghost{m_runs};

    FieldView* m_field = nullptr;
    std::vector<QAction*> m_zoomEntries; // 1x to 4x
    QAction* m_fullScreenEntry = nullptr;
    QAction* m_watchBest = nullptr;
    QAction* m_watchLast = nullptr;
    QAction* m_ghostEntry = nullptr;
    QAction* m_pauseWhenInactiveEntry = nullptr;
    struct PanelField {
        PanelLabel Controls::*Field;
        QLabel* Label;
        std::string Shown; // the game's text the label shows
        QRgb Colour;       // and its colour
    };
    std::vector<PanelField> m_panelLabels;
    struct ShownCaption {
        std::string Text; // the game's caption
        bool Replay = false;
        QString Language; // of the replay mark
    } m_caption;
    std::vector<std::pair<MenuEntry MenuState::*, QAction*>> m_entries;
    // Menu captions and panel headings with their Japanese source texts.
    std::vector<std::pair<QAction*, const char*>> m_captions;
    std::vector<std::pair<QLabel*, const char*>> m_headings;
    std::vector<std::pair<QAction*, QString>> m_languageEntries; // with their language codes
    QString m_language = QStringLiteral("ja");
    QTranslator m_english; // installed while the window shows English
    QTimer m_tmrMain;
    std::unique_ptr<HelpWindow> m_help;

    // The window manager's frame around the window, as last seen outside full screen (none
    // before it is shown, or without a window manager).
    QMargins m_frameMargins;
    bool m_fitWhenFramed = false;
    QRect m_frameBeforeFullScreen;

    int m_callDepth = 0;           // calls into the game in progress, nested by the frame loop
    QPointer<QDialog> m_openModal; // the message box or file dialog now shown
    bool m_closePending = false;   // a close waits for the game's calls to return
};

} // namespace rotavex
