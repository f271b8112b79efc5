// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/RunStore.h"

#include "game/HeadlessReplay.h"
#include "platform/Files.h"
#include "support/TextDecoding.h"
#include "support/TextHelpers.h"

#include <QCryptographicHash>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace rotavex {

namespace {

// Keeps runs as text files, in one folder per stage set. Keep is the way in: it makes the folder,
// reads the best run there, replaces it when it is missing, damaged, stale or beaten, and then
// writes the last run. Best and Last go through Read, which leaves problem empty for a missing
// file and fills it for one that cannot be used. Read, Write and Exists share m_exists, so
// repeated questions about a file need no disk access.
constexpr std::size_t LongestSetName = 40;
// 16 digits are 64 bits of the SHA-256. Changing this or LongestSetName renames the folders, and
// runs kept before would no longer be found.
constexpr int SetHashDigits = 16;

// The set file's name without its extension, in letters, digits, "-" and "_".
std::string SafeSetName(const std::string& setPath)
{
    std::string name = GetFileName(setPath);
    // Only the last extension goes: "My Set.v2.ini" becomes "My_Set_v2". A dot in front is no
    // extension, so ".ini" becomes "_ini" and not an empty name.
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    // Works byte by byte, so a letter of several bytes becomes as many "_". The result is plain
    // ASCII, and the cut below cannot split a character.
    for (char& c : name) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!safe) c = '_';
    }
    if (name.size() > LongestSetName) name.resize(LongestSetName);
    return name.empty() ? "set" : name;
}

std::string PathHash(const std::string& path)
{
    QByteArray bytes =
        QCryptographicHash::hash(QByteArrayView(path.data(), static_cast<qsizetype>(path.size())),
                                 QCryptographicHash::Sha256);
    return bytes.toHex().left(SetHashDigits).toStdString();
}

std::string StageName(std::int32_t stage)
{
    return "stage" + std::to_string(stage);
}

std::string RunName(const Plan& run)
{
    return "stage " + std::to_string(run.Stage) + " (" +
           std::string(DifficultyName(run.Difficulty)) + ")";
}

} // namespace

std::string RunsFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string data = dataHome ? dataHome : "";
    // The first character decides, so a relative XDG_DATA_HOME such as "data" is passed over like
    // an empty one.
    if (data.empty() || data.front() != '/') {
        const char* home = std::getenv("HOME");
        data = std::string(home ? home : "") + "/.local/share";
    }
    return AddBackslash(data) + "rotavex/runs/";
}

bool Beats(const Plan& a, const Plan& b)
{
    // A plan without a recorded run counts as not cleared.
    const bool aCleared = a.Run && a.Run->End == RunEnd::Goal;
    const bool bCleared = b.Run && b.Run->End == RunEnd::Goal;
    if (aCleared != bCleared) return aCleared;
    // Strictly greater, so on equal scores neither beats the other and the run already kept stays.
    return a.Score > b.Score;
}

RunStore::RunStore(const std::string& folder, RunCheck check)
    : m_folder(AddBackslash(folder)), m_check(std::move(check))
{
    if (!m_check) {
        m_check = [](const std::string& setPath, const Plan& run) {
            return RunMismatch(setPath, run);
        };
    }
}

std::string RunStore::SetFolder(const std::string& setPath)
{
    // Finding the canonical path asks the file system, so the folder of the latest set is
    // remembered. The test for an empty folder covers the first call, when an empty setPath would
    // equal the initial m_lastSetPath.
    if (setPath != m_lastSetPath || m_lastSetFolder.empty()) {
        // The same set reached through another name (a link, "..") keeps its runs.
        std::error_code ignored;
        std::string full = std::filesystem::weakly_canonical(setPath, ignored).string();
        // With an error code, a failure gives an empty path and no exception. The path as given is
        // hashed then.
        if (full.empty()) full = setPath;
        m_lastSetPath = setPath;
        m_lastSetFolder = m_folder + SafeSetName(setPath) + "-" + PathHash(full) + "/";
    }
    return m_lastSetFolder;
}

std::string RunStore::BestPath(const std::string& setPath, std::int32_t stage,
                               Difficulty difficulty)
{
    return SetFolder(setPath) + StageName(stage) + "-" + std::string(DifficultyName(difficulty)) +
           "-best.run";
}

std::string RunStore::LastPath(const std::string& setPath, std::int32_t stage)
{
    return SetFolder(setPath) + StageName(stage) + "-last.run";
}

bool RunStore::Exists(const std::string& path)
{
    const auto known = m_exists.find(path);
    // A "no" is remembered as well as a "yes". After that only Write and Read change the entry, so
    // a file put there by other means goes unnoticed.
    if (known != m_exists.end()) return known->second;
    std::error_code ignored;
    const bool exists = std::filesystem::is_regular_file(path, ignored);
    m_exists[path] = exists;
    return exists;
}

bool RunStore::HasBest(const std::string& setPath, std::int32_t stage, Difficulty difficulty)
{
    return Exists(BestPath(setPath, stage, difficulty));
}

bool RunStore::HasLast(const std::string& setPath, std::int32_t stage)
{
    return Exists(LastPath(setPath, stage));
}

std::optional<Plan> RunStore::Read(const std::string& path, std::string& problem)
{
    problem.clear();
    std::string bytes, reason;
    switch (ReadWholeFile(path, bytes, &reason)) {
    // No file is an ordinary answer and not a problem, and the remembered answer is put right on
    // the way.
    case FileRead::Missing: m_exists[path] = false; return {};
    case FileRead::Failed:
        problem = "\"" + DecodeToUtf8(path) + "\" cannot be read (" + reason + ")";
        return {};
    case FileRead::Read: break;
    }
    std::optional<Plan> run = PlanFromText(bytes, reason);
    // A plan that parses but has no recorded run is refused too, so callers may use Run of any
    // plan returned without checking it.
    if (run && !run->Run) reason = "it is a plan, not a recorded run";
    if (!run || !run->Run) {
        problem = "\"" + DecodeToUtf8(path) + "\" is damaged: " + reason;
        return {};
    }
    return run;
}

std::optional<Plan> RunStore::Best(const std::string& setPath, std::int32_t stage,
                                   Difficulty difficulty, std::string& problem)
{
    return Read(BestPath(setPath, stage, difficulty), problem);
}

std::optional<Plan> RunStore::Last(const std::string& setPath, std::int32_t stage,
                                   std::string& problem)
{
    return Read(LastPath(setPath, stage), problem);
}

std::string RunStore::WriteFailure(const std::string& folder, const std::string& reason)
{
    // Empty after the first time, so a failed write shows in Write's return value and not in its
    // text.
    if (m_writeFailureTold) return {};
    m_writeFailureTold = true;
    return "The run of this game could not be kept in \"" + DecodeToUtf8(AddBackslash(folder)) +
           "\": " + reason + ".";
}

bool RunStore::Write(const std::string& path, const Plan& run, std::string& problem)
{
    std::string reason;
    // A link in the store was not made by the store: it is never written through.
    if (WriteFileAtomically(path, PlanToText(run), &reason, LinkAtPath::Refuse)) {
        m_exists[path] = true;
        return true;
    }
    problem = WriteFailure(GetDir(path), reason);
    return false;
}

std::optional<std::string> RunStore::Keep(const std::string& setPath, const Plan& run)
{
    if (!run.Run) return std::nullopt; // only recorded games are kept
    std::string told, problem;
    const std::string bestPath = BestPath(setPath, run.Stage, run.Difficulty);
    // Without its folder there is nothing to read and nothing can be written.
    std::error_code error;
    std::filesystem::create_directories(GetDir(bestPath), error);
    if (error) {
        told = WriteFailure(GetDir(bestPath), error.message());
        return told.empty() ? std::nullopt : std::optional<std::string>(told);
    }
    // Another game ending on this stage now reads and writes under the same lock, so the
    // better of the two is the one kept.
    const FileLock lock(bestPath);
    const std::optional<Plan> best = Read(bestPath, problem);
    if (!problem.empty()) {
        told = "The best run of " + RunName(run) + " kept in " + problem +
               ". This game is kept in its place.";
    }
    const bool stale = best && best->Run->StageHash != run.Run->StageHash;
    bool replace = !best || stale || Beats(run, *best);
    if (!replace) {
        // A best run that says more than it plays (a file written by hand) is no yardstick.
        if (const auto mismatch = m_check(setPath, *best)) {
            told = "The best run of " + RunName(run) + " kept in \"" + DecodeToUtf8(bestPath) +
                   "\" does not play as it says: " + *mismatch +
                   ". This game is kept in its place.";
            replace = true;
        }
    }
    if (replace) {
        std::string failure;
        if (!Write(bestPath, run, failure) && !failure.empty()) told = failure;
    }
    std::string failure;
    if (!Write(LastPath(setPath, run.Stage), run, failure) && !failure.empty()) told = failure;
    if (told.empty()) return std::nullopt;
    return told;
}

} // namespace rotavex
