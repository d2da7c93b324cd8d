/*
 * Drives the film studio through a scripted session, one stage per call, and throws on the first
 * check that fails. A call made while a capture is pending does nothing beyond counting towards
 * the frame limit; otherwise the stage held in the scripted state runs and normally moves on by
 * one. Stages build on what earlier ones left behind: the actors, the open form, the saved film
 * and the running export. Session and panel live in the cinema host and are fetched again by the
 * stages that use them, since loading or reopening can replace them.
 */
#include "editor/film/CinemaHostState.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/ControlIds.h"
#include "platform/ChildProcess.h"
#include "shared/render/MenuInputReader.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

constexpr int FrameLimit = 18000;
constexpr std::string_view Timeout = "Cinema GPU timeout";
constexpr double Tick = 1.0 / 60.0;
constexpr Vector2 StagePoint{500.0f, 300.0f};
constexpr Vector2 PanelPoint{20.0f, 115.0f};
constexpr std::string_view Pass =
    "CINEMA_GPU_PASS: studio selector, equipment/search, two recorded actors, projectile capture, immutable tracks, "
    "seek, camera/keyframe, slow motion, persistence, clean preview, MP4 60fps + audio, keyboard/gamepad and catalog "
    "preservation.";
// A fault the scenario plants in its own film when its check runs in a test that expects it to fail:
// a take that records nothing, or an export stripped of its sound.
constexpr const char* FaultVariable = "KITMOOR_CINEMA_SMOKE_FAULT";
constexpr std::string_view EmptyTake = "empty-take";
constexpr std::string_view SilentExport = "silent-export";

// An unset variable plants nothing, and the value must equal the fault's whole name, so one run
// plants at most one fault.
bool Planted(std::string_view fault)
{
    const char* value = std::getenv(FaultVariable);
    return value != nullptr && value == fault;
}

// The media probe is looked for in fixed places only, never on the search path.
constexpr std::array<std::string_view, 2> ProbePaths{"/usr/bin/ffprobe", "/usr/local/bin/ffprobe"};

// The scenario's checks fail with their bare text.
void Check(bool condition, std::string_view message)
{
    if (!condition) throw IoError(std::string(message));
}

MenuInput Press(Vector2 point) { return MenuInput::PointedAt(point, true, false); }

// Sends one text event per byte. The step through unsigned char keeps a byte such as 0xE9 at
// 0x00E9 instead of sign-extending it to 0xFFE9. Multi-byte characters would arrive split, so
// callers should pass ASCII.
void Type(CinemaPanel& panel, std::string_view text)
{
    for (const char c : text) panel.Text(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

std::string Calibration(const EditorWorkspace& cars) { return JsonWriter::Compact(cars.Document().Current().Json().get()); }

// Feeds fixed inputs at 1/60 second a step, so a take's length does not depend on the real frame
// rate. The first take fires at step 30 (0.5 s), jumps at step 60 (1 s) and boosts from step 71;
// the second uses less throttle, steers the other way and does not fire, which keeps the two
// tracks apart.
void DriveTake(CinemaSession& stage, int ticks, bool first)
{
    for (int i = 0; i < ticks; ++i) {
        kitmoor::Controls controls;
        controls.Throttle = first ? 1.0f : 0.7f;
        controls.Steer = first ? 0.15f : -0.2f;
        controls.Fire = first && i == 30;
        controls.Jump = first && i == 60;
        controls.Boost = first && i > 70;
        stage.Step(controls, static_cast<float>(Tick), i * Tick, false);
    }
}

CinemaActor& ActorAt(CinemaSession& stage, std::size_t index) { return stage.Project.Actors.at(index); }

// The error_code overload turns an unreadable or absent path into a plain false. When neither path
// holds a file the first is returned anyway, so the caller still has a path to try and to fail on.
std::filesystem::path Probe()
{
    for (const std::string_view path : ProbePaths) {
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) return path;
    }
    return ProbePaths.front();
}

// ffprobe's streams of the film: it must carry a 60 fps video and a sound track.
void ProbeFilm(const std::filesystem::path& film)
{
    ChildProcess probe(Probe(),
                       {"-v", "error", "-show_entries", "stream=codec_type,width,height,r_frame_rate", "-of", "json",
                        film.string()},
                       false, true);
    const std::string output = probe.OutputText();
    const ChildExit exit = probe.Wait();
    // A plain text search of the JSON: ffprobe writes rates as fractions, so 60 fps reads 60/1.
    // Width and height are not checked and serve the failure message.
    const bool streams = output.find("audio") != std::string::npos && output.find("video") != std::string::npos &&
                         output.find("60/1") != std::string::npos;
    Check(exit.Succeeded() && streams, "MP4 must include video60 + audio: " + output);
}

// The film again, its video copied and its sound left out.
void StripSound(const std::filesystem::path& film)
{
    // Written beside the film so the rename stays within one folder. The film is replaced once the
    // encoder has succeeded, and a failed strip leaves it untouched.
    const std::filesystem::path silent = film.parent_path() / ".cinema-silent.mp4";
    ChildProcess strip(CinemaVideo::FindEncoder(),
                       {"-hide_banner", "-loglevel", "error", "-y", "-i", film.string(), "-an", "-c:v", "copy",
                        silent.string()},
                       false, false);
    const bool stripped = strip.Wait().Succeeded();
    Check(stripped, "Sound could not be stripped: " + strip.ErrorText());
    std::filesystem::rename(silent, film);
}

} // namespace

void CatalogEditorGame::CinemaSmokeStep()
{
    // Counted before the capture test below, so a capture that does not finish also ends in the
    // timeout instead of hanging the run.
    ++frame_;
    if (frame_ > FrameLimit) throw IoError(std::string(Timeout));
    EditorContext& c = context_;
    if (c.pendingCapture) return;
    ScriptedState& s = *scripted_;
    CinemaHostState& host = *cinema_;
    NativeChoiceDialog& dialog = c.choiceDialog;
    const std::filesystem::path captures = std::filesystem::path(capturePath_.value_or("")).parent_path();

    switch (s.cinemaStage) {
    case 0: {
        // Taken before the film studio opens; stage 8 compares it after switching back to show
        // that the catalog draft was left alone.
        s.cinemaSnapshot = Calibration(*c.carModel);
        OpenStudioSelector();
        const std::vector<int> ids = ControlIds();
        Check(std::find(ids.begin(), ids.end(), ControlId::StudioSelector) != ids.end(), "Studio selector not reachable");
        c.pendingCapture = "studios";
        break;
    }
    case 1:
        dialog.Update(MenuInput::Moved(0, 1), 0.0f);
        dialog.Update(MenuInput::Confirmed(), 0.0f);
        Check(modes_.filmStudio && host.panel, "Cannot open Cinema using keyboard");
        c.pendingCapture = "cinema-empty";
        break;
    case 2: {
        CinemaPanel& panel = *host.panel;
        panel.Activate(CinemaPanel::EquipmentId);
        Check(panel.Modal == "form", "Equipment form");
        panel.Activate(CinemaPanel::FormRowId);
        Check(panel.Modal == "picker", "Vehicle picker");
        Type(panel, c.carModel->Selection().Vehicle);
        c.pendingCapture = "cinema-picker";
        break;
    }
    case 3: {
        CinemaPanel& panel = *host.panel;
        CinemaSession& stage = *host.Cinema;
        // Closes the picker and the form that stage 2 left open. The bound of 8 stops the loop if
        // a dialog ignores cancel.
        for (int i = 0; i < 8 && !panel.Modal.empty(); ++i) panel.Update(MenuInput::Cancelled());
        panel.Activate(CinemaPanel::ActorNameId);
        Type(panel, "ACTOR DE PRUEBA");
        panel.Activate(CinemaPanel::ApplyId);
        Check(stage.Active().Name == "ACTOR DE PRUEBA", "Name editing");
        stage.StartRecording();
        if (!Planted(EmptyTake)) DriveTake(stage, 120, true);
        stage.Stop();
        const std::vector<CinemaFrame>& take = stage.Active().Frames;
        const bool shots =
            std::any_of(take.begin(), take.end(), [](const CinemaFrame& frame) { return !frame.Shots->empty(); });
        // 120 driven steps must give 121 frames, one more than the steps, and the shot fired at
        // step 30 must appear in at least one of them. With the empty take planted no step is
        // driven and this check fails.
        Check(take.size() == 121 && shots, "Recording did not capture projectiles");
        Check((*take.front().State)[2] != (*take.back().State)[2], "Actor did not move");
        stage.Project.Validate();
        c.pendingCapture = "cinema-recorded";
        break;
    }
    case 4: {
        CinemaPanel& panel = *host.panel;
        CinemaSession& stage = *host.Cinema;
        // The id and the state are copied by value, as adding an actor can move the actor list and
        // the second recording must be compared with what was there before it.
        const std::string first = *ActorAt(stage, 0).Id;
        const std::vector<float> locked = *ActorAt(stage, 0).Frames.at(60).State;
        stage.AddActor();
        stage.StartRecording();
        DriveTake(stage, 90, false);
        stage.Stop();
        Check(*ActorAt(stage, 0).Frames.at(60).State == locked, "Recording changed locked track");

        // A collider width changed on the second actor, say from 1.2 to 1.5, must survive
        // selecting the first. It is read through ViewOf again to see what Select left, and put
        // back before the check so that later stages use the original rig.
        CatalogData& rig = *stage.ViewOf(ActorAt(stage, 1)).Data;
        const float before = rig.ColliderSize.X;
        rig.ColliderSize.X = before + 0.3f;
        stage.Select(first);
        const bool kept = std::abs(stage.ViewOf(ActorAt(stage, 1)).Data->ColliderSize.X - (before + 0.3f)) < 0.0001f;
        stage.ViewOf(ActorAt(stage, 1)).Data->ColliderSize.X = before;
        Check(kept, "Changing actor overwrote another rig");

        const auto position = [&] { return stage.ViewOf(stage.Active()).Vehicle->Position; };
        // The same moment is reached twice, first directly and then by jumping back from 1.0. A
        // seek that depended on the preceding position would leave the vehicle elsewhere.
        stage.Seek(0.5, false, 0.0);
        const Vector3 once = position();
        stage.Seek(1.0, false, 0.0);
        stage.Seek(0.5, false, 0.0);
        Check(Vector3::Distance(once, position()) < 0.00001f, "Seek is not reproducible");

        panel.Activate(CinemaPanel::CamerasTabId);
        panel.Activate(CinemaPanel::AddCutId);
        panel.Activate(CinemaPanel::EditCameraId);
        // Opens the fifth row of the camera form, which the check below expects to be the field of
        // view. The comma in 64,5 is typed as a decimal mark and must give 64.5.
        panel.Activate(CinemaPanel::FormRowId + 4);
        Type(panel, "64,5");
        panel.Activate(CinemaPanel::ApplyId);
        const auto& cameras = stage.Project.Cameras;
        const bool selected = panel.SelectedCamera >= 0 && static_cast<std::size_t>(panel.SelectedCamera) < cameras.size();
        Check(panel.Modal == "form" && selected &&
                  std::abs(cameras[static_cast<std::size_t>(panel.SelectedCamera)].Fov - 64.5f) < 0.001f,
              "Numeric edit must return to properties");
        c.pendingCapture = "cinema-camera";
        break;
    }
    case 5: {
        CinemaPanel& panel = *host.panel;
        CinemaSession& stage = *host.Cinema;
        panel.Update(MenuInput::Cancelled());
        stage.FreePose = {{3.0f, 2.0f, 8.0f}, {0.0f, 0.3f, 4.0f}, 58.0f};
        stage.FreeCamera = true;
        panel.Activate(CinemaPanel::AddKeyId);
        const auto& cameras = stage.Project.Cameras;
        const bool selected = panel.SelectedCamera >= 0 && static_cast<std::size_t>(panel.SelectedCamera) < cameras.size();
        Check(selected && cameras[static_cast<std::size_t>(panel.SelectedCamera)].Keys.size() == 1, "Capture keyframe");
        panel.Activate(CinemaPanel::TimeTabId);
        panel.Activate(CinemaPanel::AddTimeId);
        c.pendingCapture = "cinema-time";
        break;
    }
    case 6: {
        host.panel->Update(MenuInput::Cancelled());
        CinemaSession& stage = *host.Cinema;
        const std::filesystem::path file = c.carModel->Calibrations().Folder() / "roundtrip.cinema.json";
        stage.Project.Save(file);
        // The film's text is kept before the saved file is loaded again. Comparing it with the
        // text after the load catches a field lost in either saving or loading.
        const std::string saved = JsonWriter::Compact(stage.Project.Json().get());
        LoadCinema(file);
        Check(JsonWriter::Compact(stage.Project.Json().get()) == saved, "Session load lost data");
        stage.Seek(0.7, false, 0.0);
        // The load replaced the panel.
        CinemaPanel& panel = *host.panel;
        panel.Activate(CinemaPanel::PreviewId);
        Check(panel.Focus == CinemaPanel::PlayId, "Clean preview play not focused");
        panel.Update(MenuInput::Confirmed());
        Check(stage.Mode == CinemaModes::Playing, "Clean preview keyboard playback");
        kitmoor::Controls none;
        stage.Step(none, 0.1f, 1.0, false);
        c.pendingCapture = "cinema-clean";
        break;
    }
    case 7: {
        host.panel->Update(MenuInput::Cancelled());
        CinemaSession& stage = *host.Cinema;
        stage.Stop();
        stage.FreeCamera = false;
        stage.Seek(0.0, false, 0.0);
        // The host's export: its draw renders one frame of it per editor frame.
        host.exportPath = captures / "cinema-smoke.mp4";
        host.CinemaExport = std::make_unique<CinemaVideo>(GraphicsDevice(), stage, CinemaVideo::FindEncoder(),
                                                          host.exportPath, 320, 180);
        break;
    }
    case 8: {
        // Leaves with return, not break, so the stage number stays at 8 and the export is polled
        // again on the next call.
        if (!host.CinemaExport || !host.CinemaExport->Complete()) return;
        const bool saved = host.CinemaExport->Succeeded() && host.CinemaExport->Error().empty();
        // Result and message are read out first because ForgetExport lets go of the export they
        // come from.
        const std::string error = host.CinemaExport->Error();
        host.ForgetExport();
        Check(saved, "Video export: " + error);
        if (Planted(SilentExport)) StripSound(captures / "cinema-smoke.mp4");
        ProbeFilm(captures / "cinema-smoke.mp4");

        const std::filesystem::path probe = captures / "cinema-cancel.mp4";
        // A file with known text stands where the cancelled export would write. One frame is
        // rendered and the export disposed early; the text must still read original, so an export
        // may not touch its target before it completes.
        Files::WriteAllText(probe, "original");
        {
            CinemaVideo cancelled(GraphicsDevice(), *host.Cinema, CinemaVideo::FindEncoder(), probe, 3840, 2160);
            cancelled.Render(*c.primitives);
            cancelled.Dispose();
            host.Keep(cancelled);
        }
        Check(Files::ReadAllText(probe) == "original", "Cancel replaced existing output");
        std::filesystem::remove(probe);

        OpenStudioSelector();
        dialog.Update(MenuInput::Moved(0, -1), 0.0f);
        dialog.Update(MenuInput::Confirmed(), 0.0f);
        Check(!modes_.filmStudio && Calibration(*c.carModel) == s.cinemaSnapshot, "Switching changed catalog draft");
        c.pendingCapture = "catalog-preserved";
        break;
    }
    case 9: {
        OpenCinema();
        Check(host.Cinema->Project.Actors.size() == 2, "Studio switching lost actors");

        CinemaPanel& panel = *host.panel;
        MenuInputReader reader;
        const GamePadState still({}, {}, 0.0f, 0.0f, {});
        const GamePadState down({}, {}, 0.0f, 0.0f, {Buttons::DPadDown});
        // An idle read comes first so that DPadDown in the second read is a change from released
        // to pressed.
        reader.Read({}, still, {}, 1280, 800, false);
        const MenuInput step = reader.Read({}, down, {}, 1280, 800, false);
        panel.SceneFocus = false;
        const std::int32_t focus = panel.Focus;
        panel.Update(step);
        Check(panel.Focus != focus, "Gamepad navigation");
        panel.Update(Press(StagePoint));
        Check(panel.SceneFocus, "Scene focus");
        panel.Update(Press(PanelPoint));
        Check(!panel.SceneFocus, "Scene focus trapped pointer");

        // A stage disposed and forgotten opens again from its recovery copy.
        host.panel.reset();
        // The panel goes before the session, and both pointers are empty when OpenCinema runs, so
        // it has to build a new session. The two actors must then come from the recovery file,
        // whose .previous copy must exist as well.
        host.Cinema->Dispose();
        host.Cinema.reset();
        OpenCinema();
        std::error_code error;
        Check(host.Cinema->Project.Actors.size() == 2 &&
                  std::filesystem::exists(CinemaRecovery().string() + ".previous", error),
              "Startup recovery lost project or backup");
        std::cout << Pass << std::endl;
        Exit();
        break;
    }
    default: return;
    }
    ++s.cinemaStage;
}

} // namespace kitmoor
