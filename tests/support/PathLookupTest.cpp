// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PathLookup.h"

#include "fakes/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace rotavex {
namespace {

class ResolveStagePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir.Write("maps/Stage1.txt", "0");
        m_dir.Write("Back.BMP", "B");
        std::filesystem::create_directory(m_dir.Path() + "sub");
    }
    std::string Resolve(const std::string& name) const
    {
        return ResolveStagePath(m_dir.Path() + name);
    }
    std::string At(const std::string& name) const { return m_dir.Path() + name; }

    testing::TempDir m_dir;
};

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
    EXPECT_EQ(Resolve("MAPS\\missing\\Stage1.txt"), At("MAPS/missing/Stage1.txt"));
    EXPECT_EQ(Resolve("Back.bmp/x"), At("Back.bmp/x")); // a file is no folder
    EXPECT_EQ(ResolveStagePath(""), "");
}

TEST_F(ResolveStagePathTest, PrefersTheExactNameAndOtherwiseTheFirstInByteOrder)
{
    m_dir.Write("maps/stage1.txt", "1");
    m_dir.Write("maps/STAGE1.TXT", "2");
    EXPECT_EQ(Resolve("maps/stage1.txt"), At("maps/stage1.txt"));
    EXPECT_EQ(Resolve("maps/Stage1.TXT"), At("maps/STAGE1.TXT"));
}

} // namespace
} // namespace rotavex
