#include "platform/Files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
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

// No file the game reads (a stage set, a map, a registry key's values) comes near this; a larger
// one is refused rather than read into memory.
constexpr std::size_t MaxFileBytes = 64u << 20;

} // namespace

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

bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* failureReason)
{
    const std::string target = ResolveLinks(path);
    const std::filesystem::path dir = std::filesystem::path(target).parent_path();
    std::string temp = (dir.empty() ? std::string(".") : dir.string()) + "/.rotavex-XXXXXX";

    // The rename needs only the folder's permission, so it would replace a file its owner made
    // read-only; such a file is refused as a write into it would be. A file without any write
    // bit counts as read-only also for a user whom the system lets write anything.
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && ((existing.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)) {
        if (failureReason) *failureReason = "the file is read-only";
        return false;
    }
    const mode_t mode = exists ? (existing.st_mode & 07777) : 0644;

    const int fd = mkstemp(temp.data());
    if (fd < 0) return Fail(failureReason, "cannot create a file in its folder", errno);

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
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        return Fail(failureReason, "cannot replace the file", error);
    }
    return true;
}

} // namespace rotavex
