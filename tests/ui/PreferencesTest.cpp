// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences file: whatever stands in its place, reading and writing it never holds up the
// window's thread and never writes through a link.
#include "ui/Preferences.h"

#include "fakes/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rotavex::testing {
namespace {

using namespace std::chrono_literals;

const Preferences Chosen{3, true, QStringLiteral("en"), true, true};

struct PreferencesFile : ::testing::Test {
    void SetUp() override
    {
        m_runConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Dir.Path() + "config"));
        std::filesystem::create_directories(Folder);
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_runConfig); }

    // Runs call on a thread of its own: true when it returned within a few seconds, as a call on
    // the window's thread must. unblock frees a call that hangs.
    static bool ReturnsPromptly(const std::function<void()>& call,
                                const std::function<void()>& unblock = {})
    {
        std::future<void> done = std::async(std::launch::async, call);
        if (done.wait_for(5s) == std::future_status::ready) return true;
        if (unblock) unblock();
        done.wait();
        return false;
    }

    TempDir Dir;
    std::string Folder = Dir.Path() + "config/rotavex/";
    std::string File = Folder + "rotavex.conf";

private:
    QByteArray m_runConfig;
};

TEST_F(PreferencesFile, ChoicesWrittenReadBack)
{
    SavePreferences(Chosen);
    EXPECT_EQ(LoadPreferences(), Chosen);
    EXPECT_EQ(Dir.Read("config/rotavex/rotavex.conf"),
              "[window]\nzoom=3\nfullScreen=true\nlanguage=en\n[play]\nghost=true\n"
              "pauseWhenInactive=true\n");
}

TEST_F(PreferencesFile, ALinkInItsPlaceIsNeverWrittenThrough)
{
    const std::string target = Dir.Write("notes.txt", "the player's notes");
    std::filesystem::create_symlink(target, File);
    SavePreferences(Chosen);
    EXPECT_TRUE(std::filesystem::is_symlink(File));
    EXPECT_EQ(Dir.Read("notes.txt"), "the player's notes");
}

TEST_F(PreferencesFile, APipeInItsPlaceGivesTheDefaultsAtOnce)
{
    ASSERT_EQ(mkfifo(File.c_str(), 0600), 0);
    Preferences read = Chosen;
    const auto writeEnd = [&] {
        const int fd = open(File.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
    };
    EXPECT_TRUE(ReturnsPromptly([&] { read = LoadPreferences(); }, writeEnd));
    EXPECT_EQ(read, Preferences{});
    // Writing replaces the pipe with a file of the choices.
    EXPECT_TRUE(ReturnsPromptly([] { SavePreferences(Chosen); }, writeEnd));
    EXPECT_EQ(LoadPreferences(), Chosen);
}

TEST_F(PreferencesFile, ALockLeftBehindOrHeldByAnotherGameNeverHoldsUpAWrite)
{
    // What a lock file of another kind left: it means nothing to the game.
    std::filesystem::create_directories(File + ".lock");
    EXPECT_TRUE(ReturnsPromptly([] { SavePreferences(Chosen); }));
    EXPECT_EQ(LoadPreferences(), Chosen);

    // Another game holding the folder's lock as it writes (a process that never lets go).
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int folder = open(Folder.c_str(), O_RDONLY | O_DIRECTORY);
        flock(folder, LOCK_EX);
        const char byte = 1;
        [[maybe_unused]] const ssize_t told = write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_TRUE(ReturnsPromptly([] { SavePreferences(Preferences{}); }));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(LoadPreferences(), Chosen); // that game's file kept
}

} // namespace
} // namespace rotavex::testing
