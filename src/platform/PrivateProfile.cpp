// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PrivateProfile.h"

#include "platform/Files.h"

namespace rotavex {

namespace {

// A UTF-8 byte-order mark, which editors put at the start of UTF-8 files. It is not part of the
// first line's text (so a "[StageSet]" behind it is still a section), but a write keeps it.
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

bool IsQuoted(std::string_view value)
{
    return value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
}

// One line of a profile file; offsets count bytes from the start of the file.
struct ProfileLine {
    enum class Kind { Other, Section, Key };
    Kind kind = Kind::Other;
    std::string_view name;      // the section or key name, blanks trimmed
    std::size_t valueBegin = 0; // the value as it stands, blanks around it excluded
    std::size_t valueEnd = 0;
    std::size_t contentEnd = 0; // where the line's text ends, before its line end
    std::size_t next = 0;       // where the next line starts
};

// Walks the lines of a file's bytes. A line ends at LF; a CR before the LF (or at the very end)
// belongs to the line end. Lines that are neither a section nor a key are Other: comments
// (first non-blank ";"), blank lines and lines without "=".
class LineScanner {
public:
    explicit LineScanner(std::string_view bytes)
        : m_bytes(bytes), m_pos(bytes.starts_with(Utf8Bom) ? Utf8Bom.size() : 0)
    {}

    bool Next(ProfileLine& line)
    {
        if (m_pos >= m_bytes.size()) return false;
        const std::size_t begin = m_pos;
        std::size_t end = m_bytes.find('\n', begin);
        line.next = (end == std::string_view::npos) ? m_bytes.size() : end + 1;
        if (end == std::string_view::npos) end = m_bytes.size();
        if (end > begin && m_bytes[end - 1] == '\r') --end;
        line.contentEnd = end;
        m_pos = line.next;
        Classify(begin, line);
        return true;
    }

private:
    void Classify(std::size_t begin, ProfileLine& line) const
    {
        const std::string_view text = m_bytes.substr(begin, line.contentEnd - begin);
        const std::size_t first = text.find_first_not_of(" \t");
        line.kind = ProfileLine::Kind::Other;
        if (first == std::string_view::npos || text[first] == ';') return;

        if (text[first] == '[') {
            const std::size_t close = text.find(']', first + 1);
            if (close != std::string_view::npos) {
                line.kind = ProfileLine::Kind::Section;
                line.name = TrimBlanks(text.substr(first + 1, close - first - 1));
                return;
            }
        }
        const std::size_t equals = text.find('=', first);
        if (equals == std::string_view::npos) return;
        line.kind = ProfileLine::Kind::Key;
        line.name = TrimBlanks(text.substr(first, equals - first));
        const std::string_view value = TrimBlanks(text.substr(equals + 1));
        line.valueBegin = begin + static_cast<std::size_t>(value.data() - text.data());
        line.valueEnd = line.valueBegin + value.size();
    }

    std::string_view m_bytes;
    std::size_t m_pos;
};

// Where a key stands in a file, or where it would be added.
struct KeyPlace {
    bool sectionFound = false;
    bool keyFound = false;
    ProfileLine keyLine;      // the key's line, when found
    std::size_t insertAt = 0; // after the last key line of the section (or its header line)
    bool insertAtEnd = false; // the line before insertAt is the file's last and has no LF
};

// Only the first section of a name counts, and in it only the first key of a name.
KeyPlace FindKey(std::string_view bytes, std::string_view section, std::string_view key)
{
    KeyPlace place;
    LineScanner scanner(bytes);
    ProfileLine line;
    while (scanner.Next(line)) {
        if (line.kind == ProfileLine::Kind::Section) {
            if (place.sectionFound) break;
            if (!SameName(line.name, section)) continue;
            place.sectionFound = true;
        } else if (!place.sectionFound || line.kind != ProfileLine::Kind::Key) {
            continue;
        } else if (SameName(line.name, key)) {
            place.keyFound = true;
            place.keyLine = line;
            break;
        }
        place.insertAt = line.next;
        place.insertAtEnd = line.next == bytes.size() && !bytes.ends_with('\n');
    }
    return place;
}

std::string CutToBuffer(std::string_view text, std::size_t bufferSize)
{
    if (bufferSize == 0) return {};
    return std::string(text.substr(0, bufferSize - 1));
}

bool Refuse(std::string* failureReason, const std::string& reason)
{
    if (failureReason) *failureReason = reason;
    return false;
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Why a name cannot be written so that it reads back as itself, or the empty text when it can.
std::string BadName(std::string_view what, std::string_view name, bool isKey)
{
    if (name.empty()) return std::string(what) + " name is empty";
    if (HasLineBreak(name)) return std::string(what) + " name holds a line break";
    if (name.find_first_of("]=") != std::string_view::npos) {
        return std::string(what) + " name holds \"]\" or \"=\"";
    }
    // A key line starting with these would read as a comment or a section.
    if (isKey && (name.front() == ';' || name.front() == '[')) {
        return "the key name starts with \";\" or \"[\"";
    }
    return {};
}

// The value as it goes into the file. The reader removes blanks around a value and one pair of
// enclosing quotes; a value that would lose something that way is written in double quotes.
std::string EncodeValue(std::string_view value)
{
    const bool needsQuotes =
        !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value));
    if (!needsQuotes) return std::string(value);
    return '"' + std::string(value) + '"';
}

// The line end a new line gets: that of the file's first line, CR LF for a file without one.
std::string_view LineEndOf(std::string_view bytes)
{
    const std::size_t lf = bytes.find('\n');
    if (lf != std::string_view::npos && (lf == 0 || bytes[lf - 1] != '\r')) return "\n";
    return "\r\n";
}

// What completes the file's last line before a line is added after it.
std::string_view EndOfLastLine(std::string_view bytes, std::string_view lineEnd)
{
    if (bytes.empty() || bytes.back() == '\n') return {};
    if (bytes.back() == '\r') return "\n";
    return lineEnd;
}

} // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t bufferSize,
                                    const std::string& fileName)
{
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    // A file that cannot be read is taken as a missing one.
    std::string bytes;
    if (section.empty() || key.empty() || ReadWholeFile(fileName, bytes) != FileRead::Read) {
        return CutToBuffer(defaultValue, bufferSize);
    }
    const KeyPlace place = FindKey(bytes, section, key);
    if (!place.keyFound) return CutToBuffer(defaultValue, bufferSize);

    std::string_view value = std::string_view(bytes).substr(
        place.keyLine.valueBegin, place.keyLine.valueEnd - place.keyLine.valueBegin);
    if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
    return CutToBuffer(value, bufferSize);
}

std::optional<std::string> WithProfileValue(std::string_view bytes, std::string_view section,
                                            std::string_view key, std::string_view value,
                                            std::string* failureReason)
{
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    std::string bad = BadName("the section", section, false);
    if (bad.empty()) bad = BadName("the key", key, true);
    if (bad.empty() && HasLineBreak(value)) bad = "the value holds a line break";
    if (!bad.empty()) {
        Refuse(failureReason, bad);
        return std::nullopt;
    }

    const std::string encoded = EncodeValue(value);
    const std::string_view lineEnd = LineEndOf(bytes);
    const KeyPlace place = FindKey(bytes, section, key);
    std::string updated;
    if (place.keyFound) {
        // Only the value's bytes change: the key's spelling and the blanks stay.
        updated = std::string(bytes.substr(0, place.keyLine.valueBegin)) + encoded +
                  std::string(bytes.substr(place.keyLine.valueEnd));
    } else if (place.sectionFound) {
        const std::string keyLine = std::string(key) + '=' + encoded;
        const std::string inserted = place.insertAtEnd
                                         ? std::string(EndOfLastLine(bytes, lineEnd)) + keyLine
                                         : keyLine + std::string(lineEnd);
        updated = std::string(bytes.substr(0, place.insertAt)) + inserted +
                  std::string(bytes.substr(place.insertAt));
    } else {
        updated = bytes;
        updated += EndOfLastLine(bytes, lineEnd);
        updated += '[';
        updated += section;
        updated += ']';
        updated += lineEnd;
        updated += key;
        updated += '=';
        updated += encoded;
        updated += lineEnd;
    }
    return updated;
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& fileName,
                               std::string* failureReason)
{
    // Names and value are checked before the file is touched.
    if (!WithProfileValue({}, section, key, value, failureReason)) return false;

    // The lock spans the read as well as the write, so that a writer of another key cannot
    // replace the file in between, which this write would undo.
    const FileLock lock(fileName);

    // A missing file is created; one that cannot be read is never replaced.
    std::string bytes;
    std::string failure;
    if (ReadWholeFile(fileName, bytes, &failure) == FileRead::Failed) {
        return Refuse(failureReason, "cannot read the file: " + failure);
    }
    const std::optional<std::string> updated =
        WithProfileValue(bytes, section, key, value, failureReason);
    return updated && WriteFileAtomically(fileName, *updated, failureReason);
}

std::vector<ProfileSection> ProfileSections(std::string_view bytes)
{
    std::vector<ProfileSection> sections;
    LineScanner scanner(bytes);
    ProfileLine line;
    std::size_t lineBegin = bytes.starts_with(Utf8Bom) ? Utf8Bom.size() : 0;
    while (scanner.Next(line)) {
        if (line.kind == ProfileLine::Kind::Section) {
            if (!sections.empty()) sections.back().End = lineBegin;
            const auto nameBegin = static_cast<std::size_t>(line.name.data() - bytes.data());
            sections.push_back({std::string(line.name), lineBegin, bytes.size(), nameBegin,
                                nameBegin + line.name.size()});
        }
        lineBegin = line.next;
    }
    return sections;
}

bool SameProfileName(std::string_view a, std::string_view b)
{
    return SameName(TrimBlanks(a), TrimBlanks(b));
}

bool PrivateProfileHasSection(std::string_view section, const std::string& fileName)
{
    section = TrimBlanks(section);
    std::string bytes;
    if (ReadWholeFile(fileName, bytes) != FileRead::Read) return false;
    LineScanner scanner(bytes);
    ProfileLine line;
    while (scanner.Next(line)) {
        if (line.kind == ProfileLine::Kind::Section && SameName(line.name, section)) return true;
    }
    return false;
}

std::string DiskProfileFiles::Get(const std::string& fileName, std::string_view section,
                                  std::string_view key, std::size_t bufferSize)
{
    return GetPrivateProfileString(section, key, "", bufferSize, fileName);
}

bool DiskProfileFiles::Write(const std::string& fileName, std::string_view section,
                             std::string_view key, std::string_view value,
                             std::string* failureReason)
{
    return WritePrivateProfileString(section, key, value, fileName, failureReason);
}

bool DiskProfileFiles::HasSection(const std::string& fileName, std::string_view section)
{
    return PrivateProfileHasSection(section, fileName);
}

// The lock WritePrivateProfileString takes for each write, held for the whole update; the writes
// inside it take it again, which the thread holding it may.
void DiskProfileFiles::Exclusively(const std::string& fileName, const std::function<void()>& update)
{
    const FileLock lock(fileName);
    update();
}

namespace {

std::string LowerName(std::string_view name)
{
    std::string lower(TrimBlanks(name));
    for (char& c : lower)
        c = AsciiLower(c);
    return lower;
}

} // namespace

ProfileSnapshot::ProfileSnapshot(std::string fileName, std::string bytes)
    : m_fileName(std::move(fileName)), m_bytes(std::move(bytes))
{
    LineScanner scanner(m_bytes);
    ProfileLine line;
    // The keys of a section met a second time are not the reader's: they go nowhere.
    std::unordered_map<std::string, Value>* keys = nullptr;
    while (scanner.Next(line)) {
        if (line.kind == ProfileLine::Kind::Section) {
            const auto [section, isNew] = m_sections.try_emplace(LowerName(line.name));
            keys = isNew ? &section->second : nullptr;
        } else if (line.kind == ProfileLine::Kind::Key && keys) {
            keys->try_emplace(LowerName(line.name), Value{line.valueBegin, line.valueEnd});
        }
    }
}

std::string ProfileSnapshot::Get(const std::string& fileName, std::string_view section,
                                 std::string_view key, std::size_t bufferSize)
{
    if (fileName != m_fileName)
        return GetPrivateProfileString(section, key, "", bufferSize, fileName);
    if (TrimBlanks(section).empty() || TrimBlanks(key).empty()) return {};
    const auto found = m_sections.find(LowerName(section));
    if (found == m_sections.end()) return {};
    const auto value = found->second.find(LowerName(key));
    if (value == found->second.end()) return {};
    std::string_view text = std::string_view(m_bytes).substr(
        value->second.Begin, value->second.End - value->second.Begin);
    if (IsQuoted(text)) text = text.substr(1, text.size() - 2);
    return CutToBuffer(text, bufferSize);
}

bool ProfileSnapshot::Write(const std::string&, std::string_view, std::string_view,
                            std::string_view, std::string* failureReason)
{
    return Refuse(failureReason, "the file was read for reading only");
}

bool ProfileSnapshot::HasSection(const std::string& fileName, std::string_view section)
{
    if (fileName != m_fileName) return PrivateProfileHasSection(section, fileName);
    return m_sections.contains(LowerName(section));
}

void ProfileSnapshot::Exclusively(const std::string&, const std::function<void()>& update)
{
    update();
}

} // namespace rotavex
