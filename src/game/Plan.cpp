// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Plan.h"

#include "platform/Files.h"

#include <charconv>

namespace rotavex {

namespace {

constexpr std::string_view PlanMagic = "rotavex-plan 1";
constexpr std::string_view FramesStart = "---";
// The most frames a plan may hold: far more than any stage's time allows, and small enough that
// a damaged count cannot make the reader reserve memory it does not need.
constexpr std::int64_t MaxPlanFrames = 10'000'000;

template <class Integer>
std::optional<Integer> ParseInteger(std::string_view text)
{
    Integer value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
    return value;
}

// Splits text into lines, dropping a CR before each LF.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace

std::string_view DifficultyName(Difficulty difficulty)
{
    switch (difficulty) {
    case Difficulty::Hard: return "hard";
    case Difficulty::Easy: return "easy";
    case Difficulty::Normal: break;
    }
    return "normal";
}

std::optional<Difficulty> DifficultyFromName(std::string_view name)
{
    for (const Difficulty difficulty : {Difficulty::Hard, Difficulty::Normal, Difficulty::Easy}) {
        if (name == DifficultyName(difficulty)) return difficulty;
    }
    return {};
}

std::string PlanToText(const Plan& plan)
{
    std::string text;
    text += PlanMagic;
    text += "\nset: " + plan.SetFileName;
    text += "\nstage: " + std::to_string(plan.Stage);
    text += "\ndifficulty: " + std::string(DifficultyName(plan.Difficulty));
    text += "\nframes: " + std::to_string(plan.Frames.size());
    text += "\nscore: " + std::to_string(plan.Score);
    text += "\n";
    text += FramesStart;
    text += "\n";
    for (const HeldKeys keys : plan.Frames)
        text += HeldKeysText(keys) + "\n";
    return text;
}

std::optional<Plan> PlanFromText(std::string_view text, std::string& problem)
{
    const std::vector<std::string_view> lines = Lines(text);
    Plan plan;
    std::optional<std::int64_t> frameCount;
    bool haveSet = false, haveStage = false, haveDifficulty = false, haveScore = false;
    bool inFrames = false, sawMagic = false;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::string where = "line " + std::to_string(i + 1);
        if (line.starts_with('#')) continue;
        if (!sawMagic) {
            if (line != PlanMagic) {
                problem = where + " is not \"" + std::string(PlanMagic) + "\": not a plan file";
                return {};
            }
            sawMagic = true;
            continue;
        }
        if (inFrames) {
            const std::optional<HeldKeys> keys = HeldKeysFromText(line);
            if (!keys) {
                problem = where + " \"" + std::string(line) +
                          "\" is not a set of held keys (letters U D L R Z X, or -)";
                return {};
            }
            if (static_cast<std::int64_t>(plan.Frames.size()) >= *frameCount) {
                problem = where + ": more frame lines than the " + std::to_string(*frameCount) +
                          " the header gives";
                return {};
            }
            plan.Frames.push_back(*keys);
            continue;
        }
        if (line == FramesStart) {
            if (!haveSet || !haveStage || !haveDifficulty || !frameCount || !haveScore) {
                problem = where + ": the header lacks one of set, stage, difficulty, frames, score";
                return {};
            }
            inFrames = true;
            continue;
        }
        const std::size_t colon = line.find(": ");
        if (colon == std::string_view::npos) {
            problem = where + " \"" + std::string(line) + "\" is not \"name: value\"";
            return {};
        }
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = line.substr(colon + 2);
        bool valid = true;
        if (name == "set") {
            plan.SetFileName = std::string(value);
            haveSet = valid = !value.empty();
        } else if (name == "stage") {
            const auto stage = ParseInteger<std::int32_t>(value);
            valid = stage && *stage >= 1;
            if (valid) plan.Stage = *stage;
            haveStage = valid;
        } else if (name == "difficulty") {
            const auto difficulty = DifficultyFromName(value);
            valid = difficulty.has_value();
            if (valid) plan.Difficulty = *difficulty;
            haveDifficulty = valid;
        } else if (name == "frames") {
            frameCount = ParseInteger<std::int64_t>(value);
            valid = frameCount && *frameCount >= 1 && *frameCount <= MaxPlanFrames;
            if (!valid) frameCount.reset();
        } else if (name == "score") {
            const auto score = ParseInteger<std::int64_t>(value);
            valid = score.has_value();
            if (valid) plan.Score = *score;
            haveScore = valid;
        } else {
            problem = where + ": unknown header item \"" + std::string(name) + "\"";
            return {};
        }
        if (!valid) {
            problem = where + ": bad " + std::string(name) + " \"" + std::string(value) + "\"";
            return {};
        }
    }
    if (!sawMagic) {
        problem = "the text is empty: not a plan file";
        return {};
    }
    if (!inFrames) {
        problem = "the header does not end with a \"---\" line";
        return {};
    }
    if (static_cast<std::int64_t>(plan.Frames.size()) != *frameCount) {
        problem = "the header gives " + std::to_string(*frameCount) + " frames but " +
                  std::to_string(plan.Frames.size()) + " frame lines follow";
        return {};
    }
    return plan;
}

std::optional<Plan> ReadPlanFile(const std::string& path, std::string& problem)
{
    std::string bytes, reason;
    switch (ReadWholeFile(path, bytes, &reason)) {
    case FileRead::Read: break;
    case FileRead::Missing: problem = "the plan \"" + path + "\" does not exist"; return {};
    case FileRead::Failed:
        problem = "the plan \"" + path + "\" cannot be read: " + reason;
        return {};
    }
    std::optional<Plan> plan = PlanFromText(bytes, problem);
    if (!plan) problem = "the plan \"" + path + "\" is damaged: " + problem;
    return plan;
}

bool WritePlanFile(const std::string& path, const Plan& plan, std::string& problem)
{
    std::string reason;
    if (WriteFileAtomically(path, PlanToText(plan), &reason)) return true;
    problem = "the plan \"" + path + "\" cannot be written: " + reason;
    return false;
}

} // namespace rotavex
