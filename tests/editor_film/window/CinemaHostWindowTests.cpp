/*
 * Tests the film studio inside a scripted editor window: opening and recovery, file commands,
 * video export, input focus, the free camera and drawing. Studio starts the game and swaps its
 * file picker for a double with queued answers; choosing studio 1 then opens the stage and panel
 * that the tests inspect through CinemaHostState. Time has two sources: recovery periods run on
 * the game clock, which HalfSeconds advances by hand, while exports and keyboard focus are awaited
 * in real time, since another process or the window system sets their pace. Recovery files, the
 * panel's notice and the stage's Dirty flag are the main things checked.
 */
#include "editor/film/CinemaHostState.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/RenderTarget2D.h"
#include "platform/ChildProcess.h"
#include "shared/render/MapArtRenderer.h"
#include "platform/IFilePicker.h"
#include "support/Files.h"
#include "support/JsonWriter.h"
#include "support/OutOfMemory.h"
#include "tests/editor_article/AllocationProbe.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/VirtualPad.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <fstream>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The open and save panels, answering from queues; an empty queue is a cancelled panel.
class PickerDouble final : public IFilePicker {
public:
    std::optional<std::string> Body(std::string_view fileType) override
    {
        // Recorded before the queue is consulted, so a cancelled panel still leaves a trace, and
        // an empty list proves that no panel was opened.
        opened.emplace_back(fileType);
        return Next(bodies);
    }
    std::optional<std::string> Save(std::string_view suggestedName) override
    {
        suggested.emplace_back(suggestedName);
        return Next(saves);
    }

    std::deque<std::string> bodies;
    std::deque<std::string> saves;
    std::vector<std::string> opened;
    std::vector<std::string> suggested;

private:
    static std::optional<std::string> Next(std::deque<std::string>& queue)
    {
        // Answers are served first in, first out, each one once. A test queues one path per panel
        // it expects to be confirmed.
        if (queue.empty()) return std::nullopt;
        std::string next = queue.front();
        queue.pop_front();
        return next;
    }
};

class CinemaHostTest : public EditorGameTest {
protected:
    static void SetUpTestSuite() { ChildProcess::IgnoreBrokenPipes(); }

    // A scripted window with the picker double and the film studio opened through the selector.
    // The shipped garage: the stage builds every car's effects, which the small garage lacks.
    std::unique_ptr<CatalogEditorGame> Studio()
    {
        std::unique_ptr<CatalogEditorGame> game;
        try {
            // An IoError at start-up is read as having no display. It becomes a null game, which
            // callers must turn into a skip before using it.
            game = std::make_unique<CatalogEditorGame>(Start(true), clock_);
        } catch (const IoError&) {
            return nullptr;
        }
        game->InactiveSleepTime(TimeSpan::Zero);
        KeepScenariosOut(*game);
        game->RunOneFrame();
        auto picker = std::make_unique<PickerDouble>();
        // The context owns the picker from the next line on, so this plain pointer is good just
        // while the game and its picker live.
        panels = picker.get();
        game->Context().filePicker = std::move(picker);
        return game;
    }

    // The window shown and given the keyboard focus, which the window system hands over a moment
    // later; false when it never does.
    bool Focused(CatalogEditorGame& game)
    {
        game.Window().Show();
        SDL_RaiseWindow(game.Window().Handle());
        SDL_SetWindowInputFocus(game.Window().Handle());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Running a frame on each turn lets the game take in the window events that bring the
        // focus; sleeping alone would not deliver them.
        while (!game.Context().surface->WindowInput().Accepting()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Frames(game, 1);
        }
        return true;
    }

    static CinemaHostState& Host(CatalogEditorGame& game) { return game.CinemaHost(); }
    static CinemaSession& Stage(CatalogEditorGame& game) { return *game.CinemaHost().Cinema; }
    static CinemaPanel& Panel(CatalogEditorGame& game) { return *game.CinemaHost().panel; }

    // The active actor's take of `ticks` steps, driven straight ahead.
    static void Record(CatalogEditorGame& game, int ticks)
    {
        CinemaSession& stage = Stage(game);
        stage.StartRecording();
        Controls drive;
        drive.Throttle = 1.0f;
        // Steps of a sixtieth of a second at full throttle, with the time counted from zero: 20
        // ticks make about a third of a second of film.
        for (int i = 0; i < ticks; ++i) stage.Step(drive, 1.0f / 60.0f, i / 60.0, false);
        stage.Stop();
    }

    static std::string Bytes(const fs::path& path) { return Files::ReadAllText(path); }

    // Frames of half a second of game time each.
    void HalfSeconds(CatalogEditorGame& game, int count)
    {
        // With a fixed step, half a second would be split into many short updates. A variable step
        // hands the whole 500 ms to one frame, so 21 calls make 10.5 s, just past the ten-second
        // recovery period.
        game.IsFixedTimeStep(false);
        for (int i = 0; i < count; ++i) {
            clock_->Advance(TimeSpan::FromMilliseconds(500));
            game.RunOneFrame();
        }
    }

    // Frames until the export is forgotten; false past the deadline.
    bool ExportEnds(CatalogEditorGame& game, std::chrono::seconds limit = 180s)
    {
        // Measured on the real clock, because the encoder is a separate process that the game
        // clock does not drive.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (Host(game).CinemaExport) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Frames(game, 1);
        }
        return true;
    }

    fs::path Fake(const std::string& body)
    {
        // Numbered names let one test make several fakes. The path is handed straight to
        // findEncoder, so the file need not be called ffmpeg.
        const fs::path program = folder / ("ffmpeg-" + std::to_string(fakes++));
        Files::WriteAllText(program, "#!/bin/sh\n" + body + "\n");
        ::chmod(program.c_str(), 0755);
        return program;
    }

    PickerDouble* panels = nullptr;
    int fakes = 0;
};

// A macro and not a function, because GTEST_SKIP and ASSERT_TRUE return from the function they
// stand in, which has to be the test itself. It also declares the game in the test's own scope.
#define STUDIO_OR_SKIP(game)                                                                                     \
    auto game = Studio();                                                                                        \
    if (!game) GTEST_SKIP() << "No display to open a window on";                                               \
    game->ChooseStudio(1);                                                                                       \
    ASSERT_TRUE(game->Modes().filmStudio) << game->Context().carModel->Message()

// ---- First opening ----------------------------------------------------------------------------------

struct Unrecoverable {
    // Used as the suffix of the generated test name, so it must be unique and made of letters,
    // digits or underscores.
    const char* Name;
    std::string Text;
};

class CinemaFirstOpening : public CinemaHostTest, public ::testing::WithParamInterface<Unrecoverable> {};

TEST_P(CinemaFirstOpening, KeepsTheCopyAsPreviousAndStartsANewProject)
{
    // The macro is not used here: it would open the studio at once, and the damaged recovery must
    // be on disk before that first opening reads it.
    auto game = Studio();
    if (!game) GTEST_SKIP() << "No display to open a window on";
    const fs::path recovery = game->CinemaRecovery();
    fs::create_directories(recovery.parent_path());
    Files::WriteAllText(recovery, GetParam().Text);
    // Reading the file directly gives the exact reason, so the notice can be compared in full
    // without repeating the reader's wording here.
    const std::string reason = MessageOf<KitmoorError>([&] { CinemaProject::Read(recovery); });
    ASSERT_FALSE(reason.empty());

    game->ChooseStudio(1);
    EXPECT_EQ(Panel(*game).Notice, "No se pudo recuperar la sesión: " + reason + " Se conservó una copia .previous.");
    EXPECT_EQ(Bytes(recovery.string() + ".previous"), GetParam().Text);
    EXPECT_EQ(Stage(*game).Project.Name, "Mi película");
    // The new project is not marked unsaved, so a period passing with no edits gives no cause to
    // write over the recovery file.
    EXPECT_FALSE(Stage(*game).Dirty);
}

std::string InvalidProject()
{
    CinemaProject project;
    // Parameters are built before a test runs, when there is no game to ask for the current car,
    // so the selection comes from the helper.
    project.Actors.emplace_back(GarageSelection());
    // This limit alone makes a project invalid. Json() still turns it into text, which gives a
    // file that parses as JSON but is refused when read as a project.
    project.MaxSeconds = 2;
    return JsonWriter::Compact(project.Json().get());
}

INSTANTIATE_TEST_SUITE_P(Copies, CinemaFirstOpening,
                         ::testing::Values(Unrecoverable{"Corrupt", "{\"schema\": \"vokra-spyre-native-ci"},
                                           Unrecoverable{"Invalid", InvalidProject()}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CinemaHostTest, TheFirstOpeningRecoversTheLastProjectAndLaterOpeningsKeepTheStage)
{
    STUDIO_OR_SKIP(game);
    Stage(*game).Project.Name = "Persecución";
    Stage(*game).Dirty = true;
    // Leaving the studio writes the recovery of a dirty project at once, without waiting for the
    // period.
    game->ChooseStudio(0);
    EXPECT_FALSE(game->Modes().filmStudio);
    const fs::path recovery = game->CinemaRecovery();
    ASSERT_TRUE(fs::exists(recovery));
    const std::string saved = Bytes(recovery);

    // A later opening reads nothing; the stage is the same.
    CinemaSession* before = &Stage(*game);
    game->ChooseStudio(1);
    EXPECT_EQ(&Stage(*game), before);

    // A disposed and cleared stage opens as the first time did.
    CinemaHostState& host = Host(*game);
    host.panel.reset();
    host.Cinema->Dispose();
    host.Cinema.reset();
    // With the session gone, opening takes the first-time path again and reads back the file
    // written on leaving the studio.
    game->OpenCinema();
    EXPECT_EQ(Stage(*game).Project.Name, "Persecución");
    EXPECT_EQ(Panel(*game).Notice, "Se recuperó tu último proyecto local.");
    // Even a recovery that reads well is copied aside before work goes on.
    EXPECT_EQ(Bytes(recovery.string() + ".previous"), saved);
}

TEST_F(CinemaHostTest, ACopyAsideThatFailsIsSaidAndTheUnreadRecoveryIsNotWrittenOver)
{
    struct Case {
        const char* Name;
        std::string Text;
        bool Readable;
    };
    const Case cases[] = {{"readable", "", true}, {"corrupt", "{\"schema\": \"vokra-spyre-native-ci", false}};
    // Taken by value because the readable case fills in its text below, once a game exists to
    // supply the car selection.
    for (Case c : cases) {
        SCOPED_TRACE(c.Name);
        auto game = Studio();
        if (!game) GTEST_SKIP() << "No display to open a window on";
        if (c.Readable) {
            CinemaProject kept;
            kept.Name = "Persecución";
            kept.Actors.emplace_back(game->Context().carModel->Selection());
            c.Text = JsonWriter::Compact(kept.Json().get());
        }
        const fs::path recovery = game->CinemaRecovery();
        const fs::path previous = recovery.string() + ".previous";
        // Starts from an empty folder, without leftovers of the case before, such as the directory
        // that blocks the copy and that the readable case does not remove.
        fs::remove_all(recovery.parent_path());
        fs::create_directories(recovery.parent_path());
        Files::WriteAllText(recovery, c.Text);
        // A folder where the copy goes: the copy fails.
        fs::create_directories(previous);

        game->ChooseStudio(1);
        const std::string notice = Panel(*game).Notice;
        // The operating system's reason follows the colon and varies, so the test looks for this
        // beginning and not for the whole notice.
        const std::string uncopied = "No se pudo copiar " + recovery.string() + ": ";
        EXPECT_NE(notice.find(uncopied), std::string::npos) << notice;
        // The search text ends with a full stop to match the sentence that reports a copy kept.
        // That sentence must be absent when the copy failed.
        EXPECT_EQ(notice.find(".previous."), std::string::npos) << notice;
        if (c.Readable) {
            EXPECT_TRUE(notice.starts_with("Se recuperó tu último proyecto local. ")) << notice;
            EXPECT_EQ(Stage(*game).Project.Name, "Persecución");
        } else {
            EXPECT_TRUE(notice.starts_with("No se pudo recuperar la sesión: ")) << notice;
        }

        // The periodic write: over a file that was read it goes ahead; over an unread one it
        // waits until the copy aside succeeds.
        Stage(*game).Project.Name = "Nueva";
        Stage(*game).Dirty = true;
        // 21 half seconds make 10.5 s, enough for one period to end.
        HalfSeconds(*game, 21);
        if (c.Readable) {
            // The old contents were already loaded into the stage, so replacing the file loses
            // nothing, even without a copy.
            EXPECT_EQ(CinemaProject::Read(recovery).Name, "Nueva");
            continue;
        }
        // The unread file may be the last trace of the user's work, so it stays byte for byte.
        // Dirty stays set too, which is what makes the next period try again.
        EXPECT_EQ(Bytes(recovery), c.Text);
        EXPECT_TRUE(Stage(*game).Dirty);
        EXPECT_TRUE(Panel(*game).Notice.Text().starts_with("No se pudo guardar recuperación: " + uncopied)) << Panel(*game).Notice.Text();

        // The blocking directory is empty, so a plain remove is enough. After that the next period
        // can make the copy first and then write the new project.
        fs::remove(previous);
        HalfSeconds(*game, 21);
        EXPECT_EQ(Bytes(previous), c.Text);
        EXPECT_EQ(CinemaProject::Read(recovery).Name, "Nueva");
        EXPECT_FALSE(Stage(*game).Dirty);
    }
}

// ---- Recovery writes --------------------------------------------------------------------------------

TEST_F(CinemaHostTest, PeriodicRecoveryWritesEveryTenSecondsOfGameTimeOnlyWhileDirty)
{
    STUDIO_OR_SKIP(game);
    const fs::path recovery = game->CinemaRecovery();
    CinemaSession& stage = Stage(*game);
    stage.Project.Name = "Primera";
    stage.Dirty = true;
    // The window has run a sixtieth of a second; 19 more half seconds stay below 10 s.
    HalfSeconds(*game, 19);
    EXPECT_FALSE(fs::exists(recovery));
    HalfSeconds(*game, 1);
    ASSERT_TRUE(fs::exists(recovery));
    EXPECT_EQ(CinemaProject::Read(recovery).Name, "Primera");
    EXPECT_FALSE(stage.Dirty);

    stage.Project.Name = "Segunda";
    stage.Dirty = true;
    // Ten seconds after the last write, give or take the clock's rounding.
    HalfSeconds(*game, 19);
    EXPECT_EQ(CinemaProject::Read(recovery).Name, "Primera");
    // Two more frames bring the time since the last write to about 10.5 s, so a rounding error
    // cannot push the write past the check.
    HalfSeconds(*game, 2);
    EXPECT_EQ(CinemaProject::Read(recovery).Name, "Segunda");

    // Clean: nothing is written at the next period.
    fs::remove(recovery);
    // 11 s go by, more than a whole period. As the file was just deleted, a write of even the same
    // contents would show.
    HalfSeconds(*game, 22);
    EXPECT_FALSE(fs::exists(recovery));
}

TEST_F(CinemaHostTest, AnInvalidProjectIsRefusedAtThePeriodAndAtExitWithoutEscapingOrTouchingTheFile)
{
    STUDIO_OR_SKIP(game);
    const fs::path recovery = game->CinemaRecovery();
    CinemaSession& stage = Stage(*game);
    stage.Dirty = true;
    // Writes a valid recovery directly. Its bytes are the reference for showing that the two
    // refused writes below leave the file alone.
    game->RecoverCinema();
    const std::string saved = Bytes(recovery);

    stage.Project.MaxSeconds = 2;
    stage.Dirty = true;
    HalfSeconds(*game, 21);
    EXPECT_EQ(Panel(*game).Notice, "No se pudo guardar recuperación: Proyecto inválido.");
    EXPECT_TRUE(stage.Dirty);
    EXPECT_EQ(Bytes(recovery), saved);

    // Both refusals give the same text, so the notice is emptied to prove that the exit handler
    // sets it again.
    Panel(*game).Notice.clear();
    // Invokes the exit event without closing the window. An exception leaving a handler here would
    // cut the shutdown short, so the refusal has to end up in the notice.
    EXPECT_NO_THROW(game->Exiting.Invoke());
    EXPECT_EQ(Panel(*game).Notice, "No se pudo guardar recuperación: Proyecto inválido.");
    EXPECT_TRUE(stage.Dirty);
    EXPECT_EQ(Bytes(recovery), saved);
}

// A save that runs out of memory, wherever it runs, says so, keeps the files it would have
// replaced and leaves the project unsaved for the next opportunity: the recovery at its period,
// at a pause and at exit, and the save command.
TEST_F(CinemaHostTest, ASaveThatRunsOutOfMemoryKeepsTheFilesWhereverItRuns)
{
    STUDIO_OR_SKIP(game);
    const fs::path recovery = game->CinemaRecovery();
    CinemaSession& stage = Stage(*game);
    // Long enough that the take's text is the first block of 48 KiB or more these calls ask for.
    Record(*game, 200);
    game->RecoverCinema();
    const std::string saved = Bytes(recovery);
    const fs::path chosen = folder / "anterior.cinema.json";
    Files::WriteAllText(chosen, "anterior");
    stage.Project.Name = "Sin memoria";
    stage.Dirty = true;

    // The probe lives just as long as the lambda, so the checks that follow can allocate freely.
    // Returning Failed() matters: if no block reached 49152 bytes, nothing would have been refused
    // and the test would prove nothing.
    const auto starved = [&](const std::function<void()>& run) {
        const AllocationProbe probe(1, 48 * 1024);
        run();
        return probe.Failed();
    };
    struct Opportunity {
        const char* Name;
        // Runs before the probe exists, so that setting up the state cannot use up the one failure
        // meant for the save.
        std::function<void()> Prepare;
        std::function<void()> Run;
    };
    const std::vector<Opportunity> opportunities{
        // What the period runs: a whole frame makes large blocks of its own.
        {"period", [] {}, [&] { game->RecoverCinema(); }},
        {"pause", [&] { stage.Play(); }, [&] { game->PauseCinema(); }},
        {"exit", [] {}, [&] { game->Exiting.Invoke(); }},
    };
    for (const Opportunity& opportunity : opportunities) {
        opportunity.Prepare();
        // The three cases expect the same notice, so one left over from the previous case would
        // hide a silent failure.
        Panel(*game).Notice.clear();
        EXPECT_TRUE(starved(opportunity.Run)) << opportunity.Name;
        EXPECT_EQ(Panel(*game).Notice, std::string("No se pudo guardar recuperación: ") + OutOfMemoryError::SaveMessage)
            << opportunity.Name;
        EXPECT_TRUE(stage.Dirty) << opportunity.Name;
        EXPECT_EQ(Bytes(recovery), saved) << opportunity.Name;
    }

    panels->saves.push_back(chosen.string());
    std::string refusal;
    // The save command reports by throwing to its caller, unlike the recovery writes above, which
    // put their failure in the notice. The message is caught inside the probed call and kept in a
    // variable outside it.
    EXPECT_TRUE(starved([&] { refusal = MessageOf<IoError>([&] { game->CinemaCommand("save"); }); }));
    EXPECT_EQ(refusal, OutOfMemoryError::SaveMessage);
    EXPECT_EQ(Bytes(chosen), "anterior");
    EXPECT_EQ(Bytes(recovery), saved);
    EXPECT_TRUE(stage.Dirty);

    // With memory available again the same project is written, which shows that the failed
    // attempts did not damage it.
    game->RecoverCinema();
    EXPECT_EQ(CinemaProject::Read(recovery).Name, "Sin memoria");
    EXPECT_FALSE(stage.Dirty);
}

TEST_F(CinemaHostTest, ARecoveryFolderThatCannotBeMadeIsRetriedAtTheNextPeriod)
{
    STUDIO_OR_SKIP(game);
    const fs::path recovery = game->CinemaRecovery();
    // A file where the folder goes: nothing can be written below it, even as root.
    fs::create_directories(recovery.parent_path().parent_path());
    Files::WriteAllText(recovery.parent_path(), "not a folder");
    Stage(*game).Dirty = true;
    HalfSeconds(*game, 21);
    EXPECT_EQ(Panel(*game).Notice.Text().rfind("No se pudo guardar recuperación: ", 0), 0u) << Panel(*game).Notice.Text();
    EXPECT_TRUE(Stage(*game).Dirty);

    // The test clears the obstacle but does not make the folder. The next recovery write has to
    // create it.
    fs::remove(recovery.parent_path());
    // Twenty more frames bring the game time to about 20.5 s, past the end of a second period.
    HalfSeconds(*game, 20);
    EXPECT_TRUE(fs::exists(recovery));
    EXPECT_FALSE(Stage(*game).Dirty);
}

// ---- Commands ----------------------------------------------------------------------------------------

TEST_F(CinemaHostTest, NewWhileDirtyKeepsTheUnsavedProjectAndTheOldRecoveryBeforeStartingOver)
{
    STUDIO_OR_SKIP(game);
    const fs::path recovery = game->CinemaRecovery();
    CinemaSession& stage = Stage(*game);
    stage.Project.Name = "Guardada";
    stage.Dirty = true;
    game->RecoverCinema();
    // Holds the recovery named "Guardada", which differs from the unsaved project in the stage, so
    // the checks can tell which of the two went where.
    const std::string old = Bytes(recovery);
    stage.Project.Name = "Sin guardar";
    stage.Dirty = true;
    const CinemaPanel* before = &Panel(*game);

    // Three versions must end in three places: the unsaved project in a dated session file, the
    // old recovery in .previous, and the fresh project in the recovery itself.
    game->CinemaCommand("new");
    std::vector<fs::path> sessions;
    for (const auto& entry : fs::directory_iterator(recovery.parent_path()))
        if (entry.path().filename().string().starts_with("sesion-")) sessions.push_back(entry.path());
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].extension(), ".json");
    // "sesion-" + yyyyMMdd-HHmmss-fff + ".json"
    EXPECT_EQ(sessions[0].filename().string().size(), std::string("sesion-20261217-171500-123.json").size());
    EXPECT_EQ(CinemaProject::Read(sessions[0]).Name, "Sin guardar");
    EXPECT_EQ(Bytes(recovery.string() + ".previous"), old);
    EXPECT_EQ(CinemaProject::Read(recovery).Name, "Mi película");
    // Read through the reference taken before the command, so "new" has to reload this session in
    // place; the panel, by contrast, is replaced.
    EXPECT_EQ(stage.Project.Name, "Mi película");
    EXPECT_NE(&Panel(*game), before);
}

TEST_F(CinemaHostTest, SaveWritesTheChosenFileAndTheRecoveryAndACancelledPanelDoesNothing)
{
    STUDIO_OR_SKIP(game);
    const fs::path recovery = game->CinemaRecovery();
    CinemaSession& stage = Stage(*game);
    stage.Project.Name = "Final";
    stage.Dirty = true;

    // No answer is queued, so this panel counts as cancelled: the name was suggested, but nothing
    // is written and Dirty stays.
    game->CinemaCommand("save");
    EXPECT_EQ(panels->suggested, std::vector<std::string>{"pelicula.cinema.json"});
    EXPECT_TRUE(stage.Dirty);
    EXPECT_FALSE(fs::exists(recovery));

    // The films folder does not exist yet, so the save also has to create the parent of the chosen
    // file.
    const fs::path chosen = folder / "films" / "final.cinema.json";
    panels->saves.push_back(chosen.string());
    game->CinemaCommand("save");
    EXPECT_EQ(CinemaProject::Read(chosen).Name, "Final");
    EXPECT_EQ(Bytes(recovery), Bytes(chosen));
    EXPECT_FALSE(stage.Dirty);
    EXPECT_EQ(Panel(*game).Notice, "Proyecto guardado: " + chosen.string());
}

TEST_F(CinemaHostTest, RestoreWithoutACopyAndOpenOnAnInvalidFileChangeNothing)
{
    STUDIO_OR_SKIP(game);
    const fs::path recovery = game->CinemaRecovery();
    // No recovery has been written so far, so the command refuses with a message and leaves the
    // stage as it was.
    EXPECT_EQ(MessageOf<IoError>([&] { game->CinemaCommand("restore"); }), "Todavía no hay una recuperación local.");

    CinemaSession& stage = Stage(*game);
    stage.Project.Name = "Intacta";
    stage.Dirty = true;
    const CinemaPanel* before = &Panel(*game);
    const fs::path invalid = folder / "roto.json";
    Files::WriteAllText(invalid, InvalidProject());
    panels->bodies.push_back(invalid.string());
    // The file is checked before it replaces anything: the name, the Dirty flag and the panel
    // object below are those from before the command.
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { game->CinemaCommand("open"); }), "Proyecto inválido.");
    EXPECT_EQ(panels->opened, std::vector<std::string>{"json"});
    EXPECT_EQ(stage.Project.Name, "Intacta");
    EXPECT_TRUE(stage.Dirty);
    EXPECT_EQ(&Panel(*game), before);
    // Not even the recovery folder was made, so neither refused command wrote anything there.
    EXPECT_FALSE(fs::exists(recovery.parent_path()));

    // A cancelled open panel does nothing either.
    game->CinemaCommand("open");
    EXPECT_EQ(stage.Project.Name, "Intacta");
}

TEST_F(CinemaHostTest, BackOnTheHomeTheFilmsLastLineIsTheNewest)
{
    STUDIO_OR_SKIP(game);
    Frames(*game, 1);
    CinemaProject project;
    project.Name = "Soltada";
    project.Actors.emplace_back(game->Context().carModel->Selection());
    const fs::path file = folder / "soltada.cinema.json";
    project.Save(file);
    // An older line from elsewhere in the editor. The home has one status line, and the film's
    // later notice must win over this one.
    game->Context().notice = "Copia creada como borrador local.";
    game->FileDrop({file.string()});
    Frames(*game, 1);
    ASSERT_EQ(Panel(*game).Notice, "Proyecto abierto: soltada.cinema.json");

    game->ChooseStudio(0);
    ASSERT_FALSE(game->Modes().filmStudio);
    Frames(*game, 1);
    EXPECT_EQ(game->HomeStatusLine(), "Proyecto abierto: soltada.cinema.json");
}

TEST_F(CinemaHostTest, OneDroppedProjectOpensInTheStudioAndTwoDoNothing)
{
    STUDIO_OR_SKIP(game);
    CinemaProject project;
    project.Name = "Soltada";
    project.Actors.emplace_back(game->Context().carModel->Selection());
    const fs::path file = folder / "soltada.cinema.json";
    project.Save(file);

    // Naming the same valid file twice shows that the count decides, not the contents: two paths
    // are neither opened nor passed on to the car import.
    game->FileDrop({file.string(), file.string()});
    Frames(*game, 1);
    EXPECT_EQ(Stage(*game).Project.Name, "Mi película");
    EXPECT_FALSE(game->Context().pendingImport.has_value());

    game->FileDrop({file.string()});
    // In the studio the drop does not become a car import. The project is opened by the next
    // frame, not inside FileDrop.
    EXPECT_FALSE(game->Context().pendingImport.has_value());
    Frames(*game, 1);
    EXPECT_EQ(Stage(*game).Project.Name, "Soltada");
    EXPECT_EQ(Panel(*game).Notice, "Proyecto abierto: soltada.cinema.json");
    // Opening a project also writes it to the recovery, so it is there before the first edit.
    EXPECT_EQ(CinemaProject::Read(game->CinemaRecovery()).Name, "Soltada");

    // A file that is not a project: its message alone, nothing changes.
    const fs::path invalid = folder / "roto.json";
    Files::WriteAllText(invalid, InvalidProject());
    game->FileDrop({invalid.string()});
    Frames(*game, 1);
    EXPECT_EQ(Panel(*game).Notice, "Proyecto inválido.");
    EXPECT_EQ(Stage(*game).Project.Name, "Soltada");

    // Outside the studio a drop stays the car import's.
    game->ChooseStudio(0);
    game->FileDrop({file.string()});
    EXPECT_FALSE(Host(*game).DroppedFile.has_value());
    EXPECT_EQ(game->Context().pendingImport, file.string());
}

// ---- Export --------------------------------------------------------------------------------------------

TEST_F(CinemaHostTest, WithoutAnEncoderTheExportSaysSoAndOpensNoSavePanel)
{
    STUDIO_OR_SKIP(game);
    Record(*game, 30);
    // An empty search path and an empty list of further places find no encoder, even on a machine
    // that has ffmpeg installed.
    Host(*game).findEncoder = [] { return CinemaVideo::FindEncoder("", {}); };
    EXPECT_EQ(MessageOf<IoError>([&] { game->CinemaCommand("video"); }), CinemaVideo::NotInstalled);
    // The encoder is looked for before the panel opens, so the user is not asked for a file name
    // that could not be used.
    EXPECT_TRUE(panels->suggested.empty());
    EXPECT_FALSE(Host(*game).CinemaExport);
}

TEST_F(CinemaHostTest, TheRealEncoderSavesTheVideoAndTheStudioGoesBackToTheStart)
{
    // Checked before the studio is opened, so a machine without the program skips without starting
    // a window.
    if (!fs::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "No ffmpeg in /usr/bin";
    STUDIO_OR_SKIP(game);
    Record(*game, 20);
    const fs::path output = folder / "out" / "pelicula.mp4";
    fs::create_directories(output.parent_path());
    panels->saves.push_back(output.string());
    game->CinemaCommand("video");
    EXPECT_EQ(panels->suggested, std::vector<std::string>{"pelicula.mp4"});
    ASSERT_TRUE(Host(*game).CinemaExport);
    EXPECT_EQ(Panel(*game).Notice, "Exportando video con audio\u2026 Esc para cancelar.");
    ASSERT_TRUE(ExportEnds(*game));
    EXPECT_EQ(Panel(*game).Notice, "Video guardado: " + output.string());
    EXPECT_TRUE(fs::is_regular_file(output));
    EXPECT_GT(fs::file_size(output), 0u);
    // The export moves the stage through the film, so the time must be put back to zero when it
    // ends.
    EXPECT_EQ(Stage(*game).Time, 0.0);
}

TEST_F(CinemaHostTest, AnEncoderKilledByASignalIsAFailedExportNotASavedOne)
{
    STUDIO_OR_SKIP(game);
    Record(*game, 20);
    // The script kills its own shell, since $$ is that shell's process id. The process therefore
    // ends by signal 9 and not through an exit call with a status.
    const fs::path program = Fake("kill -9 $$");
    Host(*game).findEncoder = [program] { return program; };
    const fs::path output = folder / "out" / "pelicula.mp4";
    fs::create_directories(output.parent_path());
    Files::WriteAllText(output, "original");
    panels->saves.push_back(output.string());
    game->CinemaCommand("video");
    ASSERT_TRUE(ExportEnds(*game, 60s));
    EXPECT_EQ(Panel(*game).Notice.Text().rfind("No se pudo exportar: ", 0), 0u) << Panel(*game).Notice.Text();
    // Some reason must follow the prefix, although a signal leaves no error text from the encoder
    // itself.
    EXPECT_GT(Panel(*game).Notice.Text().size(), std::string("No se pudo exportar: ").size());
    // The earlier file at the same path must outlive a failed export, so output cannot replace it
    // before the encoder has succeeded.
    EXPECT_EQ(Bytes(output), "original");
}

TEST_F(CinemaHostTest, ACancelledExportKeepsTheOldFileAndUnloadingLeavesNoWorkFolder)
{
    STUDIO_OR_SKIP(game);
    Record(*game, 20);
    // An encoder that takes every frame and never ends on its own.
    const fs::path program = Fake("cat > /dev/null; sleep 30");
    Host(*game).findEncoder = [program] { return program; };
    const fs::path out = folder / "out";
    const fs::path output = out / "pelicula.mp4";
    fs::create_directories(out);
    Files::WriteAllText(output, "original");
    panels->saves.push_back(output.string());
    game->CinemaCommand("video");
    ASSERT_TRUE(Host(*game).CinemaExport);
    // A few frames put the export well under way, so the cancel meets a running encoder and a work
    // folder in use.
    Frames(*game, 3);

    // Esc as the devices give it.
    game->Context().keyboard = KeyboardState{Keys::Escape};
    game->UpdateCinema(GameTime(TimeSpan::FromSeconds(1.0), TimeSpan::FromMilliseconds(16.0), false));
    EXPECT_FALSE(Host(*game).CinemaExport);
    EXPECT_EQ(Panel(*game).Notice, "Exportación cancelada. El archivo anterior se conserva.");
    const auto workFolders = [&] {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& entry : fs::directory_iterator(out)) n += entry.path().filename().string().starts_with(".cinema-");
        return n;
    };
    // Closing the window waits for the cancel's clean-up.
    Push(SDL_QUIT);
    // Run handles the queued quit event and returns once the game has closed, so the folder can be
    // examined directly afterwards without polling.
    game->Run();
    EXPECT_EQ(Bytes(output), "original");
    EXPECT_EQ(workFolders(), 0);
}

TEST_F(CinemaHostTest, TheExportWritesTheFramesTheStageDrawsAtTheFilmClock)
{
    STUDIO_OR_SKIP(game);
    CinemaSession& stage = Stage(*game);
    Record(*game, 6);
    // At a quarter of the speed, these 0.04 s of film last 0.16 s of real time: 9.6 frames at 60 a
    // second instead of 2.4. The frame count checked at the end rests on this surplus of about
    // seven.
    CinemaTime slow;
    slow.Start = 0.02;
    slow.End = 0.06;
    slow.Speed = 0.25f;
    stage.Project.Times.push_back(slow);
    // Leaves the stage at the end of the film, so an export that began at the current time instead
    // of zero would fail the comparison.
    stage.Seek(stage.Project.Duration(), false, 0.0);
    // A first pass that keeps the raw frames; the second pass fails, which ends the export.
    const fs::path frames = folder / "frames.raw";
    // The raw frames go to the test's own folder and not the export's work folder, so the clean-up
    // after the failed second pass does not take them.
    const fs::path program = Fake("case \"$*\" in *rawvideo*) cat > '" + frames.string() + "' ;; *) exit 1 ;; esac");
    Host(*game).findEncoder = [program] { return program; };
    fs::create_directories(folder / "out");
    panels->saves.push_back((folder / "out" / "pelicula.mp4").string());
    game->CinemaCommand("video");
    ASSERT_TRUE(ExportEnds(*game, 120s));

    // The same clocks: 1/60 s of real time a frame, slowed inside the segment.
    constexpr int Width = 1920;
    constexpr int Height = 1080;
    GraphicsDevice& device = game->GraphicsDevice();
    RenderTarget2D target(device, Width, Height, false, SurfaceFormat::Color, DepthFormat::Depth24, 0,
                          RenderTargetUsage::DiscardContents);
    std::vector<Color> pixels(static_cast<std::size_t>(Width) * Height);
    // Four bytes a pixel: 1920 x 1080 x 4 = 8294400 bytes, exactly one frame of the raw file.
    std::vector<char> written(pixels.size() * 4);
    std::ifstream raw(frames, std::ios::binary);
    int count = 0;
    bool asymmetric = false;
    // The test on count gives even an empty film one frame. The 1e-8 keeps a rounding error at the
    // end from adding another. Advance moves the film by 1/60 s outside the slow segment and by
    // 1/240 s inside it.
    for (double t = 0.0; count == 0 || t < stage.Project.Duration() - 1e-8; t = stage.Project.Advance(t, 1.0 / 60.0)) {
        SCOPED_TRACE(count);
        stage.Seek(t, false, 0.0);
        device.SetRenderTarget(&target);
        device.Clear(ClearOptions::Target | ClearOptions::DepthBuffer,
                     MapArtRenderer::Background(stage.Project.Map.value_or("practice")), 1.0f, 0);
        stage.Draw(*game->Context().primitives, 16.0f / 9.0f);
        device.SetRenderTarget(nullptr);
        target.GetData(pixels);
        ASSERT_TRUE(raw.read(written.data(), static_cast<std::streamsize>(written.size())));
        // Differences are summed over the 2073600 pixels and checked once, so a wrong frame gives
        // one failure and not millions.
        std::size_t differing = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const Color& p = pixels[i];
            const auto* w = reinterpret_cast<const unsigned char*>(&written[i * 4]);
            differing += p.R != w[0] || p.G != w[1] || p.B != w[2] || p.A != w[3];
        }
        EXPECT_EQ(differing, 0u);
        // Compares the first and last pixels of the picture, which lie in opposite corners. One
        // frame where they differ is enough.
        asymmetric = asymmetric || !(pixels.front() == pixels.back());
        ++count;
    }
    // Slowed to a quarter for 0.04 s of film: more frames than the film's 60 a second.
    EXPECT_GT(count, static_cast<int>(stage.Project.Duration() * 60.0) + 3);
    EXPECT_TRUE(asymmetric) << "the picture's top and bottom are alike, so a flip would pass";
    // Nothing may follow the last expected frame: the loop alone would not notice surplus frames
    // in the file.
    EXPECT_EQ(raw.peek(), std::char_traits<char>::eof());
}

TEST_F(CinemaHostTest, WhileDrivingTheLettersLeaveThePanelFocusAndEscLeavesTheScene)
{
    STUDIO_OR_SKIP(game);
    CinemaPanel& panel = Panel(*game);
    EditorContext& c = game->Context();
    const GameTime frame(TimeSpan::FromSeconds(1.0), TimeSpan::FromMilliseconds(16.0), false);
    // This frame's keys, as the devices would give them, then a frame with none.
    const auto tap = [&](Keys key) {
        c.keyboard = KeyboardState{key};
        game->UpdateCinema(frame);
        c.keyboard = KeyboardState{};
        game->UpdateCinema(frame);
    };
    // A press over the stage gives the scene the focus; from then on the letters belong to driving
    // and not to the panel.
    panel.Update(MenuInput::PointedAt({500.0f, 300.0f}, true, false));
    ASSERT_TRUE(panel.SceneFocus);
    const std::int32_t focus = panel.Focus;
    for (const Keys key : {Keys::W, Keys::A, Keys::S, Keys::D, Keys::Space}) tap(key);
    EXPECT_EQ(panel.Focus, focus);
    EXPECT_TRUE(panel.SceneFocus);
    // Space was among the keys tapped, so it must not have started playback or recording either.
    EXPECT_EQ(Stage(*game).Mode, CinemaModes::Review);
    tap(Keys::Escape);
    EXPECT_FALSE(panel.SceneFocus);
    // One press of Esc does one thing: it leaves the scene without also opening a dialog.
    EXPECT_FALSE(c.choiceDialog.IsOpen());

    // Out of the scene the same letter walks the focus.
    tap(Keys::S);
    EXPECT_NE(panel.Focus, focus);
}

TEST_F(CinemaHostTest, HoldingFFiresOnceOnTheFrameItWentDown)
{
    STUDIO_OR_SKIP(game);
    CinemaSession& stage = Stage(*game);
    EditorContext& c = game->Context();
    ASSERT_TRUE(Focused(*game)) << "the window never got the keyboard focus";
    stage.Rehearse();
    // Plenty of charges, so that a held key failing to fire again cannot be put down to having run
    // out.
    stage.Arena.Player->FireCharges = 10;
    Panel(*game).Update(MenuInput::PointedAt({500.0f, 300.0f}, true, false));
    ASSERT_TRUE(Panel(*game).SceneFocus);
    // Frames a little longer than a tick, so that each one steps the arena.
    const GameTime frame(TimeSpan::FromSeconds(1.0), TimeSpan::FromMilliseconds(20.0), false);
    const std::uint64_t before = stage.Arena.LastShotSerial;
    c.keyboard = KeyboardState{Keys::F};
    game->UpdateCinema(frame);
    EXPECT_EQ(stage.Arena.LastShotSerial, before + 1) << "the press fires on its own frame";
    // Five more frames of 20 ms make 100 ms, about six ticks of a sixtieth, all with F still down.
    for (int i = 0; i < 5; ++i) game->UpdateCinema(frame);
    EXPECT_EQ(stage.Arena.LastShotSerial, before + 1) << "a held F fires again";
    // Let go and pressed again, it fires again.
    c.keyboard = KeyboardState{};
    game->UpdateCinema(frame);
    c.keyboard = KeyboardState{Keys::F};
    game->UpdateCinema(frame);
    EXPECT_EQ(stage.Arena.LastShotSerial, before + 2);
}

TEST_F(CinemaHostTest, ThePadsStartLeavesTheSceneOnceForEachPress)
{
    STUDIO_OR_SKIP(game);
    VirtualPad pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    ASSERT_TRUE(Focused(*game)) << "the window never got the keyboard focus";
    CinemaPanel& panel = Panel(*game);
    // An ASSERT inside a lambda leaves just the lambda. The test itself goes on after a failed
    // one, though the failure is recorded.
    const auto enter = [&] {
        panel.Update(MenuInput::PointedAt({500.0f, 300.0f}, true, false));
        ASSERT_TRUE(panel.SceneFocus);
    };
    enter();
    pad.Hold(SDL_CONTROLLER_BUTTON_START, true);
    Frames(*game, 1);
    // Makes sure the press reached the window's input, so a failure on the next line points to the
    // panel and not to the virtual device.
    ASSERT_TRUE(game->Context().surface->WindowInput().Pad().IsButtonDown(Buttons::Start));
    EXPECT_FALSE(panel.SceneFocus);
    // Held on, it is no second press.
    enter();
    Frames(*game, 2);
    EXPECT_TRUE(panel.SceneFocus);
    // A frame has to see the button up before the next press can count as new, hence one frame
    // after each change.
    pad.Hold(SDL_CONTROLLER_BUTTON_START, false);
    Frames(*game, 1);
    pad.Hold(SDL_CONTROLLER_BUTTON_START, true);
    Frames(*game, 1);
    EXPECT_FALSE(panel.SceneFocus);
    pad.Hold(SDL_CONTROLLER_BUTTON_START, false);
    Frames(*game, 1);
}

TEST_F(CinemaHostTest, ACharacterOutsideTheBasicPlaneLeavesTheFieldAsItWas)
{
    STUDIO_OR_SKIP(game);
    CinemaPanel& panel = Panel(*game);
    panel.Activate(CinemaPanel::MaxSecondsId);
    ASSERT_EQ(panel.Modal, "text");
    // The entry holds UTF-16 units. The emoji typed below lies above U+FFFF and would need two of
    // them, D83D and DE00, so the field has to refuse it whole.
    const std::u16string shown = panel.Entry;
    ASSERT_FALSE(shown.empty());
    game->TextInput(U'\U0001F600');
    EXPECT_EQ(panel.Entry, shown);
    EXPECT_TRUE(panel.Fresh) << "the field took it for typing";
    game->TextInput(U'7');
    // While Fresh is set the first accepted character replaces the shown value. A plain "7"
    // therefore also proves that the refused emoji did not clear the flag.
    EXPECT_EQ(panel.Entry, u"7");
    game->TextInput(U'\U0001F600');
    EXPECT_EQ(panel.Entry, u"7");
}

// ---- Free camera -----------------------------------------------------------------------------------------

class CinemaCameraTest : public CinemaHostTest {
protected:
    // The window pixel of a logical point.
    static Point Pixel(const CatalogEditorGame& game, float x, float y)
    {
        // The 1280 by 800 layout is scaled to fit and centred. In a 1600 by 800 window the scale
        // is min(1.25, 1) = 1 and the left margin 160, so the logical point (700, 350) lies at
        // pixel (860, 350).
        const Point window = game.Context().surface->WindowSize();
        const float scale = std::min(window.X / 1280.0f, window.Y / 800.0f);
        const float left = (window.X - 1280.0f * scale) / 2.0f;
        const float top = (window.Y - 800.0f * scale) / 2.0f;
        return {static_cast<int>(left + x * scale), static_cast<int>(top + y * scale)};
    }
    static MouseState Mouse(Point at, bool left = false, bool right = false, int wheel = 0)
    {
        MouseState mouse;
        mouse.X = at.X;
        mouse.Y = at.Y;
        mouse.ScrollWheelValue = wheel;
        mouse.LeftButton = left ? ButtonState::Pressed : ButtonState::Released;
        mouse.RightButton = right ? ButtonState::Pressed : ButtonState::Released;
        return mouse;
    }
    static float Yaw(const CinemaPose& pose)
    {
        // Measured from the target to the camera: 0 when the camera stands on the +Z side, growing
        // towards +X.
        const Vector3 d = pose.Position - pose.Target;
        return std::atan2(d.X, d.Z);
    }
    static float Pitch(const CinemaPose& pose)
    {
        // Positive when the camera is above the target. The two points must differ, since the
        // height is divided by the distance.
        const Vector3 d = pose.Position - pose.Target;
        return std::asin(d.Y / d.Length());
    }
    static float Distance(const CinemaPose& pose) { return (pose.Position - pose.Target).Length(); }
};

TEST_F(CinemaCameraTest, ADragOverTheStageTurnsByItsFactorAndOffTheStageItDoesNot)
{
    STUDIO_OR_SKIP(game);
    CinemaSession& stage = Stage(*game);
    // Yaw and pitch both start at 0 and the distance is 10, so the angles read afterwards are
    // exactly what the drag added.
    stage.FreePose = {{0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, 58.0f};
    const Point start = Pixel(*game, 700, 350);
    // The camera turns by the difference from the previous mouse state, so the test must set where
    // the drag comes from, with the button already down.
    Host(*game).previousMouse = Mouse(start, true);
    const Point moved{start.X + 50, start.Y + 20};
    // Zero elapsed time and no keys leave the mouse as the one cause of movement.
    game->MoveCinemaCamera(0.0f, {}, Mouse(moved, true), {});
    // The factor applies to window pixels: 50 across give 0.3 radians of yaw, and 20 down give
    // 0.12 of pitch.
    EXPECT_NEAR(Yaw(stage.FreePose), 50 * 0.006f, 1e-4f);
    EXPECT_NEAR(Pitch(stage.FreePose), 20 * 0.006f, 1e-4f);
    EXPECT_NEAR(Distance(stage.FreePose), 10.0f, 1e-3f);

    // Over the panel's column the same drag leaves the pose.
    const CinemaPose kept = stage.FreePose;
    const Point off = Pixel(*game, 100, 350);
    Host(*game).previousMouse = Mouse(off, true);
    // The wheel turns as well here, so the unchanged position shows that zooming is ignored off
    // the stage too.
    game->MoveCinemaCamera(0.0f, {}, Mouse({off.X + 50, off.Y + 20}, true, false, 500), {});
    EXPECT_LT(Vector3::Distance(stage.FreePose.Position, kept.Position), 1e-4f);
    EXPECT_EQ(stage.FreePose.Target, kept.Target);
}

TEST_F(CinemaCameraTest, PitchAndZoomStayWithinTheirLimits)
{
    STUDIO_OR_SKIP(game);
    CinemaSession& stage = Stage(*game);
    struct Case {
        const char* Name;
        float From;
        float To;
        int Wheel;
        float Pitch;
        float Distance;
    };
    // 400 pixels of drag are 2.4 radians; both ends lie over the stage.
    for (const Case& c : {Case{"up and far", 150, 550, -100000, 1.5f, 120.0f},
                          Case{"down and near", 550, 150, 100000, -1.5f, 0.15f}}) {
        SCOPED_TRACE(c.Name);
        stage.FreePose = {{0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, 58.0f};
        Host(*game).previousMouse = Mouse(Pixel(*game, 700, c.From), true);
        // The previous state has its wheel at 0, so the whole of c.Wheel counts as movement:
        // negative zooms out, positive zooms in.
        game->MoveCinemaCamera(0.0f, {}, Mouse(Pixel(*game, 700, c.To), true, false, c.Wheel), {});
        // Starting from 0, the pitch meets its limit of 1.5 after 250 window pixels. That is just
        // short of a right angle (about 1.571), where the camera would stand straight above or
        // below its target.
        EXPECT_NEAR(Pitch(stage.FreePose), c.Pitch, 1e-3f);
        // The tolerance grows with the distance: 0.12 at the far limit of 120, and 0.00015 at the
        // near limit of 0.15.
        EXPECT_NEAR(Distance(stage.FreePose), c.Distance, c.Distance * 1e-3f);
    }
}

TEST_F(CinemaCameraTest, ShiftMovesTheTargetFourTimesFaster)
{
    STUDIO_OR_SKIP(game);
    CinemaSession& stage = Stage(*game);
    // A point off the stage, with no button held, keeps the mouse from adding to what the keys do.
    const Point off = Pixel(*game, 100, 350);
    for (const auto& [keys, speed] : {std::pair{KeyboardState{Keys::W}, 3.0f},
                                       std::pair{KeyboardState{Keys::W, Keys::LeftShift}, 12.0f}}) {
        stage.FreePose = {{0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, 58.0f};
        Host(*game).previousMouse = Mouse(off);
        game->MoveCinemaCamera(0.5f, keys, Mouse(off), {});
        // Looking down −Z, forward is −Z.
        EXPECT_NEAR(stage.FreePose.Target.Z, -0.5f * speed, 1e-4f);
        // The camera travels with its target, from 10 to 8.5, or to 4 with Shift, so the distance
        // between them stays 10.
        EXPECT_NEAR(stage.FreePose.Position.Z, 10.0f - 0.5f * speed, 1e-3f);
    }
}

// ---- Drawing ---------------------------------------------------------------------------------------------

TEST_F(CinemaHostTest, TheExportOverlayIsDrawnOverTheStudio)
{
    STUDIO_OR_SKIP(game);
    Record(*game, 20);
    // An encoder that does not finish keeps the export running, so the overlay is still up when
    // the pixel is read.
    const fs::path program = Fake("cat > /dev/null; sleep 30");
    Host(*game).findEncoder = [program] { return program; };
    fs::create_directories(folder / "out");
    panels->saves.push_back((folder / "out" / "pelicula.mp4").string());
    game->CinemaCommand("video");
    Frames(*game, 2);
    const Color inside = UiPixel(*game, 640, 470);
    // A tolerance of 3 on each channel allows for rounding when the overlay is blended over the
    // studio.
    EXPECT_NEAR(inside.R, 21, 3);
    EXPECT_NEAR(inside.G, 17, 3);
    EXPECT_NEAR(inside.B, 38, 3);
    // Ends the export here, as it would otherwise wait on a fake encoder that sleeps for 30 s.
    Host(*game).ForgetExport();
}

TEST_F(CinemaHostTest, TheCleanPreviewDrawsTheStageOverTheWholeAreaUnderTheBand)
{
    STUDIO_OR_SKIP(game);
    Record(*game, 20);
    Panel(*game).Activate(CinemaPanel::PreviewId);
    ASSERT_TRUE(Panel(*game).CleanPreview);
    Frames(*game, 1);
    const Color background = MapArtRenderer::Background(Stage(*game).Project.Map.value_or(""));
    // Both side columns lie outside the studio's stage rectangle and inside the preview's area.
    for (const int x : {6, 1274}) {
        SCOPED_TRACE(x);
        // Counts the samples that differ from the plain background. Heights from 60 to 720 in
        // steps of 20 give 34 samples a column, so at least 26 must show scenery; a few may fall
        // on empty background.
        int scene = 0;
        int samples = 0;
        for (int y = 60; y < 740; y += 20, ++samples) scene += !(UiPixel(*game, x, y) == background);
        EXPECT_GT(scene, samples * 3 / 4);
    }
    // Below the area nothing of the stage is drawn.
    EXPECT_EQ(UiPixel(*game, 640, 790), background);
}

} // namespace
} // namespace kitmoor::testing
