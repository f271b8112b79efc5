// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorWindow.h"

#include "editor/EditorMusic.h"
#include "editor/StageNamePreview.h"
#include "game/Plan.h"
#include "support/Convert.h"
#include "support/PathLookup.h"
#include "support/TextDecoding.h"
#include "support/TextHelpers.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace rotavex {

namespace {

// The timer's period for PollCheck, the one place that collects a check's progress and results, so
// the window can show them up to about this long after the job has them.
constexpr int PollIntervalMs = 100;
constexpr int DefaultOpacityPercent = 60;
// The largest values the game takes: "Time" is doubled on Easy within 32 bits.
constexpr int LargestTime = 1'073'741'823;
constexpr int LargestRadius = 1000;
// The upper end of the BGM box, whose numbers start at 1, so the box offers 1 to 6.
constexpr int MusicNumbers = 6;

// For text taken from the set's files, whose bytes need decoding first: names, file names and
// other key values. Text that is UTF-8 already, such as a problem message, goes through FromUtf8
// instead.
QString FromBytes(const std::string& bytes)
{
    return QString::fromStdString(DecodeToUtf8(bytes));
}

QString FromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// Turns a path into the bytes the file system uses, for code that takes std::string paths.
// QFile::decodeName is the way back, and a path that went through here must return that way, not
// through FromBytes.
std::string PathBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Used by the palette's buttons and by the status bar alike. The number in a name is the cell's
// own value, and a value without a case of its own falls to the default: 5 gives "white 5".
QString CellKindName(std::int32_t value)
{
    switch (value) {
    case CellEmpty: return QStringLiteral("free");
    case CellWallA: return QStringLiteral("wall 0");
    case CellWallB: return QStringLiteral("wall 1");
    case CellItem: return QStringLiteral("item 2");
    case CellStart: return QStringLiteral("start 8");
    case CellGoal: return QStringLiteral("goal 9");
    default: return QStringLiteral("white %1").arg(value);
    }
}

// Shows the indexes as the grid holds them, so the top left cell is row 0, column 0. Stage numbers
// differ: they are shown with one added.
QString PlaceText(CellPos cell)
{
    return QStringLiteral("row %1, column %2").arg(cell.Row).arg(cell.Column);
}

} // namespace

// Returns an empty path on Cancel, and the suffix is not added to it, so that callers can test
// isEmpty. Otherwise "caves" becomes "caves.sts", while "CAVES.STS" stays as typed because the
// comparison ignores case.
QString DialogPrompts::AskSetPath(QWidget* parent, const QString& title, const QString& folder)
{
    QString path =
        QFileDialog::getSaveFileName(parent, title, folder, QStringLiteral("Stage sets (*.sts)"));
    if (!path.isEmpty() && !path.endsWith(QStringLiteral(".sts"), Qt::CaseInsensitive))
        path += QStringLiteral(".sts");
    return path;
}

QString DialogPrompts::AskOpenPath(QWidget* parent, const QString& folder)
{
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open a stage set"), folder,
                                        QStringLiteral("Stage sets (*.sts);;All files (*)"));
}

QString DialogPrompts::AskPicture(QWidget* parent, const QString& folder)
{
    return QFileDialog::getOpenFileName(
        parent, QStringLiteral("Background picture"), folder,
        QStringLiteral("Pictures (*.png *.bmp *.gif *.jpg *.jpeg);;All files (*)"));
}

// A cancelled dialog gives a null string, and NewSet tests isNull for it. Replacing that with an
// empty but non-null string would make Cancel go on to create the set.
QString DialogPrompts::AskSetName(QWidget* parent, const QString& suggested)
{
    return QInputDialog::getText(parent, QStringLiteral("New stage set"),
                                 QStringLiteral("The set's name:"), QLineEdit::Normal, suggested);
}

// Whatever is neither Save nor Discard counts as Cancel, so the answer that loses nothing is the
// fallback.
EditorPrompts::Unsaved DialogPrompts::AskUnsaved(QWidget* parent, const QString& setName)
{
    const auto answer = QMessageBox::question(
        parent, QStringLiteral("rotavex-edit"),
        QStringLiteral("The stage set \"%1\" has unsaved changes. Save them?").arg(setName),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save) return Unsaved::Save;
    if (answer == QMessageBox::Discard) return Unsaved::Discard;
    return Unsaved::Cancel;
}

// Returns when the user closes the message. The box runs its own event loop until then, so timers
// such as the one behind PollCheck still fire while it is open.
void DialogPrompts::Tell(QWidget* parent, const QString& message)
{
    QMessageBox::information(parent, QStringLiteral("rotavex-edit"), message);
}

// The session starts on an empty model, so m_session is never null here; an empty Path is what
// stands for "no set open" throughout this class. The order of the steps matters: the canvas
// first, then the panels that use it, then the menus, and Attach once the widgets and actions it
// updates exist.
EditorWindow::EditorWindow(const EditorSetup& setup)
    : m_prompts(setup.Prompts), m_gameDir(setup.GameDir), m_dataDir(setup.DataDir),
      m_session(std::make_unique<EditSession>(StageSetModel{}))
{
    setObjectName(QStringLiteral("EditorWindow"));
    // Made without a parent: the scroll area in BuildMapArea takes ownership of it.
    // BuildProperties and BuildMenus already call it, so it has to exist before them.
    m_canvas = new MapCanvas(*m_session);
    auto* splitter = new QSplitter;
    splitter->addWidget(BuildStageList());
    splitter->addWidget(BuildMapArea());
    splitter->addWidget(BuildProperties());
    // Index 1 is the map area, which takes the extra width when the window grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({280, 700, 340});
    setCentralWidget(splitter);
    BuildMenus();
    // There from the start, so that its first message does not shift the map.
    statusBar()->showMessage(QString());

    // Set once for the window's life: the stage is looked up at each call, so the handler still
    // fits after another set is opened. Contains has to pass before At reads the cell.
    m_canvas->OnHover = [this](CellPos cell) {
        const StageEntry* stage = Current();
        if (!stage || !stage->Map->Cells.Contains(cell)) return;
        statusBar()->showMessage(PlaceText(cell) + QStringLiteral(": ") +
                                 CellKindName(stage->Map->Cells.At(cell)));
    };
    // Only prepared here. StartCheck starts the timer, and PollCheck stops it when the job has
    // finished.
    m_poll.setInterval(PollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, [this] { PollCheck(); });
    // Comes after BuildMenus because it ends in UpdateActions, whose lookups with at() throw for
    // an action that has not been added yet.
    Attach();
    resize(1360, 840);
}

EditorWindow::~EditorWindow()
{
    // The history announces its clearing as it goes, when the widgets it would update are gone.
    Detach(*m_session);
    // The games still playing copies of the set end with the editor, and say nothing more.
    for (QProcess* game : findChildren<QProcess*>()) {
        // Comes before the delete, because deleting a running QProcess kills it and its signals
        // would reach the window's handlers during destruction. It cuts only the connections whose
        // receiver is the window; the handler on destroyed that removes the game's copy of the set
        // has no receiver and still runs.
        QObject::disconnect(game, nullptr, this, nullptr);
        delete game;
    }
}

// Undoes what Attach connected. The session is a parameter because UseSession calls this for the
// old one when m_session already holds the new one. With no signal or slot named, disconnect drops
// both history connections at once, and Notify skips an empty OnChange.
void EditorWindow::Detach(EditSession& session)
{
    QObject::disconnect(&session.History(), nullptr, this, nullptr);
    session.OnChange = nullptr;
}

// Each action is stored in m_actions under the same name it gets as object name. The stage list's
// buttons, UpdateActions and ChoosePaintValue look actions up by these strings with at(), which
// throws for an unknown one, so a renamed action has to be renamed there too.
void EditorWindow::BuildMenus()
{
    // The name is copied into the object name and the map's key, so a caller may pass a pointer
    // into a local string, as the zoom loop does. The window is the connection's context, and a
    // handler may take triggered's checked flag, as the grid's does, or leave it out.
    const auto add = [this](QMenu* menu, const char* name, const QString& text,
                            const QKeySequence& keys, auto&& call) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, std::forward<decltype(call)>(call));
        m_actions[name] = action;
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, "NewSet", QStringLiteral("&New set..."), QKeySequence::New, [this] { NewSet(); });
    add(file, "Open", QStringLiteral("&Open..."), QKeySequence::Open, [this] {
        // Asked before the file dialog, because OpenSet itself replaces the session without
        // asking. Another caller of OpenSet has to make this call too if changes are to be kept.
        if (!AskToKeepChanges()) return;
        const QString path = m_prompts.AskOpenPath(this, QString());
        if (!path.isEmpty()) OpenSet(path);
    });
    add(file, "Save", QStringLiteral("&Save"), QKeySequence::Save, [this] { Save(); });
    add(file, "SaveAs", QStringLiteral("Save &As..."), QKeySequence::SaveAs, [this] { SaveAs(); });
    file->addSeparator();
    // Goes through close() so that closeEvent can ask about unsaved changes and still stop the
    // exit.
    add(file, "Quit", QStringLiteral("&Quit"), QKeySequence::Quit, [this] { close(); });

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // The handlers of Undo and Redo read m_session when they run, not when they are connected, so
    // they act on the set that is open at that moment.
    QAction* undo = add(edit, "Undo", QStringLiteral("&Undo"), QKeySequence::Undo,
                        [this] { m_session->History().undo(); });
    QAction* redo = add(edit, "Redo", QStringLiteral("&Redo"), QKeySequence::Redo,
                        [this] { m_session->History().redo(); });
    undo->setEnabled(false);
    redo->setEnabled(false);
    edit->addSeparator();
    add(edit, "Copy", QStringLiteral("&Copy selection"), QKeySequence::Copy, [this] { Copy(); });
    add(edit, "Paste", QStringLiteral("&Paste"), QKeySequence::Paste, [this] { Paste(); });
    add(edit, "ClearSelection", QStringLiteral("C&lear selection"), QKeySequence::Delete,
        [this] { ClearSelection(); });

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    // An action group is exclusive by default, so choosing one zoom unchecks the one before. The
    // tools and the palette below rely on the same.
    auto* zooms = new QActionGroup(this);
    for (int zoom = 1; zoom <= 4; ++zoom) {
        const std::string name = "Zoom" + std::to_string(zoom);
        // The digit keys follow one another from Key_0, so zoom 3 gets Ctrl+3.
        QAction* action = add(view, name.c_str(), QStringLiteral("%1x").arg(zoom),
                              QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + zoom)),
                              [this, zoom] { m_canvas->SetZoom(zoom); });
        action->setCheckable(true);
        action->setChecked(zoom == m_canvas->Zoom());
        zooms->addAction(action);
    }
    view->addSeparator();
    QAction* grid = add(view, "Grid", QStringLiteral("&Grid"), QKeySequence(Qt::CTRL | Qt::Key_G),
                        [this](bool on) { m_canvas->SetGridShown(on); });
    grid->setCheckable(true);
    // setChecked does not emit triggered, so this does not reach SetGridShown. The mark is right
    // only as long as the canvas itself starts with its grid shown.
    grid->setChecked(true);

    QMenu* stage = menuBar()->addMenu(QStringLiteral("S&tage"));
    add(stage, "AddStage", QStringLiteral("&Add"), QKeySequence(Qt::CTRL | Qt::Key_T),
        [this] { SelectStage(m_session->AddStage()); });
    add(stage, "DuplicateStage", QStringLiteral("&Duplicate"), QKeySequence(Qt::CTRL | Qt::Key_D),
        [this] {
            if (m_stage >= 0) SelectStage(m_session->DuplicateStage(m_stage));
        });
    add(stage, "DeleteStage", QStringLiteral("D&elete"), QKeySequence(), [this] {
        // Keeps the last stage in the set. UpdateActions disables the action in the same case.
        if (m_stage >= 0 && m_session->Set().Stages.size() > 1) m_session->DeleteStage(m_stage);
    });
    add(stage, "MoveUp", QStringLiteral("Move &up"), QKeySequence(Qt::CTRL | Qt::Key_Up), [this] {
        // The move reports a change, and OnChange then reselects the same index, which now holds
        // the neighbour. The second selection follows the stage that moved: from index 2 it goes
        // to 1, and from 0 it stays at 0.
        const int at = m_stage;
        m_session->MoveStage(at, -1);
        SelectStage(std::max(at - 1, 0));
    });
    add(stage, "MoveDown", QStringLiteral("Move do&wn"), QKeySequence(Qt::CTRL | Qt::Key_Down),
        [this] {
            // The counterpart of Move up: with four stages, index 2 is followed to 3, and 3 stays
            // at 3, the last index.
            const int at = m_stage;
            m_session->MoveStage(at, 1);
            SelectStage(std::min(at + 1, static_cast<int>(m_session->Set().Stages.size()) - 1));
        });
    stage->addSeparator();
    add(stage, "Check", QStringLiteral("&Check"), QKeySequence(Qt::Key_F5),
        [this] { CheckCurrentStage(); });
    add(stage, "CheckAll", QStringLiteral("Check a&ll"), QKeySequence(Qt::SHIFT | Qt::Key_F5),
        [this] { CheckAllStages(); });
    add(stage, "Play", QStringLiteral("&Play"), QKeySequence(Qt::Key_F6),
        [this] { Launch(false); });
    add(stage, "Watch", QStringLiteral("&Watch the plan"), QKeySequence(Qt::Key_F7),
        [this] { Launch(true); });

    // The tools and the palette.
    QToolBar* tools = addToolBar(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("Tools"));
    auto* toolGroup = new QActionGroup(this);
    const std::pair<const char*, EditTool> toolList[] = {
        {"Pencil", EditTool::Pencil},       {"Line", EditTool::Line},
        {"Rectangle", EditTool::Rectangle}, {"Filled", EditTool::FilledRectangle},
        {"Fill", EditTool::Fill},           {"Select", EditTool::Select},
    };
    for (const auto& [name, tool] : toolList) {
        QAction* action = tools->addAction(QString::fromLatin1(name));
        action->setObjectName(QStringLiteral("Tool") + QString::fromLatin1(name));
        action->setCheckable(true);
        // Only marks the button; the canvas is not told. The tool marked here has to be the one
        // the canvas starts with.
        action->setChecked(tool == EditTool::Pencil);
        toolGroup->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, tool = tool] { m_canvas->SetTool(tool); });
        m_actions[std::string("Tool") + name] = action;
    }
    tools->addSeparator();
    auto* palette = new QActionGroup(this);
    // Makes eleven actions, "Paint-1" to "Paint9". ChoosePaintValue builds the same names from a
    // value, so both have to cover the same range.
    for (std::int32_t value = -1; value <= 9; ++value) {
        QAction* action = tools->addAction(CellKindName(value));
        const std::string name = "Paint" + std::to_string(value);
        action->setObjectName(QString::fromStdString(name));
        action->setCheckable(true);
        action->setChecked(value == m_canvas->PaintValue());
        // The keys of the map characters: a digit, or space for a free cell.
        action->setShortcut(value == CellEmpty
                                ? QKeySequence(Qt::Key_Space)
                                : QKeySequence(static_cast<Qt::Key>(Qt::Key_0 + value)));
        palette->addAction(action);
        connect(action, &QAction::triggered, this, [this, value] { ChoosePaintValue(value); });
        m_actions[name] = action;
    }
}

// Builds the set's name field, the list and its buttons. The list's three columns are filled by
// FillStageList: the number counted from 1, the decoded name, and ParText. Rows stand in the order
// of the set's stages, so a row's index is the stage's index.
QWidget* EditorWindow::BuildStageList()
{
    auto* panel = new QWidget;
    panel->setMaximumWidth(300);
    auto* layout = new QVBoxLayout(panel);
    m_setName = new QLineEdit;
    m_setName->setObjectName(QStringLiteral("SetName"));
    // textEdited fires for the user's typing only, so the setText in FillStageList does not come
    // back as an edit of the set.
    connect(m_setName, &QLineEdit::textEdited, this,
            [this](const QString& text) { SetName(text); });
    layout->addWidget(new QLabel(QStringLiteral("Set name")));
    layout->addWidget(m_setName);
    m_stageList = new QTreeWidget;
    m_stageList->setObjectName(QStringLiteral("StageList"));
    m_stageList->setColumnCount(3);
    m_stageList->setHeaderLabels(
        {QStringLiteral("#"), QStringLiteral("Stage"), QStringLiteral("Par")});
    m_stageList->setRootIsDecorated(false);
    m_stageList->header()->setStretchLastSection(false);
    m_stageList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_stageList->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_stageList->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    connect(m_stageList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The list also changes its current item while it is cleared and refilled, and gives a
        // null item when it becomes empty. Neither is a choice by the user.
        if (m_showing || !item) return;
        SelectStage(m_stageList->indexOfTopLevelItem(item));
    });
    layout->addWidget(m_stageList);
    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, const char*> names[] = {{"AddStage", "Add"},
                                                         {"DuplicateStage", "Copy"},
                                                         {"DeleteStage", "Delete"},
                                                         {"MoveUp", "Up"},
                                                         {"MoveDown", "Down"}};
    for (const auto& [action, text] : names) {
        auto* button = new QPushButton(QString::fromLatin1(text));
        button->setObjectName(QStringLiteral("Button") + QString::fromLatin1(action));
        // The action is looked up at the click, not here, because m_actions is filled by
        // BuildMenus, which runs later. Triggering a disabled action does nothing, so the buttons
        // obey UpdateActions without being disabled themselves.
        connect(button, &QPushButton::clicked, this,
                [this, action = action] { m_actions.at(action)->trigger(); });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    return panel;
}

QWidget* EditorWindow::BuildMapArea()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    auto* scroll = new QScrollArea;
    // The scroll area becomes the canvas's owner and deletes it with itself.
    scroll->setWidget(m_canvas);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setBackgroundRole(QPalette::Dark);
    layout->addWidget(scroll, 1);
    m_warnings = new QLabel;
    m_warnings->setObjectName(QStringLiteral("Warnings"));
    m_warnings->setWordWrap(true);
    layout->addWidget(m_warnings);

    auto* check = new QHBoxLayout;
    m_difficulty = new QComboBox;
    m_difficulty->setObjectName(QStringLiteral("Difficulty"));
    // ChosenDifficulty reads the choice by its index, so this order has to stay in step with it: 0
    // is Hard, 1 Normal and 2 Easy.
    m_difficulty->addItems(
        {QStringLiteral("Hard"), QStringLiteral("Normal"), QStringLiteral("Easy")});
    m_difficulty->setCurrentIndex(1);
    check->addWidget(new QLabel(QStringLiteral("Difficulty")));
    check->addWidget(m_difficulty);
    auto* checkButton = new QPushButton(QStringLiteral("Check"));
    checkButton->setObjectName(QStringLiteral("CheckButton"));
    // Calls the method itself rather than the Check action, so the button stays clickable during a
    // check. StartCheck then returns at once because a job exists.
    connect(checkButton, &QPushButton::clicked, this, [this] { CheckCurrentStage(); });
    check->addWidget(checkButton);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("CheckProgress"));
    // Toward the check's bound of states kept.
    m_progress->setRange(0, static_cast<int>(CheckStateLimit));
    m_progress->setTextVisible(true);
    // Leaves the bar without text until PollCheck writes the stage, the states and the seconds
    // into it.
    m_progress->setFormat(QString());
    m_progress->hide();
    check->addWidget(m_progress, 1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("CancelCheck"));
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, [this] { CancelCheck(); });
    check->addWidget(m_cancel);
    layout->addLayout(check);
    m_verdict = new QLabel;
    m_verdict->setObjectName(QStringLiteral("Verdict"));
    m_verdict->setWordWrap(true);
    m_verdict->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_verdict);
    return panel;
}

QWidget* EditorWindow::BuildProperties()
{
    auto* panel = new QWidget;
    auto* form = new QFormLayout(panel);
    m_stageName = new QLineEdit;
    m_stageName->setObjectName(QStringLiteral("StageName"));
    // Runs at each keystroke, for user input only. SetKey takes bytes in the set's own encoding,
    // so a name that cannot be encoded is not stored: the set keeps the last name that could be,
    // while the field keeps what was typed.
    connect(m_stageName, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_stage < 0) return;
        const std::optional<std::string> bytes = EncodeForSet(m_session->Set(), text.toStdString());
        if (!bytes) {
            statusBar()->showMessage(QStringLiteral("The set is Shift-JIS, which has no place "
                                                    "for a character of this name."));
            return;
        }
        m_session->SetKey(m_stage, StageKey::StageName, *bytes);
    });
    form->addRow(QStringLiteral("StageName"), m_stageName);
    m_namePreview = new StageNamePreview;
    form->addRow(QStringLiteral("In the panel"), m_namePreview);

    // Makes a number box bound to one key of the current stage. The range is set before the
    // connection, because a new box holds 0 and a lower bound of 1 moves it, which would otherwise
    // be reported as a change.
    const auto spin = [this, form](const char* name, int low, int high, StageKey key) {
        auto* box = new QSpinBox;
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(low, high);
        connect(box, &QSpinBox::valueChanged, this, [this, key](int value) {
            // valueChanged also fires when ShowProperties fills the box. Without the m_showing
            // test, merely selecting a stage would record edits in its history.
            if (m_showing || m_stage < 0) return;
            m_session->SetKey(m_stage, key, LongToText(value));
        });
        form->addRow(QString::fromLatin1(name), box);
        return box;
    };
    // At the upper bound the doubled time is 2,147,483,646, one below the largest signed 32-bit
    // value; a bound one higher would overflow.
    m_time = spin("Time", 1, LargestTime, StageKey::Time);
    m_radius = spin("Radius", 1, LargestRadius, StageKey::Radius);

    m_cellSize = new QComboBox;
    m_cellSize->setObjectName(QStringLiteral("BlockSize"));
    // Filled before the connection, since adding the first item makes it current and would look
    // like a choice. Index 0 is large and 1 small, as SetCellSize and ShowProperties assume. Both
    // sizes cover the same board: 33 x 10 and 66 x 5 are 330 pixels, 29 x 10 and 58 x 5 are 290.
    m_cellSize->addItems({QStringLiteral("Large (10 pixels, 33 x 29)"),
                          QStringLiteral("Small (5 pixels, 66 x 58)")});
    connect(m_cellSize, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_showing) SetCellSize(index);
    });
    form->addRow(QStringLiteral("BlockSize"), m_cellSize);

    auto* picture = new QHBoxLayout;
    m_background = new QLineEdit;
    m_background->setObjectName(QStringLiteral("BG"));
    m_background->setReadOnly(true);
    picture->addWidget(m_background, 1);
    auto* choose = new QPushButton(QStringLiteral("Choose..."));
    choose->setObjectName(QStringLiteral("ChooseBG"));
    connect(choose, &QPushButton::clicked, this, [this] { ChooseBackground(); });
    picture->addWidget(choose);
    auto* none = new QPushButton(QStringLiteral("None"));
    none->setObjectName(QStringLiteral("ClearBG"));
    connect(none, &QPushButton::clicked, this, [this] {
        // An empty value is what LoadBackground takes as no picture. The change goes through the
        // session, so it can be undone.
        if (m_stage >= 0) m_session->SetKey(m_stage, StageKey::BG, "");
    });
    picture->addWidget(none);
    form->addRow(QStringLiteral("BG"), picture);
    m_opacity = new QSlider(Qt::Horizontal);
    m_opacity->setObjectName(QStringLiteral("MapOpacity"));
    m_opacity->setRange(0, 100);
    m_opacity->setValue(DefaultOpacityPercent);
    connect(m_opacity, &QSlider::valueChanged, this,
            [this](int percent) { m_canvas->SetMapOpacity(percent / 100.0); });
    // The slider got its value before it was connected, so the canvas has to be told once here.
    // Percent becomes a fraction: 60 gives 0.6. The opacity belongs to the view only and is
    // neither saved with the set nor undoable.
    m_canvas->SetMapOpacity(DefaultOpacityPercent / 100.0);
    form->addRow(QStringLiteral("Map over BG"), m_opacity);

    auto* music = new QHBoxLayout;
    m_bgm = new QSpinBox;
    m_bgm->setObjectName(QStringLiteral("BGM"));
    m_bgm->setRange(1, MusicNumbers);
    connect(m_bgm, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_showing || m_stage < 0) return;
        m_session->SetKey(m_stage, StageKey::BGM, LongToText(value));
    });
    music->addWidget(m_bgm);
    auto* play = new QPushButton(QStringLiteral("Play"));
    play->setObjectName(QStringLiteral("PlayMusic"));
    // One button both starts and stops, so its label is read from Playing after the call. Playing
    // tells which of Play and Stop was called last, not whether sound can still be heard.
    connect(play, &QPushButton::clicked, this, [this, play] {
        PlayMusic();
        play->setText(m_music && m_music->Playing() ? QStringLiteral("Stop")
                                                    : QStringLiteral("Play"));
    });
    music->addWidget(play);
    form->addRow(QStringLiteral("BGM"), music);

    auto* score = new QHBoxLayout;
    m_highScore = new QLabel;
    m_highScore->setObjectName(QStringLiteral("HighScore"));
    score->addWidget(m_highScore, 1);
    auto* reset = new QPushButton(QStringLiteral("Reset"));
    reset->setObjectName(QStringLiteral("ResetHighScore"));
    connect(reset, &QPushButton::clicked, this, [this] {
        // Recorded as an edit of the key like the others, so a reset score can be brought back
        // with Undo.
        if (m_stage >= 0) m_session->SetKey(m_stage, StageKey::HighScore, "0");
    });
    score->addWidget(reset);
    form->addRow(QStringLiteral("HighScore"), score);

    m_mapFile = new QLabel;
    m_mapFile->setObjectName(QStringLiteral("MapFile"));
    m_mapFile->setWordWrap(true);
    form->addRow(QStringLiteral("Map file"), m_mapFile);
    m_stageProblem = new QLabel;
    m_stageProblem->setObjectName(QStringLiteral("StageProblem"));
    m_stageProblem->setWordWrap(true);
    form->addRow(m_stageProblem);
    panel->setMinimumWidth(280);
    return panel;
}

// Replaces the open set. The running check goes first, because ShowResult would file its results
// under stages of the new set, and the stored results go because they are keyed by the old set's
// stage ids. The old session is destroyed when the method returns, after the canvas and the
// callbacks have moved to the new one.
void EditorWindow::UseSession(std::unique_ptr<EditSession> session)
{
    CancelCheck();
    m_job.reset();
    m_checked.clear();
    // The old session goes once nothing shows it any more.
    const std::unique_ptr<EditSession> old = std::exchange(m_session, std::move(session));
    Detach(*old);
    Attach();
}

// Connects the window to m_session and shows it from scratch. The canvas gets the session before
// SelectStage, which draws through it. Each call needs a Detach of the session that was connected
// before.
void EditorWindow::Attach()
{
    m_session->OnChange = [this](const SetChange& change) { OnChange(change); };
    m_canvas->SetSession(*m_session);
    // These signals cover what OnChange does not: cleanChanged when the history reaches or leaves
    // its saved state, and indexChanged when Undo or Redo may have become possible or impossible.
    connect(&m_session->History(), &QUndoStack::cleanChanged, this, [this] { UpdateTitle(); });
    connect(&m_session->History(), &QUndoStack::indexChanged, this, [this] { UpdateActions(); });
    // The index belongs to the previous set. Reset here, it keeps FillStageList from marking a row
    // before a stage has been selected.
    m_stage = -1;
    FillStageList();
    SelectStage(m_session->Set().Stages.empty() ? -1 : 0);
    UpdateTitle();
    UpdateActions();
    // The palette's keys go to the map, not into a name's field.
    m_canvas->setFocus();
}

// The pointer leads into the set's own list of stages. Do not keep it across an edit that adds,
// removes or moves stages; ask again instead. The bounds are tested because m_stage can lie past
// the end between a deletion and the next SelectStage.
StageEntry* EditorWindow::Current()
{
    auto& stages = m_session->MutableSet().Stages;
    if (m_stage < 0 || m_stage >= static_cast<int>(stages.size())) return nullptr;
    return &stages[static_cast<std::size_t>(m_stage)];
}

// The one way to change the current stage, which refreshes what depends on it. An index out of
// range is clamped, so callers need not test it: after deleting the last of four stages, index 3
// becomes 2. In an empty set it becomes -1, and -1 in a set with stages selects the first.
void EditorWindow::SelectStage(int stage)
{
    const int count = static_cast<int>(m_session->Set().Stages.size());
    stage = count == 0 ? -1 : std::clamp(stage, 0, count - 1);
    m_stage = stage;
    {
        // Without the blocker, setCurrentItem would emit currentItemChanged and lead back into
        // this method.
        const QSignalBlocker blocker(m_stageList);
        m_stageList->setCurrentItem(stage >= 0 ? m_stageList->topLevelItem(stage) : nullptr);
    }
    m_canvas->ShowStage(stage);
    if (const StageEntry* current = Current()) {
        // Results are found by the stage's id, not its place in the list. The tip's path from an
        // earlier check is drawn again when its stage is selected.
        const auto checked = m_checked.find(current->Id);
        if (checked != m_checked.end()) m_canvas->SetPlanPath(checked->second.Check.TipPath);
    }
    LoadBackground();
    ShowProperties();
    ShowWarnings();
    UpdateActions();
}

// Sets the value on the canvas and marks its button, so that the two agree whoever calls this. The
// value has to be one of the palette's, -1 to 9, or at() throws. setChecked does not emit
// triggered, so the button does not call back.
void EditorWindow::ChoosePaintValue(std::int32_t value)
{
    m_canvas->SetPaintValue(value);
    m_actions.at("Paint" + std::to_string(value))->setChecked(true);
}

// The session's report of an edit, an undo or a redo, answered by refreshing only what the kind of
// change can affect. Refresh comes before ShowWarnings, which reads the warnings from the canvas.
void EditorWindow::OnChange(const SetChange& change)
{
    switch (change.What) {
    case SetChange::Kind::Stages:
        FillStageList();
        // Selects the same index again, which also clamps it when the set has become shorter.
        SelectStage(m_stage);
        break;
    case SetChange::Kind::Keys:
        // The list is filled again for a change in any stage, since it shows the names. The
        // properties and the picture matter only if the stage is the current one.
        FillStageList();
        if (change.Stage == m_stage) {
            LoadBackground();
            ShowProperties();
            m_canvas->Refresh();
            ShowWarnings();
        }
        break;
    case SetChange::Kind::Cells:
        // Compares maps rather than stage indexes, because stages can share one: an edit made
        // through one stage has to show when another stage with the same map is current.
        if (const StageEntry* current = Current(); current && current->Map.get() == change.Map) {
            m_canvas->Refresh();
            ShowWarnings();
        }
        break;
    }
    UpdateTitle();
}

void EditorWindow::FillStageList()
{
    const QSignalBlocker blocker(m_stageList);
    // Tells the handlers that the widgets are being filled by the program. It is a plain flag, not
    // a counter: ShowProperties sets and clears it too, so neither method may call the other
    // halfway, or the flag would drop too early.
    m_showing = true;
    m_stageList->clear();
    const auto& stages = m_session->Set().Stages;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        auto* item = new QTreeWidgetItem(m_stageList);
        item->setText(0, QString::number(i + 1));
        item->setText(1, FromBytes(stages[i].Value(StageKey::StageName)));
        item->setText(2, ParText(static_cast<int>(i)));
    }
    if (m_stage >= 0 && m_stage < m_stageList->topLevelItemCount())
        m_stageList->setCurrentItem(m_stageList->topLevelItem(m_stage));
    // Typing a set name comes back here through OnChange at each keystroke. Setting the text again
    // would move the cursor to the end, so a field that has the focus is left alone.
    if (!m_setName->hasFocus()) m_setName->setText(FromBytes(m_session->Set().SetName));
    m_showing = false;
}

// The list's Par column: empty for a stage without a stored result, otherwise what its last check
// found. A score of 1200 in 340 frames reads "1200 (340 frames)", followed by "or more" if the
// search did not complete. Score is dereferenced only for the Clearable outcome.
QString EditorWindow::ParText(int stage) const
{
    const auto& stages = m_session->Set().Stages;
    if (stage < 0 || stage >= static_cast<int>(stages.size())) return {};
    const auto checked = m_checked.find(stages[static_cast<std::size_t>(stage)].Id);
    if (checked == m_checked.end()) return {};
    const StageCheck& check = checked->second.Check;
    switch (check.Verdict) {
    case StageCheck::Outcome::Clearable:
        return QStringLiteral("%1 (%2 frames)%3")
            .arg(*check.Score)
            .arg(check.Frames)
            .arg(check.Complete ? QString() : QStringLiteral(" or more"));
    case StageCheck::Outcome::NotClearable: return QStringLiteral("not clearable");
    case StageCheck::Outcome::Unknown: break;
    }
    return QStringLiteral("unknown");
}

// Fills the property fields from the current stage, or clears and disables them when there is
// none. The fields report changes even when the program sets them, so m_showing stays true for the
// whole method.
void EditorWindow::ShowProperties()
{
    m_showing = true;
    const StageEntry* stage = Current();
    for (QWidget* widget : std::initializer_list<QWidget*>{m_stageName, m_time, m_radius,
                                                           m_cellSize, m_background, m_bgm})
        widget->setEnabled(stage != nullptr);
    if (stage) {
        const QString name = FromBytes(stage->Value(StageKey::StageName));
        // While a name is typed, each keystroke leads back here through OnChange. Setting an equal
        // text would still move the cursor, so it is skipped.
        if (m_stageName->text() != name) m_stageName->setText(name);
        m_namePreview->ShowName(name);
        // A value that cannot be read as a number is shown as 1. That is display only: the stage
        // keeps its own text until the user changes the box.
        m_time->setValue(TextToLong(stage->Value(StageKey::Time)).value_or(1));
        m_radius->setValue(TextToLong(stage->Value(StageKey::Radius)).value_or(1));
        m_cellSize->setCurrentIndex(stage->BlockSize() == SmallBlockSize ? 1 : 0);
        m_background->setText(FromBytes(stage->Value(StageKey::BG)));
        m_bgm->setValue(TextToLong(stage->Value(StageKey::BGM)).value_or(1));
        const std::string& score = stage->Value(StageKey::HighScore);
        m_highScore->setText(score.empty() ? QStringLiteral("0") : FromBytes(score));

        QString file = FromBytes(stage->Value(StageKey::FileName));
        // The list includes the current stage, so sharing begins at two entries and the stage
        // itself is left out of the text. If indexes 0 and 2 share a map and 0 is current, the
        // line names stage 3.
        const std::vector<int> sharing = StagesSharingMap(m_session->Set(), m_stage);
        if (sharing.size() > 1) {
            QStringList others;
            for (const int other : sharing) {
                if (other != m_stage) others << QString::number(other + 1);
            }
            file += QStringLiteral("\nShared with stage %1: an edit shows in each, and the file "
                                   "is saved once.")
                        .arg(others.join(QStringLiteral(", ")));
        }
        if (!stage->Map->Problem.empty())
            file += QStringLiteral("\n") + FromUtf8(stage->Map->Problem);
        m_mapFile->setText(file);
        const StageInFile* inFile = InFile(m_session->Set(), *stage);
        m_stageProblem->setText(inFile ? FromUtf8(inFile->Problem) : QString());
    } else {
        m_stageName->clear();
        m_namePreview->ShowName(QString());
        m_mapFile->clear();
        m_stageProblem->clear();
        m_highScore->clear();
    }
    m_showing = false;
}

// Puts the canvas's warnings into words, so the canvas has to show the current stage in its
// present form first: callers run ShowStage or Refresh before this. UsedStart is dereferenced only
// where there is more than one start cell.
void EditorWindow::ShowWarnings()
{
    const StageEntry* stage = Current();
    if (!stage) {
        m_warnings->clear();
        return;
    }
    const MapWarnings& warnings = m_canvas->Warnings();
    QStringList lines;
    if (warnings.Starts.empty()) {
        lines << QStringLiteral("No start cell (8): the game has nowhere to put the pivot.");
    } else if (warnings.Starts.size() > 1) {
        lines << QStringLiteral("%1 start cells: the game uses the last in row order, at %2; the "
                                "others are crossed out.")
                     .arg(warnings.Starts.size())
                     .arg(PlaceText(*UsedStart(warnings)));
    }
    if (!warnings.HasGoal)
        lines << QStringLiteral("No goal cell (9): the stage cannot be cleared.");
    if (!warnings.ThinWalls.empty()) {
        lines << QStringLiteral("%1 wall cells (hatched) are thinner than the tip's largest step "
                                "at the starting radius, %2 pixels: the tip can jump them.")
                     .arg(warnings.ThinWalls.size())
                     .arg(warnings.TipStep, 0, 'f', 1);
    }
    m_warnings->setText(lines.join(QStringLiteral("\n")));
}

// The "[*]" in the title is Qt's placeholder for the mark of unsaved changes, which
// setWindowModified shows or hides. The title without a set has no placeholder, so the window is
// never marked modified in that case.
void EditorWindow::UpdateTitle()
{
    const StageSetModel& set = m_session->Set();
    QString title = QStringLiteral("rotavex-edit");
    if (!set.Path.empty()) {
        title = FromBytes(set.SetName) + QStringLiteral(" (") +
                QFile::decodeName(QByteArray::fromStdString(set.Path)) +
                QStringLiteral(")[*] - rotavex-edit");
    }
    setWindowTitle(title);
    setWindowModified(!set.Path.empty() && m_session->Modified());
}

// Works out afresh what can be used, from the set, the selected stage, a running check and the
// history. Call it after any of these changes; nothing else enables the actions again.
void EditorWindow::UpdateActions()
{
    const bool open = !m_session->Set().Path.empty();
    const bool stage = m_stage >= 0;
    const int count = static_cast<int>(m_session->Set().Stages.size());
    for (const char* name : {"Save", "SaveAs", "AddStage"})
        m_actions.at(name)->setEnabled(open);
    for (const char* name : {"DuplicateStage", "Play", "Copy", "Paste", "ClearSelection"})
        m_actions.at(name)->setEnabled(stage);
    m_actions.at("DeleteStage")->setEnabled(stage && count > 1);
    m_actions.at("MoveUp")->setEnabled(stage && m_stage > 0);
    m_actions.at("MoveDown")->setEnabled(stage && m_stage + 1 < count);
    m_actions.at("Check")->setEnabled(stage && !m_job);
    m_actions.at("CheckAll")->setEnabled(count > 0 && !m_job);
    const StageEntry* current =
        stage ? &m_session->Set().Stages[static_cast<std::size_t>(m_stage)] : nullptr;
    // Watch needs a stored plan for this stage. Whether the set has changed since that check is
    // tested later, in Launch, which then tells the user why it refuses.
    m_actions.at("Watch")->setEnabled(current && m_checked.contains(current->Id) &&
                                      m_checked.at(current->Id).Check.Plan.has_value());
    m_actions.at("Redo")->setEnabled(m_session->History().canRedo());
    m_actions.at("Undo")->setEnabled(m_session->History().canUndo());
    m_setName->setEnabled(open);
}

// A picture chosen from outside the set's folder is read from its source until a save has copied
// it, so PicturesToCopy is looked at first. A file that cannot be loaded leaves the image null,
// which reaches the canvas just as no picture does.
void EditorWindow::LoadBackground()
{
    const StageEntry* stage = Current();
    QImage picture;
    if (stage && !stage->Value(StageKey::BG).empty()) {
        const StageSetModel& set = m_session->Set();
        const std::string& name = stage->Value(StageKey::BG);
        const auto chosen = set.PicturesToCopy.find(name);
        const std::string path =
            chosen != set.PicturesToCopy.end() ? chosen->second : ResolveStagePath(set.Dir + name);
        picture.load(QFile::decodeName(QByteArray::fromStdString(path)));
    }
    m_canvas->SetBackground(picture);
}

// True means that the caller may drop the current session. A save that fails gives false like
// Cancel, so the changes are not lost with it. The empty session the window starts with has no
// path and is dropped without a question.
bool EditorWindow::AskToKeepChanges()
{
    if (m_session->Set().Path.empty() || !m_session->Modified()) return true;
    switch (m_prompts.AskUnsaved(this, FromBytes(m_session->Set().SetName))) {
    case EditorPrompts::Unsaved::Save: return Save();
    case EditorPrompts::Unsaved::Discard: return true;
    case EditorPrompts::Unsaved::Cancel: break;
    }
    return false;
}

// The current session is not touched until both dialogs are answered, so cancelling either one
// leaves the open set as it was.
bool EditorWindow::NewSet()
{
    if (!AskToKeepChanges()) return false;
    const QString path = m_prompts.AskSetPath(this, QStringLiteral("New stage set"), QString());
    if (path.isEmpty()) return false;
    // Suggests the file's name without its last suffix: "caves.old.sts" gives "caves.old".
    const QString name = m_prompts.AskSetName(this, QFileInfo(path).completeBaseName());
    if (name.isNull()) return false;
    // Made absolute at once, because playing music moves the process's current directory and a
    // relative path would then lead elsewhere.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    auto session =
        std::make_unique<EditSession>(NewStageSet(PathBytes(absolute), name.toStdString()), false);
    session->AddStage();
    // A new set starts with one stage; its first save writes it, so that step is no undo.
    session->History().clear();
    UseSession(std::move(session));
    return true;
}

// The open session is replaced only once the new set has been read; if that fails, it stays.
// Unsaved changes are not asked about here.
bool EditorWindow::OpenSet(const QString& path)
{
    std::string problem;
    std::optional<StageSetModel> set = OpenStageSet(PathBytes(path), problem);
    if (!set) {
        m_prompts.Tell(this, FromUtf8(problem));
        return false;
    }
    // The game's own messages for what it would refuse; the rest of the set is shown.
    QStringList problems;
    // The messages are collected before the set is moved into its session below, and told after it
    // is shown, so the user sees the set they speak of.
    if (!set->Problem.empty()) problems << FromUtf8(set->Problem);
    for (const auto& [id, stage] : set->InFile) {
        if (!stage.Problem.empty()) problems << FromUtf8(stage.Problem);
    }
    UseSession(std::make_unique<EditSession>(std::move(*set)));
    if (!problems.isEmpty()) m_prompts.Tell(this, problems.join(QStringLiteral("\n\n")));
    return true;
}

bool EditorWindow::Save()
{
    const StageSetModel& set = m_session->Set();
    if (set.Path.empty()) return false;
    std::string problem;
    if (!m_session->Save(set.Path, problem)) {
        m_prompts.Tell(this, FromUtf8(problem));
        return false;
    }
    statusBar()->showMessage(QStringLiteral("Saved."));
    ShowProperties();
    // Needed even though cleanChanged updates the title: a new set without edits has a clean
    // history already, so its first save emits no such signal.
    UpdateTitle();
    return true;
}

bool EditorWindow::SaveAs()
{
    if (m_session->Set().Path.empty()) return false;
    const QString path =
        m_prompts.AskSetPath(this, QStringLiteral("Save the stage set as"),
                             QFile::decodeName(QByteArray::fromStdString(m_session->Set().Dir)));
    if (path.isEmpty()) return false;
    std::string problem;
    if (!m_session->Save(PathBytes(QFileInfo(path).absoluteFilePath()), problem)) {
        m_prompts.Tell(this, FromUtf8(problem));
        return false;
    }
    ShowProperties();
    UpdateTitle();
    return true;
}

// Called at each keystroke in the name field. A name that the set's encoding cannot hold is not
// stored, and the set keeps the last one that could be.
void EditorWindow::SetName(const QString& name)
{
    const std::optional<std::string> bytes = EncodeForSet(m_session->Set(), name.toStdString());
    if (bytes) m_session->SetSetName(*bytes);
}

// Index 1 is the small size, as in the combo box. Only merging can lose detail, as splitting makes
// four equal cells of one; 0 also comes back when the stage already had that size.
void EditorWindow::SetCellSize(int index)
{
    if (m_stage < 0) return;
    const int lost =
        m_session->SwitchBlockSize(m_stage, index == 1 ? SmallBlockSize : LargeBlockSize);
    statusBar()->showMessage(
        lost > 0 ? QStringLiteral("Merging lost detail in %1 cells, where the four small cells "
                                  "were not all alike (Undo brings them back).")
                       .arg(lost)
                 : QStringLiteral("The map was converted without loss."));
}

void EditorWindow::ChooseBackground()
{
    if (m_stage < 0) return;
    const StageSetModel& set = m_session->Set();
    const QString folder = QFile::decodeName(QByteArray::fromStdString(set.Dir));
    const QString chosen = m_prompts.AskPicture(this, folder);
    if (chosen.isEmpty()) return;
    const QFileInfo info(chosen);
    const QString relative = QDir(folder).relativeFilePath(info.absoluteFilePath());
    // A picture in the set's folder or below it is named relative to the folder and not copied.
    // With the set in /sets, /sets/bg/a.png becomes "bg/a.png", while /pics/a.png becomes
    // "../pics/a.png" and is treated as coming from outside. The path stays absolute if it is on
    // another Windows drive, hence the second test.
    if (!relative.startsWith(QStringLiteral("..")) && !QDir::isAbsolutePath(relative)) {
        m_session->ChoosePicture(m_stage, PathBytes(relative), "");
        return;
    }
    // From elsewhere: copied into the set's folder when the set is saved.
    m_session->ChoosePicture(m_stage, PathBytes(info.fileName()),
                             PathBytes(info.absoluteFilePath()));
    statusBar()->showMessage(QStringLiteral("The picture is copied into the set's folder when "
                                            "the set is saved."));
}

Difficulty EditorWindow::ChosenDifficulty() const
{
    switch (m_difficulty->currentIndex()) {
    case 0: return Difficulty::Hard;
    case 2: return Difficulty::Easy;
    default: return Difficulty::Normal;
    }
}

// The check counts stages from 1 and m_stage from 0. ShowResult takes the one off again.
void EditorWindow::CheckCurrentStage()
{
    if (m_stage >= 0) StartCheck({m_stage + 1});
}

void EditorWindow::CheckAllStages()
{
    std::vector<int> stages;
    for (std::size_t i = 0; i < m_session->Set().Stages.size(); ++i)
        stages.push_back(static_cast<int>(i) + 1);
    if (!stages.empty()) StartCheck(stages);
}

// Writes the set as it is in memory, unsaved edits included, into a temporary folder. The folder
// is deleted with its QTemporaryDir, so whoever uses SetPath has to keep Folder alive as long. On
// failure the user is told, with refusal as the start of the message, and the caller just returns.
std::optional<EditorWindow::ScratchSet> EditorWindow::CopyToScratch(const QString& refusal)
{
    auto folder = std::make_unique<QTemporaryDir>();
    std::string problem;
    std::optional<std::string> path =
        folder->isValid() ? WriteScratchCopy(m_session->Set(), PathBytes(folder->path()), problem)
                          : std::nullopt;
    if (!path) {
        m_prompts.Tell(this, refusal + FromUtf8(problem));
        return std::nullopt;
    }
    return ScratchSet{std::move(folder), std::move(*path)};
}

// Checks the given stages, counted from 1, one job at a time. The job reads a copy of the set, so
// editing can go on meanwhile, and it takes over the folder that holds the copy. The difficulty is
// read once here; changing the box later does not affect a running check.
void EditorWindow::StartCheck(std::vector<int> stages)
{
    if (m_job) return;
    std::optional<ScratchSet> copy = CopyToScratch(QStringLiteral("The stage cannot be checked: "));
    if (!copy) return;
    m_job = std::make_unique<CheckJob>(std::move(copy->Folder), copy->SetPath, std::move(stages),
                                       ChosenDifficulty());
    m_job->Start();
    m_progress->setValue(0);
    m_progress->show();
    m_cancel->show();
    m_verdict->setText(QStringLiteral("Checking..."));
    m_poll.start();
    UpdateActions();
}

// Only asks the job to stop. The job stays until PollCheck finds it finished, so a cancelled stage
// can still deliver what was found so far.
void EditorWindow::CancelCheck()
{
    if (m_job) m_job->Cancel();
}

void EditorWindow::PollCheck()
{
    if (!m_job) return;
    // The bar ignores a value above its maximum, so the count is capped to leave the bar full
    // instead of stuck at an earlier value.
    m_progress->setValue(static_cast<int>(std::min(m_job->States(), CheckStateLimit)));
    m_progress->setFormat(QStringLiteral("Stage %1: %2 states, %3 s")
                              .arg(m_job->CurrentStage())
                              .arg(m_job->States())
                              .arg(m_job->Seconds(), 0, 'f', 1));
    for (auto& [stage, check] : m_job->TakeResults())
        ShowResult(stage, check);
    // The results are taken once more after this test, because the last ones may have arrived
    // between the first taking and the job's finish. The job may be dropped only after that, as
    // ShowResult still reads the difficulty from it.
    if (!m_job->Finished()) return;
    for (auto& [stage, check] : m_job->TakeResults())
        ShowResult(stage, check);
    m_job.reset();
    m_poll.stop();
    m_progress->hide();
    m_cancel->hide();
    UpdateActions();
}

// Stores one result and shows it; stage counts from 1. The bounds are tested because stages may
// have been deleted while the check ran. Needs m_job, so PollCheck calls it before dropping the
// job. After a check of several stages the text is that of the last result, and the list holds the
// others.
void EditorWindow::ShowResult(int stage, const StageCheck& check)
{
    const auto& stages = m_session->Set().Stages;
    if (stage < 1 || stage > static_cast<int>(stages.size())) return;
    const int id = stages[static_cast<std::size_t>(stage - 1)].Id;
    // The history's index is kept with the result so that Launch can tell whether the set has
    // changed since.
    m_checked[id] = {check, m_job->CheckedDifficulty(), m_session->History().index()};
    QString text;
    if (!check.Problem.empty()) {
        // A problem takes the place of a verdict, so it is tested first. In the Clearable text,
        // Score may be dereferenced, and the ending depends on whether the search was complete,
        // cancelled or stopped for another reason.
        text = FromUtf8(check.Problem);
    } else if (check.Verdict == StageCheck::Outcome::Clearable) {
        text = QStringLiteral("Stage %1 is clearable: best score %2 in %3 frames; the search "
                              "was %4.")
                   .arg(stage)
                   .arg(*check.Score)
                   .arg(check.Frames)
                   .arg(check.Complete    ? QStringLiteral("complete, so no plan scores more")
                        : check.Cancelled ? QStringLiteral("cancelled, so a plan may score more")
                                          : QStringLiteral("cut short, so a plan may score more"));
    } else if (check.Verdict == StageCheck::Outcome::NotClearable) {
        text = QStringLiteral("Stage %1 is not clearable: every plan was tried.").arg(stage);
    } else {
        text = QStringLiteral("Stage %1: unknown, the search %2 after %3 states.")
                   .arg(stage)
                   .arg(check.Cancelled ? QStringLiteral("was cancelled")
                                        : QStringLiteral("reached its bound"))
                   .arg(check.States);
    }
    text += QStringLiteral(" (%1 states, %2 s)").arg(check.States).arg(check.Seconds, 0, 'f', 1);
    m_verdict->setText(text);
    if (stage - 1 == m_stage) m_canvas->SetPlanPath(check.TipPath);
    FillStageList();
    UpdateActions();
}

QString EditorWindow::VerdictText() const
{
    return m_verdict->text();
}

void EditorWindow::Launch(bool watch)
{
    const StageEntry* stage = Current();
    if (!stage) return;
    std::optional<Plan> plan;
    if (watch) {
        const auto checked = m_checked.find(stage->Id);
        if (checked == m_checked.end() || !checked->second.Check.Plan) return;
        if (checked->second.UndoIndex != m_session->History().index()) {
            m_prompts.Tell(this, QStringLiteral("The set changed since this stage was checked: "
                                                "check it again to watch its plan."));
            return;
        }
        plan = checked->second.Check.Plan;
    }
    // A copy of the set as it is now: the game plays the unsaved edits and never writes the
    // set's high scores.
    std::optional<ScratchSet> copy = CopyToScratch(QStringLiteral("The stage cannot be played: "));
    if (!copy) return;
    std::unique_ptr<QTemporaryDir>& folder = copy->Folder;
    std::string problem;
    QStringList arguments;
    if (plan) {
        const std::string planPath = PathBytes(folder->path()) + "/stage.plan";
        plan->SetFileName = "set.sts";
        if (!WritePlanFile(planPath, *plan, problem)) {
            m_prompts.Tell(this, FromUtf8(problem));
            return;
        }
        arguments << QStringLiteral("--replay") << QFile::decodeName(planPath.c_str());
    } else {
        arguments << QStringLiteral("--stage") << QString::number(m_stage + 1);
    }
    arguments << QFile::decodeName(copy->SetPath.c_str());
    auto* process = new QProcess(this);
    // The copy lives as long as the game that plays it, or the window, whichever ends first.
    QTemporaryDir* copyFolder = folder.release();
    connect(process, &QObject::destroyed, [copyFolder] { delete copyFolder; });
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        m_prompts.Tell(this,
                       QStringLiteral("The game cannot be started: ") + process->errorString());
        process->deleteLater();
    });
    // The runs the game records of the copy are kept beside it and end with it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), copyFolder->path());
    process->setProcessEnvironment(environment);
    const QString program = m_gameDir + QStringLiteral("/rotavex");
    m_lastLaunch = QStringList{program} + arguments;
    m_lastLaunchDataHome = copyFolder->path();
    process->start(program, arguments);
}

// The clipboard belongs to the window, not to the system or the session, so cells can be pasted
// into another stage or into a set opened later.
void EditorWindow::Copy()
{
    const StageEntry* stage = Current();
    const auto selection = m_canvas->Selection();
    if (!stage || !selection) return;
    m_clipboard = CopyPatch(stage->Map->Cells, selection->first, selection->second);
    statusBar()->showMessage(
        QStringLiteral("Copied %1 x %2 cells.").arg(m_clipboard->Columns).arg(m_clipboard->Rows));
}

// Pastes at the selection's top left corner, whichever way it was dragged: from (5, 7) to (2, 9)
// gives (2, 7). Without a selection the place is (0, 0). The new selection's end is inclusive,
// hence the -1: three rows pasted at row 2 cover rows 2 to 4.
void EditorWindow::Paste()
{
    const StageEntry* stage = Current();
    if (!stage || !m_clipboard) return;
    const auto selection = m_canvas->Selection();
    const CellPos at = selection
                           ? CellPos{std::min(selection->first.Row, selection->second.Row),
                                     std::min(selection->first.Column, selection->second.Column)}
                           : CellPos{0, 0};
    m_session->ChangeCells(m_stage, PastePatch(stage->Map->Cells, *m_clipboard, at),
                           QStringLiteral("Paste"));
    // The pasted cells are the selection, ready to be moved.
    m_canvas->SetSelection(
        {{at, {at.Row + m_clipboard->Rows - 1, at.Column + m_clipboard->Columns - 1}}});
}

// Paints the selection with free cells, whatever value the palette has chosen, and records it as
// an edit that Undo takes back.
void EditorWindow::ClearSelection()
{
    const StageEntry* stage = Current();
    const auto selection = m_canvas->Selection();
    if (!stage || !selection) return;
    m_session->ChangeCells(m_stage,
                           Paint(stage->Map->Cells,
                                 RectangleCells(selection->first, selection->second, true),
                                 CellEmpty),
                           QStringLiteral("Clear"));
}

// Starts or stops the music. The player is made at the first use, with the "/" its folder has to
// end in. The number is read only here, so changing the box during a tune is heard at the next
// start.
void EditorWindow::PlayMusic()
{
    if (!m_music) m_music = std::make_unique<EditorMusic>(PathBytes(m_dataDir) + "/");
    if (m_music->Playing()) {
        m_music->Stop();
        return;
    }
    m_music->Play(m_bgm->value());
}

// Ignoring the event keeps the window open, which is how Cancel or a failed save stops the exit.
// Only once closing is settled is the running check ended.
void EditorWindow::closeEvent(QCloseEvent* event)
{
    if (!AskToKeepChanges()) {
        event->ignore();
        return;
    }
    CancelCheck();
    m_job.reset();
    event->accept();
}

} // namespace rotavex
