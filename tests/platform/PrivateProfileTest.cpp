// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PrivateProfile.h"

#include "fakes/TempDir.h"
#include "platform/Files.h"
#include "stages/StageSetFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace rotavex {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Checks reading and writing of INI-style text files, down to the exact bytes left on disk. Reads
// run over a sample with awkward lines, in both line-end styles; writes compare the whole file
// before and after, then read the value back through the reader. The later tests cover what
// surrounds a write: refused names, failures that must leave the file alone, symbolic links,
// replacement of a whole file, and the lock held while a value is read, changed and stored. Each
// test works in its own temporary folder.
constexpr std::size_t GameBufferSize = 1024;

// Puts a CR before each LF and leaves the rest alone, so a last line without a line end stays
// without one. The input must have LF ends only, as an existing CR LF would become CR CR LF.
std::string ToCrLf(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A stage set with the quirks the reader has to get right.
constexpr std::string_view SampleSet = "; made by hand\n"
                                       "[StageSet]\n"
                                       "SetName = Test Set  \n"
                                       "Stages=3\n"
                                       "\n"
                                       "[Stage1]\n"
                                       "FileName=map1.txt\n"
                                       "StageName = \"  Quoted  \"\n"
                                       "BG='back.bmp'\n"
                                       "Note = 'unmatched\"\n"
                                       "BlockSize = \t Small  \n"
                                       "HighScore=\n"
                                       "a line without equals\n"
                                       ";Time=99\n"
                                       "  ; Time=98\n"
                                       "Time=100\n"
                                       "time=200\n"
                                       "Name=\x83\x58\x83\x65\x81\x5B\x83\x57\\\n"
                                       "[ stage1 ]\n"
                                       "Radius=77\n"
                                       "[Stage01]\n"
                                       "Radius=5\n"
                                       "[Stage2]\n"
                                       "  radius  =  30";

struct ReadCase {
    const char* section;
    const char* key;
    // "<default>" here means the key must not be found, as that is the text Get passes for a
    // missing key; an empty string means found but empty.
    std::string expected;
};

// One matching pair of quotes is taken off and the blanks inside it stay, while a value whose
// quotes differ is kept whole. Names compare without regard to case or to blanks around them, so [
// stage1 ] repeats Stage1 and its Radius is out of reach, but Stage01 is a section of its own.
const ReadCase SampleReads[] = {
    {"StageSet", "SetName", "Test Set"},
    {"STAGESET", "setname", "Test Set"},
    {"StageSet", "Stages", "3"},
    {"Stage1", "FileName", "map1.txt"},
    {"Stage1", "StageName", "  Quoted  "},
    {"Stage1", "BG", "back.bmp"},
    {"Stage1", "Note", "'unmatched\""},
    {"Stage1", "BlockSize", "Small"},
    {"Stage1", "HighScore", ""}, // present and empty: not the default
    {"Stage1", "Time", "100"},   // comments skipped, the first key counts
    {"Stage1", "Name", "\x83\x58\x83\x65\x81\x5B\x83\x57\\"}, // bytes as they are
    {"Stage1", "Radius", "<default>"},                        // only the first [Stage1] counts
    {"Stage01", "Radius", "5"},
    {"Stage2", "Radius", "30"},
    {"Stage3", "Time", "<default>"},
    {"Stage1", "Missing", "<default>"},
    {"Stage1", "a line without equals", "<default>"},
    {"Stage1", ";Time", "<default>"},
    {" Stage2 ", " radius ", "30"},
};

class PrivateProfileTest : public ::testing::Test {
protected:
    // The default is a text that no sample value has, so a missing key can't be mistaken for an
    // empty one.
    std::string Get(const std::string& file, const char* section, const char* key,
                    std::size_t bufferSize = GameBufferSize) const
    {
        return GetPrivateProfileString(section, key, "<default>", bufferSize, file);
    }

    testing::TempDir m_dir;
};

TEST_F(PrivateProfileTest, ReadsValuesWithLfAndCrLfLineEnds)
{
    // The same expectations hold for both forms: a CR left at the end of a value would make the
    // second round fail.
    for (const std::string& bytes : {std::string(SampleSet), ToCrLf(SampleSet)}) {
        const std::string file = m_dir.Write("set.sts", bytes);
        const bool crLf = bytes.find('\r') != std::string::npos;
        for (const ReadCase& c : SampleReads) {
            EXPECT_EQ(Get(file, c.section, c.key), c.expected)
                << "[" << c.section << "] " << c.key << (crLf ? " (CR LF)" : " (LF)");
        }
    }
}

TEST_F(PrivateProfileTest, ASnapshotAnswersAsTheFileDoes)
{
    const std::string quirks = "\xEF\xBB\xBF[S]\r\nK=" + std::string(2000, 'v') +
                               "\r\n[]\r\n=x\r\n[Broken\r\nx=[Stage9]\r\n";
    for (const std::string& bytes : {std::string(SampleSet), ToCrLf(SampleSet), quirks}) {
        const std::string file = m_dir.Write("set.sts", bytes);
        ProfileSnapshot snapshot(file, bytes);
        std::vector<ReadCase> reads(std::begin(SampleReads), std::end(SampleReads));
        reads.push_back({"S", "K", ""});
        reads.push_back({"", "", ""});
        reads.push_back({"Broken", "x", ""});
        for (const ReadCase& c : reads) {
            for (const std::size_t buffer : {GameBufferSize, std::size_t{4}, std::size_t{0}}) {
                SCOPED_TRACE("[" + std::string(c.section) + "] " + c.key + ", buffer " +
                             std::to_string(buffer));
                EXPECT_EQ(snapshot.Get(file, c.section, c.key, buffer),
                          GetPrivateProfileString(c.section, c.key, "", buffer, file));
            }
            EXPECT_EQ(snapshot.HasSection(file, c.section),
                      PrivateProfileHasSection(c.section, file))
                << c.section;
        }
    }
    // Another file is read from the disk; nothing is written through a snapshot.
    const std::string other = m_dir.Write("other.sts", "[A]\nB=c\n");
    ProfileSnapshot snapshot(m_dir.Path() + "set.sts", "[A]\nB=d\n");
    EXPECT_EQ(snapshot.Get(other, "A", "B", GameBufferSize), "c");
    std::string reason;
    EXPECT_FALSE(snapshot.Write(other, "A", "B", "e", &reason));
    EXPECT_EQ(m_dir.Read("other.sts"), "[A]\nB=c\n");
}

TEST_F(PrivateProfileTest, StageSectionsAreTheStagesASetHolds)
{
    EXPECT_EQ(StageSectionNumbers(SampleSet), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(StageSectionNumbers("[StageSet]\nStages=2147483647\n[Stage2147483647]\n[Stage9]\n"
                                  "[Stage0]\n[Stage-1]\n[Stage]\n[StageX]\n[ STAGE3 ]\n"),
              (std::vector<std::int32_t>{3, 9, 2147483647}));
}

TEST_F(PrivateProfileTest, ReadsTheDefaultWhenThereIsNoFile)
{
    // A missing file, a folder and an empty path all read as if the key were absent; none of them
    // is an error to the caller.
    EXPECT_EQ(Get(m_dir.Path() + "none.sts", "StageSet", "Stages"), "<default>");
    EXPECT_EQ(Get(m_dir.Path(), "StageSet", "Stages"), "<default>"); // a folder
    EXPECT_EQ(Get("", "StageSet", "Stages"), "<default>");
    EXPECT_FALSE(PrivateProfileHasSection("StageSet", m_dir.Path() + "none.sts"));
}

TEST_F(PrivateProfileTest, SkipsAUtf8ByteOrderMark)
{
    // The mark stands right before the first bracket. Unless it is skipped, that line doesn't
    // begin with "[" and the whole section is lost.
    const std::string file = m_dir.Write("bom.sts", "\xEF\xBB\xBF[StageSet]\r\nStages=2\r\n");
    EXPECT_EQ(Get(file, "StageSet", "Stages"), "2");
}

TEST_F(PrivateProfileTest, CutsValueAndDefaultToTheBuffer)
{
    const std::string longValue(2000, 'v');
    const std::string file = m_dir.Write("long.sts", "[S]\r\nK=" + longValue + "\r\n");
    // The size counts the closing NUL, as in the Windows call of this name, so 1024 leaves 1023
    // bytes of the 2000.
    EXPECT_EQ(Get(file, "S", "K"), longValue.substr(0, 1023));
    EXPECT_EQ(Get(file, "S", "K", 4), "vvv");
    EXPECT_EQ(Get(file, "S", "K", 1), "");
    // Size 0 has no room even for the NUL. It must give an empty text too, and not wrap round when
    // 1 is taken from it.
    EXPECT_EQ(Get(file, "S", "K", 0), "");
    // The default goes through the same cut as a stored value: 4 leaves "<de".
    EXPECT_EQ(Get(file, "S", "Missing", 4), "<de");
}

TEST_F(PrivateProfileTest, HasSectionMatchesWholeBracketedNamesOnly)
{
    // Only the first two lines are headers: [Broken has no closing bracket, and in x=[Stage9] the
    // bracket doesn't start the line.
    const std::string file = m_dir.Write("s.sts", "[StageSet]\n[ Stage1 ]\n[Broken\nx=[Stage9]\n");
    EXPECT_TRUE(PrivateProfileHasSection("stageset", file));
    EXPECT_TRUE(PrivateProfileHasSection("STAGE1", file));
    EXPECT_FALSE(PrivateProfileHasSection("Broken", file));
    EXPECT_FALSE(PrivateProfileHasSection("Stage9", file));
    // A name that only begins like a section must not match.
    EXPECT_FALSE(PrivateProfileHasSection("Stage", file));
}

TEST_F(PrivateProfileTest, GetIniCutsAtNulAnd1023Bytes)
{
    DiskProfileFiles files;
    // The s suffix makes a std::string with its full length. Without it the text would end at the
    // NUL, and the rest of A's line would be gone before the file is written.
    const std::string file =
        m_dir.Write("nul.sts", "[S]\nA=ab\0cd\nB="s + std::string(1500, 'x') + "\n");
    EXPECT_EQ(GetINI(files, file, "S", "A"), "ab");
    EXPECT_EQ(GetINI(files, file, "S", "B"), std::string(1023, 'x'));
    // GetINI gives an empty text for a missing key, so its callers can't tell that from an empty
    // value.
    EXPECT_EQ(GetINI(files, file, "S", "C"), "");
    // The result is a number, 1 for a stored value and 0 for a refused one, with the reason given
    // only through the optional last argument.
    EXPECT_EQ(WriteINI(files, file, "S", "C", "150"), 1);
    EXPECT_EQ(GetINI(files, file, "S", "C"), "150");
    std::string reason;
    EXPECT_EQ(WriteINI(files, file, "S", "", "150", &reason), 0);
    EXPECT_FALSE(reason.empty());
}

struct WriteCase {
    const char* what;
    // The whole file as it stands before the write, and below as it must stand after, so a change
    // to a neighbouring line shows as well.
    std::string before;
    const char* section;
    const char* key;
    std::string value;
    std::string after;
};

TEST_F(PrivateProfileTest, WritesChangeOnlyWhatTheKeyNeeds)
{
    // A known key has only its value replaced. A new one goes after the last key of the first
    // matching section, ahead of blank lines and comments, and a new section goes at the end.
    // Added lines take the file's own line ends, CR LF if it has none. A last line without an end
    // gets one before the new line, and a lone CR there is completed: "x=1\r" becomes
    // "x=1\r\nK=v".
    const WriteCase cases[] = {
        {"value replaced in place", "[Stage1]\r\nHighScore = 10\r\nTime=5\r\n", "Stage1",
         "HighScore", "123", "[Stage1]\r\nHighScore = 123\r\nTime=5\r\n"},
        {"spelling and blanks kept", "[stage1]\nHIGHSCORE\t=\t10  \n", "Stage1", "HighScore", "7",
         "[stage1]\nHIGHSCORE\t=\t7  \n"},
        {"empty value filled", "[Stage1]\r\nHighScore=\r\nTime=5", "Stage1", "HighScore", "150",
         "[Stage1]\r\nHighScore=150\r\nTime=5"},
        {"quoted value replaced whole", "[S]\nK = \"old\"\n", "S", "K", "new", "[S]\nK = new\n"},
        {"first of duplicate keys", "[A]\nK=1\nK=2\n[a]\nK=3\n", "a", "k", "9",
         "[A]\nK=9\nK=2\n[a]\nK=3\n"},
        {"key added after the section's last key",
         "[Stage1]\r\nFileName=a\r\nTime=5\r\n\r\n; next\r\n[Stage2]\r\nTime=6\r\n", "Stage1",
         "HighScore", "150",
         "[Stage1]\r\nFileName=a\r\nTime=5\r\nHighScore=150\r\n\r\n; "
         "next\r\n[Stage2]\r\nTime=6\r\n"},
        {"key added to an empty section", "[A]\n\n[B]\n", "A", "K", "v", "[A]\nK=v\n\n[B]\n"},
        {"key added to the first of duplicate sections", "[A]\nx=1\n[A]\nK=3\n", "A", "K", "9",
         "[A]\nx=1\nK=9\n[A]\nK=3\n"},
        {"key added after a last line without line end", "[A]\r\nx=1", "A", "K", "v",
         "[A]\r\nx=1\r\nK=v"},
        {"key added after a last line ending in CR", "[A]\nx=1\r", "A", "K", "v",
         "[A]\nx=1\r\nK=v"},
        {"section added", "[A]\r\nx=1\r\n", "B", "K", "v", "[A]\r\nx=1\r\n[B]\r\nK=v\r\n"},
        {"section added in LF", "[A]\nx=1", "B", "K", "v", "[A]\nx=1\n[B]\nK=v\n"},
        {"section added to an empty file", "", "S", "K", "v", "[S]\r\nK=v\r\n"},
        {"names given with blanks", "[Stage1]\n", " Stage1 ", " K ", "v", "[Stage1]\nK=v\n"},
        {"value that reads back only when quoted", "[S]\nK=1\n", "S", "K", " padded ",
         "[S]\nK=\" padded \"\n"},
        {"quoted value stays quoted", "[S]\n", "S", "K", "'q'", "[S]\nK=\"'q'\"\n"},
        {"Shift-JIS value", "[S]\r\n", "S", "Name", "\x83\x58\x83\x65\\",
         "[S]\r\nName=\x83\x58\x83\x65\\\r\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[S]\r\nK=1\r\n", "S", "K", "2",
         "\xEF\xBB\xBF[S]\r\nK=2\r\n"},
    };
    for (const WriteCase& c : cases) {
        const std::string file = m_dir.Write("w.sts", c.before);
        std::string reason;
        // Stops at the first failed write, as the comparisons below would then only repeat the
        // failure.
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file, &reason))
            << c.what << ": " << reason;
        EXPECT_EQ(m_dir.Read("w.sts"), c.after) << c.what;
        // Shows that the quoting can be undone: " padded " is written in double quotes because the
        // reader trims blanks, and 'q' because it would strip the single quotes. The size of 4096
        // keeps the cut out of it.
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "<default>", 4096, file), c.value)
            << c.what;
    }
    EXPECT_EQ(testing::FolderEntries(m_dir.Path()),
              std::vector<std::string>{"w.sts"}); // no temporary left
}

TEST_F(PrivateProfileTest, WriteCreatesAMissingFile)
{
    const std::string file = m_dir.Path() + "new.sts";
    ASSERT_TRUE(WritePrivateProfileString("Stage1", "HighScore", "150", file));
    EXPECT_EQ(m_dir.Read("new.sts"), "[Stage1]\r\nHighScore=150\r\n");
}

TEST_F(PrivateProfileTest, RefusesNamesAndValuesThatWouldCorruptTheFile)
{
    struct Refusal {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each row would read back as something else: a line break starts a new line, K=1 splits at
    // the wrong "=", ;K turns into a comment and [K looks like a header.
    const Refusal cases[] = {
        {"", "K", "v"},     {"  ", "K", "v"},    {"A]B", "K", "v"}, {"A=B", "K", "v"},
        {"A\nB", "K", "v"}, {"A\r", "K", "v"},   {"S", "", "v"},    {"S", "K=1", "v"},
        {"S", "K]", "v"},   {"S", "K\nX", "v"},  {"S", ";K", "v"},  {"S", "[K", "v"},
        {"S", "K", "1\n2"}, {"S", "K", "1\r\n"}, {"S", "K", "\r"},
    };
    const std::string before = "[S]\r\nK=1\r\n";
    const std::string file = m_dir.Write("r.sts", before);
    for (const Refusal& c : cases) {
        std::string reason;
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, file, &reason))
            << "[" << c.section << "] " << c.key;
        EXPECT_FALSE(reason.empty()) << "[" << c.section << "] " << c.key;
    }
    // Checked once after all the rows, since not one of them may have touched the file or left
    // another beside it.
    EXPECT_EQ(m_dir.Read("r.sts"), before);
    EXPECT_EQ(testing::FolderEntries(m_dir.Path()), std::vector<std::string>{"r.sts"});
}

TEST_F(PrivateProfileTest, FailedWriteLeavesTheFileAndGivesAReason)
{
    const std::string before = "[Stage1]\r\nHighScore=10\r\n";
    const std::string file = m_dir.Write("ro.sts", before);
    // Takes away the owner's right to write. The exact reason is checked, so this must be reported
    // as such and not as some general failure.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    std::string reason;
    EXPECT_FALSE(WritePrivateProfileString("Stage1", "HighScore", "99", file, &reason));
    EXPECT_EQ(reason, "the file is read-only");
    EXPECT_EQ(m_dir.Read("ro.sts"), before);

    // Emptied before each attempt, or the text of the last failure would satisfy the check for a
    // reason.
    reason.clear();
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", m_dir.Path() + "no/dir.sts", &reason));
    EXPECT_FALSE(reason.empty());

    reason.clear();
    // A folder where the file should be fails at the reading step, before anything is written; the
    // end of the reason is the system's own text for that error.
    fs::create_directory(m_dir.Path() + "folder.sts");
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", m_dir.Path() + "folder.sts", &reason));
    EXPECT_EQ(reason, "cannot read the file: Is a directory");
    EXPECT_TRUE(fs::is_empty(m_dir.Path() + "folder.sts"));
    EXPECT_EQ(testing::FolderEntries(m_dir.Path()),
              (std::vector<std::string>{"folder.sts", "ro.sts"}));
}

TEST_F(PrivateProfileTest, WriteThroughASymbolicLinkKeepsTheLinkAndPermissions)
{
    const std::string target = m_dir.Write("sets/real.sts", "[S]\nK=1\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string link = m_dir.Path() + "link.sts";
    // A relative target counts from the folder of the link, not from the current directory, so the
    // writer has to resolve it that way.
    fs::create_symlink("sets/real.sts", link);

    ASSERT_TRUE(WritePrivateProfileString("S", "K", "2", link));
    // Replacing the link itself with a plain file would still read back as 2, so the link and its
    // target are checked apart.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(m_dir.Read("sets/real.sts"), "[S]\nK=2\n");
    // The mode set above must survive the write. The mask keeps only the read, write and execute
    // bits.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(PrivateProfileTest, AtomicWriterReplacesTheWholeFile)
{
    const std::string file = m_dir.Write("a.bin", "old contents that are longer");
    // Bytes that a text-minded writer would spoil: a NUL, a CR LF and one that isn't valid UTF-8.
    // They are also fewer than the old contents, so a leftover tail would show.
    const std::string bytes = "new\0\r\n\xFF"s;
    ASSERT_TRUE(WriteFileAtomically(file, bytes));
    EXPECT_EQ(m_dir.Read("a.bin"), bytes);
    // Empty contents must leave an empty file, not remove it.
    ASSERT_TRUE(WriteFileAtomically(file, ""));
    EXPECT_EQ(m_dir.Read("a.bin"), "");
    EXPECT_EQ(testing::FolderEntries(m_dir.Path()), std::vector<std::string>{"a.bin"});

    std::string reason;
    EXPECT_FALSE(WriteFileAtomically(m_dir.Path() + "missing/a.bin", "x", &reason));
    EXPECT_NE(reason.find("cannot create"), std::string::npos) << reason;
}

// What another thread of this process gets when it tries the file's lock.
LockState TryInAnotherThread(const std::string& path)
{
    // Starts as a state that no test here expects, so a probe that never set it can't pass.
    LockState state = LockState::Unavailable;
    // The lock is a temporary, gone at the end of its statement, and join waits for that before
    // state is read.
    std::thread([&] { state = FileLock(path, FileLock::Wait::Try).State(); }).join();
    return state;
}

TEST_F(PrivateProfileTest, ExclusivelyHoldsTheFileForTheWholeUpdate)
{
    const std::string file = m_dir.Write("sets/set.sts", "[Stage1]\r\nHighScore=10\r\n");
    const std::string link = m_dir.Path() + "link.sts";
    fs::create_symlink("sets/set.sts", link);
    DiskProfileFiles files;
    // Through the link, the lock is that of the folder the write changes.
    for (const std::string& name : {file, link}) {
        SCOPED_TRACE(name);
        // The checks are inside the callback, so if it were never called they would all be skipped
        // and the test would pass without this flag.
        bool ran = false;
        files.Exclusively(name, [&] {
            // The probe always names the real file, even when the update goes through the link, so
            // both names must lead to one lock.
            EXPECT_EQ(TryInAnotherThread(file), LockState::Busy);
            // Reads and writes under one lock, the pattern that Exclusively is for: another
            // process can't store a value between the two.
            const int stored = std::stoi(files.Get(name, "Stage1", "HighScore", GameBufferSize));
            std::string reason;
            EXPECT_TRUE(
                files.Write(name, "Stage1", "HighScore", std::to_string(stored + 1), &reason))
                << reason;
            EXPECT_EQ(TryInAnotherThread(file), LockState::Busy); // still, after the write
            ran = true;
        });
        EXPECT_TRUE(ran);
        // The other thread can take the lock again, so it was released on return.
        EXPECT_EQ(TryInAnotherThread(file), LockState::Held);
    }
    // One step through each name: 10 becomes 11 through the file and 12 through the link.
    EXPECT_EQ(m_dir.Read("sets/set.sts"), "[Stage1]\r\nHighScore=12\r\n");

    // An exception must reach the caller and still release the lock, or every later update of this
    // file would find it busy.
    EXPECT_THROW(files.Exclusively(file, [] { throw std::runtime_error("update failed"); }),
                 std::runtime_error);
    EXPECT_EQ(TryInAnotherThread(file), LockState::Held);
}

} // namespace
} // namespace rotavex
