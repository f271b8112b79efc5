// SPDX-License-Identifier: GPL-3.0-or-later
// A writer killed at any moment leaves the file whole, as it was before or after one of its
// writes, and at most one temporary file, which the next write replaces.
#include "StressFiles.h"
#include "WriterProcess.h"
#include "fakes/TempDir.h"
#include "platform/Files.h"
#include "platform/PrivateProfile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <thread>

namespace rotavex {
namespace {

std::vector<std::string> OtherEntries(const std::string& dir, const std::string& file)
{
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name != file) names.push_back(name);
    }
    return names;
}

struct KillCase {
    const char* command; // of stress_writer
    int kills;
    // The bytes after the write of number.
    std::function<std::string(long)> contents;
    // Which number's contents bytes are exactly, if any.
    std::function<std::optional<long>(const std::string&)> numberOf;
    // The write the test does itself at the end.
    std::function<bool(const std::string& file, long number)> write;
};

std::string GrownSet(long score)
{
    std::vector<long> scores = stress::FirstScores();
    scores[0] = score;
    return stress::StageSetText(scores);
}

std::optional<long> GrownScore(const std::string& bytes)
{
    const std::optional<std::vector<long>> scores = stress::ReadHighScores(bytes);
    if (!scores || bytes != GrownSet(scores->front())) return std::nullopt;
    return scores->front();
}

TEST(KilledWriter, LeavesTheOldOrTheNewFileAndAtMostOneTemporary)
{
    const KillCase cases[] = {
        {"grow", 120, GrownSet, GrownScore,
         [](const std::string& file, long number) {
             return WritePrivateProfileString("Stage1", "HighScore", std::to_string(number), file);
         }},
        {"big", 60, stress::BigContents, stress::ReadBigContents,
         [](const std::string& file, long number) {
             return WriteFileAtomically(file, stress::BigContents(number));
         }},
    };
    // The same kills on every run, so that a failure can be repeated.
    std::mt19937 random(20261220);
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.command);
        testing::TempDir dir;
        const std::string file = dir.Write("set.sts", c.contents(1));
        long stored = 1;
        for (int kill = 0; kill < c.kills; ++kill) {
            SCOPED_TRACE("kill " + std::to_string(kill));
            stress::WriterProcess writer({c.command, file, std::to_string(stored + 1)});
            ASSERT_TRUE(writer.Started());
            // Let it finish a few writes, then kill it at some point of the next ones.
            const int waitFor = std::uniform_int_distribution(0, 2)(random);
            int written = 0;
            while (written < waitFor && writer.Receive())
                ++written;
            ASSERT_EQ(written, waitFor)
                << "the writer ended: " << stress::DescribeStatus(writer.Wait());
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution(0, 3000)(random)));
            writer.Kill();
            const int status = writer.Wait();
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << "the writer ended by itself: " << stress::DescribeStatus(status);

            std::string bytes;
            ASSERT_EQ(ReadWholeFile(file, bytes), FileRead::Read);
            const std::optional<long> number = c.numberOf(bytes);
            ASSERT_TRUE(number) << "the file is none of the contents written; " << bytes.size()
                                << " bytes";
            EXPECT_GE(*number, stored + written);
            const std::vector<std::string> others = OtherEntries(dir.Path(), "set.sts");
            ASSERT_LE(others.size(), 1u) << others.front() << ", " << others.back();
            if (!others.empty()) {
                EXPECT_EQ(others.front(), ".set.sts.rotavex-new");
            }
            stored = *number;
        }
        ASSERT_TRUE(c.write(file, stored + 1));
        EXPECT_EQ(dir.Read("set.sts"), c.contents(stored + 1));
        EXPECT_EQ(OtherEntries(dir.Path(), "set.sts"), std::vector<std::string>{});
    }
}

} // namespace
} // namespace rotavex
