// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Plan.h"

#include "game/Rules.h"
#include "platform/Files.h"
#include "support/Convert.h"

#include <algorithm>

namespace rotavex {

namespace {

// Converts plans and recorded runs to and from their line-based text, and moves that text to and
// from disk. Reading goes through PlanFromText in three phases: the tag line, the header items
// handed to ReadItem, and after the "---" line the frames handed to ReadFrame. The version 2 tag
// creates plan.Run, and from then on its presence decides which header items and which frame form
// are accepted. A Header records what has been read, so that frames cannot begin before it is
// complete. Writing rebuilds the same layout from the Plan, so a change to the format has to be
// made on both sides.
constexpr std::string_view PlanMagic = "rotavex-plan 1";
constexpr std::string_view RunMagic = "rotavex-plan 2";
constexpr std::string_view FramesStart = "---";
// The most frames a plan may hold: far more than any stage's time allows, and small enough that
// a damaged count cannot make the reader reserve memory it does not need.
constexpr std::int64_t MaxPlanFrames = 10'000'000;
constexpr std::size_t StageHashDigits = 16;

// Splits text into lines, dropping a CR before each LF.
std::vector<std::string_view> Lines(std::string_view text)
{
    // The views point into text's own storage, so the caller must keep that storage alive while it
    // uses them.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without another LF, end is npos and substr takes all that is left, so a last line needs
        // no line end.
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        // An LF at the very end leaves text empty and stops the loop, so "a\n" gives one line,
        // while "a\n\n" gives "a" and an empty line.
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The words of text between single blanks; an empty word (two blanks, a blank at either end)
// makes the text unreadable.
std::optional<std::vector<std::string_view>> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    while (true) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        // Empty text fails here too, so a returned list has at least one word.
        if (word.empty()) return {};
        words.push_back(word);
        if (blank == std::string_view::npos) return words;
        text.remove_prefix(blank + 1);
    }
}

// A set's file name as the one line of its item: a line break or a CR in it (which the reader
// refuses) becomes "?".
std::string SetNameLine(std::string name)
{
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r'; }, '?');
    return name;
}

// These words must stay the ones ReadRunItem compares "input" with, or written runs cannot be read
// back.
std::string_view InputName(InputMode input)
{
    return input == InputMode::Mouse ? "mouse" : "keyboard";
}

// Spelled as ReadRunItem expects for "end"; Goal leaves the switch and takes the return below it.
std::string_view EndName(RunEnd end)
{
    switch (end) {
    case RunEnd::Crash: return "crash";
    case RunEnd::Abort: return "abort";
    case RunEnd::Goal: break;
    }
    return "goal";
}

// A run must hold one of these rates for its text to be readable again, because PlanToText writes
// Fps without checking it.
bool IsFrameRate(std::int32_t fps)
{
    return fps == 0 || fps == 5 || fps == 10 || fps == 30;
}

bool IsButtonState(std::int32_t button)
{
    return button >= 0 && button <= 2;
}

// "+" and presses: key letters, or button digits, each a press the game acted on.
bool ReadPresses(std::string_view word, InputMode input, std::string& presses)
{
    // A bare "+" is refused: a frame without presses has to leave the word out, as FrameText does.
    if (word.size() < 2 || word.front() != '+') return false;
    word.remove_prefix(1);
    // A key code of 0 means the character is no key letter. PlanPlayer later turns the same
    // letters into codes with the same function.
    const auto valid = [input](char press) {
        return input == InputMode::Mouse ? (press == '1' || press == '2')
                                         : KeyCodeOfLetter(press) != 0;
    };
    if (!std::all_of(word.begin(), word.end(), valid)) return false;
    presses = std::string(word);
    return true;
}

// A frame line of a plan (held keys), or of a run in its input mode.
bool ReadFrame(std::string_view line, const std::optional<RunRecord>& run, HeldKeys& keys,
               RecordedFrame& frame)
{
    // In a plain plan the whole line is the held keys, and frame keeps its defaults.
    if (!run) {
        const std::optional<HeldKeys> held = HeldKeysFromText(line);
        if (held) keys = *held;
        return held.has_value();
    }
    const auto words = Words(line);
    if (!words) return false;
    // The words a frame must have: motion x, motion y and button for the mouse, held keys for the
    // keyboard. One more word may follow for presses, so "4 -2 1 +1" has 3 + 1 words and "L +LL"
    // has 1 + 1.
    const std::size_t fixed = run->Input == InputMode::Mouse ? 3 : 1;
    if (words->size() != fixed && words->size() != fixed + 1) return false;
    // This relies on run->Input being final, which holds because frame lines are read only after
    // the header was found complete.
    if (words->size() == fixed + 1 && !ReadPresses(words->back(), run->Input, frame.Presses))
        return false;
    if (run->Input == InputMode::Keyboard) {
        const std::optional<HeldKeys> held = HeldKeysFromText((*words)[0]);
        if (held) keys = *held;
        return held.has_value();
    }
    const auto dx = ParseWholeNumber<std::int32_t>((*words)[0]);
    const auto dy = ParseWholeNumber<std::int32_t>((*words)[1]);
    const auto button = ParseWholeNumber<std::int32_t>((*words)[2]);
    // Both ends count as in reach. The "expected" text in PlanFromText spells the limits out as
    // -10 to 10, so it must change along with MouseFollow.
    const auto inReach = [](std::int32_t motion) {
        return motion >= -MouseFollow && motion <= MouseFollow;
    };
    if (!dx || !dy || !button || !inReach(*dx) || !inReach(*dy) || !IsButtonState(*button))
        return false;
    frame.Motion = {*dx, *dy};
    frame.Button = *button;
    // A mouse line names no keys, but the caller still stores this 0 so that the plan has one
    // entry per frame.
    keys = 0;
    return true;
}

// Builds the line that ReadFrame takes apart. A null frame means there is nothing recorded beyond
// the keys, so they stand alone; motion {4, -2}, button 1 and presses "1" give "4 -2 1 +1".
std::string FrameText(HeldKeys keys, const RecordedFrame* frame, InputMode input)
{
    if (!frame) return HeldKeysText(keys);
    std::string text = input == InputMode::Mouse ? std::to_string(frame->Motion.x) + " " +
                                                       std::to_string(frame->Motion.y) + " " +
                                                       std::to_string(frame->Button)
                                                 : HeldKeysText(keys);
    if (!frame->Presses.empty()) text += " +" + frame->Presses;
    return text;
}

// The header items read so far.
struct Header {
    bool Set = false, Stage = false, Difficulty = false, Score = false;
    // Holds the count rather than a flag, because the frame lines are checked against it later. It
    // is set only while the count is valid.
    std::optional<std::int64_t> Frames;
    // A run's own.
    bool Input = false, Fps = false, StageHash = false, Start = false, Held = false, Button = false,
         End = false;

    // Once this is true Frames has a value, which is why PlanFromText may dereference it for every
    // frame line.
    bool Complete(bool run) const
    {
        const bool plan = Set && Stage && Difficulty && Frames && Score;
        return plan && (!run || (Input && Fps && StageHash && Start && Held && Button && End));
    }
};

// Bad and Unknown both end the reading, but are kept apart so that the message can blame either
// the value or the name.
enum class ItemRead { Read, Bad, Unknown };

// One "name: value" item of a run's header into run.
ItemRead ReadRunItem(std::string_view name, std::string_view value, RunRecord& run, Header& seen)
{
    bool valid = true;
    if (name == "input") {
        valid = value == "keyboard" || value == "mouse";
        // An invalid word also lands on Keyboard, as it lands on Goal for "end" below; it has no
        // effect, since the Bad result makes PlanFromText drop the whole plan.
        run.Input = value == "mouse" ? InputMode::Mouse : InputMode::Keyboard;
        seen.Input = valid;
    } else if (name == "fps") {
        const auto fps = ParseWholeNumber<std::int32_t>(value);
        valid = fps && IsFrameRate(*fps);
        if (valid) run.Fps = *fps;
        seen.Fps = valid;
    } else if (name == "stage-hash") {
        // Only the form is checked, exactly 16 digits with a to f in lower case; the hash is not
        // compared with any stage here.
        valid =
            value.size() == StageHashDigits && std::all_of(value.begin(), value.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            });
        if (valid) run.StageHash = std::string(value);
        seen.StageHash = valid;
    } else if (name == "start") {
        const auto words = Words(value);
        valid = words && words->size() == 4;
        std::int32_t numbers[4] = {};
        // Testing valid first ends the loop at the first bad number, and also keeps words from
        // being dereferenced when the split failed.
        for (std::size_t i = 0; valid && i < 4; ++i) {
            const auto number = ParseWholeNumber<std::int32_t>((*words)[i]);
            valid = number.has_value();
            if (valid) numbers[i] = *number;
        }
        // The points are set only when all four numbers were read: "259 145 0 0" puts the pivot at
        // 259, 145 and the tip at 0, 0.
        if (valid) {
            run.StartPivot = {numbers[0], numbers[1]};
            run.StartTip = {numbers[2], numbers[3]};
        }
        seen.Start = valid;
    } else if (name == "held") {
        const auto held = HeldKeysFromText(value);
        valid = held.has_value();
        if (valid) run.StartHeld = *held;
        seen.Held = valid;
    } else if (name == "button") {
        const auto button = ParseWholeNumber<std::int32_t>(value);
        valid = button && IsButtonState(*button);
        if (valid) run.StartButton = *button;
        seen.Button = valid;
    } else if (name == "end") {
        valid = value == "goal" || value == "crash" || value == "abort";
        run.End =
            value == "crash" ? RunEnd::Crash : (value == "abort" ? RunEnd::Abort : RunEnd::Goal);
        seen.End = valid;
    } else {
        return ItemRead::Unknown;
    }
    return valid ? ItemRead::Read : ItemRead::Bad;
}

// One "name: value" item of a plan's header (or a run's) into plan.
ItemRead ReadItem(std::string_view name, std::string_view value, Plan& plan, Header& seen)
{
    bool valid = true;
    if (name == "set") {
        // A CR could not be written back: one before the line's LF is read as a CR LF line end.
        plan.SetFileName = std::string(value);
        seen.Set = valid = !value.empty() && value.find('\r') == std::string_view::npos;
    } else if (name == "stage") {
        const auto stage = ParseWholeNumber<std::int32_t>(value);
        valid = stage && *stage >= 1;
        if (valid) plan.Stage = *stage;
        seen.Stage = valid;
    } else if (name == "difficulty") {
        const auto difficulty = DifficultyFromName(value);
        valid = difficulty.has_value();
        if (valid) plan.Difficulty = *difficulty;
        seen.Difficulty = valid;
    } else if (name == "frames") {
        seen.Frames = ParseWholeNumber<std::int64_t>(value);
        valid = seen.Frames && *seen.Frames >= 1 && *seen.Frames <= MaxPlanFrames;
        if (!valid) seen.Frames.reset();
    } else if (name == "score") {
        const auto score = ParseWholeNumber<std::int64_t>(value);
        valid = score.has_value();
        if (valid) plan.Score = *score;
        seen.Score = valid;
    } else if (plan.Run) {
        return ReadRunItem(name, value, *plan.Run, seen);
    } else {
        return ItemRead::Unknown;
    }
    return valid ? ItemRead::Read : ItemRead::Bad;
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
    // Comparing with DifficultyName keeps the spelling in one place. The match is exact, so "Hard"
    // gives nothing.
    for (const Difficulty difficulty : {Difficulty::Hard, Difficulty::Normal, Difficulty::Easy}) {
        if (name == DifficultyName(difficulty)) return difficulty;
    }
    return {};
}

std::string PlanToText(const Plan& plan)
{
    const RunRecord* run = plan.Run ? &*plan.Run : nullptr;
    std::string text;
    text += run ? RunMagic : PlanMagic;
    text += "\nset: " + SetNameLine(plan.SetFileName);
    text += "\nstage: " + std::to_string(plan.Stage);
    text += "\ndifficulty: " + std::string(DifficultyName(plan.Difficulty));
    if (run) {
        text += "\ninput: " + std::string(InputName(run->Input));
        text += "\nfps: " + std::to_string(run->Fps);
        text += "\nstage-hash: " + run->StageHash;
        text += "\nstart: " + std::to_string(run->StartPivot.x) + " " +
                std::to_string(run->StartPivot.y) + " " + std::to_string(run->StartTip.x) + " " +
                std::to_string(run->StartTip.y);
        text += "\nheld: " + HeldKeysText(run->StartHeld);
        text += "\nbutton: " + std::to_string(run->StartButton);
        text += "\nend: " + std::string(EndName(run->End));
    }
    text += "\nframes: " + std::to_string(plan.Frames.size());
    text += "\nscore: " + std::to_string(plan.Score);
    text += "\n";
    text += FramesStart;
    text += "\n";
    for (std::size_t i = 0; i < plan.Frames.size(); ++i) {
        const RecordedFrame* frame = run && i < run->Frames.size() ? &run->Frames[i] : nullptr;
        text += FrameText(plan.Frames[i], frame, run ? run->Input : InputMode::Keyboard) + "\n";
    }
    return text;
}

std::optional<Plan> PlanFromText(std::string_view text, std::string& problem)
{
    const std::vector<std::string_view> lines = Lines(text);
    Plan plan;
    Header seen;
    // Both flags only ever turn on, which makes the phases follow one another without going back.
    bool inFrames = false, sawMagic = false;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // Counts every line, comments included, so the number matches what an editor shows.
        const std::string where = "line " + std::to_string(i + 1);
        // Comes before every other test, so comments may stand above the tag and do not count as
        // frames. A blank line is no comment and fails in the header.
        if (line.starts_with('#')) continue;
        if (!sawMagic) {
            if (line == RunMagic) {
                // Must happen before any header item is read, because ReadItem and ReadFrame look
                // at Run to choose the format.
                plan.Run.emplace();
            } else if (line != PlanMagic) {
                problem = where + " is not \"" + std::string(PlanMagic) + "\" or \"" +
                          std::string(RunMagic) + "\": not a plan file";
                return {};
            }
            sawMagic = true;
            continue;
        }
        // Tested before the "---" check, so a second "---" line is read as a frame and not as a
        // new start.
        if (inFrames) {
            HeldKeys keys = 0;
            RecordedFrame frame;
            if (!ReadFrame(line, plan.Run, keys, frame)) {
                const char* expected =
                    !plan.Run ? "a set of held keys (letters U D L R Z X, or -)"
                    : plan.Run->Input == InputMode::Mouse
                        ? "a mouse frame (motion x and y from -10 to 10, button 0, 1 or 2, "
                          "then + and the buttons pressed)"
                        : "a keyboard frame (held keys, then + and the keys pressed)";
                problem = where + " \"" + std::string(line) + "\" is not " + expected;
                return {};
            }
            // Checked before storing, so the list never outgrows the header's count: with "frames:
            // 57" the 58th frame line is refused.
            if (static_cast<std::int64_t>(plan.Frames.size()) >= *seen.Frames) {
                problem = where + ": more frame lines than the " + std::to_string(*seen.Frames) +
                          " the header gives";
                return {};
            }
            plan.Frames.push_back(keys);
            // Growing both lists together keeps them parallel; PlanPlayer uses one index for both.
            if (plan.Run) plan.Run->Frames.push_back(std::move(frame));
            continue;
        }
        if (line == FramesStart) {
            if (!seen.Complete(plan.Run.has_value())) {
                problem = where +
                          ": the header lacks one of set, stage, difficulty, frames, score" +
                          (plan.Run ? ", input, fps, stage-hash, start, held, button, end" : "");
                return {};
            }
            inFrames = true;
            continue;
        }
        // Splits at the first ": ", so a value may contain another: "set: a: b.sts" names the file
        // "a: b.sts".
        const std::size_t colon = line.find(": ");
        if (colon == std::string_view::npos) {
            problem = where + " \"" + std::string(line) + "\" is not \"name: value\"";
            return {};
        }
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = line.substr(colon + 2);
        switch (ReadItem(name, value, plan, seen)) {
        case ItemRead::Read: break;
        case ItemRead::Unknown:
            problem = where + ": unknown header item \"" + std::string(name) + "\"";
            return {};
        case ItemRead::Bad:
            problem = where + ": bad " + std::string(name) + " \"" + std::string(value) + "\"";
            return {};
        }
    }
    // A text made up only of comments ends here as well.
    if (!sawMagic) {
        problem = "the text is empty: not a plan file";
        return {};
    }
    if (!inFrames) {
        problem = "the header does not end with a \"---\" line";
        return {};
    }
    // Only too few lines can get this far, since the loop has already refused an extra one.
    if (static_cast<std::int64_t>(plan.Frames.size()) != *seen.Frames) {
        problem = "the header gives " + std::to_string(*seen.Frames) + " frames but " +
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
    // The right side is built in full before the assignment, so the reason from PlanFromText
    // survives inside the longer message.
    if (!plan) problem = "the plan \"" + path + "\" is damaged: " + problem;
    return plan;
}

bool WritePlanFile(const std::string& path, const Plan& plan, std::string& problem)
{
    std::string reason;
    // On success problem is left as the caller passed it.
    if (WriteFileAtomically(path, PlanToText(plan), &reason)) return true;
    problem = "the plan \"" + path + "\" cannot be written: " + reason;
    return false;
}

} // namespace rotavex
