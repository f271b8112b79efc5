// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/UpdateCheckerRegistration.h"

#include "fakes/TempDir.h"
#include "platform/Registry.h"
#include "support/RegOperation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace rotavex {
namespace {

namespace fs = std::filesystem;

// The three keys are nested, each path extending the one before. Registration depends on the
// outermost key and writes its values into the two inner ones.
constexpr std::string_view ToolKey = "Software\\Norvelt";
constexpr std::string_view MakerKey = "Software\\Norvelt\\rotavex@example.org";
constexpr std::string_view GameKey = "Software\\Norvelt\\rotavex@example.org\\rotavx";
constexpr const char* Executable = "/opt/games/rotavex/rotavex";

// A value as it is stored, with its type number and raw bytes, so a comparison also catches a
// wrong type or a missing terminator that reading it as text could hide.
struct RawValue {
    std::string Name;
    std::uint32_t Type = 0;
    std::string Bytes;
    bool operator==(const RawValue&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of RawValue.
void PrintTo(const RawValue& value, std::ostream* out)
{
    *out << value.Name << " type " << value.Type << " \"" << value.Bytes << "\"";
}

// Every test gets its own empty configuration directory.
class UpdateCheckerRegistrationTest : public ::testing::Test {
protected:
    // The registry store is kept below XDG_CONFIG_HOME, so the variable must point to the
    // temporary directory before a test makes its first registry call.
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    // Every value of the key, in the order they were first written.
    static std::vector<RawValue> Values(std::string_view subKey)
    {
        std::vector<RawValue> values;
        RegKey key = 0;
        // A key that cannot be opened gives the same empty list as a key without values.
        if (RegOpenKey(HKEY_CURRENT_USER, subKey, key) != RegSuccess) return values;
        char name[256];
        // The index rises until the enumeration reports anything but success, which ends the list.
        for (std::uint32_t i = 0; RegEnumValue(key, i, name) == RegSuccess; ++i) {
            std::vector<std::uint8_t> data(8192);
            std::uint32_t type = 0;
            std::size_t size = 0;
            EXPECT_EQ(RegQueryValue(key, name, type, data, size), RegSuccess);
            // Only the first size bytes of the buffer belong to the value. Taking all 8192 would
            // add zeros and make every comparison fail.
            values.push_back(
                {name, type,
                 std::string(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size))});
        }
        RegCloseKey(key);
        return values;
    }

    // Every file of the store with its bytes.
    std::map<std::string, std::string> StoreFiles() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(m_config.Path())) {
            // Directories are left out, so a newly created key that holds no values does not show
            // in this map. A test that must rule out new keys has to list the subkeys as well.
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            files[entry.path().string()] = bytes.str();
        }
        return files;
    }

    testing::TempDir m_config;
};

// REG_SZ data is stored with its terminating NUL, which the expected bytes therefore need too.
std::string Sz(std::string_view text)
{
    return std::string(text) + '\0';
}

TEST_F(UpdateCheckerRegistrationTest, WithoutTheToolsKeyNothingIsWrittenOrCreated)
{
    RegisterWithUpdateChecker(Executable);
    EXPECT_TRUE(fs::is_empty(m_config.Path()));
}

TEST_F(UpdateCheckerRegistrationTest, WithoutTheToolsUnnamedValueNothingIsWritten)
{
    // The tool's key now exists, but it has only a named value. That alone must not count as the
    // tool being installed.
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, ToolKey, "Other", "x"));
    const auto before = StoreFiles();
    RegisterWithUpdateChecker(Executable);
    EXPECT_EQ(StoreFiles(), before);
    // Equal files do not prove that no empty key was made, so the subkeys are counted too.
    std::vector<std::string> subkeys;
    EXPECT_EQ(EnumRegKeys(HKEY_CURRENT_USER, ToolKey, subkeys), 0u);
}

TEST_F(UpdateCheckerRegistrationTest, TheSevenValuesAreWrittenWithTheirTypes)
{
    // The tool's unnamed value may be of any type.
    ASSERT_TRUE(WriteRegLong(HKEY_CURRENT_USER, ToolKey, "", 1));
    RegisterWithUpdateChecker(Executable);

    // The vectors compare in order, so this also fixes the order in which the values are first
    // written.
    EXPECT_EQ(Values(MakerKey),
              (std::vector<RawValue>{
                  {"DisplayHost", REG_SZ, Sz("www.example.org")},
                  {"InfoURL", REG_SZ, Sz("http://www.example.org/rotavex/update.inf")},
                  {"Author", REG_SZ, Sz("Rotavex developers (http://www.example.org/)")},
              }));
    // Build is the number 15 as four bytes, lowest first. The explicit length 4 is needed because
    // the literal would otherwise end at its first NUL.
    EXPECT_EQ(Values(GameKey), (std::vector<RawValue>{
                                   {"Build", REG_DWORD, std::string("\x0F\0\0\0", 4)},
                                   {"DistinctName", REG_SZ, Sz("rotavx")},
                                   {"DisplayName", REG_SZ, Sz("Rotavex")},
                                   {"FilePath", REG_SZ, Sz("/opt/games/rotavex/rotavex.EXE")},
                               }));
    // The tool's own value is left alone.
    EXPECT_EQ(Values(ToolKey),
              (std::vector<RawValue>{{"", REG_DWORD, std::string("\1\0\0\0", 4)}}));
}

TEST_F(UpdateCheckerRegistrationTest, TheToolsKeyIsFoundInTheCaseItWasCreatedIn)
{
    // The key is created in another case than GameKey spells it. The lookup must still find it,
    // and the new keys must go below the existing directory instead of starting a second tree
    // named "Software/Norvelt".
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, "SOFTWARE\\norvelt", "", "installed"));
    RegisterWithUpdateChecker(Executable);
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, GameKey, "DisplayName", ""), "Rotavex");
    EXPECT_TRUE(fs::is_directory(m_config.Path() +
                                 "rotavex-registry/HKEY_CURRENT_USER/SOFTWARE/norvelt/"
                                 "rotavex@example.org/rotavx"));
}

TEST_F(UpdateCheckerRegistrationTest, ASecondStartChangesNothingUnlessTheExecutableMoved)
{
    // An empty text is enough: the unnamed value has to exist, not to say anything.
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, ToolKey, "", ""));
    RegisterWithUpdateChecker(Executable);
    const auto first = StoreFiles();
    RegisterWithUpdateChecker(Executable);
    EXPECT_EQ(StoreFiles(), first);

    RegisterWithUpdateChecker("/home/player/bin/rotavex");
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, GameKey, "FilePath", ""),
              "/home/player/bin/rotavex.EXE");
    // Still four values, so the new path replaced the old FilePath and was not added beside it.
    EXPECT_EQ(Values(GameKey).size(), 4u);
}

TEST(UpdateCheckerFilePath, IsTheDirectoryAndTheNameWithACapitalExe)
{
    // The extension is taken from the last component only: "rotavex.bin" loses ".bin", while the
    // dot in "my.games" stays. A name without an extension simply gains ".EXE".
    const struct {
        const char* executable;
        const char* filePath;
    } cases[] = {
        {"/usr/lib/rotavex/rotavex", "/usr/lib/rotavex/rotavex.EXE"},
        {"/rotavex", "/rotavex.EXE"}, // at the root: a single separator
        {"/opt/Game/Rotavex.exe", "/opt/Game/Rotavex.EXE"},
        {"/opt/my.games/rotavex.bin", "/opt/my.games/rotavex.EXE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateCheckerFilePath(c.executable), c.filePath);
}

} // namespace
} // namespace rotavex
