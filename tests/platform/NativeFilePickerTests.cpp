/*
 * Runs the file picker against fake zenity and kdialog shell scripts written into a temporary
 * folder. A typical test writes a script that records its arguments and answers with a set exit
 * code and output, builds a picker over a search path that reaches it, calls Body or Save, then
 * compares both the answer and the recorded arguments. The fixture points HOME at a folder of its
 * own, so the start folder in those arguments is known beforehand. The script has to be in place
 * before the picker is called, and the record has to be read before the next run overwrites it.
 */
#include "platform/NativeFilePicker.h"

#include "platform/TransientPanels.h"
#include "support/Errors.h"
#include "tests/fixtures/ScopedEnvironment.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::ScopedEnvironment;
using testing::TempFolder;
namespace fs = std::filesystem;

// The blanks and accented letters make the comparison fail if the path is split or re-encoded on
// the way back. The file need not exist, as the fake tool only prints its name.
constexpr const char* ChosenPath = "/home/autor/Mis Modelos/carrocería ñandú.glb";

// A fake panel tool that records its arguments one per line and answers as told.
void WriteTool(const fs::path& folder, const std::string& name, const fs::path& record, int exitCode,
               const std::string& printed, const std::string& error = {})
{
    fs::create_directories(folder);
    const fs::path file = folder / name;
    // Truncating lets a loop call this again with the same name: each case replaces the script of
    // the one before.
    std::ofstream script(file, std::ios::trunc);
    // The quoted "$@" keeps an argument with blanks on one line, and the single > empties the
    // record at each run, so it holds the last call alone.
    script << "#!/bin/sh\n"
           << "printf '%s\\n' \"$@\" > '" << record.string() << "'\n";
    // Both texts stand inside single quotes, where the shell expands nothing; a text with a single
    // quote of its own would end the quoting early, so callers must not pass one.
    if (!printed.empty()) script << "printf '%s\\n' '" << printed << "'\n";
    if (!error.empty()) script << "printf '%s\\n' '" << error << "' >&2\n";
    script << "exit " << exitCode << "\n";
    // Closed before anyone runs it: the text may still sit in the stream's buffer, and Linux
    // refuses to execute a file that is open for writing.
    script.close();
    chmod(file.c_str(), 0755);
}

// Gives an empty list when the tool never ran, as a missing file yields no lines. An argument with
// a line break in it would come back as two entries.
std::vector<std::string> Recorded(const fs::path& record)
{
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class NativeFilePickerTest : public ::testing::Test {
protected:
    // The members below are initialised before this body runs, so home already has its value. The
    // folder must really exist: a HOME that is no folder makes the picker fall back to the user
    // database.
    NativeFilePickerTest() { fs::create_directories(home); }

    TempFolder temp;
    // Built from temp, as are record and home, so temp has to be declared first; home_ and
    // homeSlash in turn need home.
    fs::path bin = temp / "bin";
    fs::path record = temp / "argv.txt";
    fs::path home = temp / "casa";
    ScopedEnvironment home_{"HOME", home.c_str()};
    // The closing slash tells the panel to open inside the folder instead of preselecting an entry
    // named after it.
    std::string homeSlash = home.string() + "/";
};

TEST_F(NativeFilePickerTest, ZenityOpenPanelGivesTheChosenPathIntactWithOneFilter)
{
    WriteTool(bin, "zenity", record, 0, ChosenPath);
    // The first entry does not exist; the search has to pass over it and go on to the next.
    NativeFilePicker picker("/nonexistent:" + bin.string());
    EXPECT_EQ(picker.Body("glb"), std::optional<std::string>(ChosenPath));
    EXPECT_EQ(Recorded(record), (std::vector<std::string>{"--file-selection", "--filename=" + homeSlash,
                                                          "--file-filter=glb | *.glb *.GLB"}));
}

TEST_F(NativeFilePickerTest, GivenAnOwnerAZenityPanelIsItsModalPanel)
{
    WriteTool(bin, "zenity", record, 0, ChosenPath);
    NativeFilePicker picker(bin.string());
    // The window id is given in hexadecimal and reaches zenity in decimal: 0x2a00007 is 44040199.
    picker.Owner(0x2a00007);
    ASSERT_TRUE(picker.Body("glb"));
    EXPECT_EQ(Recorded(record), (std::vector<std::string>{"--file-selection", "--modal", "--attach=44040199",
                                                          "--filename=" + homeSlash,
                                                          "--file-filter=glb | *.glb *.GLB"}));
    ASSERT_TRUE(picker.Save("a.json"));
    EXPECT_EQ(Recorded(record), (std::vector<std::string>{"--file-selection", "--modal", "--attach=44040199", "--save",
                                                          "--confirm-overwrite",
                                                          "--filename=" + homeSlash + "a.json"}));
}

// With an owner the picker looks for the panel's window for a while, to make it the owner's; a tool
// that ends without ever showing one is answered as soon as it ends.
TEST_F(NativeFilePickerTest, GivenAnOwnerAToolThatEndsWithoutAWindowAnswersAtOnce)
{
    constexpr std::uint64_t Owner = 0x2a00007;
    // This process shows no window, so a true answer here is taken to mean that there is no
    // display to search, and the timing below would prove nothing.
    if (TransientPanels(Owner).Attach(getpid())) GTEST_SKIP() << "No X display: the picker looks for no window";
    struct Case {
        const char* Name;
        int ExitCode;
        std::string Error;
    };
    const std::vector<Case> cases{
        {"cancelled", 1, ""},
        {"failing", 3, "Gtk-WARNING: cannot open display: :99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteTool(bin, "zenity", record, c.ExitCode, "", c.Error);
        NativeFilePicker picker(bin.string());
        picker.Owner(Owner);
        for (const bool save : {false, true}) {
            const auto start = std::chrono::steady_clock::now();
            try {
                const std::optional<std::string> chosen = save ? picker.Save("a.json") : picker.Body("glb");
                // Reached only when nothing was thrown, which is right for exit code 1 alone; with
                // code 3 this line fails the test and prints what came back.
                EXPECT_EQ(c.ExitCode, 1) << "a failing tool gave " << chosen.value_or("nothing");
                EXPECT_EQ(chosen, std::nullopt);
            } catch (const IoError& error) {
                EXPECT_EQ(std::string(error.what()), "zenity: " + c.Error);
            }
            // Well under the look's 10 s: the answer did not wait for a window.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << (save ? "save" : "open");
        }
    }
}

TEST_F(NativeFilePickerTest, AnImageTypeFiltersPngAndJpegInBothCases)
{
    WriteTool(bin, "zenity", record, 0, ChosenPath);
    NativeFilePicker picker(bin.string());
    // One type name stands for three extensions, each listed in lower and upper case because the
    // patterns are matched by case.
    ASSERT_TRUE(picker.Body("public.image"));
    const std::vector<std::string> argv = Recorded(record);
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_EQ(argv[2], "--file-filter=png, jpg, jpeg | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG");
    for (const std::string& arg : argv) {
        EXPECT_EQ(arg.find("--multiple"), std::string::npos);
        EXPECT_EQ(arg.find("--directory"), std::string::npos);
    }
}

TEST_F(NativeFilePickerTest, TheSuggestedNameReachesTheToolVerbatimAndRunsNothing)
{
    // Holds two command substitutions, both kinds of quote, a semicolon and a dollar sign: a shell
    // that parsed this name would run touch and leave x or y behind.
    const std::string name = "pelicula $(touch x); \"'`touch y`.mp4";
    WriteTool(bin, "zenity", record, 0, "/tmp/salida.mp4");
    const fs::path before = fs::current_path();
    // A stray touch would write into the working folder, so that is moved to where the last two
    // checks look.
    fs::current_path(temp.Path());
    NativeFilePicker picker(bin.string());
    const std::optional<std::string> chosen = picker.Save(name);
    fs::current_path(before);
    EXPECT_EQ(chosen, std::optional<std::string>("/tmp/salida.mp4"));
    EXPECT_EQ(Recorded(record), (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                                          "--filename=" + homeSlash + name}));
    EXPECT_FALSE(fs::exists(temp / "x"));
    EXPECT_FALSE(fs::exists(temp / "y"));
}

TEST_F(NativeFilePickerTest, ExitCodesGiveAChoiceACancelOrTheToolsError)
{
    struct Case {
        int ExitCode;
        std::string Error;
        bool Cancel;
        std::string Message;
    };
    // The message takes the first line of the error output that is not empty: the leading line
    // break is skipped and "second line" dropped. With no error output it gives the exit code
    // instead.
    const std::vector<Case> cases{
        {1, "", true, ""},
        {5, "\nGtk-WARNING: cannot open display: :99\nsecond line", false, "zenity: Gtk-WARNING: cannot open display: :99"},
        {5, "", false, "zenity terminó con el código 5."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ExitCode);
        // The failing cases print a path too, which shows that output is ignored once the exit
        // code is not zero.
        WriteTool(bin, "zenity", record, c.ExitCode, c.Cancel ? "" : "/tmp/no.glb", c.Error);
        NativeFilePicker picker(bin.string());
        if (c.Cancel) {
            EXPECT_EQ(picker.Body("glb"), std::nullopt);
            EXPECT_EQ(picker.Save("a.json"), std::nullopt);
            continue;
        }
        try {
            picker.Body("glb");
            ADD_FAILURE() << "no error";
        } catch (const IoError& error) {
            EXPECT_EQ(std::string(error.what()), c.Message);
        }
    }
}

TEST_F(NativeFilePickerTest, KdialogIsUsedWhenZenityIsAbsent)
{
    WriteTool(bin, "kdialog", record, 0, ChosenPath);
    NativeFilePicker picker(bin.string());
    EXPECT_EQ(picker.Body("wav"), std::optional<std::string>(ChosenPath));
    // kdialog takes the start folder as a plain argument, and its filter puts the patterns before
    // the label, the reverse of zenity's.
    EXPECT_EQ(Recorded(record), (std::vector<std::string>{"--getopenfilename", homeSlash, "*.wav *.WAV|wav"}));
    EXPECT_EQ(picker.Save("pelicula.cinema.json"), std::optional<std::string>(ChosenPath));
    EXPECT_EQ(Recorded(record), (std::vector<std::string>{"--getsavefilename", homeSlash + "pelicula.cinema.json"}));
}

TEST_F(NativeFilePickerTest, ZenityIsPreferredWhereverItLiesInThePath)
{
    // kdialog lies in the earlier folder and has a record of its own. The whole path is searched
    // for zenity first, so that record must never appear.
    WriteTool(temp / "first", "kdialog", temp / "kdialog.txt", 0, "/tmp/k.glb");
    WriteTool(bin, "zenity", record, 0, "/tmp/z.glb");
    NativeFilePicker picker((temp / "first").string() + ":" + bin.string());
    EXPECT_EQ(picker.Body("glb"), std::optional<std::string>("/tmp/z.glb"));
    EXPECT_FALSE(fs::exists(temp / "kdialog.txt"));
}

TEST_F(NativeFilePickerTest, NeitherToolIsTheNotice)
{
    fs::create_directories(bin);
    NativeFilePicker picker(bin.string());
    try {
        picker.Body("glb");
        ADD_FAILURE() << "no error";
    } catch (const InvalidOperationError& error) {
        EXPECT_STREQ(error.what(), "No hay un selector de archivos disponible: instalá zenity o kdialog.");
    }
    EXPECT_THROW(picker.Save("x.mp4"), InvalidOperationError);
}

TEST_F(NativeFilePickerTest, EmptyAndRelativePathEntriesAreNeverSearched)
{
    // Tools in the current folder and in a folder under it, reached only by an empty or relative entry.
    WriteTool(temp.Path(), "zenity", record, 0, "/tmp/here.glb");
    WriteTool(bin, "zenity", record, 0, "/tmp/relative.glb");
    const fs::path before = fs::current_path();
    fs::current_path(temp.Path());
    // Splits into two empty entries, then "bin", "./bin" and "."; a shell would take an empty
    // entry for the working folder. Both tools share one record, so its absence shows that neither
    // ran.
    NativeFilePicker picker("::bin:./bin:.");
    EXPECT_THROW(picker.Body("glb"), InvalidOperationError);
    fs::current_path(before);
    EXPECT_FALSE(fs::exists(record));
}

// The argument that names the folder a panel opens in (zenity's --filename).
std::string StartArgument(const fs::path& record)
{
    // Searching backwards from position 0 tests the start of the argument only, and 11 is the
    // length of "--filename=".
    for (const std::string& arg : Recorded(record))
        if (arg.rfind("--filename=", 0) == 0) return arg.substr(11);
    return {};
}

TEST_F(NativeFilePickerTest, EachPanelOpensInTheFolderOfItsLastChoiceElseHomeNeverTheWorkingFolder)
{
    const fs::path models = temp / "Mis Modelos";
    const fs::path films = temp / "películas";
    fs::create_directories(models);
    fs::create_directories(films);
    const fs::path before = fs::current_path();
    // The working folder differs from both home and the chosen folders, so a panel that opened
    // there would be noticed.
    fs::current_path(temp.Path());
    NativeFilePicker picker(bin.string());
    struct Step {
        const char* Panel; // "glb", "wav" or a save panel's name
        bool Save;
        std::string Answer; // what the tool prints; empty is a cancel
        std::string Opens;  // the start argument the panel got
    };
    // A choice counts from the next panel on: the second step still opens at home, the third in
    // models. A cancel forgets nothing, as the last step opens in models again, and the two save
    // names do not share a folder.
    const std::vector<Step> steps{
        {"glb", false, "", homeSlash},
        {"glb", false, (models / "carrocería.glb").string(), homeSlash},
        {"glb", false, "", models.string() + "/"},
        // Another panel keeps its own folder.
        {"wav", false, "", homeSlash},
        {"pelicula.mp4", true, (films / "toma final.mp4").string(), homeSlash + "pelicula.mp4"},
        {"pelicula.mp4", true, "", (films / "pelicula.mp4").string()},
        {"pelicula.cinema.json", true, "", homeSlash + "pelicula.cinema.json"},
        {"glb", false, "", models.string() + "/"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(i);
        WriteTool(bin, "zenity", record, step.Answer.empty() ? 1 : 0, step.Answer);
        const std::optional<std::string> chosen = step.Save ? picker.Save(step.Panel) : picker.Body(step.Panel);
        EXPECT_EQ(chosen.value_or(""), step.Answer);
        EXPECT_EQ(StartArgument(record), step.Opens);
    }
    // A remembered folder that is gone gives the home folder again.
    fs::remove_all(models);
    WriteTool(bin, "zenity", record, 1, "");
    EXPECT_EQ(picker.Body("glb"), std::nullopt);
    EXPECT_EQ(StartArgument(record), homeSlash);
    fs::current_path(before);
}

TEST_F(NativeFilePickerTest, AHomeThatIsNoFolderGivesTheUserDatabasesHomeNeverThePath)
{
    // Works out the expected folder: the user database's home if it is an absolute path, else the
    // root.
    const passwd* entry = getpwuid(getuid());
    const bool listed = entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir == '/';
    const std::string database = listed ? entry->pw_dir : "/";
    const fs::path file = temp / "casa.txt";
    std::ofstream(file) << "no soy una carpeta";
    WriteTool(bin, "zenity", record, 1, "");
    NativeFilePicker picker(bin.string());
    for (const fs::path& home : {temp / "no existe", file}) {
        SCOPED_TRACE(home.string());
        // HOME changes after the picker was built, so the picker has to read it at each call and
        // not keep the value from its construction.
        ScopedEnvironment missing("HOME", home.c_str());
        EXPECT_EQ(picker.Body("glb"), std::nullopt);
        // Appending an empty name adds a slash only where one is lacking: "/home/u" becomes
        // "/home/u/" and "/" stays as it is.
        EXPECT_EQ(StartArgument(record), (fs::path(database) / "").string());
    }
}

TEST_F(NativeFilePickerTest, ANonExecutableFileIsNotATool)
{
    WriteTool(bin, "zenity", record, 0, "/tmp/x.glb");
    // Without any execute bit the file is passed over although its name matches; setting the bits
    // again shows that nothing else hid it.
    chmod((bin / "zenity").c_str(), 0644);
    EXPECT_EQ(NativeFilePicker::Find(bin.string(), "zenity"), std::nullopt);
    chmod((bin / "zenity").c_str(), 0755);
    EXPECT_EQ(NativeFilePicker::Find(bin.string(), "zenity"), bin / "zenity");
}

} // namespace
} // namespace kitmoor
