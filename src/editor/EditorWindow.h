// SPDX-License-Identifier: GPL-3.0-or-later
// rotavex-edit's window: the set's stages, the current stage's properties and map, the check
// with the solver, and playing or watching a stage in the game.
#pragma once

#include "editor/CheckJob.h"
#include "editor/EditSession.h"
#include "editor/MapCanvas.h"

#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QProcess;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QTreeWidget;

namespace rotavex {

class EditorMusic;
class StageNamePreview;

// The questions the window asks: the real dialogs, or a script in tests.
class EditorPrompts {
public:
    enum class Unsaved { Save, Discard, Cancel };
    virtual ~EditorPrompts() = default;
    // A path for a new set or Save As; empty when cancelled.
    virtual QString AskSetPath(QWidget* parent, const QString& title, const QString& folder) = 0;
    virtual QString AskOpenPath(QWidget* parent, const QString& folder) = 0;
    virtual QString AskPicture(QWidget* parent, const QString& folder) = 0;
    virtual QString AskSetName(QWidget* parent, const QString& suggested) = 0;
    virtual Unsaved AskUnsaved(QWidget* parent, const QString& setName) = 0;
    virtual void Tell(QWidget* parent, const QString& message) = 0;
};

// QFileDialog, QInputDialog and QMessageBox.
class DialogPrompts final : public EditorPrompts {
public:
    QString AskSetPath(QWidget* parent, const QString& title, const QString& folder) override;
    QString AskOpenPath(QWidget* parent, const QString& folder) override;
    QString AskPicture(QWidget* parent, const QString& folder) override;
    QString AskSetName(QWidget* parent, const QString& suggested) override;
    Unsaved AskUnsaved(QWidget* parent, const QString& setName) override;
    void Tell(QWidget* parent, const QString& message) override;
};

struct EditorSetup {
    EditorPrompts& Prompts;
    QString GameDir; // where the rotavex command is
    QString DataDir; // the game's data folder, where its music is
};

class EditorWindow final : public QMainWindow {
public:
    explicit EditorWindow(const EditorSetup& setup);
    ~EditorWindow() override;

    // The commands of the File menu; false when nothing was done (cancelled or refused).
    bool NewSet();
    bool OpenSet(const QString& path);
    bool Save();
    bool SaveAs();

    EditSession& Session() { return *m_session; }
    MapCanvas& Canvas() { return *m_canvas; }
    int CurrentStage() const { return m_stage; }
    void SelectStage(int stage);
    // Chooses the cell value the tools paint with, as the keys 0 to 9 and space do.
    void ChoosePaintValue(std::int32_t value);

    // Check: the current stage, or all of them; the result shows when the job ends.
    void CheckCurrentStage();
    void CheckAllStages();
    void CancelCheck();
    bool Checking() const { return m_job != nullptr; }
    // The last check's verdict as shown, and the par column's text of a stage.
    QString VerdictText() const;
    QString ParText(int stage) const;

    // The program started to play or watch and its arguments; empty before either.
    QStringList LastLaunch() const { return m_lastLaunch; }
    // Where that game keeps the runs it records.
    QString LastLaunchDataHome() const { return m_lastLaunchDataHome; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    QWidget* BuildStageList();
    QWidget* BuildProperties();
    QWidget* BuildMapArea();
    void UseSession(std::unique_ptr<EditSession> session);
    // Shows m_session and follows its changes.
    void Attach();
    // Stops following the session's changes.
    void Detach(EditSession& session);
    void OnChange(const SetChange& change);
    void FillStageList();
    void ShowProperties();
    void ShowWarnings();
    void UpdateTitle();
    void UpdateActions();
    void LoadBackground();
    bool AskToKeepChanges();
    StageEntry* Current();
    void SetName(const QString& name);
    void SetCellSize(int index);
    void ChooseBackground();
    // The set as it stands, unsaved edits and all, copied to a temporary folder of its own.
    struct ScratchSet {
        std::unique_ptr<QTemporaryDir> Folder;
        std::string SetPath;
    };
    // The copy, or nothing once the author was told why not: refusal begins the message.
    std::optional<ScratchSet> CopyToScratch(const QString& refusal);
    void StartCheck(std::vector<int> stages);
    void PollCheck();
    void ShowResult(int stage, const StageCheck& check);
    void Launch(bool watch);
    void Copy();
    void Paste();
    void ClearSelection();
    void PlayMusic();
    Difficulty ChosenDifficulty() const;

    EditorPrompts& m_prompts;
    QString m_gameDir;
    QString m_dataDir;
    std::unique_ptr<EditSession> m_session;
    int m_stage = -1;

    MapCanvas* m_canvas = nullptr;
    QTreeWidget* m_stageList = nullptr;
    QLineEdit* m_setName = nullptr;
    QLineEdit* m_stageName = nullptr;
    StageNamePreview* m_namePreview = nullptr;
    QSpinBox* m_time = nullptr;
    QSpinBox* m_radius = nullptr;
    QComboBox* m_cellSize = nullptr;
    QLineEdit* m_background = nullptr;
    QSlider* m_opacity = nullptr;
    QSpinBox* m_bgm = nullptr;
    QLabel* m_highScore = nullptr;
    QLabel* m_mapFile = nullptr;
    QLabel* m_stageProblem = nullptr;
    QLabel* m_warnings = nullptr;
    QComboBox* m_difficulty = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_verdict = nullptr;
    std::map<std::string, QAction*> m_actions;
    bool m_showing = false; // filling the widgets: their change signals are no edits

    std::unique_ptr<CheckJob> m_job;
    QTimer m_poll;
    struct CheckedStage {
        StageCheck Check;
        Difficulty CheckedAt = Difficulty::Normal;
        int UndoIndex = 0; // the edit the check saw
    };
    std::map<int, CheckedStage> m_checked; // by stage Id
    std::optional<CellPatch> m_clipboard;  // shared by every stage
    std::unique_ptr<EditorMusic> m_music;
    QStringList m_lastLaunch;
    QString m_lastLaunchDataHome;
};

} // namespace rotavex
