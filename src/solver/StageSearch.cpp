// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/StageSearch.h"

#include "game/Commands.h"
#include "game/FrameLoop.h"
#include "game/Game.h"
#include "game/HeadlessReplay.h"
#include "game/HeldKeys.h"
#include "game/Rules.h"
#include "solver/FrameModel.h"
#include "solver/FrameSnapshot.h"
#include "solver/GoalDistances.h"
#include "solver/HeadlessGame.h"
#include "solver/ScoreBound.h"
#include "support/Convert.h"
#include "support/TextHelpers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <span>

namespace rotavex {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The guide's idea of how fast the tip gets on, in pixels a frame: the first pass, which wants a
// plan soon, orders states by the score less the guide's distance over this slow speed, and so
// goes for the goal greedily. Where no bound holds the second pass orders them the same way
// with about the pivot's steady 7 pixels a frame.
constexpr double GreedyGuideSpeed = 2;
constexpr double GuideSpeed = 7;
// Priorities of the guided passes are kept in eighths of a point.
constexpr double GuidedPriorityUnit = 8;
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
// A state whose quick bound beats the best plan by no more than this many points is judged by
// the open bounds at once.
constexpr std::int64_t OpenBoundsNearTheBest = 10;
// The cancel flag and the clock are read, and progress told, after this many expansions.
constexpr std::int64_t ExpansionsBetweenChecks = 1024;

// A kept game state in 36 bytes: a FrameSnapshot less what its item set tells (the item count,
// the score less the time) and what every kept state shares (alive), with the bound on the
// score it was kept with. The time is kept apart from the position: of two states at one
// position the one with more time is kept.
struct Node {
    float ArmAngle = 0;
    std::int32_t ArmRadius = 0;
    std::int16_t PivotX = 0, PivotY = 0, TipX = 0, TipY = 0;
    std::uint32_t ItemSet = 0;
    std::uint16_t SlowFrames = 0;
    HeldKeys Held = 0;      // also the keys held in the frame that led here
    std::uint8_t Flags = 0; // QuickBound, Superseded
    std::int32_t TimeLeft = 0;
    std::int32_t Bound = 0; // no plan on from here scores more
    std::uint32_t Parent = NoParent;
};
static_assert(sizeof(Node) == 36);
// Bound is the quick one, without the open bounds: they are worked out when the node is expanded,
// as most nodes kept never are.
constexpr std::uint8_t QuickBound = 1;
// A copy of the node with more time has been kept: this one is not expanded.
constexpr std::uint8_t Superseded = 2;

// The position of a node as three words: everything but the time, the bound and the parent.
using PositionKey = std::array<std::uint64_t, 3>;

PositionKey KeyOf(const Node& n)
{
    const auto u16 = [](std::int16_t v) { return std::uint64_t{static_cast<std::uint16_t>(v)}; };
    return {std::uint64_t{std::bit_cast<std::uint32_t>(n.ArmAngle)} |
                (std::uint64_t{static_cast<std::uint32_t>(n.ArmRadius)} << 32),
            u16(n.PivotX) | (u16(n.PivotY) << 16) | (u16(n.TipX) << 32) | (u16(n.TipY) << 48),
            std::uint64_t{n.ItemSet} | (std::uint64_t{n.SlowFrames} << 32) |
                (std::uint64_t{n.Held} << 48)};
}

std::uint64_t HashOf(const PositionKey& key)
{
    std::uint64_t hash = 0;
    for (const std::uint64_t word : key) {
        hash = (hash ^ word) * 0x9e3779b97f4a7c15ull;
        hash ^= hash >> 29;
    }
    return hash * 0xff51afd7ed558ccdull;
}

template <class Narrow, class Wide>
bool Fits(Wide value)
{
    return value >= std::numeric_limits<Narrow>::min() &&
           value <= std::numeric_limits<Narrow>::max();
}

// The nodes in blocks that never move, so that the store grows without copying.
class NodeStore {
public:
    std::uint32_t Size() const { return m_size; }
    Node& operator[](std::uint32_t i) { return m_blocks[i >> BlockBits][i & BlockMask]; }
    const Node& operator[](std::uint32_t i) const
    {
        return m_blocks[i >> BlockBits][i & BlockMask];
    }
    std::uint32_t Add(const Node& node)
    {
        if ((m_size & BlockMask) == 0 && (m_size >> BlockBits) == m_blocks.size())
            m_blocks.push_back(std::make_unique<Node[]>(BlockNodes));
        (*this)[m_size] = node;
        return m_size++;
    }
    void Clear()
    {
        m_blocks.clear();
        m_size = 0;
    }

private:
    static constexpr unsigned BlockBits = 16;
    static constexpr std::uint32_t BlockNodes = 1u << BlockBits;
    static constexpr std::uint32_t BlockMask = BlockNodes - 1;
    std::vector<std::unique_ptr<Node[]>> m_blocks;
    std::uint32_t m_size = 0;
};

// Game states by position, for each the node with the most time left. Open addressing with
// linear probing; a slot holds the node's index + 1 and the high half of its position's hash,
// so that most probes are decided without reading a node. The slots are made for the most
// states a pass may keep, at most three quarters full, so the table never grows by copying;
// they come zeroed from the system and take memory only as they are used.
class StateTable {
public:
    explicit StateTable(const NodeStore& nodes) : m_nodes(nodes) { Prepare(0); }

    // Empties the table and makes room for up to `states` states.
    void Prepare(std::int64_t states)
    {
        std::size_t size = std::size_t{1} << 12;
        while (static_cast<std::int64_t>(size / 4 * 3) < states && size < (std::size_t{1} << 33))
            size *= 2;
        m_slots.reset(static_cast<std::uint64_t*>(std::calloc(size, sizeof(std::uint64_t))));
        if (!m_slots) throw std::bad_alloc();
        m_size = size;
        m_used = 0;
    }

    // The slot for this position: empty, or holding the node at it (Index). Written by Put
    // before the table next changes.
    std::uint64_t& SlotOf(const PositionKey& key, std::uint64_t hash)
    {
        if (4 * (m_used + 1) > 3 * m_size) Grow();
        return m_slots.get()[Probe(key, hash)];
    }
    // Makes node the one at the slot's position.
    void Put(std::uint64_t& slot, std::uint64_t hash, std::uint32_t node)
    {
        if (slot == 0) ++m_used;
        slot = (hash & ~std::uint64_t{0xffffffff}) | (std::uint64_t{node} + 1);
    }
    static std::uint32_t Index(std::uint64_t slot)
    {
        return static_cast<std::uint32_t>(slot & 0xffffffff) - 1;
    }

private:
    struct Free {
        void operator()(std::uint64_t* table) const { std::free(table); }
    };
    std::size_t Probe(const PositionKey& key, std::uint64_t hash) const
    {
        const std::size_t mask = m_size - 1;
        const std::uint64_t tag = hash & ~std::uint64_t{0xffffffff};
        for (std::size_t i = static_cast<std::size_t>(hash >> 7) & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = m_slots.get()[i];
            if (slot == 0) return i;
            if ((slot & ~std::uint64_t{0xffffffff}) == tag && KeyOf(m_nodes[Index(slot)]) == key)
                return i;
        }
    }
    // Only when more states come than were prepared for (the start of every pass is).
    void Grow()
    {
        std::unique_ptr<std::uint64_t, Free> old = std::move(m_slots);
        const std::size_t oldSize = m_size;
        m_size *= 2;
        m_slots.reset(static_cast<std::uint64_t*>(std::calloc(m_size, sizeof(std::uint64_t))));
        if (!m_slots) throw std::bad_alloc();
        const std::size_t mask = m_size - 1;
        for (std::size_t j = 0; j < oldSize; ++j) {
            const std::uint64_t slot = old.get()[j];
            if (slot == 0) continue;
            const std::uint64_t hash = HashOf(KeyOf(m_nodes[Index(slot)]));
            std::size_t i = static_cast<std::size_t>(hash >> 7) & mask;
            while (m_slots.get()[i] != 0)
                i = (i + 1) & mask;
            m_slots.get()[i] = slot;
        }
    }

    const NodeStore& m_nodes;
    std::unique_ptr<std::uint64_t, Free> m_slots;
    std::size_t m_size = 0;
    std::size_t m_used = 0;
};

// Nodes still to expand, highest priority first and, among equals, the latest first: a binary
// heap of priority (32 bits, offset) and node index in one word.
class OpenList {
public:
    bool Empty() const { return m_heap.empty(); }
    void Push(std::int64_t priority, std::uint32_t node)
    {
        const auto clamped =
            std::clamp<std::int64_t>(priority, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
        const auto biased =
            static_cast<std::uint64_t>(clamped - std::numeric_limits<std::int32_t>::min());
        m_heap.push_back((biased << 32) | node);
        std::push_heap(m_heap.begin(), m_heap.end());
    }
    std::uint32_t Pop()
    {
        std::pop_heap(m_heap.begin(), m_heap.end());
        const std::uint64_t top = m_heap.back();
        m_heap.pop_back();
        return static_cast<std::uint32_t>(top & 0xffffffff);
    }
    // Room for this many entries at once, so that the heap never moves while it grows to them
    // (its pages are taken only as it fills).
    void Reserve(std::int64_t entries)
    {
        m_heap.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(entries, 0, MaxReserved)));
    }
    void Clear()
    {
        m_heap.clear();
        m_heap.shrink_to_fit();
    }
    template <class Visit>
    void ForEachNode(Visit visit) const
    {
        for (const std::uint64_t entry : m_heap)
            visit(static_cast<std::uint32_t>(entry & 0xffffffff));
    }

private:
    static constexpr std::int64_t MaxReserved = std::int64_t{1} << 28;
    std::vector<std::uint64_t> m_heap;
};

enum class Order {
    Greedy, // the score less the guide's distance, for a first plan soon
    Guided, // as Greedy with the steadier speed, for a better score
};

class Search {
public:
    Search(Game& game, const SearchLimits& limits)
        : m_limits(limits), m_items(game),
          m_bound(game, m_items, CurrentDifficulty(game) == Difficulty::Hard),
          m_model(game, m_items), m_start(m_items.Save(game)), m_choices(limits.Choices),
          m_table(m_nodes)
    {
        if (m_choices.empty()) {
            for (int keys = 0; keys < HeldKeyCombinations; ++keys)
                m_choices.push_back(static_cast<HeldKeys>(keys));
        }
    }

    // Searches from Start: first with the common keys until a plan is found, then with every
    // combination until the space is exhausted or a limit is reached.
    void Run(StageVerdict& verdict);

private:
    enum class End { Exhausted, Limit, Cancelled };
    // One best-first search over the given choices of held keys.
    End Pass(std::span<const HeldKeys> choices, bool untilFirstPlan, Order order,
             StageVerdict& verdict);
    std::int64_t Priority(const FrameSnapshot& s, Order order) const;
    // The node for s, or nothing when a field does not fit (the search is then incomplete).
    std::optional<Node> Pack(const FrameSnapshot& s, std::uint32_t parent, std::int64_t bound,
                             bool quick) const;
    FrameSnapshot Unpack(const Node& node) const;
    void Keep(const FrameSnapshot& s, std::uint32_t parent, std::int64_t bound, bool quick,
              Order order);
    std::vector<HeldKeys> KeysTo(std::uint32_t node) const;
    // Every plan starts with one of the frames from Start: the best its frame or its bound allows.
    std::optional<std::int64_t> BoundAtStart();
    // After a pass over every choice of keys was cut off: the best any plan can still score.
    std::optional<std::int64_t> BoundOfOpenNodes() const;
    bool OutOfTime() const { return m_limits.MaxSeconds && Elapsed() > *m_limits.MaxSeconds; }
    double Elapsed() const
    {
        return std::chrono::duration<double>(SteadyClock::now() - m_started).count();
    }
    void Report(std::int64_t states) const;

    SearchLimits m_limits;
    StageItems m_items;
    ScoreBound m_bound;
    FrameModel m_model;
    FrameSnapshot m_start;
    std::vector<HeldKeys> m_choices;
    NodeStore m_nodes;
    StateTable m_table;
    OpenList m_open;
    // A state was dropped for a field too large to keep, or a frame cost less than the bounds
    // allow for: the search cannot be complete.
    bool m_dropped = false;
    SteadyClock::time_point m_started = SteadyClock::now();

    std::int64_t m_framesRun = 0;
    std::int64_t m_statesBefore = 0; // kept in the passes before this one
    std::optional<std::int64_t> m_bestScore;
    std::vector<HeldKeys> m_bestKeys;
};

std::int64_t Search::Priority(const FrameSnapshot& s, Order order) const
{
    const double speed = order == Order::Greedy ? GreedyGuideSpeed : GuideSpeed;
    const double guide = m_bound.Distances().AlongFreeCells(s.TipX, s.TipY);
    return static_cast<std::int64_t>(
        std::floor((static_cast<double>(s.Score) - guide / speed) * GuidedPriorityUnit));
}

std::optional<Node> Search::Pack(const FrameSnapshot& s, std::uint32_t parent, std::int64_t bound,
                                 bool quick) const
{
    if (s.IsDead || !Fits<std::int16_t>(s.PivotX) || !Fits<std::int16_t>(s.PivotY) ||
        !Fits<std::int16_t>(s.TipX) || !Fits<std::int16_t>(s.TipY) ||
        !Fits<std::uint16_t>(s.SlowFrames) || !Fits<std::int32_t>(s.TimeLeft)) {
        return std::nullopt;
    }
    Node node;
    node.ArmAngle = s.ArmAngle;
    node.ArmRadius = s.ArmRadius;
    node.PivotX = static_cast<std::int16_t>(s.PivotX);
    node.PivotY = static_cast<std::int16_t>(s.PivotY);
    node.TipX = static_cast<std::int16_t>(s.TipX);
    node.TipY = static_cast<std::int16_t>(s.TipY);
    node.ItemSet = s.ItemSet;
    node.SlowFrames = static_cast<std::uint16_t>(s.SlowFrames);
    node.Held = s.Held;
    node.Flags = quick ? QuickBound : 0;
    node.TimeLeft = static_cast<std::int32_t>(s.TimeLeft);
    node.Bound = static_cast<std::int32_t>(
        std::min<std::int64_t>(bound, std::numeric_limits<std::int32_t>::max()));
    node.Parent = parent;
    return node;
}

FrameSnapshot Search::Unpack(const Node& node) const
{
    FrameSnapshot s;
    s.ArmAngle = node.ArmAngle;
    s.ArmRadius = node.ArmRadius;
    s.SlowFrames = node.SlowFrames;
    s.ItemCount = m_items.ItemCount(node.ItemSet);
    s.TipX = node.TipX;
    s.TipY = node.TipY;
    s.PivotX = node.PivotX;
    s.PivotY = node.PivotY;
    s.TimeLeft = node.TimeLeft;
    s.Score = node.TimeLeft + m_items.ScoreLessTime(node.ItemSet);
    s.ItemSet = node.ItemSet;
    s.Held = node.Held;
    s.IsDead = false;
    return s;
}

void Search::Keep(const FrameSnapshot& s, std::uint32_t parent, std::int64_t bound, bool quick,
                  Order order)
{
    const std::optional<Node> node = Pack(s, parent, bound, quick);
    if (!node) {
        m_dropped = true;
        return;
    }
    const PositionKey key = KeyOf(*node);
    const std::uint64_t hash = HashOf(key);
    std::uint64_t& slot = m_table.SlotOf(key, hash);
    if (slot != 0) {
        Node& known = m_nodes[StateTable::Index(slot)];
        if (known.TimeLeft >= node->TimeLeft) return;
        // A better copy is a new node: the nodes found from the old one keep their own path.
        known.Flags |= Superseded;
    }
    const std::uint32_t index = m_nodes.Add(*node);
    m_table.Put(slot, hash, index);
    m_open.Push(Priority(s, order), index);
}

std::vector<HeldKeys> Search::KeysTo(std::uint32_t node) const
{
    std::vector<HeldKeys> keys;
    for (; m_nodes[node].Parent != NoParent; node = m_nodes[node].Parent)
        keys.push_back(m_nodes[node].Held);
    std::reverse(keys.begin(), keys.end());
    return keys;
}

void Search::Report(std::int64_t states) const
{
    if (m_limits.Progress) m_limits.Progress({m_statesBefore + states, Elapsed(), m_bestScore});
}

Search::End Search::Pass(std::span<const HeldKeys> choices, bool untilFirstPlan, Order order,
                         StageVerdict& verdict)
{
    m_nodes.Clear();
    m_open.Clear();
    m_table.Prepare(m_limits.MaxStates);
    m_open.Reserve(m_limits.MaxStates);
    // The start, whose tip is where the last game left it, has no bound: it is never cut.
    Keep(m_start, NoParent, std::numeric_limits<std::int64_t>::max(), false, order);

    std::int64_t expansions = 0;
    while (!m_open.Empty()) {
        if (untilFirstPlan && m_bestScore) return End::Exhausted;
        if (++expansions % ExpansionsBetweenChecks == 0) {
            if (m_limits.Cancel && m_limits.Cancel->load(std::memory_order_relaxed))
                return End::Cancelled;
            if (OutOfTime()) return End::Limit;
            Report(m_nodes.Size());
        }
        if (static_cast<std::int64_t>(m_nodes.Size()) >= m_limits.MaxStates) return End::Limit;
        const std::uint32_t index = m_open.Pop();
        Node& node = m_nodes[index];
        if (node.Flags & Superseded) continue;
        const FrameSnapshot state = Unpack(node);
        // A better best may have come since the state was kept.
        if (m_bestScore && node.Bound <= *m_bestScore) continue;
        if (node.Flags & QuickBound) {
            const auto bound = m_bound.BestPossible(state, m_bestScore);
            if (!bound || (m_bestScore && bound->Score <= *m_bestScore)) continue;
            node.Bound = static_cast<std::int32_t>(
                std::min<std::int64_t>(bound->Score, std::numeric_limits<std::int32_t>::max()));
            node.Flags &= static_cast<std::uint8_t>(~QuickBound);
        }
        for (const HeldKeys keys : choices) {
            FrameSnapshot next;
            const FrameResult result = m_model.Step(state, keys, next);
            ++m_framesRun;
            if (result == FrameResult::Goal) {
                if (!m_bestScore || next.Score > *m_bestScore) {
                    if (!m_bestScore) verdict.SecondsToFirstPlan = Elapsed();
                    m_bestScore = next.Score;
                    m_bestKeys = KeysTo(index);
                    m_bestKeys.push_back(keys);
                }
                continue;
            }
            if (result == FrameResult::Crashed) continue;
            // The bounds take every frame to cost at least FrameCostAtLeast of the time (items
            // aside): a frame that costs less, were the numbers ever large enough for the
            // rounding to lose some of it, leaves the search unable to call itself complete.
            if (next.TimeLeft >
                state.TimeLeft + std::int64_t{ItemTimeBonus} * (next.ItemCount - state.ItemCount) -
                    m_bound.FrameCostAtLeast(next.ArmRadius)) {
                m_dropped = true;
            }
            // The quick bound now; the open bounds too when it beats the best by little, as they
            // then mostly rule the state out and save keeping it. Otherwise they wait till (and
            // if) the node is expanded: most nodes kept never are.
            auto bound = m_bound.BestPossible(next, std::numeric_limits<std::int64_t>::max());
            if (!bound || (m_bestScore && bound->Score <= *m_bestScore)) continue;
            bool quick = true;
            if (m_bestScore && bound->Score <= *m_bestScore + OpenBoundsNearTheBest) {
                bound = m_bound.BestPossible(next, m_bestScore);
                quick = false;
                if (!bound || bound->Score <= *m_bestScore) continue;
            }
            Keep(next, index, bound->Score, quick, order);
        }
    }
    return End::Exhausted;
}

std::optional<std::int64_t> Search::BoundAtStart()
{
    std::optional<std::int64_t> best;
    for (const HeldKeys keys : m_choices) {
        FrameSnapshot next;
        const FrameResult result = m_model.Step(m_start, keys, next);
        std::optional<std::int64_t> score;
        if (result == FrameResult::Goal) score = next.Score;
        if (result == FrameResult::Alive) {
            if (const auto bound = m_bound.BestPossible(next)) score = bound->Score;
        }
        if (score && (!best || *score > *best)) best = score;
    }
    return best;
}

std::optional<std::int64_t> Search::BoundOfOpenNodes() const
{
    std::optional<std::int64_t> most = m_bestScore;
    m_open.ForEachNode([&](std::uint32_t index) {
        const Node& node = m_nodes[index];
        // A superseded node is covered by its copy with more time.
        if ((node.Flags & Superseded) || (most && node.Bound <= *most)) return;
        most = node.Bound;
    });
    return most;
}

void Search::Run(StageVerdict& verdict)
{
    // The first pass takes the common keys among the choices (all of them when none is common).
    std::vector<HeldKeys> common;
    for (const HeldKeys keys : CommonKeys) {
        if (std::find(m_choices.begin(), m_choices.end(), keys) != m_choices.end())
            common.push_back(keys);
    }
    if (common.empty()) common = m_choices;

    End end = Pass(common, true, Order::Greedy, verdict);
    m_statesBefore = m_nodes.Size();
    bool allChoices = false;
    if (end == End::Exhausted && !(m_limits.FirstPlanOnly && m_bestScore)) {
        end = Pass(m_choices, m_limits.FirstPlanOnly, Order::Guided, verdict);
        allChoices = true;
    }
    verdict.States = m_statesBefore + (allChoices ? m_nodes.Size() : 0);
    verdict.FramesRun = m_framesRun;
    verdict.Cancelled = end == End::Cancelled;
    const bool cutOff = end != End::Exhausted;
    verdict.Exhausted = !cutOff && !m_dropped && !(m_limits.FirstPlanOnly && m_bestScore);
    if (!verdict.Exhausted && !m_dropped && !m_limits.FirstPlanOnly) {
        // A node expanded is replaced by its children but those that cannot beat the best, so
        // the open nodes, at any moment, hold every plan that could still beat it.
        std::optional<std::int64_t> most = BoundAtStart();
        if (allChoices && cutOff && most) {
            const std::optional<std::int64_t> open = BoundOfOpenNodes();
            most = open ? std::min(*most, *open) : m_bestScore;
        }
        if (most && m_bestScore) most = std::max(*most, *m_bestScore);
        verdict.ScoreAtMost = most;
    }
    if (m_bestScore) {
        Plan plan;
        plan.Score = *m_bestScore;
        plan.Frames = m_bestKeys;
        verdict.BestPlan = plan;
        verdict.Verdict = Verdict::Clearable;
    } else {
        verdict.Verdict = cutOff || m_dropped ? Verdict::Unknown : Verdict::NotClearable;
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
        Game& game = headless.G();
        verdict.StageName = game.Ui.StageName.Text;
        Start(game);
        Search search(game, limits);
        search.Run(verdict);
        if (verdict.BestPlan) {
            Plan& plan = *verdict.BestPlan;
            plan.SetFileName = GetFileName(game.Stage.StageSetPath);
            plan.Stage = TextToLong(game.Ui.Stage.Text).value_or(stage);
            plan.Difficulty = CurrentDifficulty(game);
        }
    }

    if (verdict.BestPlan) {
        // The same replay that checks a run before --replay or Watch plays it.
        if (const auto mismatch = RunMismatch(setPath, *verdict.BestPlan)) {
            // The search's frames and the game's differ: nothing it found can be trusted.
            verdict.Problem = "the plan found failed its replay: " + *mismatch;
            verdict.Verdict = Verdict::Unknown;
            verdict.BestPlan.reset();
            verdict.Exhausted = false;
            verdict.ScoreAtMost.reset();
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
