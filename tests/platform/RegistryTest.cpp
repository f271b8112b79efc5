// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Registry.h"

#include "fakes/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace rotavex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Checks a registry that is kept on disk: each key is a folder below the configuration directory
// and its values sit together in a .values file inside it. The tests call the Reg functions and
// then look at the folders directly, so they pin the layout as well as the results. A second
// fixture plants symbolic links in the store and compares snapshots of everything before and
// after, to show that a refused call changes nothing. The last tests run the parser and the
// formatter of the values file alone.
std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// Every test gets its own empty configuration directory.
class RegistryTest : public ::testing::Test {
protected:
    // The store is looked for through this variable, so setting it keeps the tests away from the
    // user's own registry.
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1); }
    // Runs before the members are destroyed, so the temporary folder is still there while the
    // handles are closed.
    void TearDown() override
    {
        for (const RegKey key : m_open)
            RegCloseKey(key);
        unsetenv("XDG_CONFIG_HOME");
    }

    // Path() ends in a slash, so names are appended to it directly.
    std::string StoreDir() const { return m_config.Path() + "rotavex-registry/HKEY_CURRENT_USER"; }
    // Takes the key's path as it is on disk: forward slashes and the case the key was created
    // with.
    std::string ValuesFile(const std::string& keyDir) const
    {
        return StoreDir() + "/" + keyDir + "/.values";
    }

    RegKey Create(std::string_view subKey)
    {
        RegKey key = 0;
        // An ASSERT can't be used in a function that returns a value, so a failure is reported
        // here and the test goes on with whatever key was left.
        EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, subKey, key), RegSuccess) << subKey;
        m_open.push_back(key);
        return key;
    }

    // The value's type and bytes, or nothing when it cannot be read.
    static std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>>
    Query(RegKey key, std::string_view name)
    {
        // Room for the short values used here. A longer one would come back as nothing, like a
        // missing value.
        std::vector<std::uint8_t> buffer(256);
        std::uint32_t type = 0;
        std::size_t size = 0;
        // Missing, damaged and refused all end up as nothing, so tests that care about the reason
        // call the function themselves.
        if (RegQueryValue(key, name, type, buffer, size) != RegSuccess) return std::nullopt;
        // The buffer was handed over at full length; this cuts it to the bytes the value has.
        buffer.resize(size);
        return std::pair(type, buffer);
    }

    static std::vector<std::string> ValueNames(RegKey key)
    {
        std::vector<std::string> names;
        char name[32];
        // Stops at the first result that isn't success. An empty list may thus mean no values, a
        // damaged file, or a first name longer than 31 characters.
        for (std::uint32_t i = 0; RegEnumValue(key, i, name) == RegSuccess; ++i)
            names.emplace_back(name);
        return names;
    }

    TempDir m_config;
    // Handles to close after the test. Those not opened through Create have to be added by hand.
    std::vector<RegKey> m_open;
};

TEST_F(RegistryTest, OpeningAMissingKeyFailsAndCreatesNothing)
{
    // Starts with a number that isn't 0, to show that a failed open clears the handle.
    RegKey key = 123;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Missing", key), RegNotFound);
    EXPECT_EQ(key, 0u);
    // Looking for a key must not even make the store's root folder.
    EXPECT_TRUE(fs::is_empty(m_config.Path()));
}

TEST_F(RegistryTest, KeyNamesMatchWithoutRegardToCaseAndKeepTheirCreatedCase)
{
    Create("Software\\MakerName");
    // Finds the folders of the first call whatever their case and adds only Game, under the names
    // that already exist.
    Create("SOFTWARE\\makername\\Game");

    RegKey key = 0;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "software\\MAKERNAME\\gAME", key), RegSuccess);
    m_open.push_back(key);
    EXPECT_TRUE(fs::is_directory(StoreDir() + "/Software/MakerName/Game"));
    // On a file system that tells case apart, this would exist if the second call had made its own
    // branch.
    EXPECT_FALSE(fs::exists(StoreDir() + "/SOFTWARE"));

    char name[32];
    ASSERT_EQ(RegEnumKey(HKEY_CURRENT_USER, 0, name), RegSuccess);
    EXPECT_STREQ(name, "Software");
    // Only one entry, so both spellings led to the same key.
    EXPECT_EQ(RegEnumKey(HKEY_CURRENT_USER, 1, name), RegNoMoreItems);
}

TEST_F(RegistryTest, NamesThatCouldLeaveTheStoreAreRefused)
{
    // Besides the dots, these hold a slash, which would be a second separator on disk, empty parts
    // from leading, trailing or doubled backslashes, the name of the values file in either case,
    // and a NUL that would cut the path short.
    const std::string paths[] = {"..",  ".",       "a\\..",      "..\\..\\x",
                                 "a/b", "\\a",     "a\\",        "a\\\\b",
                                 "\\",  ".values", "a\\.VALUES", std::string("a\0b", 3)};
    for (const std::string& path : paths) {
        RegKey key = 0;
        // Creating, opening and deleting must each refuse the name, as each of them turns it into
        // a path.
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
    // Includes the line end and the colon, which separate lines and fields in the values file, and
    // a NUL at each end.
    const std::vector<std::uint8_t> binary = {0, 1, 0xFF, '\n', ':', 0};
    // The empty name is a value like the others. The length of 8 keeps the NUL that follows the 7
    // letters, which a plain literal would lose.
    ASSERT_EQ(RegSetValue(key, "", REG_SZ, Bytes(std::string_view("default\0", 8))), RegSuccess);
    ASSERT_EQ(RegSetValue(key, "Number", REG_DWORD, Bytes(std::string_view("\x0F\0\0\0", 4))),
              RegSuccess);
    ASSERT_EQ(RegSetValue(key, "Blob", REG_BINARY, binary), RegSuccess);
    // A type number without a constant of its own and no bytes at all: both must come back as they
    // were.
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
    // Values are listed in the order they were first set, not sorted as subkeys are.
    EXPECT_EQ(ValueNames(again), (std::vector<std::string>{"", "Number", "Blob", "Empty"}));
}

TEST_F(RegistryTest, SettingAValueAgainReplacesItUnderItsFirstName)
{
    const RegKey key = Create("Software\\Values");
    ASSERT_EQ(RegSetValue(key, "Name", REG_SZ, Bytes("a")), RegSuccess);
    ASSERT_EQ(RegSetValue(key, "Other", REG_SZ, Bytes("b")), RegSuccess);
    // Matches Name, so type and bytes are both replaced while the old spelling and the place in
    // the list stay.
    ASSERT_EQ(RegSetValue(key, "NAME", REG_BINARY, Bytes("cd")), RegSuccess);

    EXPECT_EQ(Query(key, "name"), std::pair(REG_BINARY, Bytes("cd")));
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"Name", "Other"}));
}

TEST_F(RegistryTest, ASmallBufferGetsMoreDataAndTheNeededSize)
{
    const RegKey key = Create("Software\\Values");
    ASSERT_EQ(RegSetValue(key, "Text", REG_SZ, Bytes("12345")), RegSuccess);

    // Filled with a mark, so a partial copy would show in the buffer.
    std::uint8_t buffer[4] = {9, 9, 9, 9};
    std::uint32_t type = 0;
    std::size_t size = 0;
    // Five bytes don't fit in four. The call still reports the size and type, so a caller can make
    // room and ask again.
    EXPECT_EQ(RegQueryValue(key, "Text", type, buffer, size), RegMoreData);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(buffer[0], 9);
}

TEST_F(RegistryTest, AnEnumeratedNameMustFitWithItsNul)
{
    const RegKey key = Create("Software\\Values");
    ASSERT_EQ(RegSetValue(key, "1234", REG_SZ, {}), RegSuccess);
    // "1234" takes 4 characters and a NUL, so 5 is the smallest array that holds it.
    char fits[5];
    char tooSmall[4];
    EXPECT_EQ(RegEnumValue(key, 0, fits), RegSuccess);
    EXPECT_STREQ(fits, "1234");
    // A name that doesn't fit is reported, not cut, because a cut name could be taken for that of
    // another value.
    EXPECT_EQ(RegEnumValue(key, 0, tooSmall), RegMoreData);
}

TEST_F(RegistryTest, SubkeysAreListedAlphabeticallyWithoutRegardToCase)
{
    // Created out of order and in mixed case. Sorting by plain bytes would put GAMMA before beta,
    // as capitals come first in ASCII.
    Create("Parent\\beta");
    Create("Parent\\Alpha");
    Create("Parent\\GAMMA");
    // The key exists already through its children, so this opens it and changes nothing.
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
    // Makes Child on the way, so a single call can add several levels.
    const RegKey child = Create("Parent\\Child\\Grandchild");
    ASSERT_EQ(RegSetValue(child, "Value", REG_SZ, Bytes("x")), RegSuccess);

    EXPECT_EQ(RegDeleteValue(child, "VALUE"), RegSuccess);
    EXPECT_EQ(RegDeleteValue(child, "Value"), RegNotFound);
    // Deletion isn't recursive: Child goes only after Grandchild, which the next calls do in that
    // order.
    EXPECT_EQ(RegDeleteKey(parent, "Child"), RegHasSubkeys);
    // The path may have several parts and counts from the given handle. The handle to this key is
    // still open, and that doesn't stop the deletion.
    EXPECT_EQ(RegDeleteKey(parent, "child\\grandchild"), RegSuccess);
    EXPECT_EQ(RegDeleteKey(parent, "Child"), RegSuccess);
    EXPECT_EQ(RegDeleteKey(parent, "Child"), RegNotFound);
    // Nothing may remain, not even the values file that Grandchild once had.
    EXPECT_TRUE(fs::is_empty(StoreDir() + "/Parent"));
}

TEST_F(RegistryTest, AClosedHandleIsRefused)
{
    RegKey key = 0;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software", key), RegSuccess);
    ASSERT_EQ(RegCloseKey(key), RegSuccess);
    // Closing twice is reported rather than ignored, so a handle is good only until its first
    // close.
    EXPECT_EQ(RegCloseKey(key), RegBadHandle);
    EXPECT_EQ(RegSetValue(key, "Value", REG_SZ, {}), RegBadHandle);
    // A failed open leaves 0 in the handle, so a caller that goes on regardless ends up here and
    // writes nothing.
    EXPECT_EQ(RegSetValue(0, "Value", REG_SZ, {}), RegBadHandle);
    EXPECT_FALSE(fs::exists(ValuesFile("Software")));
}

TEST_F(RegistryTest, ADamagedValuesFileReadsAsNoValuesAndIsNeverOverwritten)
{
    const RegKey key = Create("Software\\Damaged");
    ASSERT_EQ(RegSetValue(key, "Kept", REG_SZ, Bytes("x")), RegSuccess);
    // A good header and a good name, 4b657074 being the hex of "Kept", but the data is a single
    // hex digit, which is half a byte.
    const std::string damaged = "rotavex registry values 1\n1:4b657074:7\n";
    // Changes the file while the key is open, so the calls below must read it again and not rely
    // on what was set before.
    m_config.Write("rotavex-registry/HKEY_CURRENT_USER/Software/Damaged/.values", damaged);

    EXPECT_EQ(Query(key, "Kept"), std::nullopt);
    EXPECT_EQ(ValueNames(key), std::vector<std::string>{});
    // Storing a value rewrites the file, and with contents that can't be read that would lose
    // them. Both changing calls therefore refuse.
    EXPECT_EQ(RegSetValue(key, "New", REG_SZ, Bytes("y")), RegDamaged);
    EXPECT_EQ(RegDeleteValue(key, "Kept"), RegDamaged);
    EXPECT_EQ(m_config.Read("rotavex-registry/HKEY_CURRENT_USER/Software/Damaged/.values"),
              damaged);
}

TEST_F(RegistryTest, TheStoreFollowsTheConfigurationDirectory)
{
    TempDir home;
    const char* oldHome = std::getenv("HOME");
    // Copied at once, because setenv may make the pointer from getenv invalid.
    const std::string savedHome = oldHome ? oldHome : "";
    // The cases that fall back to the home directory must not write into the real one.
    setenv("HOME", home.Path().c_str(), 1);
    // The configuration directory may be a link: where it is kept is the user's choice.
    fs::create_directory(m_config.Path() + "real");
    fs::create_directory_symlink(m_config.Path() + "real", m_config.Path() + "linked");
    // No value, an empty one and a relative path all fall back to .config in the home directory;
    // the XDG rules tell programs to ignore relative paths.
    const struct {
        std::optional<std::string> config;
        std::string expectedStore;
    } cases[] = {
        {m_config.Path() + "elsewhere", m_config.Path() + "elsewhere/rotavex-registry"},
        {m_config.Path() + "linked", m_config.Path() + "real/rotavex-registry"},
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
        // The variables change between calls in one process, so the store's place has to be worked
        // out anew and not remembered from the first call.
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Probe", key), RegSuccess);
        RegCloseKey(key);
        EXPECT_TRUE(fs::is_directory(c.expectedStore + "/HKEY_CURRENT_USER/Probe"))
            << c.expectedStore;
        // The last three cases expect the same folder, so one left by an earlier case would let
        // the next pass by itself.
        fs::remove_all(c.expectedStore);
    }
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

// What is below dir, links not followed: each entry's path, with its bytes, "folder", or where
// the link points.
std::map<std::string, std::string> Tree(const std::string& dir)
{
    std::map<std::string, std::string> tree;
    // By default this iterator lists a link to a folder but doesn't go into it.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string& what = tree[entry.path().lexically_relative(dir).string()];
        // Has to be asked first: is_directory follows links, so a link to a folder would otherwise
        // be recorded as a plain folder.
        if (entry.is_symlink()) {
            what = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            what = "folder";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            what = bytes.str();
        }
    }
    return tree;
}

// A value "Kept" of "x" in a values file.
const std::string KeptValues = "rotavex registry values 1\n1:4b657074:78\n";

// Links in the store that point elsewhere, most often into a folder outside it whose files have
// known bytes. Whatever a call does or refuses, that folder must stay exactly as it was.
class RegistryLinkTest : public RegistryTest {
protected:
    // Starts a case afresh: no store, and the outside folder holding only its known files.
    void Reset()
    {
        // Removing a link removes only the link, so one that points outside takes nothing with it.
        fs::remove_all(m_config.Path() + "rotavex-registry");
        fs::remove_all(m_outside.Path());
        fs::create_directory(m_outside.Path());
        // These are valid values files, so code that followed a link would find a real value there
        // and give itself away.
        m_outside.Write(".values", KeptValues);
        m_outside.Write("Game/.values", KeptValues);
        m_outside.Write("notes.txt", "known bytes\n");
    }

    // The path of name in the outside folder; the folder itself for the empty name.
    std::string Outside(const std::string& name) const { return m_outside.Path() + name; }

    // Makes a link at name, relative to the configuration directory, with the folders above it.
    void Link(const std::string& name, const std::string& target) const
    {
        const fs::path link = m_config.Path() + name;
        // Makes the folders above as real ones, so the link is the only odd thing on the path.
        fs::create_directories(link.parent_path());
        // The target need not exist, which is how the dangling links are made.
        fs::create_symlink(target, link);
    }

    std::map<std::string, std::string> OutsideTree() const { return Tree(m_outside.Path()); }
    // Records where each link points, so it also shows a link that was replaced by a file or a
    // folder.
    std::map<std::string, std::string> ConfigTree() const { return Tree(m_config.Path()); }

    static std::vector<std::string> SubkeyNames(RegKey key)
    {
        std::vector<std::string> names;
        char name[32];
        // Ends on any failure, so a refused listing looks like a key without subkeys.
        for (std::uint32_t i = 0; RegEnumKey(key, i, name) == RegSuccess; ++i)
            names.emplace_back(name);
        return names;
    }

    // An ordinary key beside the links still works: made, given a value, read, and deleted.
    static void ExpectAnOrdinaryKeyWorks()
    {
        RegKey key = 0;
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Ordinary\\Key", key), RegSuccess);
        EXPECT_EQ(RegSetValue(key, "Name", REG_SZ, Bytes("v")), RegSuccess);
        EXPECT_EQ(Query(key, "Name"), std::pair(REG_SZ, Bytes("v")));
        EXPECT_EQ(RegDeleteValue(key, "Name"), RegSuccess);
        EXPECT_EQ(RegCloseKey(key), RegSuccess);
        // The child goes first, since a key with subkeys can't be deleted. Afterwards the store
        // has no trace of this check.
        EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Ordinary\\Key"), RegSuccess);
        EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Ordinary"), RegSuccess);
    }

    // A separate temporary folder, so nothing in it can be reached from the store except through a
    // planted link.
    TempDir m_outside;
};

TEST_F(RegistryLinkTest, AKeyPathThroughALinkIsRefusedAndNothingIsWrittenOutside)
{
    // The link stands in for the first, a middle or the last part of the path, and points to a
    // folder, a file or nothing. The lower-case row shows that a link is found by the same
    // matching as a key, so another spelling doesn't get round it.
    const struct {
        std::string link; // below HKEY_CURRENT_USER
        std::string target;
        std::string keyPath;
        // A link is left out of the listing: with Software itself a link the list is empty,
        // otherwise it has only Software.
        std::vector<std::string> listed; // the subkeys of HKEY_CURRENT_USER
    } cases[] = {
        {"Software", Outside(""), "Software\\Game", {}},
        {"software", Outside(""), "Software\\Game", {}},
        {"Software/Maker", Outside(""), "SOFTWARE\\maker\\Game", {"Software"}},
        {"Software/Game", Outside("Game"), "Software\\Game", {"Software"}},
        {"Software/Game", Outside("notes.txt"), "Software\\Game", {"Software"}},
        {"Software/Game", Outside("absent"), "Software\\Game", {"Software"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link + " -> " + c.target);
        Reset();
        Link("rotavex-registry/HKEY_CURRENT_USER/" + c.link, c.target);
        // Taken after the link is planted, so the comparison below covers only what the calls do.
        const auto outside = OutsideTree();
        const auto config = ConfigTree();

        // What the game does at start-up: create its key, then store a value in it.
        RegKey key = 123;
        EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, c.keyPath, key), RegLinkRefused);
        EXPECT_EQ(key, 0u);
        // The refused create left 0 in the handle, so the store that follows it fails as well.
        EXPECT_EQ(RegSetValue(key, "Value", REG_SZ, Bytes("v")), RegBadHandle);
        RegCloseKey(key);
        key = 123;
        EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, c.keyPath, key), RegLinkRefused);
        EXPECT_EQ(key, 0u);
        RegCloseKey(key);
        EXPECT_EQ(SubkeyNames(HKEY_CURRENT_USER), c.listed);

        EXPECT_EQ(OutsideTree(), outside);
        EXPECT_EQ(ConfigTree(), config);
        // Comes after the comparisons because it writes to the store itself.
        ExpectAnOrdinaryKeyWorks();
    }
}

TEST_F(RegistryLinkTest, AStoreWhoseOwnFolderIsALinkIsRefused)
{
    std::uint8_t buffer[16];
    std::uint32_t type = 0;
    std::size_t size = 0;
    char name[16];
    RegKey key = 0;
    // Every call runs against the same linked store. Create and open first set the key to 123, to
    // show that they clear it; the others don't touch it, so it stays 0.
    const std::pair<const char*, std::function<RegResult()>> calls[] = {
        {"RegCreateKey",
         [&] {
             key = 123;
             return RegCreateKey(HKEY_CURRENT_USER, "Game", key);
         }},
        {"RegOpenKey",
         [&] {
             key = 123;
             // The empty path means HKEY_CURRENT_USER itself, so even opening the root has to look
             // at the store's folders.
             return RegOpenKey(HKEY_CURRENT_USER, "", key);
         }},
        {"RegSetValue", [] { return RegSetValue(HKEY_CURRENT_USER, "Kept", REG_SZ, Bytes("y")); }},
        {"RegDeleteValue", [] { return RegDeleteValue(HKEY_CURRENT_USER, "Kept"); }},
        {"RegQueryValue",
         [&] { return RegQueryValue(HKEY_CURRENT_USER, "Kept", type, buffer, size); }},
        {"RegEnumValue", [&] { return RegEnumValue(HKEY_CURRENT_USER, 0, name); }},
        {"RegEnumKey", [&] { return RegEnumKey(HKEY_CURRENT_USER, 0, name); }},
        {"RegDeleteKey", [] { return RegDeleteKey(HKEY_CURRENT_USER, "Game"); }},
    };
    // $XDG_CONFIG_HOME is the user's to link; the store's own folders are not.
    for (const std::string link : {"rotavex-registry", "rotavex-registry/HKEY_CURRENT_USER"}) {
        SCOPED_TRACE(link);
        Reset();
        Link(link, Outside(""));
        const auto outside = OutsideTree();
        const auto config = ConfigTree();
        for (const auto& [call, run] : calls) {
            EXPECT_EQ(run(), RegLinkRefused) << call;
            EXPECT_EQ(key, 0u) << call; // no handle from a refused open
            // Does nothing useful with 0, but gives a handle back if a call wrongly returned one.
            RegCloseKey(key);
        }
        EXPECT_EQ(OutsideTree(), outside);
        EXPECT_EQ(ConfigTree(), config);

        // Without the link, the store is made afresh where it belongs.
        fs::remove(m_config.Path() + link);
        ExpectAnOrdinaryKeyWorks();
        // The store is a real folder again, made by the create above, and not the link put back.
        EXPECT_FALSE(fs::is_symlink(m_config.Path() + link));
        EXPECT_EQ(OutsideTree(), outside);
    }
}

TEST_F(RegistryLinkTest, ADanglingValuesLinkIsDamagedAndWhatItNamesIsNeverMade)
{
    // The key "" is HKEY_CURRENT_USER itself, whose values are in its own folder.
    for (const std::string keyPath : {"Software\\Game", ""}) {
        SCOPED_TRACE(keyPath);
        Reset();
        // The values of the root key lie directly in its folder, so there is no part to add for
        // it.
        const std::string keyDir = keyPath.empty() ? "" : "/Software/Game";
        // A check that follows links would say there is no values file, and writing one would then
        // create the target outside. The link itself has to be noticed.
        Link("rotavex-registry/HKEY_CURRENT_USER" + keyDir + "/.values", Outside("absent.values"));
        const auto outside = OutsideTree();
        const auto config = ConfigTree();

        // Start-up: the key is there, but its values cannot be trusted.
        const RegKey key = Create(keyPath);
        EXPECT_EQ(RegSetValue(key, "Value", REG_SZ, Bytes("v")), RegDamaged);
        EXPECT_EQ(Query(key, "Value"), std::nullopt);
        EXPECT_EQ(ValueNames(key), std::vector<std::string>{});
        EXPECT_EQ(RegDeleteValue(key, "Value"), RegDamaged);

        EXPECT_EQ(OutsideTree(), outside);
        EXPECT_EQ(ConfigTree(), config);
        ExpectAnOrdinaryKeyWorks();
    }
}

TEST_F(RegistryLinkTest, AValuesLinkToAnotherValuesFileIsDamagedAndThatFileIsKept)
{
    // The targets are well-formed, so the refusal must come from the link and not from what the
    // file says.
    const struct {
        std::string keyPath;
        std::string target;
    } cases[] = {
        {"Software\\Game", Outside(".values")},
        {"", Outside(".values")},
        // Another key's values, inside the store: that key keeps them, reached only through it.
        {"Software\\Game", StoreDir() + "/Other/.values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyPath + " -> " + c.target);
        Reset();
        m_config.Write("rotavex-registry/HKEY_CURRENT_USER/Other/.values", KeptValues);
        const std::string keyDir = c.keyPath.empty() ? "" : "/Software/Game";
        Link("rotavex-registry/HKEY_CURRENT_USER" + keyDir + "/.values", c.target);
        const auto outside = OutsideTree();
        const auto config = ConfigTree();

        const RegKey key = Create(c.keyPath);
        EXPECT_EQ(Query(key, "Kept"), std::nullopt);
        EXPECT_EQ(ValueNames(key), std::vector<std::string>{});
        // An existing name and a new one are tried apart, as one replaces an entry and the other
        // adds to the list.
        EXPECT_EQ(RegSetValue(key, "Kept", REG_SZ, Bytes("changed")), RegDamaged);
        EXPECT_EQ(RegSetValue(key, "New", REG_SZ, Bytes("y")), RegDamaged);
        EXPECT_EQ(RegDeleteValue(key, "Kept"), RegDamaged);
        // The root key has no name below itself to delete it by, so only the rows with a path are
        // tried.
        if (!c.keyPath.empty()) {
            // A link in place of the values file counts as damage, whereas a link in place of a
            // key's folder gives RegLinkRefused.
            EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, c.keyPath), RegDamaged);
        }

        EXPECT_EQ(OutsideTree(), outside);
        EXPECT_EQ(ConfigTree(), config);
        const RegKey other = Create("Other");
        // Read by its own path, the file that was linked to still gives its value: 78 is the hex
        // of "x".
        EXPECT_EQ(Query(other, "Kept"), std::pair(REG_SZ, Bytes("x")));
        ExpectAnOrdinaryKeyWorks();
    }
}

TEST_F(RegistryLinkTest, DeletingAKeyThroughALinkDeletesNothing)
{
    // The first rows delete a link or something behind one; the last two delete a real key that
    // has a link among its subkeys.
    const struct {
        std::string link; // below HKEY_CURRENT_USER
        std::string target;
        std::string keyPath;
    } cases[] = {
        {"Software/Linked", Outside(""), "Software\\Linked"},
        {"Software/Linked", Outside("notes.txt"), "software\\LINKED"},
        {"Software", Outside(""), "Software\\Game"},
        // A key holding a link: deleting it would need the link gone.
        {"Software/Holder/Sub", Outside(""), "Software\\Holder"},
        {"Software/Holder/Sub", Outside("absent"), "Software\\Holder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link + " -> " + c.target);
        Reset();
        Link("rotavex-registry/HKEY_CURRENT_USER/" + c.link, c.target);
        // Gives Holder a values file of its own, so a deletion that removed it first and met the
        // link afterwards would show as a missing file in the comparison.
        if (c.link.starts_with("Software/Holder/"))
            m_config.Write("rotavex-registry/HKEY_CURRENT_USER/Software/Holder/.values",
                           KeptValues);
        const auto outside = OutsideTree();
        const auto config = ConfigTree();

        EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, c.keyPath), RegLinkRefused);

        EXPECT_EQ(OutsideTree(), outside);
        EXPECT_EQ(ConfigTree(), config);
        ExpectAnOrdinaryKeyWorks();
    }
}

TEST(RegistryValuesFile, DamagedContentsAreRecognised)
{
    // After this line each value has one of its own: the type as a decimal number, then the name
    // and the data in hex, with colons between them.
    const std::string header = "rotavex registry values 1\n";
    // Each row breaks one rule. 4294967296 is one more than a 32-bit type holds, 4100 is "A" with
    // a NUL after it, and 41 and 61 are "A" and "a", which are the same name to the registry.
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
    // Picks what the format could trip over: an empty name, a name with the colon and line end
    // that separate fields and lines, the largest 32-bit type, and a value without data.
    std::vector<RegValue> values = {{"", REG_SZ, {'a', 0}},
                                    {"Binary:\n", REG_BINARY, {0, 0xFF, '\n'}},
                                    {"Big", 4294967295u, {}}};
    const std::optional<std::vector<RegValue>> parsed = ParseRegValues(FormatRegValues(values));
    ASSERT_TRUE(parsed);
    // Ends the test if the counts differ, since the loop uses the index on both lists. It also
    // pins that the order is kept.
    ASSERT_EQ(parsed->size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ((*parsed)[i].Name, values[i].Name);
        EXPECT_EQ((*parsed)[i].Type, values[i].Type);
        EXPECT_EQ((*parsed)[i].Data, values[i].Data);
    }
}

} // namespace
} // namespace rotavex
