#include "platform/Registry.h"

#include "fakes/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rotavex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// Every test gets its own empty configuration directory.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1); }
    void TearDown() override
    {
        for (const RegKey key : m_open)
            RegCloseKey(key);
        unsetenv("XDG_CONFIG_HOME");
    }

    std::string StoreDir() const { return m_config.Path() + "rotavex-registry/HKEY_CURRENT_USER"; }
    std::string ValuesFile(const std::string& keyDir) const
    {
        return StoreDir() + "/" + keyDir + "/.values";
    }

    RegKey Create(std::string_view subKey)
    {
        RegKey key = 0;
        EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, subKey, key), RegSuccess) << subKey;
        m_open.push_back(key);
        return key;
    }

    // The value's type and bytes, or nothing when it cannot be read.
    static std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>>
    Query(RegKey key, std::string_view name)
    {
        std::vector<std::uint8_t> buffer(256);
        std::uint32_t type = 0;
        std::size_t size = 0;
        if (RegQueryValue(key, name, type, buffer, size) != RegSuccess) return std::nullopt;
        buffer.resize(size);
        return std::pair(type, buffer);
    }

    static std::vector<std::string> ValueNames(RegKey key)
    {
        std::vector<std::string> names;
        char name[32];
        for (std::uint32_t i = 0; RegEnumValue(key, i, name) == RegSuccess; ++i)
            names.emplace_back(name);
        return names;
    }

    TempDir m_config;
    std::vector<RegKey> m_open;
};

TEST_F(RegistryTest, OpeningAMissingKeyFailsAndCreatesNothing)
{
    RegKey key = 123;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Missing", key), RegNotFound);
    EXPECT_EQ(key, 0u);
    EXPECT_TRUE(fs::is_empty(m_config.Path()));
}

TEST_F(RegistryTest, KeyNamesMatchWithoutRegardToCaseAndKeepTheirCreatedCase)
{
    Create("Software\\MakerName");
    Create("SOFTWARE\\makername\\Game");

    RegKey key = 0;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "software\\MAKERNAME\\gAME", key), RegSuccess);
    m_open.push_back(key);
    EXPECT_TRUE(fs::is_directory(StoreDir() + "/Software/MakerName/Game"));
    EXPECT_FALSE(fs::exists(StoreDir() + "/SOFTWARE"));

    char name[32];
    ASSERT_EQ(RegEnumKey(HKEY_CURRENT_USER, 0, name), RegSuccess);
    EXPECT_STREQ(name, "Software");
    EXPECT_EQ(RegEnumKey(HKEY_CURRENT_USER, 1, name), RegNoMoreItems);
}

TEST_F(RegistryTest, NamesThatCouldLeaveTheStoreAreRefused)
{
    const std::string paths[] = {"..",  ".",       "a\\..",      "..\\..\\x",
                                 "a/b", "\\a",     "a\\",        "a\\\\b",
                                 "\\",  ".values", "a\\.VALUES", std::string("a\0b", 3)};
    for (const std::string& path : paths) {
        RegKey key = 0;
        EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, path, key), RegBadName) << path;
        EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, path, key), RegBadName) << path;
        EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, path), RegBadName) << path;
    }
    // The store's root may have been made, but nothing below or beside it.
    for (const auto& entry : fs::recursive_directory_iterator(m_config.Path()))
        EXPECT_TRUE(StoreDir().starts_with(entry.path().string())) << entry.path();
}

TEST_F(RegistryTest, ValuesKeepTheirExactTypeAndBytes)
{
    const RegKey key = Create("Software\\Values");
    const std::vector<std::uint8_t> binary = {0, 1, 0xFF, '\n', ':', 0};
    ASSERT_EQ(RegSetValue(key, "", REG_SZ, Bytes(std::string_view("default\0", 8))), RegSuccess);
    ASSERT_EQ(RegSetValue(key, "Number", REG_DWORD, Bytes(std::string_view("\x0F\0\0\0", 4))),
              RegSuccess);
    ASSERT_EQ(RegSetValue(key, "Blob", REG_BINARY, binary), RegSuccess);
    ASSERT_EQ(RegSetValue(key, "Empty", 77, {}), RegSuccess);

    // Read back through another handle, as a later run of the program would.
    RegKey again = 0;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Values", again), RegSuccess);
    m_open.push_back(again);
    EXPECT_EQ(Query(again, ""), std::pair(REG_SZ, Bytes(std::string_view("default\0", 8))));
    EXPECT_EQ(Query(again, "number"),
              std::pair(REG_DWORD, Bytes(std::string_view("\x0F\0\0\0", 4))));
    EXPECT_EQ(Query(again, "Blob"), std::pair(REG_BINARY, binary));
    EXPECT_EQ(Query(again, "Empty"), std::pair(77u, std::vector<std::uint8_t>{}));
    EXPECT_EQ(Query(again, "Missing"), std::nullopt);
    EXPECT_EQ(ValueNames(again), (std::vector<std::string>{"", "Number", "Blob", "Empty"}));
}

TEST_F(RegistryTest, SettingAValueAgainReplacesItUnderItsFirstName)
{
    const RegKey key = Create("Software\\Values");
    ASSERT_EQ(RegSetValue(key, "Name", REG_SZ, Bytes("a")), RegSuccess);
    ASSERT_EQ(RegSetValue(key, "Other", REG_SZ, Bytes("b")), RegSuccess);
    ASSERT_EQ(RegSetValue(key, "NAME", REG_BINARY, Bytes("cd")), RegSuccess);

    EXPECT_EQ(Query(key, "name"), std::pair(REG_BINARY, Bytes("cd")));
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"Name", "Other"}));
}

TEST_F(RegistryTest, ASmallBufferGetsMoreDataAndTheNeededSize)
{
    const RegKey key = Create("Software\\Values");
    ASSERT_EQ(RegSetValue(key, "Text", REG_SZ, Bytes("12345")), RegSuccess);

    std::uint8_t buffer[4] = {9, 9, 9, 9};
    std::uint32_t type = 0;
    std::size_t size = 0;
    EXPECT_EQ(RegQueryValue(key, "Text", type, buffer, size), RegMoreData);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(buffer[0], 9);
}

TEST_F(RegistryTest, AnEnumeratedNameMustFitWithItsNul)
{
    const RegKey key = Create("Software\\Values");
    ASSERT_EQ(RegSetValue(key, "1234", REG_SZ, {}), RegSuccess);
    char fits[5];
    char tooSmall[4];
    EXPECT_EQ(RegEnumValue(key, 0, fits), RegSuccess);
    EXPECT_STREQ(fits, "1234");
    EXPECT_EQ(RegEnumValue(key, 0, tooSmall), RegMoreData);
}

TEST_F(RegistryTest, SubkeysAreListedAlphabeticallyWithoutRegardToCase)
{
    Create("Parent\\beta");
    Create("Parent\\Alpha");
    Create("Parent\\GAMMA");
    const RegKey parent = Create("Parent");
    std::vector<std::string> names;
    char name[16];
    for (std::uint32_t i = 0; RegEnumKey(parent, i, name) == RegSuccess; ++i)
        names.emplace_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "GAMMA"}));
}

TEST_F(RegistryTest, DeletingValuesAndKeys)
{
    const RegKey parent = Create("Parent");
    const RegKey child = Create("Parent\\Child\\Grandchild");
    ASSERT_EQ(RegSetValue(child, "Value", REG_SZ, Bytes("x")), RegSuccess);

    EXPECT_EQ(RegDeleteValue(child, "VALUE"), RegSuccess);
    EXPECT_EQ(RegDeleteValue(child, "Value"), RegNotFound);
    EXPECT_EQ(RegDeleteKey(parent, "Child"), RegHasSubkeys);
    EXPECT_EQ(RegDeleteKey(parent, "child\\grandchild"), RegSuccess);
    EXPECT_EQ(RegDeleteKey(parent, "Child"), RegSuccess);
    EXPECT_EQ(RegDeleteKey(parent, "Child"), RegNotFound);
    EXPECT_TRUE(fs::is_empty(StoreDir() + "/Parent"));
}

TEST_F(RegistryTest, AClosedHandleIsRefused)
{
    RegKey key = 0;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software", key), RegSuccess);
    ASSERT_EQ(RegCloseKey(key), RegSuccess);
    EXPECT_EQ(RegCloseKey(key), RegBadHandle);
    EXPECT_EQ(RegSetValue(key, "Value", REG_SZ, {}), RegBadHandle);
    EXPECT_EQ(RegSetValue(0, "Value", REG_SZ, {}), RegBadHandle);
    EXPECT_FALSE(fs::exists(ValuesFile("Software")));
}

TEST_F(RegistryTest, ADamagedValuesFileReadsAsNoValuesAndIsNeverOverwritten)
{
    const RegKey key = Create("Software\\Damaged");
    ASSERT_EQ(RegSetValue(key, "Kept", REG_SZ, Bytes("x")), RegSuccess);
    const std::string damaged = "rotavex registry values 1\n1:4b657074:7\n";
    m_config.Write("rotavex-registry/HKEY_CURRENT_USER/Software/Damaged/.values", damaged);

    EXPECT_EQ(Query(key, "Kept"), std::nullopt);
    EXPECT_EQ(ValueNames(key), std::vector<std::string>{});
    EXPECT_EQ(RegSetValue(key, "New", REG_SZ, Bytes("y")), RegDamaged);
    EXPECT_EQ(RegDeleteValue(key, "Kept"), RegDamaged);
    EXPECT_EQ(m_config.Read("rotavex-registry/HKEY_CURRENT_USER/Software/Damaged/.values"),
              damaged);
}

TEST_F(RegistryTest, TheStoreFollowsTheConfigurationDirectory)
{
    TempDir home;
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.Path().c_str(), 1);
    const struct {
        std::optional<std::string> config;
        std::string expectedStore;
    } cases[] = {
        {m_config.Path() + "elsewhere", m_config.Path() + "elsewhere/rotavex-registry"},
        {std::nullopt, home.Path() + ".config/rotavex-registry"},
        {"", home.Path() + ".config/rotavex-registry"},
        {"relative/dir", home.Path() + ".config/rotavex-registry"},
    };
    for (const auto& c : cases) {
        if (c.config)
            setenv("XDG_CONFIG_HOME", c.config->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        RegKey key = 0;
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Probe", key), RegSuccess);
        RegCloseKey(key);
        EXPECT_TRUE(fs::is_directory(c.expectedStore + "/HKEY_CURRENT_USER/Probe"))
            << c.expectedStore;
        fs::remove_all(c.expectedStore);
    }
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

TEST(RegistryValuesFile, DamagedContentsAreRecognised)
{
    const std::string header = "rotavex registry values 1\n";
    const std::string damaged[] = {
        "",
        "rotavex registry values 2\n",
        header + "1:41:42",    // no line end
        header + "1:41\n",     // no data field
        header + "x:41:42\n",  // type not a number
        header + ":41:42\n",   // no type
        header + "-1:41:42\n", // negative type
        header + "4294967296:41:42\n",
        header + "1:4:42\n",           // odd hex
        header + "1:41:4g\n",          // not hex
        header + "1:41:42:43\n",       // extra field
        header + "1:4100:42\n",        // NUL in a name
        header + "1:41:42\n1:61:43\n", // two names that match
        header + "\n",
    };
    for (const std::string& bytes : damaged)
        EXPECT_EQ(ParseRegValues(bytes), std::nullopt) << bytes;
}

TEST(RegistryValuesFile, FormattedValuesParseBackUnchanged)
{
    std::vector<RegValue> values = {{"", REG_SZ, {'a', 0}},
                                    {"Binary:\n", REG_BINARY, {0, 0xFF, '\n'}},
                                    {"Big", 4294967295u, {}}};
    const std::optional<std::vector<RegValue>> parsed = ParseRegValues(FormatRegValues(values));
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ((*parsed)[i].Name, values[i].Name);
        EXPECT_EQ((*parsed)[i].Type, values[i].Type);
        EXPECT_EQ((*parsed)[i].Data, values[i].Data);
    }
}

} // namespace
} // namespace rotavex
