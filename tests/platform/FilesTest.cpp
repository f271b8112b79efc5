// SPDX-License-Identifier: GPL-3.0-or-later
// Reading whole files: what counts as missing, what fails, and what is never read. Writing them:
// the temporary file of an atomic write, and the lock that keeps writers of a folder apart.
#include "platform/Files.h"
#include "fakes/TempDir.h"
#include "platform/PrivateProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace rotavex {
namespace {

namespace fs = std::filesystem;

// Runs one case for each outcome a caller has to tell apart. A file that isn't there is Missing,
// while something that is there but can't be read as a file is Failed, and both give the system's
// wording as the reason.
TEST(ReadWholeFile, ReadsRegularFilesAndSaysWhyOthersFail)
{
    testing::TempDir dir;
    // The explicit length of 5 keeps the bytes after the embedded zero; built from the literal
    // alone, the string would end after "a". The same bytes are expected back, so a read that
    // stops at a zero or converts CR LF would fail.
    const std::string file = dir.Write("set.sts", std::string("a\0b\r\n", 5));
    std::filesystem::create_directory(dir.Path() + "folder");
    ASSERT_EQ(mkfifo((dir.Path() + "pipe").c_str(), 0600), 0);
    // Sparse: as large as it says, without taking the disk space.
    const std::string huge = dir.Write("huge.txt", "");
    // 65 << 20 is 68,157,440 bytes. The size has to stay above the largest file ReadWholeFile
    // accepts, or the "File too large" case no longer tests anything.
    ASSERT_EQ(truncate(huge.c_str(), 65 << 20), 0);

    struct Case {
        std::string Path;
        FileRead Expected;
        const char* Reason;
    };
    const Case cases[] = {
        {file, FileRead::Read, ""},
        {dir.Path() + "none.sts", FileRead::Missing, "No such file or directory"},
        {dir.Path() + "folder", FileRead::Failed, "Is a directory"},
        {dir.Path() + "pipe", FileRead::Failed, "Not a regular file"}, // and does not block
        {huge, FileRead::Failed, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        // Filled beforehand so that a successful read has to replace the old contents; one that
        // appended would give "left over" and then the file.
        std::string bytes = "left over";
        std::string reason;
        EXPECT_EQ(ReadWholeFile(c.Path, bytes, &reason), c.Expected);
        // On success the reason has to stay empty, as the first case expects.
        EXPECT_EQ(reason, c.Reason);
        if (c.Expected == FileRead::Read) {
            EXPECT_EQ(bytes, std::string("a\0b\r\n", 5));
        }
    }
}

// The one temporary name of set.sts's writes.
constexpr const char* TempName = ".set.sts.rotavex-new";

// Limits the size of files this process writes, so that a write fails part-way ("File too
// large") after its temporary file is made.
class FileSizeLimit {
public:
    // Lowers only the soft limit and keeps the hard one, so that an ordinary user can raise it
    // again afterwards. The limit holds for the whole process, so the object should live just as
    // long as the write under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        // Going past the limit raises SIGXFSZ, which by default ends the process. Once it is
        // ignored, the write returns EFBIG instead, so this has to come before the limit is set.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {bytes, m_before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: the limit goes up first, so that at no moment is the low
    // limit in force while the signal could again end the process.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    // A copy would restore the limit and the handler a second time, perhaps in the middle of
    // another limit's life.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before{};
    void (*m_handler)(int) = nullptr;
};

// Each leftover is tried with a write that succeeds and one that fails, six runs in all. Either
// way the leftover must be gone afterwards, and set.sts holds either all of the new text or all of
// the old.
TEST(WriteFileAtomically, ReplacesWhatAKilledWriterLeftAtTheTemporaryName)
{
    struct Leftover {
        const char* what;
        std::function<void(const testing::TempDir&)> make;
    };
    const Leftover leftovers[] = {
        {"part of an earlier write",
         [](const testing::TempDir& dir) { dir.Write(TempName, "[S"); }},
        {"a hard link to the file",
         [](const testing::TempDir& dir) {
             // Both names now lead to the same inode. Opening the temporary name and truncating it
             // would empty set.sts itself, so the leftover has to be unlinked rather than reused.
             ASSERT_EQ(link((dir.Path() + "set.sts").c_str(), (dir.Path() + TempName).c_str()), 0);
         }},
        {"a hard link to another file",
         [](const testing::TempDir& dir) {
             ASSERT_EQ(link((dir.Path() + "other.txt").c_str(), (dir.Path() + TempName).c_str()),
                       0);
         }},
    };
    for (const Leftover& leftover : leftovers) {
        for (const bool writeFails : {false, true}) {
            SCOPED_TRACE(std::string(leftover.what) + (writeFails ? ", failed write" : ""));
            // A new folder for each run, so that nothing one run leaves behind can hide or cause a
            // failure in the next.
            testing::TempDir dir;
            const std::string file = dir.Write("set.sts", "old");
            dir.Write("other.txt", "other");
            leftover.make(dir);
            if (writeFails) {
                // With 4096 bytes allowed and 65536 to write, the file is made and its start can
                // be written before the write fails. The limit ends with this block, before the
                // next run sets up its files.
                const FileSizeLimit limit(4096);
                std::string reason;
                EXPECT_FALSE(WriteFileAtomically(file, std::string(65536, 'n'), &reason));
                EXPECT_EQ(reason, "cannot write: File too large");
                EXPECT_EQ(dir.Read("set.sts"), "old");
            } else {
                EXPECT_TRUE(WriteFileAtomically(file, "new"));
                EXPECT_EQ(dir.Read("set.sts"), "new");
            }
            // Catches a write that went through the hard link: other.txt would then hold the new
            // text.
            EXPECT_EQ(dir.Read("other.txt"), "other");
            // The temporary name must be gone after a failed write as well as after a successful
            // one.
            EXPECT_EQ(testing::FolderEntries(dir.Path()),
                      (std::vector<std::string>{"other.txt", "set.sts"}));
        }
    }
}

// Unlike a leftover regular file, none of these may be removed or written through. The write has
// to fail and leave both the files and the obstacle as they were.
TEST(WriteFileAtomically, NeverWritesThroughAnythingElseAtTheTemporaryName)
{
    struct InTheWay {
        const char* what;
        // Returns what the system call returned, 0 for success, so that the test can assert that
        // the obstacle really is in place before it writes.
        std::function<int(const std::string& temp)> make;
    };
    const InTheWay cases[] = {
        {"a symbolic link to another file",
         [](const std::string& temp) { return symlink("other.txt", temp.c_str()); }},
        {"a symbolic link to the file",
         [](const std::string& temp) { return symlink("set.sts", temp.c_str()); }},
        {"a symbolic link to nothing",
         [](const std::string& temp) { return symlink("made-through-the-link", temp.c_str()); }},
        {"a folder", [](const std::string& temp) { return mkdir(temp.c_str(), 0700); }},
        {"a named pipe", [](const std::string& temp) { return mkfifo(temp.c_str(), 0600); }},
    };
    for (const InTheWay& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const std::string file = dir.Write("set.sts", "old");
        dir.Write("other.txt", "other");
        ASSERT_EQ(c.make(dir.Path() + TempName), 0);
        // Taken after the obstacle is made. Comparing with it later shows that the obstacle is
        // still there and that the link to nothing did not bring its target into being.
        const std::vector<std::string> before = testing::FolderEntries(dir.Path());

        std::string reason;
        EXPECT_FALSE(WriteFileAtomically(file, "new", &reason)); // and a pipe does not block it
        // The reason has to name the temporary file, since that is what the user must move away
        // before a write can succeed.
        EXPECT_NE(reason.find(TempName), std::string::npos) << reason;
        EXPECT_EQ(dir.Read("set.sts"), "old");
        EXPECT_EQ(dir.Read("other.txt"), "other");
        EXPECT_EQ(testing::FolderEntries(dir.Path()), before);
    }
}

// A child process that holds the FileLock of a path until Release(), and tells through a pipe
// when it has it and when it is about to let it go.
class LockHeldElsewhere {
public:
    // Returns only after the child has reported the result of its attempt, 'L' for held or '-' for
    // not, so a test can rely on the lock as soon as Held() is true. If a pipe or the fork fails,
    // Held() stays false.
    explicit LockHeldElsewhere(const std::string& path)
    {
        if (pipe(m_toChild) != 0 || pipe(m_fromChild) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            char byte = 0;
            {
                // The lock has its own block because _exit runs no destructors. The child writes
                // 'U' inside the block, so the byte is in the pipe before the lock is let go, and
                // whoever gets the lock next can count on finding it there.
                const FileLock lock(path);
                byte = lock.State() == LockState::Held ? 'L' : '-';
                Put(m_fromChild[1], byte);
                if (read(m_toChild[0], &byte, 1) != 1) _exit(1);
                Put(m_fromChild[1], 'U');
            }
            // _exit ends the child here; returning would let it carry on with the tests as a
            // second copy of the parent, and exit would flush output buffers inherited from it.
            _exit(0);
        }
        close(m_toChild[0]);
        // While the parent kept its own copy of the write end, a child that died before reporting
        // would leave the read below waiting for ever. With it closed, the read returns 0 and
        // Held() is false.
        close(m_fromChild[1]);
        char byte = 0;
        m_held = m_pid > 0 && read(m_fromChild[0], &byte, 1) == 1 && byte == 'L';
    }
    ~LockHeldElsewhere()
    {
        // Release comes before waitpid, because the child waits for its byte before it ends; the
        // other way round, both would wait for each other.
        Release();
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
        close(m_toChild[1]);
        close(m_fromChild[0]);
    }
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

    bool Held() const { return m_held; }
    // Tells the child to let go; it says so just before it does.
    void Release()
    {
        // Sends the byte once, so the destructor can call this again after a test has already done
        // so.
        if (!m_released) Put(m_toChild[1], 'G');
        m_released = true;
    }
    // Whether the child has said it lets go, without waiting for it.
    bool HasLetGo() const
    {
        // A timeout of 0 makes poll return at once. The constructor has already read the first
        // byte, so the next one can only be 'U'. Reading it uses it up: a second call returns
        // false.
        pollfd ready = {m_fromChild[0], POLLIN, 0};
        char byte = 0;
        return poll(&ready, 1, 0) == 1 && read(m_fromChild[0], &byte, 1) == 1 && byte == 'U';
    }

private:
    // Tries again only when a signal interrupted the write; after another error the byte is given
    // up.
    static void Put(int fd, char byte)
    {
        while (write(fd, &byte, 1) < 0 && errno == EINTR) {
        }
    }

    pid_t m_pid = -1;
    int m_toChild[2] = {-1, -1};
    int m_fromChild[2] = {-1, -1};
    bool m_held = false;
    bool m_released = false;
};

// What a FileLock::Wait::Try of path gets in another process.
LockState TryInAnotherProcess(const std::string& path)
{
    const pid_t pid = fork();
    // The state travels back as the exit status. The child ends with _exit, so it never returns
    // into the test.
    if (pid == 0) _exit(static_cast<int>(FileLock(path, FileLock::Wait::Try).State()));
    int status = -1;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status to turn into a LockState.
    EXPECT_TRUE(WIFEXITED(status)) << status;
    return static_cast<LockState>(WEXITSTATUS(status));
}

// The same attempt from a second thread of this process. The join makes it fine to read the plain
// variable afterwards.
LockState TryInAnotherThread(const std::string& path)
{
    LockState state = LockState::Unavailable;
    std::thread([&] { state = FileLock(path, FileLock::Wait::Try).State(); }).join();
    return state;
}

// Each way of writing has to take the lock by itself. The child holds it first, and each waiter
// then has to get through once the child is told to let go.
TEST(FileLock, WritersWaitWhileAnotherProcessHoldsIt)
{
    struct Waiter {
        const char* what;
        std::function<bool(const std::string& file)> run;
    };
    const Waiter waiters[] = {
        {"FileLock",
         [](const std::string& file) { return FileLock(file).State() == LockState::Held; }},
        {"WriteFileAtomically",
         [](const std::string& file) { return WriteFileAtomically(file, "[S]\r\nK=2\r\n"); }},
        {"WritePrivateProfileString",
         [](const std::string& file) { return WritePrivateProfileString("S", "K", "2", file); }},
        {"DiskProfileFiles::Exclusively",
         [](const std::string& file) {
             // The flag is set inside the callback, so the waiter counts as successful only if
             // Exclusively really ran it.
             DiskProfileFiles files;
             bool ran = false;
             files.Exclusively(file, [&] { ran = true; });
             return ran;
         }},
    };
    for (const Waiter& waiter : waiters) {
        SCOPED_TRACE(waiter.what);
        testing::TempDir dir;
        const std::string file = dir.Write("set.sts", "[S]\r\nK=1\r\n");
        LockHeldElsewhere other(file);
        ASSERT_TRUE(other.Held());
        // Shows that the child's lock counts for this process, and that Try reports Busy instead
        // of waiting.
        EXPECT_EQ(FileLock(file, FileLock::Wait::Try).State(), LockState::Busy);
        // Only asks the child to let go, so the waiter may start while the lock is still held. If
        // the child is quicker, the waiter has nothing to wait for and the test still passes; it
        // doesn't depend on timing to succeed.
        other.Release();
        EXPECT_TRUE(waiter.run(file));
        // 'U' is written before the lock is let go, so a waiter that truly had the lock finds it
        // there without waiting.
        EXPECT_TRUE(other.HasLetGo()) << "it went ahead while the other process held the lock";
    }
}

// The lock belongs to the folder where the write ends up, after links are followed, and not to the
// path as spelled or to the single file.
TEST(FileLock, CoversTheFolderOfTheFileAWriteChanges)
{
    testing::TempDir dir;
    const std::string file = dir.Write("sets/a.sts", "[S]\r\n");
    fs::create_directory(dir.Path() + "elsewhere");
    fs::create_symlink("a.sts", dir.Path() + "sets/link.sts");
    // A relative link is resolved from the folder it lies in, so this one leads from elsewhere/ to
    // sets/a.sts.
    fs::create_symlink("../sets/a.sts", dir.Path() + "elsewhere/link.sts");
    const LockHeldElsewhere other(file);
    ASSERT_TRUE(other.Held());

    struct Case {
        const char* path;
        LockState expected;
    };
    const Case cases[] = {
        {"sets/a.sts", LockState::Busy},
        {"sets/../sets/a.sts", LockState::Busy},
        {"sets/b.sts", LockState::Busy}, // another file of the folder, not made yet
        {"sets/link.sts", LockState::Busy},
        {"elsewhere/link.sts", LockState::Busy}, // a write follows it into sets/
        {"elsewhere/c.sts", LockState::Held},
    };
    for (const Case& c : cases) {
        // The lock is a temporary that ends with this statement, so one case can't keep the folder
        // locked for the next.
        EXPECT_EQ(FileLock(dir.Path() + c.path, FileLock::Wait::Try).State(), c.expected) << c.path;
    }
}

TEST(FileLock, IsReentrantInItsThreadAndKeepsOtherThreadsWaiting)
{
    testing::TempDir dir;
    const std::string file = dir.Write("set.sts", "old");
    // Optional, so that the test can let go of the outer lock at a chosen moment.
    std::optional<FileLock> outer;
    outer.emplace(file);
    ASSERT_EQ(outer->State(), LockState::Held);
    {
        // With Try, a lock that was not reentrant would show up as Busy here instead of hanging
        // the test.
        const FileLock inner(file, FileLock::Wait::Try);
        EXPECT_EQ(inner.State(), LockState::Held);
        EXPECT_TRUE(WriteFileAtomically(file, "new")); // takes it once more
    }
    // Letting go of the inner one keeps the outer one.
    EXPECT_EQ(TryInAnotherThread(file), LockState::Busy);
    EXPECT_EQ(TryInAnotherProcess(file), LockState::Busy);

    // Set just before the outer lock is dropped. A thread that got the lock earlier would find it
    // still false and leave waited false. It is atomic because both threads use it at once, while
    // waited is read only after the join.
    std::atomic<bool> lettingGo = false;
    bool waited = false;
    std::thread waiter([&] {
        const FileLock lock(file);
        waited = lettingGo && lock.State() == LockState::Held;
    });
    lettingGo = true;
    outer.reset();
    waiter.join();
    EXPECT_TRUE(waited) << "the other thread went ahead while the lock was held";
    // Both attempts now succeed, so the inner locks and the waiter have left no hold behind.
    EXPECT_EQ(TryInAnotherThread(file), LockState::Held);
    EXPECT_EQ(TryInAnotherProcess(file), LockState::Held);
}

// A folder that can't be opened can't be locked, but files can still be made in it. The write then
// goes on without the lock and does not fail.
TEST(FileLock, GoesOnWithoutItWhereTheFolderCannotBeRead)
{
    testing::TempDir dir;
    const std::string folder = dir.Path() + "sets";
    const std::string file = folder + "/set.sts";
    fs::create_directory(folder);
    // Write and search permission only: files can be made there, the folder cannot be opened.
    const auto check = [&]() -> std::string {
        // Returns the problem as text instead of using test assertions, because it may run in a
        // forked child, where a failed assertion would not reach the parent's results.
        if (chmod(folder.c_str(), 0300) != 0) return "cannot change the folder's permissions";
        std::string problem;
        {
            const FileLock lock(file);
            if (lock.State() != LockState::Unavailable) problem = "the lock was taken";
            std::string reason;
            if (!WriteFileAtomically(file, "new", &reason)) problem = "the write failed: " + reason;
        }
        // Gives back read permission, which listing the folder below needs.
        chmod(folder.c_str(), 0700);
        if (problem.empty() &&
            testing::FolderEntries(folder) != std::vector<std::string>{"set.sts"}) {
            problem = "a temporary file was left";
        }
        return problem;
    };
    if (geteuid() != 0) {
        EXPECT_EQ(check(), "");
        return;
    }
    // Root may read any folder, so the check runs in a child as an ordinary user.
    const uid_t nobody = 65534;
    // Lets the other user pass through the parent folder; the chown below makes that user the
    // owner of sets, so that it may change its permissions.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0711), 0);
    ASSERT_EQ(chown(folder.c_str(), nobody, nobody), 0);
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // The group has to change first: once the user is no longer root, setgid would be refused.
        const std::string problem = (setgid(nobody) == 0 && setuid(nobody) == 0)
                                        ? check()
                                        : std::string("cannot become another user");
        const ssize_t ignored = write(result[1], problem.data(), problem.size());
        static_cast<void>(ignored);
        _exit(0);
    }
    // The loop below ends only when no write end is open any more, so the parent has to close its
    // own copy first.
    close(result[1]);
    std::string problem;
    char buffer[256];
    for (ssize_t n; (n = read(result[0], buffer, sizeof buffer)) > 0;) {
        problem.append(buffer, static_cast<std::size_t>(n));
    }
    close(result[0]);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(problem, "");
}

} // namespace
} // namespace rotavex
