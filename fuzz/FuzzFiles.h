// SPDX-License-Identifier: GPL-3.0-or-later
// Files the fuzz targets write: one temporary folder per run, removed with its files at exit.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace rotavex::fuzzing {

// The run's folder, ending in "/".
inline const std::string& Folder()
{
    static const std::string path = [] {
        static std::string dir =
            (std::filesystem::temp_directory_path() / "rotavex-fuzz-XXXXXX").string();
        if (!mkdtemp(dir.data())) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
        return dir + "/";
    }();
    return path;
}

// Writes bytes to the file name in the run's folder and returns its path; aborts on failure.
inline std::string WriteFile(const std::string& name, std::string_view bytes)
{
    const std::string path = Folder() + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::abort();
    }
    std::fclose(file);
    return path;
}

} // namespace rotavex::fuzzing
