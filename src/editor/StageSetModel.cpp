// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/StageSetModel.h"

#include "editor/ShiftJisText.h"
#include "game/StageLoading.h"
#include "platform/Files.h"
#include "platform/PrivateProfile.h"
#include "stages/MapFile.h"
#include "stages/SetSave.h"
#include "stages/StageSetFile.h"
#include "support/Convert.h"
#include "support/PathLookup.h"
#include "support/TextDecoding.h"
#include "support/TextHelpers.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace rotavex {

namespace {

// Reads a stage set into memory, makes new stages for it and writes it back: a profile file with a
// StageSet section and sections Stage1, Stage2 and so on, plus its map files. OpenStageSet records
// in InFile, by stage id, what each section held; StageSetBytes compares against that record to
// rewrite just the changed keys, and calls Restructured when stages were added, removed or moved.
// SaveStageSet writes maps, then pictures, then the set file, and renews the record once all of
// that has succeeded. WriteScratchCopy writes a separate copy and leaves the model alone.
constexpr const char* KeyNames[StageKeyCount] = {"FileName",  "StageName", "Time", "Radius",
                                                 "BlockSize", "BG",        "BGM",  "HighScore"};
// This is also the order in which FreshSection writes the keys. KeyNames and the Values of a stage
// are indexed by the enum's value instead, so a new key needs its place in both tables.
constexpr StageKey AllKeys[StageKeyCount] = {
    StageKey::FileName,  StageKey::StageName, StageKey::Time, StageKey::Radius,
    StageKey::BlockSize, StageKey::BG,        StageKey::BGM,  StageKey::HighScore};

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

std::string SizeText(std::size_t n)
{
    return LongToText(static_cast<std::int64_t>(n));
}

std::string SectionName(std::size_t index)
{
    // Indexes count from 0 and sections from 1, so index 0 is "Stage1".
    return "Stage" + SizeText(index + 1);
}

// The line end new lines get: that of the file's first line, CR LF for a file without one, as
// the profile writer chooses it.
std::string LineEndOf(std::string_view bytes)
{
    // The test for position 0 comes first because a line feed there has no byte before it to look
    // at.
    const std::size_t lf = bytes.find('\n');
    if (lf != std::string_view::npos && (lf == 0 || bytes[lf - 1] != '\r')) return "\n";
    return "\r\n";
}

bool EndsWithBlankLine(std::string_view bytes)
{
    // The second ending also covers a file with CR LF throughout, whose blank last line ends in LF
    // CR LF.
    return bytes.ends_with("\n\n") || bytes.ends_with("\n\r\n");
}

// The map document at path for blockSize, read once for all the stages that name it.
std::shared_ptr<MapDocument> ReadMapDocument(const std::string& fileName, const std::string& path,
                                             std::int32_t blockSize)
{
    // The caller gets a document in every case. When the file cannot be read, its cells are all
    // empty, Problem says why and OnDisk stays false.
    auto document = std::make_shared<MapDocument>();
    document->FileName = fileName;
    document->Path = path;
    document->Cells = EditMap(blockSize, CellEmpty);
    std::string bytes;
    std::string reason;
    if (fileName.empty()) {
        document->Problem = "the stage names no map file";
    } else if (ReadWholeFile(path, bytes, &reason) != FileRead::Read) {
        document->Problem = "the map file cannot be read: " + reason;
    } else {
        StageGrid grid;
        const MapParse parse = ParseMap(bytes, blockSize, grid);
        document->Cells = EditMap::FromGrid(grid, blockSize);
        // A short file reads as the game reads it; the first save writes it whole.
        if (parse.LinesRead < RowsFor(blockSize)) {
            document->Problem = "the map file has " + LongToText(parse.LinesRead) + " of its " +
                                LongToText(RowsFor(blockSize)) + " lines";
        } else {
            document->OnDisk = true;
        }
    }
    // The cells as read are the baseline that later edits are compared with, also when reading
    // failed.
    document->SavedCells = document->Cells;
    return document;
}

// A name in the set's folder that neither a file there nor a stage of the set uses.
std::string UnusedMapName(const StageSetModel& set)
{
    // Both sources are needed: a stage not saved yet has a name but no file, and a file in the
    // folder may belong to no stage.
    std::set<std::string> used;
    for (const StageEntry& stage : set.Stages)
        used.insert(stage.Value(StageKey::FileName));
    for (int number = 1;; ++number) {
        // Numbers below 10 get a leading zero: stage09.map is followed by stage10.map.
        std::string name =
            "stage" + std::string(number < 10 ? "0" : "") + LongToText(number) + ".map";
        std::error_code ignored;
        if (!used.contains(name) && !std::filesystem::exists(set.Dir + name, ignored)) return name;
    }
}

// The stage's section written afresh: every key in the usual order.
std::optional<std::string> FreshSection(const StageEntry& stage, const std::string& section,
                                        const std::string& lineEnd, std::string& problem)
{
    std::optional<std::string> block = "[" + section + "]" + lineEnd;
    for (const StageKey key : AllKeys) {
        // A key with an empty value is left out of the section rather than written empty.
        if (stage.Value(key).empty()) continue;
        // Each pass takes the text so far and returns it with one more key; on failure the writer
        // has put the reason in problem.
        block = WithProfileValue(*block, section, StageKeyName(key), stage.Value(key), &problem);
        if (!block) return std::nullopt;
    }
    // The extra line end leaves a blank line before the next section.
    return *block + lineEnd;
}

// The file's own stage sections: for each number 1 to count, the first section of that name.
std::map<std::int32_t, ProfileSection> StageSections(const std::vector<ProfileSection>& sections,
                                                     std::int32_t count)
{
    std::map<std::int32_t, ProfileSection> found;
    for (std::int32_t number = 1; number <= count; ++number) {
        const std::string name = "Stage" + LongToText(number);
        const auto section = std::find_if(sections.begin(), sections.end(), [&](const auto& s) {
            return SameProfileName(s.Name, name);
        });
        if (section != sections.end()) found[number] = *section;
    }
    return found;
}

// The stage sections in their new order and numbering, in place of the file's old ones: a
// section kept is moved whole with its new name; a new stage gets a fresh one.
std::optional<std::string> Restructured(const StageSetModel& set, const std::string& base,
                                        std::int32_t oldCount, std::string& problem)
{
    const std::string lineEnd = LineEndOf(base);
    const std::vector<ProfileSection> sections = ProfileSections(base);
    const auto count = static_cast<std::int32_t>(set.Stages.size());
    // Sections up to the new count are taken too. If a file declares 3 stages but also holds a
    // Stage4, adding a fourth stage must replace that section, or the file would end up with two
    // of that name.
    const std::map<std::int32_t, ProfileSection> old =
        StageSections(sections, std::max(oldCount, count));

    std::string stages;
    for (std::size_t i = 0; i < set.Stages.size(); ++i) {
        const StageEntry& stage = set.Stages[i];
        const StageInFile* inFile = InFile(set, stage);
        const auto kept = inFile ? old.find(inFile->Section) : old.end();
        // This covers a new stage as well as one whose recorded section is no longer in base.
        if (kept == old.end()) {
            const auto fresh = FreshSection(stage, SectionName(i), lineEnd, problem);
            if (!fresh) return std::nullopt;
            stages += *fresh;
            continue;
        }
        const ProfileSection& s = kept->second;
        // Only the name between the brackets is replaced, so comments and unknown keys in the
        // section move along. A stage moved from third to first place has "Stage3" turned into
        // "Stage1".
        std::string block = base.substr(s.Begin, s.NameBegin - s.Begin) + SectionName(i) +
                            base.substr(s.NameEnd, s.End - s.NameEnd);
        // The file's last section may lack a line end; without one the next header would be joined
        // to its last line.
        if (!block.ends_with('\n')) block += lineEnd;
        if (!EndsWithBlankLine(block)) block += lineEnd;
        stages += block;
    }

    // Sections are matched by position, not by name: a second section called Stage1 is not in old,
    // so it is copied like an unrelated one.
    const auto isStageSection = [&old](const ProfileSection& s) {
        return std::any_of(old.begin(), old.end(),
                           [&s](const auto& entry) { return entry.second.Begin == s.Begin; });
    };
    // Whatever stands before the first section, such as a byte order mark or comments, is kept. A
    // file without sections is kept whole.
    std::string bytes = base.substr(0, sections.empty() ? base.size() : sections.front().Begin);
    bool placed = false;
    for (const ProfileSection& s : sections) {
        if (isStageSection(s)) {
            // All the stages go where the first old stage section stood, and the other old ones
            // are dropped. StageSet, Stage1, Other, Stage2 becomes StageSet, all stages, Other.
            if (!placed) bytes += stages;
            placed = true;
            continue;
        }
        bytes += base.substr(s.Begin, s.End - s.Begin);
    }
    // No old stage section marked a place, so the stages go at the end, after a blank line if
    // there is text before them.
    if (!placed) {
        if (!bytes.empty() && !bytes.ends_with('\n')) bytes += lineEnd;
        if (!bytes.empty() && !EndsWithBlankLine(bytes)) bytes += lineEnd;
        bytes += stages;
    }
    return bytes;
}

std::optional<std::string> WithValue(const std::optional<std::string>& bytes,
                                     const std::string& section, std::string_view key,
                                     const std::string& value, std::string& problem)
{
    // An earlier failure is passed on, so calls can be chained and the result tested once at the
    // end.
    if (!bytes) return std::nullopt;
    return WithProfileValue(*bytes, section, key, value, &problem);
}

bool IsPathInside(const std::string& dir, const std::string& path)
{
    // Works on the text of the paths alone, so the file need not exist yet. For the folder
    // "/sets/", the path "/sets/../x.map" becomes "../x.map" relative to it and is refused for its
    // leading "..".
    const std::filesystem::path relative =
        std::filesystem::path(path).lexically_normal().lexically_relative(
            std::filesystem::path(dir).lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && relative.is_relative();
}

// Where a file the set names lies in folder dir: its name with "\" read as a separator,
// always relative to the folder.
std::string PathInFolder(const std::string& dir, const std::string& fileName)
{
    std::string name = fileName;
    std::replace(name.begin(), name.end(), '\\', '/');
    // The two are joined as plain text, so dir must already end in a separator. A name that starts
    // with a slash still lands below dir.
    return dir + name;
}

bool CopyFile(const std::string& from, const std::string& to, std::string& problem)
{
    std::string bytes;
    std::string reason;
    // The source is read whole before the target is touched, so an unreadable source leaves an
    // existing target as it was.
    if (ReadWholeFile(from, bytes, &reason) != FileRead::Read) {
        problem = "\"" + DecodeToUtf8(from) + "\" cannot be read: " + reason;
        return false;
    }
    std::error_code ignored;
    // An error here needs no report of its own: if the folder is missing, the write below fails
    // and gives the reason.
    std::filesystem::create_directories(std::filesystem::path(to).parent_path(), ignored);
    if (!WriteFileAtomically(to, bytes, &reason)) {
        problem = "\"" + DecodeToUtf8(to) + "\" cannot be written: " + reason;
        return false;
    }
    return true;
}

// The picture a stage's "BG" names, where it is now: chosen from outside the folder, or in it.
std::string PictureSource(const StageSetModel& set, const std::string& fileName)
{
    // A picture chosen from elsewhere takes precedence over a file of the same name already in the
    // folder.
    if (const auto chosen = set.PicturesToCopy.find(fileName); chosen != set.PicturesToCopy.end())
        return chosen->second;
    return ResolveStagePath(set.Dir + fileName);
}

// The game's verdict on each stage of the set file as it is now.
void CheckStages(StageSetModel& set, ProfileFiles& profiles)
{
    for (auto& [id, stage] : set.InFile) {
        StageCandidate candidate;
        const std::string problem =
            ReadStage(profiles, set.Path, set.Dir, stage.Section, candidate);
        stage.Problem = problem.empty() ? "" : RefusalMessage(stage.Section, set.Path, problem);
    }
}

} // namespace

const char* StageKeyName(StageKey key)
{
    // The enum's value is the index, so the names must stay in the order of the enum.
    return KeyNames[static_cast<std::size_t>(key)];
}

const StageInFile* InFile(const StageSetModel& set, const StageEntry& stage)
{
    const auto found = set.InFile.find(stage.Id);
    // Null means the stage has no section in the file yet. The pointer goes into set.InFile and is
    // dead once SaveStageSet clears that map.
    return found == set.InFile.end() ? nullptr : &found->second;
}

std::int32_t StageEntry::BlockSize() const
{
    // Any value other than exactly "Small" counts as large, a missing key included.
    return Value(StageKey::BlockSize) == "Small" ? SmallBlockSize : LargeBlockSize;
}

std::vector<int> StagesSharingMap(const StageSetModel& set, int index)
{
    std::vector<int> sharing;
    // Stages share a map when they hold the same document object, not merely equal cells. The
    // result includes index itself, which must be a valid position.
    const auto& map = set.Stages[static_cast<std::size_t>(index)].Map;
    for (std::size_t i = 0; i < set.Stages.size(); ++i) {
        if (set.Stages[i].Map == map) sharing.push_back(static_cast<int>(i));
    }
    return sharing;
}

StageSetModel NewStageSet(const std::string& path, const std::string& setName)
{
    StageSetModel set;
    set.Path = path;
    // File names are appended to Dir as plain text throughout, so it has to end in a separator.
    set.Dir = AddBackslash(GetDir(path));
    set.SetName = setName;
    return set;
}

std::optional<StageSetModel> OpenStageSet(const std::string& givenPath, std::string& problem)
{
    std::error_code failed;
    std::string path = std::filesystem::absolute(givenPath, failed).lexically_normal().string();
    if (failed) path = givenPath;
    // A save cut short after its journal was written is finished first: the author saved it.
    if (RecoverSave(path, problem) == Recovery::Failed) {
        problem = StageSetRefusal(path, problem);
        return std::nullopt;
    }
    std::string bytes;
    if (ReadWholeFile(path, bytes) != FileRead::Read) {
        DiskProfileFiles disk;
        std::int32_t ignored = 0;
        problem = StageSetRefusal(path, StageSetProblem(disk, path, ignored).value_or(""));
        return std::nullopt;
    }
    // Every value of the set is read from these bytes: a set of thousands of stages opens in
    // one reading of its file.
    ProfileSnapshot profiles(path, bytes);
    StageSetModel set = NewStageSet(path, GetINI(profiles, path, "StageSet", "SetName"));
    set.OriginalSetName = set.SetName;
    set.OriginalStages = GetINI(profiles, path, "StageSet", "Stages");
    const std::string_view text =
        bytes.starts_with(Utf8Bom) ? std::string_view(bytes).substr(Utf8Bom.size()) : bytes;
    set.ShiftJis = DecodeToUtf8(text) != text;

    std::int32_t count = 0;
    const std::vector<std::int32_t> sections = StageSectionNumbers(text);
    if (const auto header = StageSetProblem(profiles, path, count)) {
        set.Problem = StageSetRefusal(path, *header);
        // What can be read is shown: the stage sections from Stage1 on, as far as they go.
        count = 0;
        while (std::binary_search(sections.begin(), sections.end(), count + 1))
            ++count;
    } else if (const std::int32_t held = sections.empty() ? 0 : sections.back(); held < count) {
        // Stages counted past the last section hold nothing: they are not made up.
        set.Problem =
            "The stage set \"" + DecodeToUtf8(path) + "\" counts " + StageCountText(count) +
            " but has no section for " +
            (held + 1 == count ? "stage " + LongToText(count)
                               : "stages " + LongToText(held + 1) + " to " + LongToText(count)) +
            ": the editor shows " + StageCountText(held) + ".";
        count = held;
    }

    std::map<std::pair<std::string, std::int32_t>, std::shared_ptr<MapDocument>> documents;
    for (std::int32_t n = 1; n <= count; ++n) {
        StageEntry stage;
        stage.Id = set.NextId++;
        const std::string section = "Stage" + LongToText(n);
        for (const StageKey key : AllKeys)
            stage.Value(key) = GetINI(profiles, path, section, StageKeyName(key));
        set.InFile[stage.Id] = {n, stage.Values, {}};
        const std::string& fileName = stage.Value(StageKey::FileName);
        const std::string mapPath = ResolveStagePath(set.Dir + fileName);
        auto& document = documents[{mapPath, stage.BlockSize()}];
        if (!document) document = ReadMapDocument(fileName, mapPath, stage.BlockSize());
        stage.Map = document;
        set.Stages.push_back(std::move(stage));
    }
    CheckStages(set, profiles);
    return set;
}

StageEntry NewStage(StageSetModel& set)
{
    StageEntry stage;
    stage.Id = set.NextId++;
    // The stage is returned, not added to the set. It has to be added before another is made, or
    // UnusedMapName gives both the same name.
    stage.Value(StageKey::FileName) = UnusedMapName(set);
    stage.Value(StageKey::StageName) = "Stage " + SizeText(set.Stages.size() + 1);
    stage.Value(StageKey::Time) = "300";
    stage.Value(StageKey::Radius) = "30";
    stage.Value(StageKey::BlockSize) = "Large";
    stage.Value(StageKey::BGM) = "1";
    stage.Value(StageKey::HighScore) = "0";

    auto document = std::make_shared<MapDocument>();
    document->FileName = stage.Value(StageKey::FileName);
    document->Path = set.Dir + document->FileName;
    EditMap& map = document->Cells;
    ApplyChanges(map, Paint(map, RectangleCells({0, 0}, {map.Rows() - 1, map.Columns() - 1}, false),
                            CellWallA));
    const int middle = map.Rows() / 2;
    // Start and goal mirror each other: four columns lie left of column 4 and four lie right of
    // column Columns() - 5.
    map.Set({middle, 4}, CellStart);
    map.Set({middle, map.Columns() - 5}, CellGoal);
    // The saved state is an empty map, so the document differs from it at once and its file still
    // has to be written.
    document->SavedCells = EditMap(LargeBlockSize, CellEmpty);
    stage.Map = document;
    return stage;
}

StageEntry DuplicateStage(StageSetModel& set, int index)
{
    const StageEntry& source = set.Stages[static_cast<std::size_t>(index)];
    StageEntry copy;
    copy.Id = set.NextId++;
    copy.Values = source.Values;
    copy.Value(StageKey::FileName) = UnusedMapName(set);
    // The copy takes over all other values, but a score reached on the source does not count for
    // it.
    copy.Value(StageKey::HighScore) = "0";
    // Copies the document itself, not the pointer; otherwise painting on the copy would also
    // change the source's map.
    auto document = std::make_shared<MapDocument>(*source.Map);
    document->FileName = copy.Value(StageKey::FileName);
    document->Path = set.Dir + document->FileName;
    // The new name has no file behind it yet, and a problem in reading the source's file does not
    // apply to it.
    document->OnDisk = false;
    document->Problem.clear();
    copy.Map = document;
    return copy;
}

std::optional<std::string> EncodeForSet(const StageSetModel& set, const std::string& utf8)
{
    if (!set.ShiftJis) return utf8;
    return EncodeShiftJis(utf8);
}

std::optional<std::string> StageSetBytes(const StageSetModel& set, const std::string& base,
                                         std::string& problem)
{
    std::int32_t oldCount = 0;
    // InFile keeps the sections as they were in the file, so this maximum does not depend on how
    // the stages are ordered now.
    for (const auto& [id, stage] : set.InFile)
        oldCount = std::max(oldCount, stage.Section);
    // The stages the file held: the highest section read, or the file's own count.
    oldCount = std::max(oldCount, TextToLong(set.OriginalStages).value_or(0));
    const auto count = static_cast<std::int32_t>(set.Stages.size());

    // The sections can stay where they are only if the count is the same and each stage still sits
    // in its own section. Swapping the first two of three stages keeps the count, but index 0 then
    // has section 2, and the file is restructured.
    bool inPlace = count == oldCount;
    for (std::size_t i = 0; i < set.Stages.size() && inPlace; ++i) {
        const StageInFile* inFile = InFile(set, set.Stages[i]);
        inPlace = inFile && inFile->Section == static_cast<std::int32_t>(i + 1);
    }

    std::optional<std::string> bytes = base;
    if (!inPlace) bytes = Restructured(set, base, oldCount, problem);
    for (std::size_t i = 0; i < set.Stages.size() && bytes; ++i) {
        const StageEntry& stage = set.Stages[i];
        const StageInFile* inFile = InFile(set, stage);
        // A fresh section already holds every value.
        if (!inFile) continue;
        for (const StageKey key : AllKeys) {
            const auto k = static_cast<std::size_t>(key);
            // The comparison is with the value read earlier, not with the one in base. If base has
            // since gained a high score of 500 and the stage's own value was not edited, the key
            // is skipped and 500 stays.
            if (stage.Values[k] != inFile->Values[k])
                bytes =
                    WithValue(bytes, SectionName(i), StageKeyName(key), stage.Values[k], problem);
        }
    }
    if (!bytes) return std::nullopt;

    const std::string stagesText = LongToText(count);
    const std::vector<ProfileSection> sections = ProfileSections(*bytes);
    if (std::none_of(sections.begin(), sections.end(),
                     [](const ProfileSection& s) { return SameProfileName(s.Name, "StageSet"); })) {
        // A new set: its header comes first.
        const std::string lineEnd = LineEndOf(*bytes);
        std::optional<std::string> header = "[StageSet]" + lineEnd;
        header = WithValue(header, "StageSet", "SetName", set.SetName, problem);
        header = WithValue(header, "StageSet", "Stages", stagesText, problem);
        if (!header) return std::nullopt;
        // A byte order mark has to remain the very first bytes of the file, so the header goes
        // behind it.
        const std::size_t at = bytes->starts_with(Utf8Bom) ? Utf8Bom.size() : 0;
        // The blank line is needed only when something follows the header.
        const std::string separator = bytes->size() > at ? lineEnd : "";
        bytes->insert(at, *header + separator);
        // The new header already has both values, so the two updates below are not needed.
        return bytes;
    }
    // An unchanged name is not written again, which leaves the file's own spelling of that line
    // alone.
    if (set.SetName != set.OriginalSetName)
        bytes = WithValue(bytes, "StageSet", "SetName", set.SetName, problem);
    // Compared as a number. Text that is not a number gives no value, which differs from every
    // count, so it is replaced.
    if (TextToLong(set.OriginalStages) != count)
        bytes = WithValue(bytes, "StageSet", "Stages", stagesText, problem);
    return bytes;
}

bool SaveStageSet(StageSetModel& set, const std::string& path, std::string& problem,
                  const std::function<void()>& afterStep)
{
    const std::string dir = AddBackslash(GetDir(path));
    const bool sameFolder = std::filesystem::path(dir).lexically_normal() ==
                            std::filesystem::path(set.Dir).lexically_normal();

    // Each map file once, where it will be written.
    std::map<std::string, std::shared_ptr<MapDocument>> targets;
    for (std::size_t i = 0; i < set.Stages.size(); ++i) {
        const std::shared_ptr<MapDocument>& document = set.Stages[i].Map;
        const std::string target =
            sameFolder ? document->Path : PathInFolder(dir, document->FileName);
        if (!IsPathInside(dir, target)) {
            problem = "Stage " + SizeText(i + 1) + "'s map file \"" +
                      DecodeToUtf8(document->FileName) +
                      "\" lies outside the set's folder, where the editor does not write.";
            return false;
        }
        const auto [place, added] = targets.emplace(target, document);
        if (!added && place->second != document && (document->Changed() || !sameFolder)) {
            problem = "Two stages of different cell sizes use the map file \"" +
                      DecodeToUtf8(document->FileName) +
                      "\"; give one of them a map file of its own first.";
            return false;
        }
    }

    // Every file is written beside its old version first, and all of them replace the old ones
    // together: a save cut short leaves the old set or, once its journal is written, the new one.
    SetSave save(path, afterStep);
    const auto add = [&](const std::string& target, std::string_view bytes) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ignored);
        std::string reason;
        if (save.Add(target, bytes, reason)) return true;
        problem = "\"" + DecodeToUtf8(target) + "\" cannot be written: " + reason + ".";
        return false;
    };
    const auto copy = [&](const std::string& source, const std::string& target) {
        std::string bytes, reason;
        if (ReadWholeFile(source, bytes, &reason) != FileRead::Read) {
            problem = "\"" + DecodeToUtf8(source) + "\" cannot be read: " + reason;
            return false;
        }
        return add(target, bytes);
    };
    for (const auto& [target, document] : targets) {
        if (!sameFolder && !document->Changed()) {
            if (!copy(document->Path, target)) return false;
        } else if (document->Changed() && !add(target, MapText(document->Cells))) {
            return false;
        }
    }
    for (const StageEntry& stage : set.Stages) {
        const std::string& picture = stage.Value(StageKey::BG);
        if (picture.empty()) continue;
        const std::string target = PathInFolder(dir, picture);
        if (!set.PicturesToCopy.contains(picture) && sameFolder) continue;
        std::error_code ignored;
        const std::string source = PictureSource(set, picture);
        if (!std::filesystem::exists(source, ignored) || !IsPathInside(dir, target)) continue;
        if (!copy(source, target)) return false;
    }

    {
        // No other writer (a game storing a high score) replaces the file between the read and
        // the write; its new score is kept.
        const FileLock lock(path);
        std::string base;
        if (ReadWholeFile(set.Path, base) != FileRead::Read) base.clear();
        const std::optional<std::string> bytes = StageSetBytes(set, base, problem);
        if (!bytes || !add(path, *bytes)) return false;
        std::string reason;
        if (!save.Commit(reason)) {
            problem =
                "The stage set \"" + DecodeToUtf8(path) + "\" cannot be saved: " + reason + ".";
            return false;
        }
    }

    set.Path = path;
    set.Dir = dir;
    set.Problem.clear();
    set.OriginalSetName = set.SetName;
    set.OriginalStages = SizeText(set.Stages.size());
    set.PicturesToCopy.clear();
    set.InFile.clear();
    for (std::size_t i = 0; i < set.Stages.size(); ++i) {
        const StageEntry& stage = set.Stages[i];
        set.InFile[stage.Id] = {static_cast<std::int32_t>(i + 1), stage.Values, {}};
    }
    for (const auto& [target, document] : targets) {
        document->Path = target;
        document->SavedCells = document->Cells;
        document->OnDisk = true;
        document->Problem.clear();
    }
    std::string saved;
    if (ReadWholeFile(set.Path, saved) == FileRead::Read) {
        ProfileSnapshot profiles(set.Path, std::move(saved));
        CheckStages(set, profiles);
    } else {
        DiskProfileFiles profiles;
        CheckStages(set, profiles);
    }
    return true;
}

std::optional<std::string> WriteScratchCopy(const StageSetModel& set, const std::string& dir,
                                            std::string& problem)
{
    StageSetModel copy = NewStageSet(AddBackslash(dir) + "set.sts", set.SetName);
    copy.ShiftJis = set.ShiftJis;
    for (std::size_t i = 0; i < set.Stages.size(); ++i) {
        // The entry is a copy, but its Map pointer still leads to the document of the original
        // set, so the cells may only be read here.
        StageEntry stage = set.Stages[i];
        const std::string number = SizeText(i + 1);
        // Each stage gets a map file of its own, even where stages share one in the set, so
        // different cell sizes cannot clash.
        stage.Value(StageKey::FileName) = "stage" + number + ".map";
        std::string reason;
        const std::string mapPath = copy.Dir + stage.Value(StageKey::FileName);
        if (!WriteFileAtomically(mapPath, MapText(stage.Map->Cells), &reason)) {
            problem = "The copy of stage " + number;
            problem += "'s map cannot be written: " + reason;
            return std::nullopt;
        }
        const std::string& picture = stage.Value(StageKey::BG);
        if (!picture.empty()) {
            const std::string source = PictureSource(set, picture);
            // The extension is kept: the picture of the second stage becomes, for example,
            // stage2-bg.png.
            const std::string name =
                "stage" + number + "-bg" + std::filesystem::path(source).extension().string();
            std::string ignored;
            // A missing picture stays missing in the copy, which the game reports as for the set.
            CopyFile(source, copy.Dir + name, ignored);
            // picture refers to this very value, so source has to be worked out before it is
            // replaced.
            stage.Value(StageKey::BG) = name;
        }
        copy.Stages.push_back(std::move(stage));
    }
    // With an empty base and no InFile records, every stage gets a fresh section and the header is
    // put in front.
    const std::optional<std::string> bytes = StageSetBytes(copy, "", problem);
    std::string reason;
    if (!bytes) return std::nullopt;
    if (!WriteFileAtomically(copy.Path, *bytes, &reason)) {
        problem = "The copy of the stage set cannot be written: " + reason;
        return std::nullopt;
    }
    return copy.Path;
}

} // namespace rotavex
