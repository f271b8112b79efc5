// SPDX-License-Identifier: GPL-3.0-or-later
// Two game processes offering high scores for one stage set at the same time: no score is lost,
// and a reader never sees the file without all its sections.
#include "StressFiles.h"
#include "WriterProcess.h"
#include "fakes/TempDir.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>

namespace rotavex {
namespace {

// Runs each race case in a fresh temporary folder: two stress_writer processes get the same file,
// are held until both have started, and are then released one right after the other. While they
// write, the test keeps reading the file and checks that each read is whole and that no score
// falls. After both have ended it compares the stored scores with the ones worked out beforehand.
constexpr long OffersEach = 200;

struct Writer {
    int stage;
    long first; // its scores are first, first + 2, ...
};

struct RaceCase {
    const char* what;
    const char* mode; // of stress_writer best
    Writer one, two;
};

TEST(TwoWriters, LoseNoScoreAndNeverTearTheFile)
{
    // Writers on one stage need the lock, since a score could change between the other's read and
    // write. On separate stages each reads only its own score, so the plain case relies on a
    // single write keeping the other section.
    const RaceCase cases[] = {
        {"one stage, read-compare-write", "exclusive", {5, 1001}, {5, 1002}},
        {"two stages, read-compare-write", "exclusive", {3, 1001}, {38, 1002}},
        {"two stages, plain writes", "plain", {3, 1001}, {38, 1002}},
    };
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const std::string file = dir.Write("set.sts", stress::StageSetText(stress::FirstScores()));

        std::vector<long> expected = stress::FirstScores();
        std::vector<std::unique_ptr<stress::WriterProcess>> writers;
        for (const Writer& w : {c.one, c.two}) {
            // The last of 200 offers lies 199 steps of 2 above the first: 1001 leads to 1399, 1002
            // to 1400.
            const long last = w.first + 2 * (OffersEach - 1);
            long& best = expected[static_cast<std::size_t>(w.stage - 1)];
            // When both writers share a stage, the second pass meets the first one's 1399 here and
            // raises it to 1400.
            best = std::max(best, last);
            writers.push_back(std::make_unique<stress::WriterProcess>(std::vector<std::string>{
                "best", file, "Stage" + std::to_string(w.stage), std::to_string(w.first), "2",
                std::to_string(OffersEach), c.mode}));
            ASSERT_TRUE(writers.back()->Started());
        }
        // Each writer blocks on its standard input until this byte comes, so their loops overlap
        // instead of one finishing early.
        for (const auto& w : writers)
            ASSERT_TRUE(w->Send('g'));

        // Read while they write: every read is a whole set, and no score ever goes down.
        std::vector<long> seen = stress::FirstScores();
        std::string bytes;
        bool torn = false;
        bool fell = false;
        while (!torn && (writers[0]->Running() || writers[1]->Running())) {
            ASSERT_EQ(ReadWholeFile(file, bytes), FileRead::Read);
            const std::optional<std::vector<long>> scores = stress::ReadHighScores(bytes);
            torn = !scores;
            for (std::size_t i = 0; scores && i < seen.size(); ++i) {
                fell = fell || (*scores)[i] < seen[i];
                seen[i] = std::max(seen[i], (*scores)[i]);
            }
        }
        EXPECT_FALSE(torn) << "a read found a section missing:\n" << bytes;
        EXPECT_FALSE(fell) << "a stored high score went down";
        for (const auto& w : writers) {
            const int status = w->Wait();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "a writer found a lost score: " << stress::DescribeStatus(status);
        }
        // The last writes may land after the loop's final read, so the file is read again.
        ASSERT_EQ(ReadWholeFile(file, bytes), FileRead::Read);
        const std::optional<std::vector<long>> stored = stress::ReadHighScores(bytes);
        ASSERT_TRUE(stored) << bytes;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ((*stored)[i], expected[i]) << "[Stage" << i + 1 << "]";
        }
    }
}

} // namespace
} // namespace rotavex
