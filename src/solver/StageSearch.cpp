// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/StageSearch.h"

#include "game/Commands.h"
#include "game/FrameLoop.h"
#include "game/Game.h"
#include "game/HeldKeys.h"
#include "game/Rules.h"
#include "solver/FrameSnapshot.h"
#include "solver/GoalDistances.h"
#include "solver/HeadlessGame.h"
#include "solver/PlanReplay.h"
#include "support/Convert.h"
#include "support/TextHelpers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <limits>
#include <queue>
#include <span>

namespace rotavex {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The guide's idea of how fast the tip gets on, in pixels a frame: the priority is the score
// less the guide's distance over this speed. The first pass, which wants a plan soon, takes a
// slow tip and so goes for the goal greedily; the second weighs the time spent as about the
// pivot's steady 7 pixels a frame would, and searches wider for a better score.
constexpr double GreedyGuideSpeed = 2;
constexpr double GuideSpeed = 7;
// The keys a player mostly holds: nothing, an arrow or two neighbouring ones, Z or X. A first
// pass with these alone finds most plans fast; the second pass tries all 64 combinations, which
// also move the pivot 7 pixels in a frame and grow the arm by 5 (an opposite key held too).
constexpr HeldKeys CommonKeys[] = {0,
                                   HeldUp,
                                   HeldDown,
                                   HeldLeft,
                                   HeldRight,
                                   HeldUp | HeldLeft,
                                   HeldUp | HeldRight,
                                   HeldDown | HeldLeft,
                                   HeldDown | HeldRight,
                                   HeldGrow,
                                   HeldShrink};
constexpr std::uint32_t NoParent = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t ExpansionsBetweenClockReads = 16;

std::uint64_t Mix(std::uint64_t hash, std::uint64_t value)
{
    hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    return hash;
}

std::uint64_t PositionHash(const FrameSnapshot& s)
{
    std::uint64_t hash = std::bit_cast<std::uint32_t>(s.ArmAngle);
    hash = Mix(hash, static_cast<std::uint32_t>(s.ArmRadius));
    hash = Mix(hash, static_cast<std::uint32_t>(s.SlowFrames));
    hash = Mix(hash, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.TipX)) << 32) |
                         static_cast<std::uint32_t>(s.TipY));
    hash = Mix(hash, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.PivotX)) << 32) |
                         static_cast<std::uint32_t>(s.PivotY));
    hash = Mix(hash, (static_cast<std::uint64_t>(s.ItemSet) << 8) | s.Held);
    return hash * 0xff51afd7ed558ccdull;
}

struct Node {
    FrameSnapshot State;
    std::uint32_t Parent = NoParent;
    HeldKeys Keys = 0; // held in the frame that led here
};

struct OpenEntry {
    double Priority; // higher first
    double Guide;    // then nearer the goal
    std::uint32_t Node;
};

struct OpenOrder {
    bool operator()(const OpenEntry& a, const OpenEntry& b) const
    {
        if (a.Priority != b.Priority) return a.Priority < b.Priority;
        if (a.Guide != b.Guide) return a.Guide > b.Guide;
        return a.Node > b.Node;
    }
};

// The game as Start leaves it, for each pass to begin from.
struct Checkpoint {
    explicit Checkpoint(const Game& game)
        : Play(game.Play), Stage(game.Stage), Map(game.StageMap), Ui(game.Ui),
          ReportedBadBackground(game.ReportedBadBackground)
    {}
    void Restore(Game& game) const
    {
        game.Play = Play;
        game.Stage = Stage;
        game.StageMap = Map;
        game.Ui = Ui;
        game.ReportedBadBackground = ReportedBadBackground;
    }
    PlayState Play;
    StageSettings Stage;
    StageGrid Map;
    Controls Ui;
    std::string ReportedBadBackground;
};

// Game states by position; for each the copy with the most time left. Open addressing.
class StateTable {
public:
    explicit StateTable(const std::vector<Node>& nodes) : m_nodes(nodes), m_slots(1 << 16, 0) {}

    // The slot for s: it holds 0 or the index + 1 of the node at that position.
    std::uint32_t& Slot(const FrameSnapshot& s)
    {
        if (2 * (m_used + 1) > m_slots.size()) Grow();
        return Find(s);
    }
    void Used() { ++m_used; }
    void Clear()
    {
        std::fill(m_slots.begin(), m_slots.end(), 0);
        m_used = 0;
    }

private:
    std::uint32_t& Find(const FrameSnapshot& s)
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = PositionHash(s) & mask;; i = (i + 1) & mask) {
            std::uint32_t& slot = m_slots[i];
            if (slot == 0 || m_nodes[slot - 1].State.SamePosition(s)) return slot;
        }
    }
    void Grow()
    {
        std::vector<std::uint32_t> old(m_slots.size() * 2, 0);
        old.swap(m_slots);
        for (const std::uint32_t slot : old) {
            if (slot != 0) Find(m_nodes[slot - 1].State) = slot;
        }
    }

    const std::vector<Node>& m_nodes;
    std::vector<std::uint32_t> m_slots;
    std::size_t m_used = 0;
};

class Search {
public:
    Search(Game& game, const SearchLimits& limits)
        : m_game(game), m_limits(limits), m_items(m_game), m_distances(m_game),
          m_checkpoint(m_game), m_table(m_nodes),
          m_hard(CurrentDifficulty(m_game) == Difficulty::Hard),
          m_bounded(m_game.Play.StartRadius > 0)
    {}

    // Searches from Start: first with the common keys until a plan is found, then with every
    // combination until the space is exhausted or a limit is reached.
    void Run(StageVerdict& verdict);

private:
    // One best-first search over the given choices of held keys. Returns true when a limit
    // ended it.
    bool Pass(std::span<const HeldKeys> choices, bool untilFirstPlan, StageVerdict& verdict);
    bool CanStillClear(const FrameSnapshot& s) const;
    std::int64_t BestPossible(const FrameSnapshot& s) const;
    void Keep(const FrameSnapshot& s, std::uint32_t parent, HeldKeys keys);
    std::vector<HeldKeys> KeysTo(std::uint32_t node) const;
    double Elapsed() const
    {
        return std::chrono::duration<double>(SteadyClock::now() - m_started).count();
    }

    Game& m_game;
    SearchLimits m_limits;
    StageItems m_items;
    GoalDistances m_distances;
    Checkpoint m_checkpoint;
    std::vector<Node> m_nodes;
    StateTable m_table;
    std::priority_queue<OpenEntry, std::vector<OpenEntry>, OpenOrder> m_open;
    bool m_hard;
    // With a starting length above 0 every frame costs at least 1 of the time; otherwise the
    // time need not fall and nothing bounds the score.
    bool m_bounded;
    SteadyClock::time_point m_started = SteadyClock::now();

    double m_guideSpeed = GuideSpeed;
    std::int64_t m_framesRun = 0;
    std::int64_t m_statesBefore = 0; // kept by the passes before this one
    std::optional<std::int64_t> m_bestScore;
    std::vector<HeldKeys> m_bestKeys;
};

// Items still on the map, as far as they could count for this state.
int ItemsLeft(const StageItems& items, const FrameSnapshot& s, bool hard)
{
    return hard ? 0 : items.Remaining(s.ItemSet);
}

bool Search::CanStillClear(const FrameSnapshot& s) const
{
    if (!m_distances.HasGoal()) return false;
    if (!m_bounded) return true;
    // Every frame before the goal frame costs at least 1 and the time must stay above 0.
    const std::int64_t frames = m_distances.FramesAtLeast(s.TipX, s.TipY, s.ArmRadius);
    const std::int64_t itemTime = std::int64_t{ItemTimeBonus} * ItemsLeft(m_items, s, m_hard);
    return s.TimeLeft + itemTime - (frames - 1) > 0;
}

std::int64_t Search::BestPossible(const FrameSnapshot& s) const
{
    if (!m_bounded) return std::numeric_limits<std::int64_t>::max();
    const std::int64_t frames = m_distances.FramesAtLeast(s.TipX, s.TipY, s.ArmRadius);
    const std::int64_t left = ItemsLeft(m_items, s, m_hard);
    const std::int64_t items = s.ItemCount + left;
    // The goal frame itself costs nothing: the score is that of the frame before.
    return s.TimeLeft + ItemTimeBonus * left - std::max<std::int64_t>(0, frames - 1) +
           ItemScoreFactor * items * items;
}

void Search::Keep(const FrameSnapshot& s, std::uint32_t parent, HeldKeys keys)
{
    std::uint32_t& slot = m_table.Slot(s);
    if (slot != 0 && m_nodes[slot - 1].State.TimeLeft >= s.TimeLeft) return;
    if (slot == 0) m_table.Used();
    // A better copy is a new node: the nodes found from the old one keep their own path.
    m_nodes.push_back({s, parent, keys});
    slot = static_cast<std::uint32_t>(m_nodes.size());
    const double guide = m_distances.AlongFreeCells(s.TipX, s.TipY);
    m_open.push({static_cast<double>(s.Score) - guide / m_guideSpeed, guide, slot - 1});
}

std::vector<HeldKeys> Search::KeysTo(std::uint32_t node) const
{
    std::vector<HeldKeys> keys;
    for (; m_nodes[node].Parent != NoParent; node = m_nodes[node].Parent)
        keys.push_back(m_nodes[node].Keys);
    std::reverse(keys.begin(), keys.end());
    return keys;
}

bool Search::Pass(std::span<const HeldKeys> choices, bool untilFirstPlan, StageVerdict& verdict)
{
    m_checkpoint.Restore(m_game);
    m_nodes.clear();
    m_table.Clear();
    m_open = {};
    m_nodes.push_back({m_items.Save(m_game), NoParent, 0});
    m_table.Slot(m_nodes.back().State) = 1;
    m_table.Used();
    m_open.push({0, 0, 0});

    std::int64_t expansions = 0;
    while (!m_open.empty()) {
        if (untilFirstPlan && m_bestScore) return false;
        const auto kept = static_cast<std::int64_t>(m_nodes.size());
        if (kept >= m_limits.MaxStates) return true;
        if (++expansions % ExpansionsBetweenClockReads == 0 &&
            (Elapsed() > m_limits.MaxSeconds ||
             (m_limits.KeepGoing && !m_limits.KeepGoing(m_statesBefore + kept)))) {
            return true;
        }
        const std::uint32_t index = m_open.top().Node;
        m_open.pop();
        const Node node = m_nodes[index];
        // Superseded by a copy with more time, or no longer able to beat the best.
        if (m_table.Slot(node.State) != index + 1) continue;
        if (m_bestScore && BestPossible(node.State) <= *m_bestScore) continue;

        for (const HeldKeys keys : choices) {
            m_items.Restore(m_game, node.State);
            ChangeHeldKeys(m_game, node.State.Held, keys);
            // The search needs only a goal's score: what the loop would do next (the stage clear)
            // is left out, and the next choice restores the game.
            const FrameResult result = RunLiveFrame(m_game);
            ++m_framesRun;
            if (result == FrameResult::Goal) {
                const auto score =
                    static_cast<std::int64_t>(TextToDouble(m_game.Ui.Score.Text).value_or(0));
                if (!m_bestScore || score > *m_bestScore) {
                    if (!m_bestScore) verdict.SecondsToFirstPlan = Elapsed();
                    m_bestScore = score;
                    m_bestKeys = KeysTo(index);
                    m_bestKeys.push_back(keys);
                }
                continue;
            }
            if (result == FrameResult::Crashed) continue;
            const FrameSnapshot next = m_items.Save(m_game);
            if (!CanStillClear(next)) continue;
            if (m_bestScore && BestPossible(next) <= *m_bestScore) continue;
            Keep(next, index, keys);
        }
    }
    return false;
}

void Search::Run(StageVerdict& verdict)
{
    std::array<HeldKeys, HeldKeyCombinations> allKeys{};
    for (int keys = 0; keys < HeldKeyCombinations; ++keys)
        allKeys[static_cast<std::size_t>(keys)] = static_cast<HeldKeys>(keys);

    m_guideSpeed = GreedyGuideSpeed;
    bool cutOff = Pass(CommonKeys, true, verdict);
    m_guideSpeed = GuideSpeed;
    std::int64_t states = static_cast<std::int64_t>(m_nodes.size());
    m_statesBefore = states;
    if (!cutOff && !(m_limits.FirstPlanOnly && m_bestScore)) {
        cutOff = Pass(allKeys, m_limits.FirstPlanOnly, verdict);
        states += static_cast<std::int64_t>(m_nodes.size());
    }
    verdict.States = states;
    verdict.FramesRun = m_framesRun;
    verdict.Exhausted = !cutOff && !(m_limits.FirstPlanOnly && m_bestScore);
    if (m_bestScore) {
        Plan plan;
        plan.SetFileName = GetFileName(m_game.Stage.StageSetPath);
        // The name is one line of the plan.
        std::replace_if(
            plan.SetFileName.begin(), plan.SetFileName.end(),
            [](char c) { return c == '\n' || c == '\r'; }, '?');
        plan.Stage = TextToLong(m_checkpoint.Ui.Stage.Text).value_or(1);
        plan.Difficulty = CurrentDifficulty(m_game);
        plan.Score = *m_bestScore;
        plan.Frames = m_bestKeys;
        verdict.BestPlan = plan;
        verdict.Verdict = Verdict::Clearable;
    } else {
        verdict.Verdict = cutOff ? Verdict::Unknown : Verdict::NotClearable;
    }
}

} // namespace

std::string_view VerdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Clearable: return "clearable";
    case Verdict::NotClearable: return "not clearable";
    case Verdict::Unknown: break;
    }
    return "unknown";
}

StageVerdict SolveStage(const std::string& setPath, std::int32_t stage, Difficulty difficulty,
                        const SearchLimits& limits)
{
    const auto started = SteadyClock::now();
    StageVerdict verdict;
    verdict.Stage = stage;
    {
        HeadlessGame headless;
        if (auto problem = headless.Prepare(setPath, stage, difficulty)) {
            verdict.Problem = *problem;
            return verdict;
        }
        verdict.StageName = headless.G().Ui.StageName.Text;
        Start(headless.G());
        Search search(headless.G(), limits);
        search.Run(verdict);
    }

    if (verdict.BestPlan) {
        const ReplayResult replay = ReplayHeadless(setPath, *verdict.BestPlan);
        if (const auto mismatch = ReplayMismatch(replay, *verdict.BestPlan)) {
            verdict.Problem = "the plan found failed its replay: " + *mismatch;
            verdict.Verdict = Verdict::Unknown;
            verdict.BestPlan.reset();
        }
    }
    verdict.Seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
    return verdict;
}

std::optional<std::int32_t> StageCountOf(const std::string& setPath, std::string& problem)
{
    HeadlessGame headless;
    if (auto failure = headless.Prepare(setPath, 1, Difficulty::Normal)) {
        problem = *failure;
        return {};
    }
    return headless.G().Stage.StageCount;
}

} // namespace rotavex
