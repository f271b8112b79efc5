// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Files.h"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace rotavex {

namespace {

bool Fail(std::string* failureReason, const std::string& what, int error)
{
    if (failureReason) *failureReason = what + ": " + std::strerror(error);
    return false;
}

// The file that a write to path really changes: the end of a chain of symbolic links.
std::string ResolveLinks(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path target = path;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(target, ec); ++hops) {
        std::filesystem::path next = std::filesystem::read_symlink(target, ec);
        if (ec) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target.string();
}

std::string FolderOf(const std::string& target)
{
    const std::string folder = std::filesystem::path(target).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

// The lock is flock() on the folder that holds the file, not on the file. An atomic write
// replaces the file by a rename, so a lock on the file's inode would be left behind on the old
// file at every write: each locker would have to check after locking that the path still names
// the inode it locked, and there is no file to lock before the first write. The folder's inode
// lives through renames inside it and exists before the file does, and locking it leaves nothing
// on the disk. It covers the other files of the folder too, which costs nothing here: writes are
// short and rare (a high score at the end of a game).
//
// flock() belongs to an open file description, so two opens of the folder in this process would
// shut each other out. The process therefore keeps one entry per locked folder: the first
// FileLock opens and locks the folder, further ones of the same thread count up, those of other
// threads wait for the count to reach zero.
struct FolderId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FolderId&) const = default;
};

struct HeldFolder {
    pid_t process = 0; // a child made by fork() inherits the table, not the lock
    std::thread::id thread;
    int count = 0;
    int fd = -1; // the locked folder, -1 when it could not be locked
    LockState state = LockState::Unavailable;
};

struct LockTable {
    std::mutex mutex;
    std::condition_variable released;
    std::map<FolderId, HeldFolder> held;
};

LockTable& Locks()
{
    static LockTable table;
    return table;
}

LockState LockFolder(int fd, FileLock::Wait wait)
{
    const int operation = LOCK_EX | (wait == FileLock::Wait::Try ? LOCK_NB : 0);
    while (flock(fd, operation) != 0) {
        if (errno == EINTR) continue;
        // ENOLCK, EINVAL, EOPNOTSUPP: a filesystem without locks.
        return errno == EWOULDBLOCK ? LockState::Busy : LockState::Unavailable;
    }
    return LockState::Held;
}

// No file the game reads (a stage set, a map, a registry key's values) comes near this; a larger
// one is refused rather than read into memory.
constexpr std::size_t MaxFileBytes = 64u << 20;

// The temporary file beside target: ".set.sts.rotavex-new" for "set.sts", or with "XXXXXX" for
// mkstemp() in place of "new" when it must be unique. Long names are cut so that the name stays
// within the 255 bytes a name may have; two files cut to the same name never meet there, since
// the one name is used only under the lock, which is that of the whole folder.
std::string TemporaryName(const std::string& target, bool shared)
{
    const std::string name = std::filesystem::path(target).filename().string();
    return FolderOf(target) + "/." + name.substr(0, 200) +
           (shared ? ".rotavex-new" : ".rotavex-XXXXXX");
}

// Creates the temporary file at its one name. A regular file there is what a killed write left
// and is removed first: only its name, so that a hard link there to some other file leaves that
// file as it is. Anything else there (a symbolic link, a folder, a pipe) is not ours: it is left
// alone and the write fails, so nothing is ever written through it.
int CreateTemporary(const std::string& temp)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd =
            open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
        struct stat info {};
        if (lstat(temp.c_str(), &info) != 0) continue; // gone meanwhile
        if (!S_ISREG(info.st_mode)) {
            errno = EEXIST;
            return -1;
        }
        if (unlink(temp.c_str()) != 0 && errno != ENOENT) return -1;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

FileLock::FileLock(const std::string& path, Wait wait)
{
    const std::string folder = FolderOf(ResolveLinks(path));
    // Opening needs read permission on the folder; without it the folder is still known by its
    // inode, so the threads of this process still keep out of each other.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if ((fd >= 0 ? fstat(fd, &info) : stat(folder.c_str(), &info)) != 0) {
        if (fd >= 0) close(fd);
        return; // no such folder: nothing to lock, and the write will fail
    }
    const FolderId id = {info.st_dev, info.st_ino};
    m_device = id.device;
    m_inode = id.inode;

    LockTable& table = Locks();
    std::unique_lock guard(table.mutex);
    for (auto entry = table.held.find(id); entry != table.held.end(); entry = table.held.find(id)) {
        HeldFolder& held = entry->second;
        if (held.process != getpid()) {
            // Inherited from the parent. Only closed: an unlock would end the parent's lock.
            if (held.fd >= 0) close(held.fd);
            table.held.erase(entry);
            break;
        }
        if (held.thread == std::this_thread::get_id()) {
            ++held.count;
            m_state = held.state;
            m_counted = true;
            if (fd >= 0) close(fd);
            return;
        }
        if (wait == Wait::Try) {
            m_state = LockState::Busy;
            if (fd >= 0) close(fd);
            return;
        }
        table.released.wait(guard);
    }
    // Claimed for this thread before the flock, which may wait, so that other threads of the
    // process wait here rather than on flocks of their own.
    table.held[id] =
        HeldFolder{getpid(), std::this_thread::get_id(), 1, -1, LockState::Unavailable};
    guard.unlock();
    const LockState state = fd >= 0 ? LockFolder(fd, wait) : LockState::Unavailable;
    guard.lock();
    if (state != LockState::Held && fd >= 0) {
        close(fd);
        fd = -1;
    }
    if (state == LockState::Busy) {
        table.held.erase(id);
        table.released.notify_all();
        m_state = state;
        return;
    }
    HeldFolder& held = table.held[id];
    held.fd = fd;
    held.state = state;
    m_state = state;
    m_counted = true;
}

FileLock::~FileLock()
{
    if (!m_counted) return;
    LockTable& table = Locks();
    const std::lock_guard guard(table.mutex);
    const auto entry = table.held.find(FolderId{m_device, m_inode});
    // After a fork() the child's copy of a lock is not the child's to end.
    if (entry == table.held.end() || entry->second.process != getpid()) return;
    if (--entry->second.count > 0) return;
    if (entry->second.fd >= 0) {
        flock(entry->second.fd, LOCK_UN);
        close(entry->second.fd);
    }
    table.held.erase(entry);
    table.released.notify_all();
}

FileRead ReadWholeFile(const std::string& path, std::string& bytes, std::string* failureReason)
{
    const auto fail = [&](std::string reason) {
        if (failureReason) *failureReason = std::move(reason);
        return FileRead::Failed;
    };
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (failureReason) *failureReason = std::strerror(error);
        return error == ENOENT ? FileRead::Missing : FileRead::Failed;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return fail(S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
    }
    if (static_cast<std::uintmax_t>(info.st_size) > MaxFileBytes) {
        close(fd);
        return fail(std::strerror(EFBIG));
    }
    bytes.clear();
    char buffer[16384];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            close(fd);
            return fail(std::strerror(error));
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > MaxFileBytes) { // grew while being read
            close(fd);
            return fail(std::strerror(EFBIG));
        }
    }
    close(fd);
    return FileRead::Read;
}

namespace {

// The permission bits a new version of the file at target gets: its own, or 0644 for a new file.
// Nothing for a file its owner made read-only: the rename that replaces it needs only the
// folder's permission, so it would replace such a file; it is refused as a write into it would
// be. A file without any write bit counts as read-only also for a user whom the system lets
// write anything.
std::optional<mode_t> ReplacementMode(const std::string& target, std::string* failureReason)
{
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && ((existing.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)) {
        if (failureReason) *failureReason = "the file is read-only";
        return std::nullopt;
    }
    return exists ? (existing.st_mode & 07777) : 0644;
}

// Writes bytes into the new temporary file fd at temp, with mode, and flushes it to the disk.
// On failure the temporary file is gone.
bool FillTemporary(int fd, const std::string& temp, std::string_view bytes, mode_t mode,
                   std::string* failureReason)
{
    const auto discard = [&](const char* what) {
        const int error = errno;
        close(fd);
        unlink(temp.c_str());
        return Fail(failureReason, what, error);
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return discard("cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    if (fchmod(fd, mode) != 0) return discard("cannot set the file's permissions");
    if (fsync(fd) != 0) return discard("cannot flush to the disk");
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        return Fail(failureReason, "cannot write", error);
    }
    return true;
}

} // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* failureReason, LinkAtPath link)
{
    const std::string target = link == LinkAtPath::Follow ? ResolveLinks(path) : path;
    const FileLock lock(target);
    // Checked under the lock. A link made after this is replaced by the rename below, never
    // written through.
    struct stat atPath {};
    if (link == LinkAtPath::Refuse && lstat(path.c_str(), &atPath) == 0 &&
        S_ISLNK(atPath.st_mode)) {
        if (failureReason) *failureReason = "the file is a symbolic link";
        return false;
    }
    const std::optional<mode_t> mode = ReplacementMode(target, failureReason);
    if (!mode) return false;

    // Under the lock a file has one temporary name, which a write killed half-way leaves
    // behind and the next write replaces. Without the lock another writer may be using that
    // name, so the temporary file gets a name of its own.
    std::string temp = TemporaryName(target, lock.State() == LockState::Held);
    const int fd = lock.State() == LockState::Held ? CreateTemporary(temp) : mkstemp(temp.data());
    if (fd < 0) {
        const std::string name = std::filesystem::path(temp).filename().string();
        return Fail(failureReason, "cannot create " + name + " in its folder", errno);
    }
    if (!FillTemporary(fd, temp, bytes, *mode, failureReason)) return false;
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        return Fail(failureReason, "cannot replace the file", error);
    }
    return true;
}

std::optional<Replacement> WriteReplacement(const std::string& path, std::string_view bytes,
                                            std::string* failureReason)
{
    Replacement replacement{TemporaryName(ResolveLinks(path), false), ResolveLinks(path)};
    const std::optional<mode_t> mode = ReplacementMode(replacement.Target, failureReason);
    if (!mode) return std::nullopt;
    const int fd = mkstemp(replacement.Temporary.data());
    if (fd < 0) {
        const std::string name = std::filesystem::path(replacement.Temporary).filename().string();
        Fail(failureReason, "cannot create " + name + " in its folder", errno);
        return std::nullopt;
    }
    if (!FillTemporary(fd, replacement.Temporary, bytes, *mode, failureReason)) return std::nullopt;
    return replacement;
}

std::optional<FileStamp> StampOf(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                         static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

} // namespace rotavex
