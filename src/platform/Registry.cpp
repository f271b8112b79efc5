// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Registry.h"

#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace rotavex {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view StoreDirName = "rotavex-registry";
constexpr std::string_view CurrentUserDirName = "HKEY_CURRENT_USER";
constexpr std::string_view ValuesFileName = ".values";
constexpr std::string_view ValuesHeader = "rotavex registry values 1\n";
constexpr char LevelSeparator = '\\';
// The store may hold what a user would not share: its directories are the user's alone.
constexpr mode_t StoreDirMode = 0700;
constexpr std::string_view HexDigits = "0123456789abcdef";

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

// Alphabetical without regard to ASCII case; names differing only in case by their bytes.
bool NameBefore(const std::string& a, const std::string& b)
{
    const auto folded = [](char c) { return static_cast<unsigned char>(FoldCase(c)); };
    const bool before = std::ranges::lexicographical_compare(a, b, {}, folded, folded);
    const bool after = std::ranges::lexicographical_compare(b, a, {}, folded, folded);
    return before || (!after && a < b);
}

bool IsAllowedKeyName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos &&
           !SameName(name, ValuesFileName);
}

bool IsAllowedValueName(std::string_view name)
{
    return name.find('\0') == std::string_view::npos;
}

// The levels of subKey, or nothing when a level is refused. An empty subKey has no levels.
std::optional<std::vector<std::string_view>> SplitLevels(std::string_view subKey)
{
    std::vector<std::string_view> levels;
    if (subKey.empty()) return levels;
    for (std::size_t start = 0;;) {
        const std::size_t end = subKey.find(LevelSeparator, start);
        const std::string_view level = subKey.substr(start, end - start);
        if (!IsAllowedKeyName(level)) return std::nullopt;
        levels.push_back(level);
        if (end == std::string_view::npos) return levels;
        start = end + 1;
    }
}

// The directory the store is in, or nothing when there is no home directory to put it in.
std::optional<fs::path> ConfigDir()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask.
    if (config && config[0] == '/') return fs::path(config);
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return std::nullopt;
    return fs::path(home) / ".config";
}

bool MakeDirs(const fs::path& dir)
{
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    if (dir.has_relative_path() && dir.parent_path() != dir && !MakeDirs(dir.parent_path()))
        return false;
    if (mkdir(dir.c_str(), StoreDirMode) == 0) return true;
    return errno == EEXIST && fs::is_directory(dir, ec);
}

// An open directory, closed with its owner. Everything below the configuration directory is
// reached from one of these by name, never through a link.
class Dir {
public:
    Dir() = default;
    explicit Dir(int fd) : m_fd(fd) {}
    Dir(Dir&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Dir& operator=(Dir&& other) noexcept
    {
        if (this != &other) {
            Close();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    ~Dir() { Close(); }

    int Fd() const { return m_fd; }

private:
    void Close()
    {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
};

enum class EntryKind { Missing, Directory, Link, Other };

// What the entry name in the directory dir is, a link being a link whatever it points to.
EntryKind KindAt(int dir, const std::string& name)
{
    struct stat info {};
    if (fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? EntryKind::Missing : EntryKind::Other;
    if (S_ISDIR(info.st_mode)) return EntryKind::Directory;
    return S_ISLNK(info.st_mode) ? EntryKind::Link : EntryKind::Other;
}

// Opens the directory name in dir. A link there is not followed but refused; anything else that
// is not a directory counts as missing.
RegResult OpenDirAt(int dir, const std::string& name, Dir& opened)
{
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        opened = Dir(fd);
        return RegSuccess;
    }
    const int error = errno;
    if (KindAt(dir, name) == EntryKind::Link) return RegLinkRefused;
    return (error == ENOENT || error == ENOTDIR) ? RegNotFound : RegStoreError;
}

// The names in the directory dir but "." and "..", or nothing when it cannot be read.
std::optional<std::vector<std::string>> EntryNames(int dir)
{
    const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DIR* const stream = fdopendir(fd);
    if (!stream) {
        close(fd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* const entry = readdir(stream);
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const bool complete = errno == 0;
    closedir(stream);
    if (!complete) return std::nullopt;
    return names;
}

// Where a key is: the directory its store is in, and the names on disk of its levels below
// HKEY_CURRENT_USER.
struct KeyPlace {
    fs::path ConfigDir;
    std::vector<std::string> Levels;
};

// The key's directory as a path, for the values file's reader and writer.
fs::path KeyPath(const KeyPlace& place)
{
    fs::path path = place.ConfigDir / StoreDirName / CurrentUserDirName;
    for (const std::string& level : place.Levels)
        path /= level;
    return path;
}

struct OpenKeyTable {
    std::mutex Lock;
    std::map<RegKey, KeyPlace> Places;
    RegKey Next = 1;
};

OpenKeyTable& OpenKeys()
{
    static OpenKeyTable table;
    return table;
}

RegKey AddOpenKey(KeyPlace place)
{
    OpenKeyTable& table = OpenKeys();
    const std::lock_guard guard(table.Lock);
    while (table.Next == 0 || table.Next == HKEY_CURRENT_USER || table.Places.contains(table.Next))
        ++table.Next;
    const RegKey key = table.Next++;
    table.Places.emplace(key, std::move(place));
    return key;
}

RegResult FindPlace(RegKey key, KeyPlace& place)
{
    if (key == HKEY_CURRENT_USER) {
        const std::optional<fs::path> config = ConfigDir();
        if (!config) return RegStoreError;
        place = {*config, {}};
        return RegSuccess;
    }
    OpenKeyTable& table = OpenKeys();
    const std::lock_guard guard(table.Lock);
    const auto found = table.Places.find(key);
    if (found == table.Places.end()) return RegBadHandle;
    place = found->second;
    return RegSuccess;
}

// Opens the directory of the key at place, walking down from the configuration directory
// without following a link: a link on the way gives RegLinkRefused, a missing level
// RegNotFound. When create is set, the store's own directories are made as needed.
RegResult OpenKeyDir(const KeyPlace& place, Dir& dir, bool create = false)
{
    if (create && !MakeDirs(place.ConfigDir)) return RegStoreError;
    // The configuration directory itself may be a link: where it is kept is the user's choice.
    dir = Dir(open(place.ConfigDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Fd() < 0) return (errno == ENOENT || errno == ENOTDIR) ? RegNotFound : RegStoreError;
    for (const std::string_view storeLevel : {StoreDirName, CurrentUserDirName}) {
        const std::string name(storeLevel);
        if (create && mkdirat(dir.Fd(), name.c_str(), StoreDirMode) != 0 && errno != EEXIST)
            return RegStoreError;
        Dir next;
        const RegResult result = OpenDirAt(dir.Fd(), name, next);
        if (result != RegSuccess) return (create && result == RegNotFound) ? RegStoreError : result;
        dir = std::move(next);
    }
    for (const std::string& level : place.Levels) {
        Dir next;
        if (const RegResult result = OpenDirAt(dir.Fd(), level, next); result != RegSuccess)
            return result;
        dir = std::move(next);
    }
    return RegSuccess;
}

// The names of the subkeys of the key open at dir, in enumeration order. Links are not keys.
std::vector<std::string> SubkeyNames(int dir)
{
    std::vector<std::string> names = EntryNames(dir).value_or(std::vector<std::string>{});
    std::erase_if(names, [dir](const std::string& name) {
        return !IsAllowedKeyName(name) || KindAt(dir, name) != EntryKind::Directory;
    });
    std::ranges::sort(names, NameBefore);
    return names;
}

// The name on disk of the subkey name of the key open at dir. When the entry that the name
// matches is a link, the result is RegLinkRefused rather than another key of a similar name.
RegResult FindSubkey(int dir, std::string_view name, std::string& found)
{
    std::string exact(name);
    switch (KindAt(dir, exact)) {
    case EntryKind::Directory: found = std::move(exact); return RegSuccess;
    case EntryKind::Link: return RegLinkRefused;
    case EntryKind::Missing:
    case EntryKind::Other: break;
    }
    std::vector<std::string> names = EntryNames(dir).value_or(std::vector<std::string>{});
    std::ranges::sort(names, NameBefore);
    for (std::string& candidate : names) {
        if (!SameName(candidate, name)) continue;
        switch (KindAt(dir, candidate)) {
        case EntryKind::Directory: found = std::move(candidate); return RegSuccess;
        case EntryKind::Link: return RegLinkRefused;
        case EntryKind::Missing:
        case EntryKind::Other: break;
        }
    }
    return RegNotFound;
}

// Opens as child the subkey level of the key open at dir, making it when it is missing and
// create is set; place, the key's, becomes the subkey's.
RegResult OpenSubkey(int dir, KeyPlace& place, std::string_view level, bool create, Dir& child)
{
    std::string name;
    RegResult result = FindSubkey(dir, level, name);
    if (result == RegNotFound && create) {
        name = level;
        if (mkdirat(dir, name.c_str(), StoreDirMode) != 0 && errno != EEXIST) return RegStoreError;
        result = RegSuccess;
    }
    if (result != RegSuccess) return result;
    result = OpenDirAt(dir, name, child);
    // Where the key was to be made there is something else than a directory.
    if (result != RegSuccess) return (create && result == RegNotFound) ? RegStoreError : result;
    place.Levels.push_back(std::move(name));
    return RegSuccess;
}

// Opens the key levels below the key open at dir, as OpenSubkey does; dir becomes the last.
RegResult OpenSubkeys(Dir& dir, KeyPlace& place, const std::vector<std::string_view>& levels,
                      bool create)
{
    for (const std::string_view level : levels) {
        Dir child;
        if (const RegResult result = OpenSubkey(dir.Fd(), place, level, create, child);
            result != RegSuccess)
            return result;
        dir = std::move(child);
    }
    return RegSuccess;
}

// The values of the key open at dir, whose directory is keyPath (none without a values file),
// or nothing when the file is damaged or cannot be read. A values file that is a link is never
// read through: it counts as damaged.
std::optional<std::vector<RegValue>> ReadValues(int dir, const fs::path& keyPath)
{
    switch (KindAt(dir, std::string(ValuesFileName))) {
    case EntryKind::Missing: return std::vector<RegValue>{};
    case EntryKind::Link: return std::nullopt;
    case EntryKind::Directory:
    case EntryKind::Other: break;
    }
    std::string bytes;
    switch (ReadWholeFile((keyPath / ValuesFileName).string(), bytes)) {
    case FileRead::Missing: return std::vector<RegValue>{};
    case FileRead::Failed: return std::nullopt;
    case FileRead::Read: break;
    }
    return ParseRegValues(bytes);
}

RegResult WriteValues(int dir, const fs::path& keyPath, const std::vector<RegValue>& values)
{
    // WriteFileAtomically replaces the target of a link, so the values file is looked at once
    // more right before it is replaced: a link there, even a new one, is left alone. The
    // directories on keyPath were just opened without following any.
    if (KindAt(dir, std::string(ValuesFileName)) == EntryKind::Link) return RegDamaged;
    const std::string file = (keyPath / ValuesFileName).string();
    return WriteFileAtomically(file, FormatRegValues(values)) ? RegSuccess : RegStoreError;
}

std::vector<RegValue>::iterator FindValue(std::vector<RegValue>& values, std::string_view name)
{
    return std::ranges::find_if(values, [&](const RegValue& v) { return SameName(v.Name, name); });
}

// Writes name and a NUL into buffer.
RegResult CopyName(const std::string& name, std::span<char> buffer)
{
    if (name.size() >= buffer.size()) return RegMoreData;
    std::ranges::copy(name, buffer.begin());
    buffer[name.size()] = '\0';
    return RegSuccess;
}

void AppendHex(std::string& out, std::string_view bytes)
{
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += HexDigits[b >> 4];
        out += HexDigits[b & 0xF];
    }
}

std::optional<std::string> DecodeHex(std::string_view hex)
{
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned byte = 0;
        const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
        if (error != std::errc() || end != hex.data() + i + 2) return std::nullopt;
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

std::optional<RegValue> ParseValueLine(std::string_view line)
{
    const std::size_t typeEnd = line.find(':');
    if (typeEnd == std::string_view::npos) return std::nullopt;
    const std::size_t nameEnd = line.find(':', typeEnd + 1);
    if (nameEnd == std::string_view::npos) return std::nullopt;

    RegValue value;
    const char* typeLast = line.data() + typeEnd;
    const auto [end, error] = std::from_chars(line.data(), typeLast, value.Type);
    if (typeEnd == 0 || error != std::errc() || end != typeLast) return std::nullopt;

    std::optional<std::string> name = DecodeHex(line.substr(typeEnd + 1, nameEnd - typeEnd - 1));
    std::optional<std::string> data = DecodeHex(line.substr(nameEnd + 1));
    if (!name || !data || !IsAllowedValueName(*name)) return std::nullopt;
    value.Name = std::move(*name);
    value.Data.assign(data->begin(), data->end());
    return value;
}

} // namespace

RegResult RegOpenKey(RegKey parent, std::string_view subKey, RegKey& key)
{
    key = 0;
    const auto levels = SplitLevels(subKey);
    if (!levels) return RegBadName;
    KeyPlace place;
    if (const RegResult result = FindPlace(parent, place); result != RegSuccess) return result;
    Dir dir;
    if (const RegResult result = OpenKeyDir(place, dir); result != RegSuccess) return result;
    if (const RegResult result = OpenSubkeys(dir, place, *levels, false); result != RegSuccess)
        return result;
    key = AddOpenKey(std::move(place));
    return RegSuccess;
}

RegResult RegCreateKey(RegKey parent, std::string_view subKey, RegKey& key)
{
    key = 0;
    const auto levels = SplitLevels(subKey);
    if (!levels) return RegBadName;
    KeyPlace place;
    if (const RegResult result = FindPlace(parent, place); result != RegSuccess) return result;
    Dir dir;
    // Only the root's directory is made here: an open key that is missing was deleted while open.
    if (const RegResult result = OpenKeyDir(place, dir, parent == HKEY_CURRENT_USER);
        result != RegSuccess)
        return result;
    if (const RegResult result = OpenSubkeys(dir, place, *levels, true); result != RegSuccess)
        return result;
    key = AddOpenKey(std::move(place));
    return RegSuccess;
}

RegResult RegCloseKey(RegKey key)
{
    if (key == HKEY_CURRENT_USER) return RegSuccess;
    OpenKeyTable& table = OpenKeys();
    const std::lock_guard guard(table.Lock);
    return table.Places.erase(key) == 1 ? RegSuccess : RegBadHandle;
}

RegResult RegQueryValue(RegKey key, std::string_view valueName, std::uint32_t& type,
                        std::span<std::uint8_t> data, std::size_t& size)
{
    if (!IsAllowedValueName(valueName)) return RegBadName;
    KeyPlace place;
    if (const RegResult result = FindPlace(key, place); result != RegSuccess) return result;
    Dir dir;
    if (const RegResult result = OpenKeyDir(place, dir); result != RegSuccess) return result;
    std::optional<std::vector<RegValue>> values = ReadValues(dir.Fd(), KeyPath(place));
    if (!values) return RegNotFound;
    const auto value = FindValue(*values, valueName);
    if (value == values->end()) return RegNotFound;
    type = value->Type;
    size = value->Data.size();
    if (value->Data.size() > data.size()) return RegMoreData;
    std::ranges::copy(value->Data, data.begin());
    return RegSuccess;
}

RegResult RegSetValue(RegKey key, std::string_view valueName, std::uint32_t type,
                      std::span<const std::uint8_t> data)
{
    if (!IsAllowedValueName(valueName)) return RegBadName;
    KeyPlace place;
    if (const RegResult result = FindPlace(key, place); result != RegSuccess) return result;
    Dir dir;
    if (const RegResult result = OpenKeyDir(place, dir, key == HKEY_CURRENT_USER);
        result != RegSuccess)
        return result;
    const fs::path keyPath = KeyPath(place);
    std::optional<std::vector<RegValue>> values = ReadValues(dir.Fd(), keyPath);
    if (!values) return RegDamaged;
    const auto value = FindValue(*values, valueName);
    if (value == values->end()) {
        values->push_back({std::string(valueName), type, {data.begin(), data.end()}});
    } else {
        value->Type = type;
        value->Data.assign(data.begin(), data.end());
    }
    return WriteValues(dir.Fd(), keyPath, *values);
}

RegResult RegDeleteValue(RegKey key, std::string_view valueName)
{
    if (!IsAllowedValueName(valueName)) return RegBadName;
    KeyPlace place;
    if (const RegResult result = FindPlace(key, place); result != RegSuccess) return result;
    Dir dir;
    if (const RegResult result = OpenKeyDir(place, dir); result != RegSuccess) return result;
    const fs::path keyPath = KeyPath(place);
    std::optional<std::vector<RegValue>> values = ReadValues(dir.Fd(), keyPath);
    if (!values) return RegDamaged;
    const auto value = FindValue(*values, valueName);
    if (value == values->end()) return RegNotFound;
    values->erase(value);
    return WriteValues(dir.Fd(), keyPath, *values);
}

RegResult RegDeleteKey(RegKey key, std::string_view subKey)
{
    const auto levels = SplitLevels(subKey);
    if (!levels || levels->empty()) return RegBadName;
    KeyPlace place;
    if (const RegResult result = FindPlace(key, place); result != RegSuccess) return result;
    Dir parent;
    if (const RegResult result = OpenKeyDir(place, parent); result != RegSuccess) return result;
    const std::vector<std::string_view> parentLevels(levels->begin(), levels->end() - 1);
    if (const RegResult result = OpenSubkeys(parent, place, parentLevels, false);
        result != RegSuccess)
        return result;
    Dir dir;
    if (const RegResult result = OpenSubkey(parent.Fd(), place, levels->back(), false, dir);
        result != RegSuccess)
        return result;

    // Everything is checked before anything is removed, so a refused delete loses no value. A
    // link in the key's directory would have to go with it, so it keeps the key.
    const std::optional<std::vector<std::string>> names = EntryNames(dir.Fd());
    if (!names) return RegStoreError;
    RegResult refusal = RegSuccess;
    for (const std::string& name : *names) {
        if (name == ValuesFileName) continue;
        switch (KindAt(dir.Fd(), name)) {
        case EntryKind::Directory: return RegHasSubkeys;
        case EntryKind::Link: refusal = RegLinkRefused; break;
        case EntryKind::Other:
            if (refusal == RegSuccess) refusal = RegStoreError;
            break;
        case EntryKind::Missing: break;
        }
    }
    if (refusal != RegSuccess) return refusal;
    const std::string valuesName(ValuesFileName);
    if (KindAt(dir.Fd(), valuesName) == EntryKind::Link) return RegDamaged;
    if (unlinkat(dir.Fd(), valuesName.c_str(), 0) != 0 && errno != ENOENT) return RegStoreError;
    return unlinkat(parent.Fd(), place.Levels.back().c_str(), AT_REMOVEDIR) == 0 ? RegSuccess
                                                                                 : RegStoreError;
}

RegResult RegEnumValue(RegKey key, std::uint32_t index, std::span<char> name)
{
    KeyPlace place;
    if (const RegResult result = FindPlace(key, place); result != RegSuccess) return result;
    Dir dir;
    if (const RegResult result = OpenKeyDir(place, dir); result != RegSuccess)
        return result == RegNotFound ? RegNoMoreItems : result;
    const std::optional<std::vector<RegValue>> values = ReadValues(dir.Fd(), KeyPath(place));
    if (!values || index >= values->size()) return RegNoMoreItems;
    return CopyName((*values)[index].Name, name);
}

RegResult RegEnumKey(RegKey key, std::uint32_t index, std::span<char> name)
{
    KeyPlace place;
    if (const RegResult result = FindPlace(key, place); result != RegSuccess) return result;
    Dir dir;
    if (const RegResult result = OpenKeyDir(place, dir); result != RegSuccess)
        return result == RegNotFound ? RegNoMoreItems : result;
    const std::vector<std::string> names = SubkeyNames(dir.Fd());
    if (index >= names.size()) return RegNoMoreItems;
    return CopyName(names[index], name);
}

std::optional<std::vector<RegValue>> ParseRegValues(std::string_view bytes)
{
    if (!bytes.starts_with(ValuesHeader)) return std::nullopt;
    bytes.remove_prefix(ValuesHeader.size());
    std::vector<RegValue> values;
    while (!bytes.empty()) {
        const std::size_t lineEnd = bytes.find('\n');
        if (lineEnd == std::string_view::npos) return std::nullopt;
        std::optional<RegValue> value = ParseValueLine(bytes.substr(0, lineEnd));
        if (!value || FindValue(values, value->Name) != values.end()) return std::nullopt;
        values.push_back(std::move(*value));
        bytes.remove_prefix(lineEnd + 1);
    }
    return values;
}

std::string FormatRegValues(const std::vector<RegValue>& values)
{
    std::string out(ValuesHeader);
    for (const RegValue& value : values) {
        out += std::to_string(value.Type);
        out += ':';
        AppendHex(out, value.Name);
        out += ':';
        AppendHex(out, std::string_view(reinterpret_cast<const char*>(value.Data.data()),
                                        value.Data.size()));
        out += '\n';
    }
    return out;
}

} // namespace rotavex
