// SPDX-License-Identifier: GPL-3.0-or-later
// English beside Japanese: the Language menu switches menus, panel, open dialog and help at
// once, without touching the game, and the choice is remembered in the preferences file.
#include "ScreenFixture.h"

#include "ui/HelpWindow.h"
#include "ui/Preferences.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace rotavex::testing {
namespace {

// Checks the window's texts in both languages by driving the real menus and comparing what they
// show with tables of expected captions. Entries() copies the whole menu tree into a flat list, so
// a test takes one list before a switch and one after it and compares them index by index.
// UseLanguage with false as its second argument switches the window without writing the
// preferences file, while choosing from the Language menu also writes it. The last fixture points
// the configuration folder into the test's own directory before it saves or loads preferences.
const QString Ja = QStringLiteral("ja");
const QString En = QStringLiteral("en");

// Every entry of the menus with its English caption; a menu of the menu bar is named by its
// menu's object name, every other entry by its own.
struct EnglishCaption {
    const char* Name;
    const char* English;
};

const EnglishCaption EnglishCaptions[] = {
    {"mnuFile", "&File"},
    {"mnuStart", "&Start"},
    {"mnuPause", "&Pause"},
    {"mnuGameOver", "Ab&ort"},
    {"mnuWatchBest", "&Watch best run"},
    {"mnuWatchLast", "Watch last game(&R)"}, // no R in its words
    {"mnuLoad", "&Load stage data"},
    {"mnuQuit", "&Quit"},
    {"mnuOption", "&Options"},
    {"mnuKeyboard", "&Keyboard"},
    {"mnuMouse", "&Mouse"},
    {"mnuBGM", "&BGM"},
    {"mnuSound", "&Sound effects"},
    {"mnuDif", "&Difficulty"},
    {"mnuDifHard", "&Hard"},
    {"mnuDifNormal", "&Normal"},
    {"mnuDifEasy", "&Easy"},
    {"mnuFPS", "&fps"},
    {"mnuFPSNowait", "&NoWait"},
    {"mnuFPS30", "&30fps"},
    {"mnuFPS10", "&10fps"},
    {"mnuFPS5", "&5fps"},
    {"mnuBlockColor", "Block &colour"},
    {"mnuBlockColorChange0", "Wall &A"},
    {"mnuBlockColorChange1", "Wall &B"},
    {"mnuBlockColorChange2", "&Item"},
    {"mnuBlockColorChange3", "&Start"},
    {"mnuBlockColorChange4", "&Goal"},
    {"mnuGhost", "&Ghost"},
    {"mnuPauseWhenInactive", "Pa&use when inactive"},
    {"mnuZoom", "&Zoom"},
    {"mnuZoom1", "1x(&1)"}, // the factors read the same in both languages
    {"mnuZoom2", "2x(&2)"},
    {"mnuZoom3", "3x(&3)"},
    {"mnuZoom4", "4x(&4)"},
    {"mnuFullScreen", "&Full screen"},
    {"mnuLanguage", "&Language"},
    {"mnuLangJa", "日本語(&J)"}, // a language is named in its own words
    {"mnuLangEn", "&English"},
    {"mnuHelp", "&Help"},
    {"mnuShowHelp", "&Help"},
    {"mnuVersion", "&Version"},
};

// Returns a pointer into the static table, valid for the whole run, or nullptr for a name without
// a row. Callers assert on that before they read the caption.
const EnglishCaption* FindEnglish(const QString& name)
{
    for (const EnglishCaption& c : EnglishCaptions) {
        if (name == QLatin1String(c.Name)) return &c;
    }
    return nullptr;
}

// What an entry shows.
struct ShownEntry {
    // The entry is stored as copied values, not as the QAction, so a list taken earlier keeps the
    // old captions after the window has been switched.
    QString Name;
    QString Text;
    QKeySequence Shortcut;
    bool Enabled;
    bool Checkable;
    bool Checked;
};

// Walks the tree depth first: a submenu's own entry comes directly before the entries inside it.
// Two walks over unchanged menus therefore put the same entry at the same index. The entries are
// appended to what the list already holds.
void CollectEntries(const QList<QAction*>& actions, std::vector<ShownEntry>& entries)
{
    for (QAction* action : actions) {
        // Separators are actions too, but have no caption or access key to compare.
        if (action->isSeparator()) continue;
        QString name = action->objectName();
        // The action's own name wins and the menu's is the fallback. The language submenu has
        // both, mnuLanguage on the action and mnuLanguageMenu on the menu, and is listed as
        // mnuLanguage.
        if (name.isEmpty() && action->menu()) name = action->menu()->objectName();
        entries.push_back({name, action->text(), action->shortcut(), action->isEnabled(),
                           action->isCheckable(), action->isChecked()});
        if (action->menu()) CollectEntries(action->menu()->actions(), entries);
    }
}

// The letter after the '&' that marks a caption's access key, in lower case ("&&" is a plain
// '&'); none when the caption has no access key.
QChar AccessKey(const QString& caption)
{
    // The bound leaves out the last character, so a closing '&' as in "Trailing&" is never
    // followed by a read past the end, and an empty caption skips the loop.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&') continue;
        if (caption[i + 1] != u'&') return caption[i + 1].toLower();
        // Steps over the second half of "&&". In "Fish && &Chips" the pair is at 5 and 6, the
        // search goes on at 7 and finds the mark at 8, giving 'c'. Without the step, the '&' at 6
        // would count as a mark and give the space after it.
        ++i;
    }
    return {};
}

// The check marks of these two entries are meant to move when the language changes, so comparisons
// across a switch leave them out.
bool IsLanguageEntry(const QString& name)
{
    return name == QStringLiteral("mnuLangJa") || name == QStringLiteral("mnuLangEn");
}

class ScreenLanguage : public ScreenFixture {
protected:
    std::vector<ShownEntry> Entries() const
    {
        std::vector<ShownEntry> entries;
        CollectEntries(Screen->menuBar()->actions(), entries);
        return entries;
    }
    // The index counts the menu bar's own actions from 0, which is the File menu, and must be
    // within their number.
    QString MenuBarTitle(int index) const { return Screen->menuBar()->actions().at(index)->text(); }
};

TEST(AccessKeyTest, IsTheLetterAfterTheSingleAmpersand)
{
    const struct {
        const char* Caption;
        // A null QChar, written {} in the rows, stands for a caption without an access key.
        QChar Key;
    } cases[] = {{"&File", u'f'},          {"Ab&ort", u'o'}, {"ファイル(&F)", u'f'},
                 {"Fish && &Chips", u'c'}, {"No key", {}},   {"Trailing&", {}}};
    for (const auto& c : cases)
        EXPECT_EQ(AccessKey(QString::fromUtf8(c.Caption)), c.Key) << c.Caption;
}

// Takes the Japanese menus as the reference, as they are at start-up, then compares the English
// ones and finally the Japanese ones again.
TEST_F(ScreenLanguage, EnglishMenusHoldTheSameEntriesWithTheirAccessKeysShortcutsAndStates)
{
    const std::vector<ShownEntry> japanese = Entries();
    Screen->UseLanguage(En, false);
    const std::vector<ShownEntry> english = Entries();

    // The loop reads both lists with one index, so a difference in length has to end the test
    // here.
    ASSERT_EQ(english.size(), japanese.size());
    for (std::size_t i = 0; i < english.size(); ++i) {
        const ShownEntry& ja = japanese[i];
        const ShownEntry& en = english[i];
        SCOPED_TRACE(ja.Name.toStdString());
        ASSERT_FALSE(ja.Name.isEmpty()) << ja.Text.toStdString();
        EXPECT_EQ(en.Name, ja.Name);
        const EnglishCaption* expected = FindEnglish(ja.Name);
        ASSERT_NE(expected, nullptr) << "an entry without an English caption in this table";
        EXPECT_EQ(en.Text, QString::fromUtf8(expected->English));
        // Without this check, two captions that both lack an access key would compare as equal in
        // the next line.
        EXPECT_FALSE(AccessKey(ja.Text).isNull());
        EXPECT_EQ(AccessKey(en.Text), AccessKey(ja.Text)) << en.Text.toStdString();
        EXPECT_EQ(en.Shortcut, ja.Shortcut);
        EXPECT_EQ(en.Enabled, ja.Enabled);
        EXPECT_EQ(en.Checkable, ja.Checkable);
        if (!IsLanguageEntry(ja.Name)) {
            EXPECT_EQ(en.Checked, ja.Checked);
        }
    }

    // Back in Japanese, every caption is exactly what it was.
    Screen->UseLanguage(Ja, false);
    // This time the check marks of the language entries are compared as well: with Japanese shown
    // again, they too must be back where they were.
    const std::vector<ShownEntry> again = Entries();
    ASSERT_EQ(again.size(), japanese.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        SCOPED_TRACE(japanese[i].Name.toStdString());
        EXPECT_EQ(again[i].Name, japanese[i].Name);
        EXPECT_EQ(again[i].Text, japanese[i].Text);
        EXPECT_EQ(again[i].Enabled, japanese[i].Enabled);
        EXPECT_EQ(again[i].Checked, japanese[i].Checked);
    }
}

TEST_F(ScreenLanguage, LanguageSubmenuChecksTheLanguageShown)
{
    EXPECT_EQ(Action("mnuLanguage")->text(), QStringLiteral("言語(&L)"));
    EXPECT_EQ(Action("mnuLangJa")->text(), QStringLiteral("日本語(&J)"));
    EXPECT_EQ(Action("mnuLangEn")->text(), QStringLiteral("English(&E)"));
    EXPECT_EQ(Action("mnuLanguage")->menu()->objectName(), QStringLiteral("mnuLanguageMenu"));

    // The first row looks at the window before anything is chosen. The repeated rows choose the
    // language already shown: triggering a checkable action normally toggles it, yet the mark must
    // stay on.
    const struct {
        const char* Chosen;
        const char* MenuBarFile;
        bool JaChecked, EnChecked;
    } steps[] = {
        {nullptr, "ファイル(&F)", true, false},     {"mnuLangEn", "&File", false, true},
        {"mnuLangEn", "&File", false, true},        {"mnuLangJa", "ファイル(&F)", true, false},
        {"mnuLangJa", "ファイル(&F)", true, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Chosen ? step.Chosen : "start-up");
        if (step.Chosen) Action(step.Chosen)->trigger();
        EXPECT_EQ(MenuBarTitle(0), QString::fromUtf8(step.MenuBarFile));
        EXPECT_EQ(Action("mnuLangJa")->isChecked(), step.JaChecked);
        EXPECT_EQ(Action("mnuLangEn")->isChecked(), step.EnChecked);
        EXPECT_EQ(Screen->Language(), QString::fromLatin1(step.JaChecked ? "ja" : "en"));
    }
}

// Anything but "en" is Japanese.
TEST_F(ScreenLanguage, UnknownLanguageShowsJapanese)
{
    // Starting from English makes the first code a real switch to Japanese, and the codes after it
    // must leave Japanese in place. "EN" shows that upper case does not count as English.
    Screen->UseLanguage(En, false);
    for (const char* code : {"fr", "", "EN"}) {
        SCOPED_TRACE(code);
        Screen->UseLanguage(QString::fromLatin1(code), false);
        EXPECT_EQ(Screen->Language(), Ja);
        EXPECT_EQ(MenuBarTitle(0), QStringLiteral("ファイル(&F)"));
        EXPECT_TRUE(Action("mnuLangJa")->isChecked());
    }
}

struct PanelCase {
    const char* Name;
    const char* Japanese;
    const char* English;
};

// The names are the labels' own. StageName belongs here because no set is loaded in this test;
// after loading, it shows the stage's name instead.
const PanelCase PanelTexts[] = {
    {"Label1", "ステージ名", "Stage name"},  {"StageName", "未読み込み", "Not loaded"},
    {"Label3", "ステージ番号", "Stage No."}, {"Label5", "ハイスコア", "High score"},
    {"Label7", "スコア", "Score"},           {"Label9", "残り時間", "Time left"},
};

TEST_F(ScreenLanguage, PanelHeadingsAndTheNotLoadedTextSwitchAndFitTheirBoxes)
{
    // The window starts in Japanese, so this order covers the change in both directions and a
    // second change to English.
    for (const QString& language : {En, Ja, En}) {
        Screen->UseLanguage(language, false);
        for (const PanelCase& c : PanelTexts) {
            // The inner brackets make a std::string first; c.Name and the literal are both plain
            // character pointers and could not be added to each other.
            SCOPED_TRACE(c.Name + (" in " + language.toStdString()));
            const QLabel* label = Label(c.Name);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), QString::fromUtf8(language == En ? c.English : c.Japanese));
            // Wrapped within the label's width, the text is no taller than the label.
            const QRect needed =
                QFontMetrics(label->font())
                    .boundingRect(QRect(QPoint(), label->size()), Qt::TextWordWrap, label->text());
            // The width is checked too, because a single word longer than the label cannot be
            // wrapped and would stick out at the side without adding to the height.
            EXPECT_LE(needed.width(), label->width());
            EXPECT_LE(needed.height(), label->height());
        }
    }
}

// Once a set is loaded, the label holds the stage's data, and a switch must not put a translated
// text over it. The window title likewise keeps the set's name.
TEST_F(ScreenLanguage, StagesOwnNameIsShownAsItIsInEitherLanguage)
{
    Screen->UseLanguage(En, false);
    LoadSet(WriteSpinSet());
    EXPECT_EQ(Label("StageName")->text(), QStringLiteral("Round"));
    Screen->UseLanguage(Ja, false);
    EXPECT_EQ(Label("StageName")->text(), QStringLiteral("Round"));
    EXPECT_EQ(Screen->windowTitle(), QStringLiteral("Rotavex - Spin"));
}

// The game's own boxes are English in both languages; the language menu works during a game
// and leaves it running as it was.
TEST_F(ScreenLanguage, LanguageCanBeChosenDuringAGameWithoutChangingIt)
{
    LoadSet(WriteSpinSet());
    // Filled in by the callback while the game runs and checked after it has ended. They stay
    // empty until then, which tells "not reached yet" from "false".
    std::optional<bool> languageEnabled, stillRunning, sameMenus;
    QString heading;
    // Runs inside the game's loop, so the switch happens in the middle of a game. The menu lists
    // are taken directly before and after it, leaving the switch as the difference between them.
    At(100, [&] {
        const std::vector<ShownEntry> before = Entries();
        languageEnabled = Action("mnuLanguage")->isEnabled() && Action("mnuLangEn")->isEnabled();
        Action("mnuLangEn")->trigger();
        heading = Label("Label1")->text();
        stillRunning = G().InFrameLoop && !G().Ui.Menus.mnuStart.Enabled;
        const std::vector<ShownEntry> after = Entries();
        sameMenus = before.size() == after.size();
        // Stops at the first difference, and does not start when the lengths differ, so the second
        // list is never read past its end.
        for (std::size_t i = 0; *sameMenus && i < before.size(); ++i) {
            if (IsLanguageEntry(before[i].Name)) continue;
            *sameMenus =
                before[i].Enabled == after[i].Enabled && before[i].Checked == after[i].Checked;
        }
        // Ends the game from within; the wait below needs the loop to finish.
        Action("mnuGameOver")->trigger();
    });
    Action("mnuStart")->trigger();
    // The loop is also idle before the game gets going, so InFrameLoop alone would not do: the
    // value shows that the callback has run.
    ASSERT_TRUE(SpinUntil([&] { return stillRunning.has_value() && !G().InFrameLoop; }));
    EXPECT_TRUE(*languageEnabled);
    EXPECT_TRUE(*stillRunning);
    EXPECT_TRUE(*sameMenus);
    EXPECT_EQ(heading, QStringLiteral("Stage name"));
    // Exactly one box, the one from aborting the game: the switch itself brought up none. The text
    // is compared letter for letter as the game shows it.
    EXPECT_EQ(BoxTexts, std::vector<std::string>{"GemeOver!"});
    EXPECT_TRUE(Action("mnuStart")->isEnabled()); // ready for the next game
}

TEST_F(ScreenLanguage, OpenDialogTextsAreThoseOfTheLanguageAtEachUse)
{
    const struct {
        // A reference to the constants Ja and En above, which outlive the table.
        const QString& Language;
        const char* Title;
        const char* StageSets;
        const char* AllFiles;
    } uses[] = {
        {Ja, "ステージセットを開く", "ステージセット(*.sts)", "すべてのファイル(*.*)"},
        {En, "Open a stage set", "Stage sets (*.sts)", "All files (*.*)"},
        {Ja, "ステージセットを開く", "ステージセット(*.sts)", "すべてのファイル(*.*)"},
    };
    Dialog.Answer.clear();
    for (const auto& use : uses) {
        SCOPED_TRACE(use.Title);
        Screen->UseLanguage(use.Language, false);
        Action("mnuLoad")->trigger();
        EXPECT_EQ(Dialog.LastTitle, use.Title);
        // The filter is a list of caption and pattern pairs with a NUL character between the
        // parts. The NULs are added one by one to a std::string, because a plain literal would be
        // cut at the first of them when converted.
        EXPECT_EQ(Dialog.LastFilter,
                  std::string(use.StageSets) + '\0' + "*.sts" + '\0' + use.AllFiles + '\0' + "*.*");
    }
    EXPECT_EQ(Dialog.Shown, 3);
}

class ScreenLanguageWithFileDialog : public ScreenFixture {
protected:
    ScreenLanguageWithFileDialog() : ScreenFixture(true) {}
};

TEST_F(ScreenLanguageWithFileDialog, OpenDialogShowsTheEnglishTitleAndFilters)
{
    Screen->UseLanguage(En, false);
    // The first function acts on the dialog once it is open, here by cancelling it; the second
    // tells when it is gone, which is when no modal widget is left.
    const ShownDialog shown =
        LoadThroughRealDialog([](QDialog& dialog) { dialog.reject(); },
                              [] { return QApplication::activeModalWidget() == nullptr; });
    EXPECT_EQ(shown.Title, QStringLiteral("Open a stage set"));
    // Each caption is kept whole and its pattern added in brackets, so "(*.sts)" appears twice.
    // The pattern "*.*" becomes "*", which in Qt also matches names without a dot.
    EXPECT_EQ(shown.Filters, QStringList({QStringLiteral("Stage sets (*.sts) (*.sts)"),
                                          QStringLiteral("All files (*.*) (*)")}));
    EXPECT_EQ(shown.SelectedFilter, QStringLiteral("Stage sets (*.sts)"));
    EXPECT_EQ(Screen->windowTitle(), QStringLiteral("Rotavex")); // nothing loaded
}

// Searches the application's top-level widgets, as the tests hold no pointer to the window. A
// closed window may still exist as a hidden widget, so visibility decides; nullptr means that no
// help is open.
HelpWindow* OpenHelpWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* help = dynamic_cast<HelpWindow*>(widget);
        if (help != nullptr && help->isVisible()) return help;
    }
    return nullptr;
}

TEST_F(ScreenLanguage, HelpOpensInTheLanguageShownAndFollowsAChange)
{
    Dir.Write("Rotavx.html", "<p>Japanese menus</p>");
    Dir.Write("Rotavx.en.html", "<p>English menus</p>");
    const struct {
        const QString& Language;
        bool WithEnglishHelp;
        const char* Shown;
    } steps[] = {
        {Ja, true, "Japanese menus"},
        {En, true, "English menus"},
        {Ja, true, "Japanese menus"},
        {En, false, "Japanese menus"}, // the English help is missing: the Japanese one shows
    };
    // The help window is not closed between the steps, so from the second one on the menu entry is
    // chosen while help is already open.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Language.toStdString() + (step.WithEnglishHelp ? "" : " without"));
        if (!step.WithEnglishHelp) std::filesystem::remove(Dir.Path() + "Rotavx.en.html");
        Screen->UseLanguage(step.Language, false);
        Action("mnuShowHelp")->trigger();
        HelpWindow* help = OpenHelpWindow();
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->toPlainText(), QString::fromLatin1(step.Shown));
        EXPECT_EQ(help->windowTitle(), QStringLiteral("Rotavex Help"));
    }

    // An open help window takes the document of the new language at once.
    Dir.Write("Rotavx.en.html", "<p>English menus</p>");
    Screen->UseLanguage(En, false);
    HelpWindow* help = OpenHelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->toPlainText(), QStringLiteral("English menus"));
    help->close();
    Screen->UseLanguage(Ja, false);
    EXPECT_EQ(OpenHelpWindow(), nullptr); // a closed one stays closed
}

// The menu entry as a help document names it: without its access key's mark, an English
// caption also without a Japanese-style key in brackets.
QString NamedInHelp(QString caption, bool english)
{
    // Has to come before the '&' is removed, since the pattern looks for it. "Watch last game(&R)"
    // becomes "Watch last game" and "1x(&1)" becomes "1x", while a Japanese caption keeps its key:
    // "ファイル(&F)" becomes "ファイル(F)".
    if (english) caption.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
    return caption.remove(u'&');
}

// The help documents beside the built program each name the menus of their language.
TEST_F(ScreenLanguage, ShippedHelpDocumentsNameTheMenusOfTheirLanguage)
{
    const std::vector<ShownEntry> japanese = Entries();
    HelpWindow help;
    help.ShowDocument(QStringLiteral(ROTAVEX_PROGRAM_DIR "/Rotavx.html"));
    const QString japaneseHelp = help.toPlainText();
    help.ShowDocument(QStringLiteral(ROTAVEX_PROGRAM_DIR "/Rotavx.en.html"));
    const QString englishHelp = help.toPlainText();
    help.close();
    // Both documents must have loaded before the search: in an empty text, the check that no
    // Japanese name occurs would pass without meaning anything.
    ASSERT_TRUE(japaneseHelp.startsWith(QStringLiteral("Rotavex"))) << japaneseHelp.toStdString();
    ASSERT_TRUE(englishHelp.startsWith(QStringLiteral("Rotavex"))) << englishHelp.toStdString();

    for (const ShownEntry& entry : japanese) {
        SCOPED_TRACE(entry.Name.toStdString());
        const EnglishCaption* english = FindEnglish(entry.Name);
        ASSERT_NE(english, nullptr);
        const QString japaneseName = NamedInHelp(entry.Text, false);
        const QString englishName = NamedInHelp(QString::fromUtf8(english->English), true);
        EXPECT_TRUE(japaneseHelp.contains(japaneseName)) << japaneseName.toStdString();
        EXPECT_TRUE(englishHelp.contains(englishName)) << englishName.toStdString();
        // Works even for entries named alike in both languages, because the Japanese name keeps
        // its bracketed key: the English help has to contain "日本語" but must not contain "日本語(J)".
        EXPECT_FALSE(englishHelp.contains(japaneseName)) << japaneseName.toStdString();
    }
}

// The preferences file lives in the test's own folder.
class LanguagePreferences : public ScreenLanguage {
protected:
    void SetUp() override
    {
        // Keeps the value the test run was started with, so that TearDown can put it back.
        m_runConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Dir.Path() + "config"));
    }
    // The environment belongs to the whole process: left as it is, tests that run later would look
    // for their preferences in this test's folder.
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_runConfig); }

    static bool PreferencesWritten() { return QFileInfo::exists(PreferencesPath()); }

private:
    QByteArray m_runConfig;
};

// Guards the tests below, which write and delete the preferences file: if the redirection did not
// take effect, they would do so to the file of whoever runs them.
TEST_F(LanguagePreferences, LivesInTheTestsFolder)
{
    EXPECT_TRUE(PreferencesPath().startsWith(QString::fromStdString(Dir.Path())))
        << PreferencesPath().toStdString();
}

TEST_F(LanguagePreferences, MenuChoiceIsRememberedAndTheOtherPreferencesKept)
{
    Screen->UseLanguage(En, false); // as --lang does: for this run only
    EXPECT_FALSE(PreferencesWritten());

    // The 3 and the true have to come back unchanged after each choice, which shows that saving
    // the language does not reset the values beside it.
    SavePreferences({3, true, Ja});
    const struct {
        const char* Chosen;
        const char* Remembered;
    } steps[] = {{"mnuLangEn", "en"}, {"mnuLangJa", "ja"}, {"mnuLangEn", "en"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Chosen);
        Action(step.Chosen)->trigger();
        const Preferences expected{3, true, QString::fromLatin1(step.Remembered)};
        EXPECT_EQ(LoadPreferences(), expected);
    }
    // The window now shows Japanese, but the file still holds the last choice made from the menu,
    // English.
    Screen->UseLanguage(Ja, false);
    EXPECT_EQ(LoadPreferences().Language, En);
}

// Each row puts one state of the preferences file in place, works out the language from it and the
// command line's value, and looks at the window. A valid code on the command line wins over the
// file; a file that names no known language gives Japanese.
TEST_F(LanguagePreferences, LanguageOfARunIsTheCommandLinesOrTheRememberedOne)
{
    const struct {
        const char* File; // nullptr: no preferences file; "/": a folder in its place
        const char* ForThisRun;
        const char* Shown;
    } cases[] = {
        {nullptr, "", "ja"},
        {nullptr, "en", "en"},
        {"[window]\nlanguage=en\n", "", "en"},
        {"[window]\nlanguage=en\n", "ja", "ja"},
        {"[window]\nlanguage=ja\n", "en", "en"},
        {"[window]\nlanguage=fr\n", "", "ja"},
        {"[window]\nlanguage=\n", "", "ja"},
        {"language=en\n", "", "ja"}, // not in its section
        // damaged: cut short, binary bytes, not a file at all
        {"[window]\nlangu", "", "ja"},
        {"[window]\nlanguage=e", "", "ja"},
        {"\x01\x02\xff\xfe\n\xff=en\n", "", "ja"},
        {"\xef\xbb\xbf[window]\n\xff\xfflanguage\x01=en", "", "ja"},
        {"/", "", "ja"},
        {"/", "en", "en"},
    };
    // A modification time in seconds, raised for each file written, so no two files of this test
    // share one. The files with "en", "ja" and "fr" in the window section are all 21 bytes long,
    // so their size would not tell them apart.
    std::int64_t version = 1'000'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.File ? c.File : "(none)") + " --lang " + c.ForThisRun);
        const std::string path = PreferencesPath().toStdString();
        // Removes a folder left by a "/" row as well as a file, and does nothing when neither is
        // there.
        std::filesystem::remove_all(path);
        if (c.File == nullptr) {
            // none
        } else if (std::string_view(c.File) == "/") {
            // A folder at this path cannot be read as a settings file, and the run must still get
            // a language.
            std::filesystem::create_directories(path);
        } else {
            Dir.Write("config/rotavex/rotavex.conf", c.File);
            // Qt keeps a settings file it has read until its size or time changes: files of one
            // size written within a millisecond get times of their own.
            ++version;
            // The access time comes first and the modification time second; both are set to the
            // same second.
            const timespec times[2] = {{version, 0}, {version, 0}};
            // Also fails when the file written above is not the one PreferencesPath() names, as
            // there would be nothing at that path to stamp.
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        Screen->UseLanguage(LanguageOfThisRun(QString::fromLatin1(c.ForThisRun)), false);
        EXPECT_EQ(Screen->Language(), QString::fromLatin1(c.Shown));
        EXPECT_EQ(MenuBarTitle(0),
                  QString::fromUtf8(c.Shown == std::string("en") ? "&File" : "ファイル(&F)"));
    }
}

} // namespace
} // namespace rotavex::testing
