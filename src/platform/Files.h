// SPDX-License-Identifier: GPL-3.0-or-later
// Reading whole files, replacing a file's contents so that it is never left half written, and the
// lock that keeps the writers of a file apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rotavex {

enum class FileRead {
    Read,    // bytes hold the whole file
    Missing, // there is no file at the path
    Failed,  // a folder, not a regular file, or an error while reading
};

// Reads the whole regular file at path into bytes. The open does not block, so that a pipe named
// as the file cannot hang the game, and a file over 64 MiB is refused ("File too large"). On
// failure, when failureReason is given, stores the system's reason there ("Is a directory",
// "Permission denied", ...).
FileRead ReadWholeFile(const std::string& path, std::string& bytes,
                       std::string* failureReason = nullptr);

// What tells one version of a file from another without reading it: where it lies, its size and
// when it was last changed, to the nanosecond.
struct FileStamp {
    std::uint64_t Device = 0, Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of the file at path (a link is followed), or nothing when there is none.
std::optional<FileStamp> StampOf(const std::string& path);

// What a FileLock got.
enum class LockState {
    Held,        // no other FileLock of the folder, in this process or another, until it ends
    Busy,        // (FileLock::Wait::Try only) another thread or process holds it: not taken
    Unavailable, // the folder cannot be locked (it cannot be read, or its filesystem has no
                 // locks): the holder goes on without the lock
};

// The advisory lock that guards writes to a file: every WriteFileAtomically of the file takes it
// for its whole work, and a caller takes it around a read-compare-write so that no other writer
// replaces the file between the read and the write. It is the lock of the folder that holds the
// file (after symbolic links at the path are followed), so it covers every file of that folder.
// The thread holding it may take it again (a write inside the caller's update); other threads
// and processes wait for it, or with Wait::Try get LockState::Busy. Only writers that take this
// lock are kept out. A thread holds the lock of one folder at a time: two threads or processes
// taking the locks of two folders in opposite orders would wait for each other for ever.
class FileLock {
public:
    enum class Wait { Block, Try };
    explicit FileLock(const std::string& path, Wait wait = Wait::Block);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    LockState State() const { return m_state; }

private:
    LockState m_state = LockState::Unavailable;
    bool m_counted = false; // this object holds one count of the folder's entry
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
};

// Writes bytes to a temporary file in the same directory as path, flushes it to the disk and
// renames it over path, all under the FileLock of path. A symbolic link at path is followed: its
// target is replaced and the link kept. An existing file keeps its permission bits. On failure
// the file at path is unchanged, no temporary file is left behind, and, when failureReason is
// given, a short English reason is stored there.
//
// The temporary file of "set.sts" is ".set.sts.rotavex-new" beside it, so that one left by a
// writer that was killed is replaced by the next write rather than piling up. Something other
// than a regular file at that name (a symbolic link, a folder) is never written through: it is
// left alone and the write fails. Where the lock is unavailable, the temporary file gets a
// unique name instead (".set.sts.rotavex-" and six characters).
//
// With LinkAtPath::Refuse a symbolic link at path is not followed: the write fails ("the file is a
// symbolic link") and the link and what it names are left as they are. For files of a folder of
// ours, where a link can only be a trap.
enum class LinkAtPath { Follow, Refuse };
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* failureReason = nullptr,
                         LinkAtPath link = LinkAtPath::Follow);

// The first half of WriteFileAtomically, for a writer that replaces several files as one change:
// bytes written and flushed to a temporary file of a name of its own (".set.sts.rotavex-" and six
// characters) beside the file at path (after its links), with the file's permission bits, ready
// to be renamed over Target. A read-only file is refused. Nothing, and no temporary file, on
// failure.
struct Replacement {
    std::string Temporary;
    std::string Target;
};
std::optional<Replacement> WriteReplacement(const std::string& path, std::string_view bytes,
                                            std::string* failureReason = nullptr);

} // namespace rotavex
