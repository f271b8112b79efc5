#include "platform/Registry.h"

#include "platform/Files.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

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

// The directory of HKEY_CURRENT_USER, or nothing when there is no home directory to put it in.
std::optional<fs::path> CurrentUserDir()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask.
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return std::nullopt;
        base = fs::path(home) / ".config";
    }
    return base / StoreDirName / CurrentUserDirName;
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

struct OpenKeyTable {
    std::mutex Lock;
    std::map<RegKey, fs::path> Dirs;
    RegKey Next = 1;
};

OpenKeyTable& OpenKeys()
{
    static OpenKeyTable table;
    return table;
}

RegKey AddOpenKey(const fs::path& dir)
{
    OpenKeyTable& table = OpenKeys();
    const std::lock_guard guard(table.Lock);
    while (table.Next == 0 || table.Next == HKEY_CURRENT_USER || table.Dirs.contains(table.Next))
        ++table.Next;
    const RegKey key = table.Next++;
    table.Dirs.emplace(key, dir);
    return key;
}

// The directory of an open key. The root's directory is made when create is set.
RegResult KeyDir(RegKey key, fs::path& dir, bool create = false)
{
    if (key == HKEY_CURRENT_USER) {
        const std::optional<fs::path> root = CurrentUserDir();
        if (!root || (create && !MakeDirs(*root))) return RegStoreError;
        dir = *root;
        return RegSuccess;
    }
    OpenKeyTable& table = OpenKeys();
    const std::lock_guard guard(table.Lock);
    const auto found = table.Dirs.find(key);
    if (found == table.Dirs.end()) return RegBadHandle;
    dir = found->second;
    return RegSuccess;
}

// The names of the subkeys of the key in dir, in enumeration order.
std::vector<std::string> SubkeyNames(const fs::path& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code typeError;
        if (it->is_directory(typeError) && IsAllowedKeyName(name)) names.push_back(name);
    }
    std::ranges::sort(names, NameBefore);
    return names;
}

// The directory of the subkey name of the key in dir, or the empty path when there is none.
fs::path FindSubkey(const fs::path& dir, std::string_view name)
{
    fs::path exact = dir / name;
    std::error_code ec;
    if (fs::is_directory(exact, ec)) return exact;
    for (const std::string& candidate : SubkeyNames(dir))
        if (SameName(candidate, name)) return dir / candidate;
    return {};
}

// The directory of the existing key reached by levels from dir, or the empty path.
fs::path FindKey(fs::path dir, const std::vector<std::string_view>& levels)
{
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return {};
    for (const std::string_view level : levels) {
        dir = FindSubkey(dir, level);
        if (dir.empty()) return {};
    }
    return dir;
}

// The values of the key in dir (none without a values file), or nothing when the file is damaged
// or cannot be read.
std::optional<std::vector<RegValue>> ReadValues(const fs::path& dir)
{
    std::string bytes;
    switch (ReadWholeFile((dir / ValuesFileName).string(), bytes)) {
    case FileRead::Missing: return std::vector<RegValue>{};
    case FileRead::Failed: return std::nullopt;
    case FileRead::Read: break;
    }
    return ParseRegValues(bytes);
}

RegResult WriteValues(const fs::path& dir, const std::vector<RegValue>& values)
{
    const std::string file = (dir / ValuesFileName).string();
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
    fs::path dir;
    if (const RegResult result = KeyDir(parent, dir); result != RegSuccess) return result;
    dir = FindKey(dir, *levels);
    if (dir.empty()) return RegNotFound;
    key = AddOpenKey(dir);
    return RegSuccess;
}

RegResult RegCreateKey(RegKey parent, std::string_view subKey, RegKey& key)
{
    key = 0;
    const auto levels = SplitLevels(subKey);
    if (!levels) return RegBadName;
    fs::path dir;
    if (const RegResult result = KeyDir(parent, dir, true); result != RegSuccess) return result;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return RegNotFound; // the parent was deleted while open
    for (const std::string_view level : *levels) {
        fs::path next = FindSubkey(dir, level);
        if (next.empty()) {
            next = dir / level;
            if (mkdir(next.c_str(), StoreDirMode) != 0 &&
                !(errno == EEXIST && fs::is_directory(next, ec)))
                return RegStoreError;
        }
        dir = std::move(next);
    }
    key = AddOpenKey(dir);
    return RegSuccess;
}

RegResult RegCloseKey(RegKey key)
{
    if (key == HKEY_CURRENT_USER) return RegSuccess;
    OpenKeyTable& table = OpenKeys();
    const std::lock_guard guard(table.Lock);
    return table.Dirs.erase(key) == 1 ? RegSuccess : RegBadHandle;
}

RegResult RegQueryValue(RegKey key, std::string_view valueName, std::uint32_t& type,
                        std::span<std::uint8_t> data, std::size_t& size)
{
    if (!IsAllowedValueName(valueName)) return RegBadName;
    fs::path dir;
    if (const RegResult result = KeyDir(key, dir); result != RegSuccess) return result;
    std::optional<std::vector<RegValue>> values = ReadValues(dir);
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
    fs::path dir;
    if (const RegResult result = KeyDir(key, dir, true); result != RegSuccess) return result;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return RegNotFound;
    std::optional<std::vector<RegValue>> values = ReadValues(dir);
    if (!values) return RegDamaged;
    const auto value = FindValue(*values, valueName);
    if (value == values->end()) {
        values->push_back({std::string(valueName), type, {data.begin(), data.end()}});
    } else {
        value->Type = type;
        value->Data.assign(data.begin(), data.end());
    }
    return WriteValues(dir, *values);
}

RegResult RegDeleteValue(RegKey key, std::string_view valueName)
{
    if (!IsAllowedValueName(valueName)) return RegBadName;
    fs::path dir;
    if (const RegResult result = KeyDir(key, dir); result != RegSuccess) return result;
    std::optional<std::vector<RegValue>> values = ReadValues(dir);
    if (!values) return RegDamaged;
    const auto value = FindValue(*values, valueName);
    if (value == values->end()) return RegNotFound;
    values->erase(value);
    return WriteValues(dir, *values);
}

RegResult RegDeleteKey(RegKey key, std::string_view subKey)
{
    const auto levels = SplitLevels(subKey);
    if (!levels || levels->empty()) return RegBadName;
    fs::path dir;
    if (const RegResult result = KeyDir(key, dir); result != RegSuccess) return result;
    dir = FindKey(dir, *levels);
    if (dir.empty()) return RegNotFound;

    // Everything is checked before anything is removed, so a refused delete loses no value.
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() == ValuesFileName) continue;
        std::error_code typeError;
        return it->is_directory(typeError) ? RegHasSubkeys : RegStoreError;
    }
    if (ec) return RegStoreError;
    const fs::path file = dir / ValuesFileName;
    if (unlink(file.c_str()) != 0 && errno != ENOENT) return RegStoreError;
    return rmdir(dir.c_str()) == 0 ? RegSuccess : RegStoreError;
}

RegResult RegEnumValue(RegKey key, std::uint32_t index, std::span<char> name)
{
    fs::path dir;
    if (const RegResult result = KeyDir(key, dir); result != RegSuccess) return result;
    const std::optional<std::vector<RegValue>> values = ReadValues(dir);
    if (!values || index >= values->size()) return RegNoMoreItems;
    return CopyName((*values)[index].Name, name);
}

RegResult RegEnumKey(RegKey key, std::uint32_t index, std::span<char> name)
{
    fs::path dir;
    if (const RegResult result = KeyDir(key, dir); result != RegSuccess) return result;
    const std::vector<std::string> names = SubkeyNames(dir);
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
