// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/GameScreen.h"

#include "game/Commands.h"
#include "game/FrameLoop.h"
#include "game/HeadlessReplay.h"
#include "game/Options.h"
#include "game/PlayerInput.h"
#include "game/StageLoading.h"
#include "game/StartUp.h"
#include "stages/StageSetFile.h"
#include "support/Convert.h"
#include "support/TextDecoding.h"
#include "ui/FieldView.h"
#include "ui/HelpWindow.h"
#include "ui/KeyCodes.h"
#include "ui/Preferences.h"
#include "ui/Replay.h"
#include "ui/SidePanelPicture.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QScreen>
#include <QWindow>

namespace rotavex {

namespace {

constexpr int TimerIntervalMs = 1;

struct LabelSpec {
    const char* Name;
    const char* Text; // the heading's fixed text; the fields take theirs from the game
    PanelLabel Controls::*Field;
    QRect Box; // client pixels
    Qt::Alignment Align;
};

constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignTop;
constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignTop;

const LabelSpec LabelSpecs[] = {
    {"Label1", QT_TRANSLATE_NOOP("GameScreen", "ステージ名"), nullptr, {8, 8, 81, 17}, Left},
    {"StageName", nullptr, &Controls::StageName, StageNameBox, Left},
    {"Label3", QT_TRANSLATE_NOOP("GameScreen", "ステージ番号"), nullptr, {8, 72, 81, 17}, Left},
    {"Stage", nullptr, &Controls::Stage, {16, 96, 73, 17}, Right},
    {"Label5", QT_TRANSLATE_NOOP("GameScreen", "ハイスコア"), nullptr, {8, 128, 81, 17}, Left},
    {"HighScore", nullptr, &Controls::HighScore, {16, 152, 73, 17}, Right},
    {"Label7", QT_TRANSLATE_NOOP("GameScreen", "スコア"), nullptr, {8, 184, 81, 17}, Left},
    {"Score", nullptr, &Controls::Score, {16, 208, 73, 17}, Right},
    {"Label9", QT_TRANSLATE_NOOP("GameScreen", "残り時間"), nullptr, {8, 240, 81, 17}, Left},
    {"RemnantTime", nullptr, &Controls::RemnantTime, {16, 264, 73, 17}, Right},
};

const QString Japanese = QStringLiteral("ja");
const QString English = QStringLiteral("en");
const QString EnglishTranslation = QStringLiteral(":/i18n/rotavex_en.qm");

// The stage-name field's text before a set is loaded and after the set is lost is the game's
// start-up text: the window shows its translation. It must stay the text Controls starts with.
const char* const NotLoaded = QT_TRANSLATE_NOOP("GameScreen", "未読み込み");

// Put before the caption while a replay plays.
const char* const ReplayCaption = QT_TRANSLATE_NOOP("GameScreen", "リプレイ");

// The status tip of a zoom entry greyed because its window would not fit.
const char* const TooLargeForTheScreen =
    QT_TRANSLATE_NOOP("GameScreen", "この倍率ではウィンドウが画面に収まりません");

QString Tr(const char* source)
{
    return QCoreApplication::translate("GameScreen", source);
}

void SetTextColour(QLabel& label, QRgb colour)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, QColor(colour));
    label.setPalette(palette);
}

} // namespace

GameScreen::GameScreen(const ScreenDevices& devices)
    : m_messages(*this), m_pump(*this), m_cursor(*this), m_fileDialog(*this),
      m_game(GamePorts{m_messages, m_pump, m_cursor,
                       devices.Dialog ? *devices.Dialog : m_fileDialog, devices.Clock,
                       devices.Music, devices.Effects, devices.Profiles, m_directory})
{
    setObjectName(QStringLiteral("GameScreen"));
    Attach(m_game, m_recorder);
    Attach(m_game, m_ghost);
    // A fixed single border: no maximise button, and the layout fixes the size below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/rotavex-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/rotavex-32.png"), QSize(32, 32));
    setWindowIcon(icon);

    m_field = new FieldView(m_game, this);
    m_field->SetGhost(&m_ghost);
    m_field->setObjectName(QStringLiteral("Field"));
    setCentralWidget(m_field);
    BuildLabels();
    BuildMenus();
    // The window is as large as the menu bar over the 434 x 289 client area, and stays so.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    ShowFittingZooms();

    m_tmrMain.setInterval(TimerIntervalMs);
    connect(&m_tmrMain, &QTimer::timeout, this,
            [this] { CallGame([this] { OnTmrMain(m_game); }); });

    // The keys and buttons released while another window has the keyboard never reach this
    // one, and the cursor is the player's meanwhile. While a box of the game is open, the game
    // has them back when the box is closed (RunModal).
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (m_game.Closing) return;
        if (focus != windowHandle())
            CallGame([this] { FocusLost(m_game); });
        else if (!m_openModal)
            CallGame([this] { FocusBack(m_game); });
    });
    // Chosen in the Options menu: another application taking the focus pauses a live game; the
    // game's own boxes, dialogs and help window keep the application active and do not.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive) PauseWhenLeft();
            });

    // Key preview: every key of this window reaches the game before any widget sees it.
    QCoreApplication::instance()->installEventFilter(this);
    Present();
}

GameScreen::~GameScreen() = default;

void GameScreen::BuildLabels()
{
    const QFont font = PanelLabelFont();
    for (const LabelSpec& design : LabelSpecs) {
        QLabel* label = m_field->AddLabel();
        label->setObjectName(QString::fromLatin1(design.Name));
        label->setGeometry(design.Box);
        label->setAlignment(design.Align);
        label->setWordWrap(true);
        label->setFont(font);
        label->setTextFormat(Qt::PlainText);
        // Transparent: the side panel's picture shows through (the field draws the label over
        // it), and clicks reach the window.
        label->setAutoFillBackground(false);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        SetTextColour(*label, PanelTextColour);
        if (design.Field) {
            m_panelLabels.push_back({design.Field, label, {}, PanelTextColour});
        } else {
            label->setText(Tr(design.Text));
            m_headings.emplace_back(label, design.Text);
        }
    }
}

QAction* GameScreen::Translated(QAction* action, const char* source)
{
    action->setText(Tr(source));
    m_captions.emplace_back(action, source);
    return action;
}

template <class Parent>
QMenu* GameScreen::AddMenu(Parent* parent, const char* caption)
{
    QMenu* menu = parent->addMenu(QString());
    Translated(menu->menuAction(), caption);
    return menu;
}

QAction* GameScreen::AddEntry(QMenu* menu, const char* name, const char* caption,
                              MenuEntry MenuState::*entry, bool checkable,
                              const QKeySequence& shortcut)
{
    QAction* action = Translated(menu->addAction(QString()), caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(checkable);
    action->setShortcut(shortcut);
    if (entry) m_entries.emplace_back(entry, action);
    return action;
}

template <class Call>
void GameScreen::OnTriggered(QAction* action, Call&& call)
{
    // A checkable action flips its own mark before this runs; Present puts back the game's.
    connect(action, &QAction::triggered, this,
            [this, call = std::forward<Call>(call)] { CallGame([&] { call(m_game); }); });
}

void GameScreen::BuildMenus()
{
    using M = MenuState;
    QMenuBar* bar = menuBar();

    QMenu* file = AddMenu(bar, QT_TRANSLATE_NOOP("GameScreen", "ファイル(&F)"));
    file->setObjectName(QStringLiteral("mnuFile"));
    OnTriggered(AddEntry(file, "mnuStart", QT_TRANSLATE_NOOP("GameScreen", "スタート(&S)"),
                         &M::mnuStart, false, Qt::Key_F2),
                Start);
    OnTriggered(AddEntry(file, "mnuPause", QT_TRANSLATE_NOOP("GameScreen", "一時停止(&P)"),
                         &M::mnuPause, true, Qt::Key_F3),
                PauseOrResume);
    OnTriggered(AddEntry(file, "mnuGameOver", QT_TRANSLATE_NOOP("GameScreen", "中断(&O)"),
                         &M::mnuGameOver, false, Qt::Key_F12),
                Abort);
    file->addSeparator()->setObjectName(QStringLiteral("mnuHyphen1"));
    m_watchBest = AddEntry(file, "mnuWatchBest",
                           QT_TRANSLATE_NOOP("GameScreen", "ベストランを見る(&W)"), nullptr, false);
    connect(m_watchBest, &QAction::triggered, this, [this] { WatchKept(true); });
    m_watchLast =
        AddEntry(file, "mnuWatchLast", QT_TRANSLATE_NOOP("GameScreen", "直前のゲームを見る(&R)"),
                 nullptr, false);
    connect(m_watchLast, &QAction::triggered, this, [this] { WatchKept(false); });
    file->addSeparator()->setObjectName(QStringLiteral("mnuHyphenRuns"));
    OnTriggered(AddEntry(file, "mnuLoad",
                         QT_TRANSLATE_NOOP("GameScreen", "ステージデータのロード(&L)"), &M::mnuLoad,
                         false, QKeySequence(Qt::CTRL | Qt::Key_L)),
                LoadStageData);
    file->addSeparator()->setObjectName(QStringLiteral("mnuHyphen2"));
    QAction* quit = AddEntry(file, "mnuQuit", QT_TRANSLATE_NOOP("GameScreen", "終了(&Q)"),
                             &M::mnuQuit, false, QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* options = AddMenu(bar, QT_TRANSLATE_NOOP("GameScreen", "オプション(&O)"));
    options->setObjectName(QStringLiteral("mnuOption"));
    OnTriggered(AddEntry(options, "mnuKeyboard", QT_TRANSLATE_NOOP("GameScreen", "キーボード(&K)"),
                         &M::mnuKeyboard, true),
                ChooseKeyboard);
    OnTriggered(AddEntry(options, "mnuMouse", QT_TRANSLATE_NOOP("GameScreen", "マウス(&M)"),
                         &M::mnuMouse, true),
                ChooseMouse);
    options->addSeparator()->setObjectName(QStringLiteral("mnuHyphen3"));
    OnTriggered(
        AddEntry(options, "mnuBGM", QT_TRANSLATE_NOOP("GameScreen", "BGM(&B)"), &M::mnuBGM, true),
        ToggleBgm);
    OnTriggered(AddEntry(options, "mnuSound", QT_TRANSLATE_NOOP("GameScreen", "効果音(&S)"),
                         &M::mnuSound, true),
                ToggleSound);
    options->addSeparator()->setObjectName(QStringLiteral("mnuHyphen4"));

    QMenu* difficulty = AddMenu(options, QT_TRANSLATE_NOOP("GameScreen", "難易度(&D)"));
    difficulty->setObjectName(QStringLiteral("mnuDifMenu"));
    difficulty->menuAction()->setObjectName(QStringLiteral("mnuDif"));
    m_entries.emplace_back(&M::mnuDif, difficulty->menuAction());
    OnTriggered(AddEntry(difficulty, "mnuDifHard", QT_TRANSLATE_NOOP("GameScreen", "難しい(&H)"),
                         &M::mnuDifHard, true),
                ChooseHard);
    OnTriggered(AddEntry(difficulty, "mnuDifNormal", QT_TRANSLATE_NOOP("GameScreen", "普通(&N)"),
                         &M::mnuDifNormal, true),
                ChooseNormal);
    OnTriggered(AddEntry(difficulty, "mnuDifEasy", QT_TRANSLATE_NOOP("GameScreen", "簡単(&E)"),
                         &M::mnuDifEasy, true),
                ChooseEasy);

    QMenu* fps = AddMenu(options, QT_TRANSLATE_NOOP("GameScreen", "fps(&F)"));
    fps->setObjectName(QStringLiteral("mnuFPSMenu"));
    fps->menuAction()->setObjectName(QStringLiteral("mnuFPS"));
    m_entries.emplace_back(&M::mnuFPS, fps->menuAction());
    const struct {
        const char* Name;
        const char* Caption;
        MenuEntry MenuState::*Entry;
        std::int32_t Fps;
    } rates[] = {
        {"mnuFPSNowait", QT_TRANSLATE_NOOP("GameScreen", "NoWait(&N)"), &M::mnuFPSNowait, 0},
        {"mnuFPS30", QT_TRANSLATE_NOOP("GameScreen", "30fps(&3)"), &M::mnuFPS30, 30},
        {"mnuFPS10", QT_TRANSLATE_NOOP("GameScreen", "10fps(&1)"), &M::mnuFPS10, 10},
        {"mnuFPS5", QT_TRANSLATE_NOOP("GameScreen", "5fps(&5)"), &M::mnuFPS5, 5}};
    for (const auto& rate : rates) {
        const std::int32_t value = rate.Fps;
        OnTriggered(AddEntry(fps, rate.Name, rate.Caption, rate.Entry, true),
                    [value](Game& game) { ChooseFrameRate(game, value); });
    }

    // The block colours have no command; the submenu stays disabled.
    QMenu* blockColour = AddMenu(options, QT_TRANSLATE_NOOP("GameScreen", "ブロックの色(&C)"));
    blockColour->setObjectName(QStringLiteral("mnuBlockColorMenu"));
    blockColour->menuAction()->setObjectName(QStringLiteral("mnuBlockColor"));
    m_entries.emplace_back(&M::mnuBlockColor, blockColour->menuAction());
    const char* colourCaptions[] = {QT_TRANSLATE_NOOP("GameScreen", "壁A(&A)"),
                                    QT_TRANSLATE_NOOP("GameScreen", "壁B(&B)"),
                                    QT_TRANSLATE_NOOP("GameScreen", "アイテム(&I)"),
                                    QT_TRANSLATE_NOOP("GameScreen", "スタート(&S)"),
                                    QT_TRANSLATE_NOOP("GameScreen", "ゴール(&G)")};
    for (int i = 0; i < 5; ++i) {
        QAction* item = Translated(blockColour->addAction(QString()), colourCaptions[i]);
        item->setObjectName(QStringLiteral("mnuBlockColorChange%1").arg(i));
    }

    // Not a game option either: it shows something beside the game and changes nothing of it.
    options->addSeparator()->setObjectName(QStringLiteral("mnuHyphenGhost"));
    m_ghostEntry =
        Translated(options->addAction(QString()), QT_TRANSLATE_NOOP("GameScreen", "ゴースト(&G)"));
    m_ghostEntry->setObjectName(QStringLiteral("mnuGhost"));
    m_ghostEntry->setCheckable(true);
    connect(m_ghostEntry, &QAction::triggered, this, [this](bool on) {
        ShowGhost(on);
        Preferences preferences = LoadPreferences();
        preferences.Ghost = on;
        SavePreferences(preferences);
    });

    // Ours too: at its default a game runs on behind other windows and while minimised.
    m_pauseWhenInactiveEntry =
        Translated(options->addAction(QString()),
                   QT_TRANSLATE_NOOP("GameScreen", "フォーカスが外れたら一時停止(&U)"));
    m_pauseWhenInactiveEntry->setObjectName(QStringLiteral("mnuPauseWhenInactive"));
    m_pauseWhenInactiveEntry->setCheckable(true);
    connect(m_pauseWhenInactiveEntry, &QAction::triggered, this, [](bool on) {
        Preferences preferences = LoadPreferences();
        preferences.PauseWhenInactive = on;
        SavePreferences(preferences);
    });

    BuildLanguageMenu(options);
    options->addSeparator()->setObjectName(QStringLiteral("mnuHyphen5"));
    BuildZoomMenu(options);

    QMenu* help = AddMenu(bar, QT_TRANSLATE_NOOP("GameScreen", "ヘルプ(&H)"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    QAction* showHelp = AddEntry(help, "mnuShowHelp", QT_TRANSLATE_NOOP("GameScreen", "ヘルプ(&H)"),
                                 &M::mnuShowHelp, false, Qt::Key_F1);
    connect(showHelp, &QAction::triggered, this, &GameScreen::ShowHelp);
    OnTriggered(AddEntry(help, "mnuVersion", QT_TRANSLATE_NOOP("GameScreen", "バージョン情報(&V)"),
                         &M::mnuVersion, false),
                ShowVersion);
}

void GameScreen::BuildZoomMenu(QMenu* options)
{
    // The window's own choice, not the game's: it is there whatever the game is doing.
    QMenu* zoom = AddMenu(options, QT_TRANSLATE_NOOP("GameScreen", "拡大(&Z)"));
    zoom->setObjectName(QStringLiteral("mnuZoomMenu"));
    zoom->menuAction()->setObjectName(QStringLiteral("mnuZoom"));
    auto* factors = new QActionGroup(zoom);
    for (int factor = SmallestZoom; factor <= LargestZoom; ++factor) {
        QAction* entry = zoom->addAction(QStringLiteral("%1x(&%1)").arg(factor));
        entry->setObjectName(QStringLiteral("mnuZoom%1").arg(factor));
        entry->setCheckable(true);
        entry->setChecked(factor == m_field->Zoom());
        factors->addAction(entry);
        m_zoomEntries.push_back(entry);
        connect(entry, &QAction::triggered, this, [this, factor] {
            SetZoom(factor);
            RememberWindowChoices();
        });
    }
    // The screen may have changed since: the window was moved to another, or it was resized.
    connect(zoom, &QMenu::aboutToShow, this, &GameScreen::ShowFittingZooms);
    zoom->addSeparator();
    m_fullScreenEntry =
        Translated(zoom->addAction(QString()), QT_TRANSLATE_NOOP("GameScreen", "全画面(&F)"));
    m_fullScreenEntry->setObjectName(QStringLiteral("mnuFullScreen"));
    m_fullScreenEntry->setCheckable(true);
    m_fullScreenEntry->setShortcut(Qt::Key_F11);
    connect(m_fullScreenEntry, &QAction::triggered, this, [this](bool on) {
        SetFullScreen(on);
        RememberWindowChoices();
    });
}

void GameScreen::SetZoom(int factor)
{
    NoteFrame();
    factor = std::clamp(factor, SmallestZoom, LargestZoom);
    // One remembered from a larger screen, say.
    while (factor > SmallestZoom && !FitsOnScreen(factor))
        --factor;
    const QRect before = frameGeometry();
    m_field->SetZoom(factor);
    ZoomEntry(factor)->setChecked(true);
    if (!isFullScreen()) {
        adjustSize();
        if (isVisible()) KeepOnScreen(before);
    }
    // Before the window is shown the start-up centres it, and its frame is not known yet.
    m_fitWhenFramed = !isVisible() && factor > SmallestZoom;
    ShowFittingZooms();
    FollowZoom();
}

void GameScreen::SetFullScreen(bool on)
{
    m_fullScreenEntry->setChecked(on);
    if (on == isFullScreen()) return;
    if (on) {
        NoteFrame();
        m_frameBeforeFullScreen = frameGeometry();
        // The fixed size reaches the window manager as a minimum and a maximum size, which one
        // that honours them keeps to in full screen too: they are lifted meanwhile.
        layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        m_field->SetFullScreen(true);
        showFullScreen();
    } else {
        m_field->SetFullScreen(false);
        showNormal();
        layout()->setSizeConstraint(QLayout::SetFixedSize);
        adjustSize();
        // Back where it was, at the zoom chosen meanwhile: the size asked for above would
        // otherwise also ask for the full screen's place.
        KeepOnScreen(m_frameBeforeFullScreen);
    }
    FollowZoom();
}

QAction* GameScreen::ZoomEntry(int factor) const
{
    return m_zoomEntries.at(static_cast<std::size_t>(factor - SmallestZoom));
}

QSize GameScreen::WindowSizeAt(int factor) const
{
    const int width = ClientWidth * factor;
    return {width, ClientHeight * factor + menuBar()->heightForWidth(width)};
}

bool GameScreen::FitsOnScreen(int factor) const
{
    return FitsOn(WindowSizeAt(factor).grownBy(m_frameMargins), screen()->availableGeometry());
}

void GameScreen::ShowFittingZooms()
{
    for (int factor = SmallestZoom; factor <= LargestZoom; ++factor) {
        // 1x is the window as designed, offered whatever the screen.
        const bool fits = factor == SmallestZoom || FitsOnScreen(factor);
        QAction* entry = ZoomEntry(factor);
        entry->setEnabled(fits);
        entry->setStatusTip(fits ? QString() : Tr(TooLargeForTheScreen));
    }
}

void GameScreen::KeepOnScreen(const QRect& before)
{
    const QRect frame = PlaceInside(before, WindowSizeAt(m_field->Zoom()).grownBy(m_frameMargins),
                                    screen()->availableGeometry());
    if (frame.topLeft() != frameGeometry().topLeft()) move(frame.topLeft());
}

void GameScreen::NoteFrame()
{
    if (!isVisible() || isFullScreen()) return;
    const QRect frame = frameGeometry();
    const QRect window = geometry();
    m_frameMargins = {window.left() - frame.left(), window.top() - frame.top(),
                      frame.right() - window.right(), frame.bottom() - window.bottom()};
}

void GameScreen::FitOnceFramed()
{
    if (!m_fitWhenFramed || !isVisible() || isFullScreen()) return;
    NoteFrame();
    // Until the window manager has framed the window there is nothing to check it with; with
    // no window manager there is no frame, and the zoom was chosen on the window's own size.
    if (m_frameMargins.isNull()) return;
    m_fitWhenFramed = false;
    SetZoom(m_field->Zoom());
}

void GameScreen::RememberWindowChoices() const
{
    Preferences preferences = LoadPreferences();
    preferences.Zoom = m_field->Zoom();
    preferences.FullScreen = m_fullScreenEntry->isChecked();
    SavePreferences(preferences);
}

void GameScreen::FollowZoom()
{
    // Mouse mode counts client pixels: N screen pixels of motion are one at N x.
    m_cursor.SetScale(m_field->Factor());
    // A game in mouse mode holds the cursor at the window's centre, which has moved.
    if (HoldsTheCursor()) CallGame([this] { CaptureCursor(m_game); });
}

void GameScreen::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Full screen decides its factor from the screen's size once the window has it.
    if (isFullScreen()) FollowZoom();
    FitOnceFramed();
}

void GameScreen::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // The window manager's frame moves the window as it puts the frame around it.
    FitOnceFramed();
}

void GameScreen::BuildLanguageMenu(QMenu* options)
{
    // Not a game option: the game knows nothing of it, and it can be chosen at any time.
    options->addSeparator()->setObjectName(QStringLiteral("mnuHyphenLanguage"));
    QMenu* language = AddMenu(options, QT_TRANSLATE_NOOP("GameScreen", "言語(&L)"));
    language->setObjectName(QStringLiteral("mnuLanguageMenu"));
    language->menuAction()->setObjectName(QStringLiteral("mnuLanguage"));
    auto* group = new QActionGroup(language); // exclusive: one language is checked
    const struct {
        const char* Name;
        const char* Caption;
        QString Code;
    } languages[] = {{"mnuLangJa", QT_TRANSLATE_NOOP("GameScreen", "日本語(&J)"), Japanese},
                     {"mnuLangEn", QT_TRANSLATE_NOOP("GameScreen", "English(&E)"), English}};
    for (const auto& entry : languages) {
        QAction* action = Translated(language->addAction(QString()), entry.Caption);
        action->setObjectName(QString::fromLatin1(entry.Name));
        action->setCheckable(true);
        action->setChecked(entry.Code == m_language);
        group->addAction(action);
        const QString code = entry.Code;
        connect(action, &QAction::triggered, this, [this, code] { UseLanguage(code, true); });
        m_languageEntries.emplace_back(action, code);
    }
}

void GameScreen::UseLanguage(const QString& language, bool remember)
{
    const QString chosen = language == English ? English : Japanese;
    if (chosen == English) {
        if (m_english.isEmpty() && !m_english.load(EnglishTranslation))
            qWarning("rotavex: the English translation %s is missing",
                     qUtf8Printable(EnglishTranslation));
        QCoreApplication::installTranslator(&m_english);
    } else {
        QCoreApplication::removeTranslator(&m_english);
    }
    m_language = chosen;
    for (const auto& [action, code] : m_languageEntries)
        action->setChecked(code == chosen);
    // The translators' change reaches the windows as a posted event; the texts change now.
    Retranslate();
    if (m_help && m_help->isVisible()) m_help->ReplaceDocument(HelpDocument());

    if (remember) {
        Preferences preferences = LoadPreferences();
        preferences.Language = chosen;
        SavePreferences(preferences);
    }
}

void GameScreen::Retranslate()
{
    for (const auto& [action, source] : m_captions)
        action->setText(Tr(source));
    for (const auto& [label, source] : m_headings)
        label->setText(Tr(source));
    m_field->update();  // the field draws the headings
    ShowFittingZooms(); // their status tips
    if (m_help) m_help->Retranslate();
    Present(); // the stage-name field's start-up text
}

void GameScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || m_game.Closing) return;
    // Not every window system moves the keyboard focus as a window is minimised and restored.
    if (isMinimized()) {
        CallGame([this] { FocusLost(m_game); });
        PauseWhenLeft();
    } else if (QGuiApplication::focusWindow() == windowHandle() && !m_openModal) {
        CallGame([this] { FocusBack(m_game); });
    }
}

void GameScreen::RunStartUp(const std::string& programDir)
{
    const QRect screenArea = screen()->geometry(); // the whole screen, not the work area
    const QRect frame = frameGeometry();
    const WindowPosition centre =
        CentreOnScreen(screenArea.width(), screenArea.height(), frame.width(), frame.height());
    // The left edge first, then the top edge.
    move(screenArea.x() + centre.Left, y());
    move(screenArea.x() + centre.Left, screenArea.y() + centre.Top);

    m_game.SidePanel = MakeSidePanelPicture();
    CallGame([&] { StartUp(m_game, programDir); });
}

void GameScreen::LoadStageSetFromCommandLine(const std::string& path)
{
    CallGame([&] { LoadStageSet(m_game, path); });
}

void GameScreen::GoToStageFromCommandLine(std::int32_t n)
{
    CallGame([&] {
        // Without a set the load has said why already.
        if (!m_game.Ui.Menus.mnuStart.Enabled) return;
        if (n > m_game.Stage.StageCount) {
            m_game.Ports.Messages.Show(
                NoSuchStage(m_game.Stage.StageSetPath, m_game.Stage.StageCount, n));
            return;
        }
        LoadStage(m_game, n);
    });
}

void GameScreen::CallGameFunction(const std::function<void(Game&)>& call)
{
    CallGame([&] { call(m_game); });
}

void GameScreen::Present()
{
    // Presents come several times a frame and mostly change nothing: what the window shows is
    // compared with the game's before anything is converted, decoded or laid out.
    const Controls& ui = m_game.Ui;
    // A replay's game says so in the caption until it has ended.
    const bool replayShown = m_game.Replaying && ui.LinesVisible;
    if (ui.Caption != m_caption.Text || replayShown != m_caption.Replay ||
        (replayShown && m_caption.Language != m_language)) {
        m_caption = {ui.Caption, replayShown, m_language};
        QString caption = QString::fromStdString(ui.Caption);
        if (replayShown) caption = Tr(ReplayCaption) + QStringLiteral(" - ") + caption;
        setWindowTitle(caption);
    }
    ShowWatchEntries();

    QRegion changedLabels;
    for (PanelField& panel : m_panelLabels) {
        const PanelLabel& shown = ui.*panel.Field;
        bool changed = false;
        if (panel.Colour != shown.ForeColor) {
            panel.Colour = shown.ForeColor;
            SetTextColour(*panel.Label, shown.ForeColor);
            changed = true;
        }
        // Most presents change no label: then nothing is decoded or laid out. The stage-name
        // field's start-up text shows in the language chosen.
        const bool notLoaded = panel.Field == &Controls::StageName && shown.Text == NotLoaded;
        if (notLoaded ? panel.Shown != m_language.toStdString() + shown.Text
                      : panel.Shown != shown.Text) {
            panel.Shown = notLoaded ? m_language.toStdString() + shown.Text : shown.Text;
            panel.Label->setText(notLoaded ? Tr(NotLoaded) : QString::fromStdString(shown.Text));
            changed = true;
        }
        if (changed) changedLabels += panel.Label->geometry();
    }
    for (const auto& [entry, action] : m_entries) {
        const MenuEntry& state = ui.Menus.*entry;
        if (action->isEnabled() != state.Enabled) action->setEnabled(state.Enabled);
        if (action->isCheckable() && action->isChecked() != state.Checked)
            action->setChecked(state.Checked);
    }
    m_field->Refresh(changedLabels);
    m_game.SurfaceChanged = QRect();

    if (ui.tmrMainArmed && !m_tmrMain.isActive())
        m_tmrMain.start();
    else if (!ui.tmrMainArmed)
        m_tmrMain.stop();
}

template <class Call>
void GameScreen::CallGame(Call&& call)
{
    ++m_callDepth;
    call();
    --m_callDepth;
    if (m_game.Closing && m_callDepth == 0 && m_closePending) {
        close();
        return;
    }
    Present();
}

std::optional<std::int32_t> GameScreen::StageLoaded() const
{
    if (m_game.Stage.StageSetPath.empty()) return std::nullopt;
    return TextToLong(m_game.Ui.Stage.Text);
}

void GameScreen::ShowWatchEntries()
{
    // As Start: between games, with a run of the stage loaded kept.
    const std::optional<std::int32_t> stage = StageLoaded();
    const bool ready = m_game.Ui.Menus.mnuStart.Enabled && stage && !m_game.Closing;
    const std::string& setPath = m_game.Stage.StageSetPath;
    m_watchBest->setEnabled(ready && m_runs.HasBest(setPath, *stage, CurrentDifficulty(m_game)));
    m_watchLast->setEnabled(ready && m_runs.HasLast(setPath, *stage));
}

void GameScreen::WatchKept(bool best)
{
    const std::optional<std::int32_t> stage = StageLoaded();
    if (!stage) return;
    const std::string setPath = m_game.Stage.StageSetPath;
    const Difficulty difficulty = CurrentDifficulty(m_game);
    std::string problem;
    std::optional<Plan> run = best ? m_runs.Best(setPath, *stage, difficulty, problem)
                                   : m_runs.Last(setPath, *stage, problem);
    const std::string what = best ? "The best run of stage " + std::to_string(*stage) + " (" +
                                        std::string(DifficultyName(difficulty)) + ")"
                                  : "The last game of stage " + std::to_string(*stage);
    if (run) {
        if (const auto mismatch = RunMismatch(setPath, *run)) problem = *mismatch;
    }
    if (!problem.empty()) {
        CallGame(
            [&] { m_game.Ports.Messages.Show(what + " cannot be watched: " + problem + "."); });
        return;
    }
    if (run) Watch(std::move(*run));
}

void GameScreen::ShowGhost(bool on)
{
    m_ghostEntry->setChecked(on);
    m_ghost.SetOn(on);
    Present();
}

bool GameScreen::Watch(Plan run)
{
    if (m_watching) Detach(m_game, *m_watching);
    m_watching = std::make_unique<PlanPlayer>(std::move(run));
    return StartReplay(*this, *m_watching);
}

bool GameScreen::HoldsTheCursor() const
{
    return m_game.Play.Cursor == CursorHold::Held && !m_game.Closing;
}

void GameScreen::SetPauseWhenInactive(bool on)
{
    m_pauseWhenInactiveEntry->setChecked(on);
}

int GameScreen::RunModal(QDialog& dialog)
{
    // The box takes the keyboard and frees the pointer, whenever the window system says so; the
    // window has them back once the box is closed.
    CallGame([this] { FocusLost(m_game); });
    m_openModal = &dialog;
    const int result = dialog.exec();
    m_openModal = nullptr;
    if (!m_game.Closing) CallGame([this] { FocusBack(m_game); });
    return result;
}

void GameScreen::PauseWhenLeft()
{
    // A live game pauses as the Pause command would, which frees the cursor; the player
    // resumes with F3.
    const MenuState& menus = m_game.Ui.Menus;
    if (!m_pauseWhenInactiveEntry->isChecked() || m_game.Closing || !menus.mnuPause.Enabled ||
        menus.mnuPause.Checked)
        return;
    CallGame([this] { PauseOrResume(m_game); });
}

QString GameScreen::HelpDocument() const
{
    // The English help beside the Japanese one; without it, the Japanese one (in English prose).
    const QString folder = QFile::decodeName(QByteArray::fromStdString(m_game.Play.AppDir));
    const QString japanese = folder + QStringLiteral("Rotavx.html");
    const QString english = folder + QStringLiteral("Rotavx.en.html");
    return m_language == English && QFileInfo::exists(english) ? english : japanese;
}

void GameScreen::ShowHelp()
{
    if (!m_help) m_help = std::make_unique<HelpWindow>();
    m_help->ShowDocument(HelpDocument());
}

void GameScreen::closeEvent(QCloseEvent* event)
{
    if (!m_game.Closing) {
        // The music device is closed and a running loop ends after its current frame.
        ++m_callDepth;
        OnClosing(m_game);
        --m_callDepth;
    }
    if (m_callDepth > 0 || m_openModal) {
        // The game's code is still on the stack below this event: let it unwind first, with
        // its open box or dialog closed, and close for real once the outermost call returns.
        event->ignore();
        m_closePending = true;
        if (m_openModal) m_openModal->reject();
        return;
    }
    m_tmrMain.stop();
    if (m_help) m_help->close();
    event->accept();
}

bool GameScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Input arrives first at the window's native window, once per event, before it is passed
    // to a widget; events for other windows (boxes, dialogs, menus) are not the game's.
    // A replay drives the game's keys itself.
    const bool replaying = InputDrivenByObserver(m_game);
    if (watched == windowHandle() && !m_game.Closing && !replaying) HandleInput(event);
    return false; // never swallowed: menus and widgets still see every event
}

void GameScreen::HandleInput(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int code = VirtualKeyCode(key->key());
        if (code == 0) return;
        if (event->type() == QEvent::KeyPress) {
            // Auto-repeat presses count: each one moves or resizes once more.
            CallGame([&] { OnKeyDown(m_game, code); });
        } else if (!key->isAutoRepeat()) {
            // X11 repeats a held key as release-press pairs; only the real release ends it.
            CallGame([&] { OnKeyUp(m_game, code); });
        }
        return;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint inWindow = mouse->position().toPoint();
        if (!centralWidget()->geometry().contains(inWindow)) return; // the menu bar
        const int button = MouseButtonCode(static_cast<int>(mouse->button()));
        if (button != 0) CallGame([&] { OnMouseDown(m_game, button); });
        return;
    }
    case QEvent::MouseButtonRelease: CallGame([&] { OnMouseUp(m_game); }); return;
    default: return;
    }
}

} // namespace rotavex
