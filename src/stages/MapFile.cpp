#include "stages/MapFile.h"

#include "support/Convert.h"
#include "support/TextDecoding.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rotavex {

namespace {

// Closes a file descriptor when the read is over, whichever way it ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// The whole file at path, or false with the system's reason.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& failureReason)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        failureReason = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        failureReason = std::strerror(errno);
        return false;
    }
    // A directory opens for reading here; say so rather than report an empty map.
    if (S_ISDIR(info.st_mode)) {
        failureReason = std::strerror(EISDIR);
        return false;
    }
    bytes.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            failureReason = std::strerror(errno);
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace

std::int32_t CellFromCharacter(char32_t character)
{
    if (character == U' ') return CellEmpty;
    if (character >= U'0' && character <= U'9') return static_cast<std::int32_t>(character - U'0');
    return CellWallA;
}

MapParse ParseMap(std::string_view bytes, std::int32_t blockSize, StageGrid& map)
{
    MapParse result;
    if (blockSize <= 0) return result;
    const int rows = FieldHeight / blockSize;
    const int columns = FieldWidth / blockSize;

    // Decoded once as a whole, so that UTF-8 or Shift-JIS is decided for the file, not per line.
    const std::u32string text = DecodeText(bytes);
    std::size_t lineStart = 0;
    for (int row = 0; row < rows && row < MapRows; ++row) {
        std::u32string_view line;
        if (lineStart < text.size()) {
            std::size_t lineEnd = text.find(U'\n', lineStart);
            if (lineEnd == std::u32string::npos) lineEnd = text.size();
            line = std::u32string_view(text).substr(lineStart, lineEnd - lineStart);
            if (!line.empty() && line.back() == U'\r') line.remove_suffix(1);
            lineStart = lineEnd + 1;
            ++result.LinesRead;
        }
        // Rows past the end of the file are filled too; the caller refuses such a file.
        for (int column = 0; column < columns && column < MapColumns; ++column) {
            const auto index = static_cast<std::size_t>(column);
            map[row][column] = index < line.size() ? CellFromCharacter(line[index]) : CellWallA;
        }
    }
    return result;
}

bool ReadMapFile(const std::string& path, std::int32_t blockSize, StageGrid& map,
                 std::string& failureReason)
{
    std::string bytes;
    std::string systemReason;
    if (!ReadWholeFile(path, bytes, systemReason)) {
        failureReason = "cannot be read: " + systemReason;
        return false;
    }
    const int rowsNeeded = FieldHeight / blockSize;
    const MapParse parse = ParseMap(bytes, blockSize, map);
    if (parse.LinesRead < rowsNeeded) {
        failureReason = "has " + LongToText(parse.LinesRead) +
                        (parse.LinesRead == 1 ? " line" : " lines") + ", but a stage with " +
                        LongToText(blockSize) + "-pixel cells needs " + LongToText(rowsNeeded);
        return false;
    }
    return true;
}

} // namespace rotavex
