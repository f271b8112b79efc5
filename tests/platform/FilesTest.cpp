// Reading whole files: what counts as missing, what fails, and what is never read.
#include "platform/Files.h"
#include "fakes/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace rotavex {
namespace {

TEST(ReadWholeFile, ReadsRegularFilesAndSaysWhyOthersFail)
{
    testing::TempDir dir;
    const std::string file = dir.Write("set.sts", std::string("a\0b\r\n", 5));
    std::filesystem::create_directory(dir.Path() + "folder");
    ASSERT_EQ(mkfifo((dir.Path() + "pipe").c_str(), 0600), 0);
    // Sparse: as large as it says, without taking the disk space.
    const std::string huge = dir.Write("huge.txt", "");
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
        std::string bytes = "left over";
        std::string reason;
        EXPECT_EQ(ReadWholeFile(c.Path, bytes, &reason), c.Expected);
        EXPECT_EQ(reason, c.Reason);
        if (c.Expected == FileRead::Read) {
            EXPECT_EQ(bytes, std::string("a\0b\r\n", 5));
        }
    }
}

} // namespace
} // namespace rotavex
