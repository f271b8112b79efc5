// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/SolveReport.h"

#include "support/TextDecoding.h"

#include <algorithm>
#include <cstdio>

namespace rotavex {

namespace {

// Turns a finished SetReport into text, either an aligned table or one JSON document. ReportTable
// collects all its rows before writing any, as a column's width is known only after its last cell,
// and then pads by terminal cells rather than bytes. ReportJson appends each stage directly and
// relies on JsonString for quoting. IsWide settles which code points take two cells, with both
// ends of each range included: U+4E00 is wide, the letter A is not.
bool IsWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

std::string Padded(const std::string& text, int width)
{
    // Two wide characters of three bytes each measure 4 cells, so a width of 6 adds 2 spaces. The
    // max keeps a text wider than the column from turning into a huge unsigned count.
    return text +
           std::string(static_cast<std::size_t>(std::max(0, width - TerminalWidth(text))), ' ');
}

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // pass the test for control characters below; as unsigned they are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Complete, or partial with what no plan can beat when the search could tell.
std::string SearchCell(const StageVerdict& v)
{
    // Tested first, so a stage with a problem shows a dash even if its search was complete.
    if (!v.Problem.empty()) return "-";
    if (v.Exhausted) return "complete";
    return v.ScoreAtMost ? "partial, at most " + std::to_string(*v.ScoreAtMost) : "partial";
}

// Cells follow the order of the heading row in ReportTable; a new column also means changing the
// 8s and the index 7 there.
struct Row {
    std::string Cells[8];
};

} // namespace

int TerminalWidth(std::string_view text)
{
    int width = 0;
    for (const char32_t c : DecodeText(text))
        width += IsWide(c) ? 2 : 1;
    return width;
}

std::string MissingStagesProblem(const MissingStages& missing)
{
    if (missing.First == missing.Last) {
        const std::string n = std::to_string(missing.First);
        return "Stage " + n + ": the set has no [Stage" + n + "] section";
    }
    return "Stages " + std::to_string(missing.First) + " to " + std::to_string(missing.Last) +
           ": the set has no sections for them";
}

std::string ReportTable(const SetReport& report)
{
    std::vector<Row> rows;
    rows.push_back(
        {{"Stage", "Name", "Verdict", "Best score", "Frames", "Seconds", "Search", "Plan"}});
    std::string problems;
    for (const StageReport& stage : report.Stages) {
        const StageVerdict& v = stage.Verdict;
        const bool planned = v.BestPlan.has_value();
        rows.push_back(
            {{std::to_string(v.Stage), v.StageName,
              v.Problem.empty() || planned ? std::string(VerdictText(v.Verdict)) : "error",
              planned ? std::to_string(v.BestPlan->Score) : "-",
              planned ? std::to_string(v.BestPlan->Frames.size()) : "-", Seconds(v.Seconds),
              SearchCell(v), stage.PlanFile.empty() ? "-" : DecodeToUtf8(stage.PlanFile)}});
        if (!v.Problem.empty()) {
            problems += "Stage " + std::to_string(v.Stage) + ": " + v.Problem + "\n";
        }
    }
    int widths[8] = {};
    for (const Row& row : rows) {
        for (int i = 0; i < 8; ++i)
            widths[i] = std::max(widths[i], TerminalWidth(row.Cells[i]));
    }
    std::string text = "Stage set " + DecodeToUtf8(report.SetPath) + ", difficulty " +
                       std::string(DifficultyName(report.Difficulty)) + "\n";
    for (const Row& row : rows) {
        std::string line;
        for (int i = 0; i < 8; ++i)
            line += (i == 7 ? row.Cells[i] : Padded(row.Cells[i], widths[i]) + "  ");
        text += line + "\n";
    }
    for (const MissingStages& missing : report.Missing)
        problems += MissingStagesProblem(missing) + "\n";
    return text + problems;
}

std::string ReportJson(const SetReport& report)
{
    std::string text = "{\"set\": " + JsonString(DecodeToUtf8(report.SetPath)) +
                       ", \"difficulty\": " + JsonString(DifficultyName(report.Difficulty)) +
                       ", \"stages\": [";
    bool first = true;
    for (const StageReport& stage : report.Stages) {
        const StageVerdict& v = stage.Verdict;
        const bool planned = v.BestPlan.has_value();
        text += first ? "\n" : ",\n";
        first = false;
        text += "  {\"stage\": " + std::to_string(v.Stage);
        text += ", \"name\": " + JsonString(v.StageName);
        text += ", \"verdict\": " + JsonString(VerdictText(v.Verdict));
        text += ", \"score\": " + (planned ? std::to_string(v.BestPlan->Score) : "null");
        text += ", \"frames\": " + (planned ? std::to_string(v.BestPlan->Frames.size()) : "null");
        text += ", \"seconds\": " + Seconds(v.Seconds);
        text += ", \"first_plan_seconds\": " +
                (v.SecondsToFirstPlan >= 0 ? Seconds(v.SecondsToFirstPlan) : "null");
        text += ", \"states\": " + std::to_string(v.States);
        text += ", \"frames_run\": " + std::to_string(v.FramesRun);
        text += std::string(", \"complete\": ") + (v.Exhausted ? "true" : "false");
        text += ", \"score_at_most\": " +
                (v.ScoreAtMost ? std::to_string(*v.ScoreAtMost) : std::string("null"));
        text += ", \"plan\": " +
                (stage.PlanFile.empty() ? "null" : JsonString(DecodeToUtf8(stage.PlanFile)));
        text +=
            ", \"problem\": " + (v.Problem.empty() ? "null" : JsonString(DecodeToUtf8(v.Problem))) +
            "}";
    }
    text += "\n], \"missing\": [";
    first = true;
    for (const MissingStages& missing : report.Missing) {
        text += (first ? "" : ", ") + std::string("{\"first\": ") + std::to_string(missing.First) +
                ", \"last\": " + std::to_string(missing.Last) + "}";
        first = false;
    }
    return text + "]}\n";
}

} // namespace rotavex
