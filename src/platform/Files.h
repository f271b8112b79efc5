// Reading whole files, and replacing a file's contents so that it is never left half written.
#pragma once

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

// Writes bytes to a temporary file in the same directory as path, flushes it to the disk and
// renames it over path. A symbolic link at path is followed: its target is replaced and the link
// kept. An existing file keeps its permission bits. On failure the file at path is unchanged,
// no temporary file is left behind, and, when failureReason is given, a short English reason
// is stored there.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* failureReason = nullptr);

} // namespace rotavex
