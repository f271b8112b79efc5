// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PathLookup.h"

#include "fakes/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace rotavex {
namespace {

// Builds small folder trees in a temporary directory and checks two lookups against them.
// ResolveStagePath turns backslashes into slashes and finds names written in another letter case;
// FindProgramDirectory chooses between the executable's folder and an installed data folder. In
// both fixtures At puts the temporary root before a name, so the tests compare whole paths.
class ResolveStagePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir.Write("maps/Stage1.txt", "0");
        m_dir.Write("Back.BMP", "B");
        // An empty folder, there so that a path can pass through it and back out with "..".
        std::filesystem::create_directory(m_dir.Path() + "sub");
    }
    std::string Resolve(const std::string& name) const
    {
        return ResolveStagePath(m_dir.Path() + name);
    }
    std::string At(const std::string& name) const { return m_dir.Path() + name; }

    testing::TempDir m_dir;
};

// Only letter case and the kind of slash change. The doubled backslash comes back as two slashes,
// and "." and ".." stay in the path instead of being simplified.
TEST_F(ResolveStagePathTest, FindsNamesWrittenInAnotherLetterCase)
{
    struct Case {
        const char* name;
        const char* found;
    };
    const Case cases[] = {
        {"maps/Stage1.txt", "maps/Stage1.txt"},
        {"MAPS/STAGE1.TXT", "maps/Stage1.txt"},
        {"maps\\stage1.txt", "maps/Stage1.txt"},
        {"Maps\\\\Stage1.TXT", "maps//Stage1.txt"},
        {"back.bmp", "Back.BMP"},
        {"Sub/../MAPS/stage1.TXT", "sub/../maps/Stage1.txt"},
        {"./Back.bmp", "./Back.BMP"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Resolve(c.name), At(c.found)) << c.name;
}

TEST_F(ResolveStagePathTest, GivesThePathWithSlashesWhenNothingMatches)
{
    EXPECT_EQ(Resolve("maps\\Stage2.txt"), At("maps/Stage2.txt"));
    // MAPS would match the folder maps, but a later part is missing, so the whole path keeps the
    // case it was given in.
    EXPECT_EQ(Resolve("MAPS\\missing\\Stage1.txt"), At("MAPS/missing/Stage1.txt"));
    EXPECT_EQ(Resolve("Back.bmp/x"), At("Back.bmp/x")); // a file is no folder
    EXPECT_EQ(ResolveStagePath(""), "");
}

TEST_F(ResolveStagePathTest, PrefersTheExactNameAndOtherwiseTheFirstInByteOrder)
{
    m_dir.Write("maps/stage1.txt", "1");
    m_dir.Write("maps/STAGE1.TXT", "2");
    EXPECT_EQ(Resolve("maps/stage1.txt"), At("maps/stage1.txt"));
    // No file has exactly this name. Of the three candidates STAGE1.TXT sorts first, since "T"
    // comes before "t" in byte order and "S" before "s".
    EXPECT_EQ(Resolve("maps/Stage1.TXT"), At("maps/STAGE1.TXT"));
}

// The layouts a program directory is found in: a build tree with the data beside the executable,
// an installed tree with the executable in libexec/rotavex and the data in share/rotavex.
class FindProgramDirectoryTest : public ::testing::Test {
protected:
    // Relative to the executable's folder: from usr/libexec/rotavex it goes up to usr and then
    // down to usr/share/rotavex.
    static constexpr const char* Installed = "../../share/rotavex";

    std::string Find(const std::string& executableDir) const
    {
        return FindProgramDirectory(m_dir.Path() + executableDir, Installed);
    }
    std::string At(const std::string& name) const { return m_dir.Path() + name; }
    std::string Real(const std::string& name) const
    {
        // canonical throws when the path does not exist, so a test has to create the folder before
        // it calls Real.
        return std::filesystem::canonical(At(name)).string();
    }

    testing::TempDir m_dir;
};

TEST_F(FindProgramDirectoryTest, TakesTheDataBesideTheExecutableInABuildTree)
{
    m_dir.Write("build/program/rotavex", "");
    m_dir.Write("build/program/Bgm1.mid", "M");
    EXPECT_EQ(Find("build/program"), At("build/program"));
    // An installed tree next to the build tree is not taken for it.
    m_dir.Write("share/rotavex/Bgm1.mid", "M");
    // From build/program the installed path leads to this share/rotavex, so both places now hold
    // data and the one beside the executable wins.
    EXPECT_EQ(Find("build/program"), At("build/program"));
}

TEST_F(FindProgramDirectoryTest, TakesTheRealInstalledDataFolderOtherwise)
{
    m_dir.Write("usr/libexec/rotavex/rotavex", "");
    m_dir.Write("usr/share/rotavex/Bgm1.mid", "M");
    EXPECT_EQ(Find("usr/libexec/rotavex"), Real("usr/share/rotavex"));

    // A data folder that is a link is given as the folder it leads to.
    m_dir.Write("opt/libexec/rotavex/rotavex", "");
    m_dir.Write("data/Bgm1.mid", "M");
    std::filesystem::create_directories(At("opt/share"));
    std::filesystem::create_directory_symlink(At("data"), At("opt/share/rotavex"));
    EXPECT_EQ(Find("opt/libexec/rotavex"), Real("data"));
}

TEST_F(FindProgramDirectoryTest, FallsBackToTheExecutablesFolder)
{
    m_dir.Write("lone/libexec/rotavex/rotavex", "");
    EXPECT_EQ(Find("lone/libexec/rotavex"), At("lone/libexec/rotavex")); // no data anywhere
    m_dir.Write("file/libexec/rotavex/rotavex", "");
    m_dir.Write("file/share/rotavex", "not a folder");
    // Here share/rotavex exists as a plain file, so existence alone does not make it a data
    // folder.
    EXPECT_EQ(Find("file/libexec/rotavex"), At("file/libexec/rotavex"));
}

} // namespace
} // namespace rotavex
