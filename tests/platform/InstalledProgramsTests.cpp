#include "platform/ChildProcess.h"
#include "platform/NativeFilePicker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

// The programs the editor starts that no other test runs for real on a machine that lacks them:
// each must be installed by the setup script and answer its version question. Nothing here stands
// in for them, so a package missing from the list fails on a fresh machine.
struct Installed {
    const char* Name;
    std::optional<std::filesystem::path> Program;
    std::vector<std::string> Arguments;
    const char* Says; // how its version line starts
};

void ExpectAnswers(const Installed& program)
{
    SCOPED_TRACE(program.Name);
    ASSERT_TRUE(program.Program.has_value()) << program.Name << " is not installed";
    ChildProcess child(*program.Program, program.Arguments, false, true);
    const ChildExit exit = child.Wait();
    const std::string out = child.OutputText();
    EXPECT_TRUE(exit.Succeeded()) << "exit " << exit.Code << ", signal " << exit.Signal << ": " << child.ErrorText();
    EXPECT_NE(out.find_first_not_of(" \n"), std::string::npos) << "no version line";
    EXPECT_EQ(out.rfind(program.Says, 0), 0u) << out;
}

TEST(InstalledPrograms, TheFilePanelsToolIsFoundOnThePathAndAnswers)
{
    // The picker the editor builds, on the real PATH.
    const NativeFilePicker picker;
    const std::optional<std::filesystem::path> program = picker.Program();
    ASSERT_TRUE(program.has_value()) << NativeFilePicker::NoPicker;
    // zenity prints its bare version, kdialog its name first; either needs the display.
    ExpectAnswers({"the file panels' tool", program, {"--version"}, ""});
}

TEST(InstalledPrograms, TheFilmToolsAreWhereTheEditorLooksFirst)
{
    // The film export runs ffmpeg and its scripted check ffprobe from these paths.
    for (const Installed& program :
         {Installed{"ffmpeg", "/usr/bin/ffmpeg", {"-version"}, "ffmpeg version "},
          Installed{"ffprobe", "/usr/bin/ffprobe", {"-version"}, "ffprobe version "}}) {
        ASSERT_TRUE(std::filesystem::exists(*program.Program)) << program.Name << " is not installed";
        ExpectAnswers(program);
    }
}

} // namespace
} // namespace kitmoor
