// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditSession.h"

#include <QUndoCommand>

#include <utility>

namespace rotavex {

namespace {

// Commands that merge with the one before them: the same key of the same stage.
constexpr int KeyCommandId = 1;

StageEntry& StageAt(EditSession& session, int stage)
{
    // Stages are indexed from 0 here and the index is not checked. The reference must not be kept
    // across a StageListCommand, which replaces the whole list.
    return session.MutableSet().Stages[static_cast<std::size_t>(stage)];
}

// Holds the map document itself, not only the stage's index, so the cells are changed in the
// document the edit was made on. Stages that share the document see the edit too.
class CellsCommand final : public QUndoCommand {
public:
    CellsCommand(EditSession& session, int stage, CellChanges changes, const QString& what,
                 bool alreadyApplied)
        : QUndoCommand(what), m_session(session), m_stage(stage),
          m_map(StageAt(session, stage).Map), m_changes(std::move(changes)),
          m_skipRedo(alreadyApplied)
    {}
    void redo() override
    {
        // QUndoStack calls redo() as soon as a command is pushed. For an edit already drawn on the
        // map that first call must not apply the cells again, but it still notifies; clearing the
        // flag lets a later redo after an undo do its work.
        if (!m_skipRedo) ApplyChanges(m_map->Cells, m_changes);
        m_skipRedo = false;
        m_session.Notify({SetChange::Kind::Cells, m_stage, m_map.get()});
    }
    void undo() override
    {
        RevertChanges(m_map->Cells, m_changes);
        m_session.Notify({SetChange::Kind::Cells, m_stage, m_map.get()});
    }

private:
    EditSession& m_session;
    int m_stage;
    std::shared_ptr<MapDocument> m_map;
    CellChanges m_changes;
    bool m_skipRedo;
};

class KeyCommand final : public QUndoCommand {
public:
    KeyCommand(EditSession& session, int stage, StageKey key, std::string value)
        : QUndoCommand(QStringLiteral("Change %1").arg(QString::fromLatin1(StageKeyName(key)))),
          m_session(session), m_stage(stage), m_key(key),
          m_before(StageAt(session, stage).Value(key)), m_after(std::move(value))
    {}
    void redo() override { Put(m_after); }
    void undo() override { Put(m_before); }
    int id() const override { return KeyCommandId; }
    bool mergeWith(const QUndoCommand* other) override
    {
        // QUndoStack offers only commands with the same id, and KeyCommandId belongs to this class
        // alone, which makes the cast valid. By now the newer command's redo() has already set its
        // value. Keeping m_before and taking over the newer m_after turns the entries 1, 12 and
        // 120 into a single step, whose undo returns to the value before the 1.
        const auto* next = static_cast<const KeyCommand*>(other);
        if (next->m_stage != m_stage || next->m_key != m_key) return false;
        m_after = next->m_after;
        return true;
    }

private:
    void Put(const std::string& value)
    {
        StageAt(m_session, m_stage).Value(m_key) = value;
        m_session.Notify({SetChange::Kind::Keys, m_stage, nullptr});
    }

    EditSession& m_session;
    int m_stage;
    StageKey m_key;
    std::string m_before, m_after;
};

class SetNameCommand final : public QUndoCommand {
public:
    SetNameCommand(EditSession& session, std::string name)
        : QUndoCommand(QStringLiteral("Change the set's name")), m_session(session),
          m_before(session.Set().SetName), m_after(std::move(name))
    {}
    void redo() override { Put(m_after); }
    void undo() override { Put(m_before); }

private:
    void Put(const std::string& name)
    {
        // The notice carries stage -1 because the name belongs to the set and not to one stage.
        m_session.MutableSet().SetName = name;
        m_session.Notify({SetChange::Kind::Stages, -1, nullptr});
    }

    EditSession& m_session;
    std::string m_before, m_after;
};

// Adding, duplicating, deleting and moving stages: the list before and after. Map documents
// are shared, so a stage brought back by an undo has its map as it was.
class StageListCommand final : public QUndoCommand {
public:
    StageListCommand(EditSession& session, std::vector<StageEntry> after, const QString& what)
        : QUndoCommand(what), m_session(session), m_before(session.Set().Stages),
          m_after(std::move(after))
    {}
    void redo() override { Put(m_after); }
    void undo() override { Put(m_before); }

private:
    void Put(const std::vector<StageEntry>& stages)
    {
        // Copies the saved list rather than moving it, as undo and redo may each run many times.
        m_session.MutableSet().Stages = stages;
        m_session.Notify({SetChange::Kind::Stages, -1, nullptr});
    }

    EditSession& m_session;
    std::vector<StageEntry> m_before, m_after;
};

// Changes the cells and the BlockSize key of all stages that share the map as one step, since
// cells of one size with a key naming the other would not fit together. m_before is read through
// m_map, so m_map must stay declared first.
class BlockSizeCommand final : public QUndoCommand {
public:
    BlockSizeCommand(EditSession& session, int stage, EditMap converted, std::string value)
        : QUndoCommand(QStringLiteral("Change BlockSize")), m_session(session), m_stage(stage),
          m_map(StageAt(session, stage).Map), m_before(m_map->Cells), m_after(std::move(converted)),
          m_sharing(StagesSharingMap(session.Set(), stage)), m_valueAfter(std::move(value))
    {
        // Kept for each stage, because the sharing stages need not have had the same text for this
        // key.
        for (const int index : m_sharing)
            m_valuesBefore.push_back(StageAt(session, index).Value(StageKey::BlockSize));
    }
    void redo() override
    {
        m_map->Cells = m_after;
        for (const int index : m_sharing)
            StageAt(m_session, index).Value(StageKey::BlockSize) = m_valueAfter;
        // Sent after the map and all the keys are changed, so that no listener sees a new map
        // beside an old key.
        Notify();
    }
    void undo() override
    {
        m_map->Cells = m_before;
        for (std::size_t i = 0; i < m_sharing.size(); ++i)
            StageAt(m_session, m_sharing[i]).Value(StageKey::BlockSize) = m_valuesBefore[i];
        Notify();
    }

private:
    void Notify()
    {
        for (const int index : m_sharing)
            m_session.Notify({SetChange::Kind::Keys, index, nullptr});
        m_session.Notify({SetChange::Kind::Cells, m_stage, m_map.get()});
    }

    EditSession& m_session;
    int m_stage;
    std::shared_ptr<MapDocument> m_map;
    EditMap m_before, m_after;
    std::vector<int> m_sharing;
    std::vector<std::string> m_valuesBefore;
    std::string m_valueAfter;
};

} // namespace

EditSession::EditSession(StageSetModel set, bool saved) : m_set(std::move(set)), m_saved(saved) {}

bool EditSession::Save(const std::string& path, std::string& problem)
{
    // A failed save returns before anything is marked, so the session still counts as unsaved and
    // problem is left for the caller to show.
    if (!SaveStageSet(m_set, path, problem)) return false;
    m_saved = true;
    m_history.setClean();
    Notify({SetChange::Kind::Stages, -1, nullptr});
    return true;
}

void EditSession::ChangeCells(int stage, CellChanges changes, const QString& what,
                              bool alreadyApplied)
{
    // A stroke that alters nothing must not become an undo step, nor discard the steps that could
    // still be redone.
    if (changes.empty()) return;
    // The undo stack takes ownership of the command and runs its redo() within push.
    m_history.push(new CellsCommand(*this, stage, std::move(changes), what, alreadyApplied));
}

void EditSession::SetKey(int stage, StageKey key, const std::string& value)
{
    // Besides sparing an empty undo step, this keeps the set from being marked as changed when a
    // field is left as it was.
    if (StageAt(*this, stage).Value(key) == value) return;
    m_history.push(new KeyCommand(*this, stage, key, value));
}

void EditSession::SetSetName(const std::string& name)
{
    if (m_set.SetName == name) return;
    m_history.push(new SetNameCommand(*this, name));
}

void EditSession::ChoosePicture(int stage, const std::string& fileName, const std::string& source)
{
    // Not undone with the key: a picture waiting to be copied does nothing until a stage names it.
    if (!source.empty()) m_set.PicturesToCopy[fileName] = source;
    SetKey(stage, StageKey::BG, fileName);
}

int EditSession::AddStage()
{
    std::vector<StageEntry> stages = m_set.Stages;
    stages.push_back(NewStage(m_set));
    m_history.push(new StageListCommand(*this, std::move(stages), QStringLiteral("Add a stage")));
    // The push has already put the new list in place, so the size includes the new stage: with
    // three stages before, it is now 4 and the result is 3.
    return static_cast<int>(m_set.Stages.size()) - 1;
}

int EditSession::DuplicateStage(int stage)
{
    std::vector<StageEntry> stages = m_set.Stages;
    // Inserting after the last stage is valid, as the position is then end(). The qualified name
    // is needed because this method hides the free function of the same name.
    stages.insert(stages.begin() + stage + 1, rotavex::DuplicateStage(m_set, stage));
    m_history.push(
        new StageListCommand(*this, std::move(stages), QStringLiteral("Duplicate a stage")));
    return stage + 1;
}

void EditSession::DeleteStage(int stage)
{
    std::vector<StageEntry> stages = m_set.Stages;
    // The index must name an existing stage, since erase does not accept end().
    stages.erase(stages.begin() + stage);
    m_history.push(
        new StageListCommand(*this, std::move(stages), QStringLiteral("Delete a stage")));
}

void EditSession::MoveStage(int stage, int by)
{
    const int to = stage + by;
    if (to < 0 || to >= static_cast<int>(m_set.Stages.size()) || by == 0) return;
    std::vector<StageEntry> stages = m_set.Stages;
    // The two stages trade places and those between them stay: moving the first of A, B, C, D by 2
    // gives C, B, A, D.
    std::swap(stages[static_cast<std::size_t>(stage)], stages[static_cast<std::size_t>(to)]);
    m_history.push(new StageListCommand(*this, std::move(stages), QStringLiteral("Move a stage")));
}

int EditSession::SwitchBlockSize(int stage, std::int32_t blockSize)
{
    // These references point into the current set and are read only before the push; the converted
    // map is a separate value, so replacing the cells does not disturb it.
    const StageEntry& entry = StageAt(*this, stage);
    const EditMap& cells = entry.Map->Cells;
    if (cells.BlockSize() == blockSize) {
        // The map already has that size; only the key differs (a stage sharing it).
        SetKey(stage, StageKey::BlockSize, blockSize == SmallBlockSize ? "Small" : "Large");
        return 0;
    }
    int lost = 0;
    EditMap converted;
    if (blockSize == SmallBlockSize) {
        converted = SplitCells(cells);
    } else {
        MergedMap merged = MergeCells(cells);
        lost = merged.LostCells;
        converted = std::move(merged.Map);
    }
    // The loss is returned for the caller to report, not prevented: the step is made in any case,
    // and its undo restores the old cells from a full copy instead of splitting the merged ones.
    m_history.push(new BlockSizeCommand(*this, stage, std::move(converted),
                                        blockSize == SmallBlockSize ? "Small" : "Large"));
    return lost;
}

} // namespace rotavex
