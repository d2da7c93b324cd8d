/*
 * Opens, saves, recovers and closes the film studio inside the editor, with its state held in one
 * CinemaHostState that these methods share. The first opening builds the views, then the session
 * on them, then the panel over the session, and last tries the recovery file. From then on the
 * panel's commands come back through CinemaCommand, which loads, saves or starts an export.
 * Unsaved work goes to the recovery file; one that could be neither read nor copied is set aside
 * before it is written over.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/film/CinemaHostState.h"
#include "platform/NativeFilePicker.h"
#include "framework/math/Point.h"
#include "support/Errors.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace kitmoor {

namespace {

// The values are positions in the row list of OpenStudioSelector, so both orders must agree: the
// number marks the current row there and comes back to ChooseStudio.
enum StudioRow : int { KitmoorRow = 0, ReelmoorRow = 1 };

constexpr Point FullHd{1920, 1080};
constexpr Point UltraHd{3840, 2160};

// "yyyyMMdd-HHmmss-fff" in local time.
std::string LocalStamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Taken from the same instant as the seconds: 5042 ms since the epoch leaves 42, which the
    // format below pads to "042".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // Fills the caller's own struct, where plain localtime would return one shared by the whole
    // process.
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    char stamped[40];
    std::snprintf(stamped, sizeof stamped, "%s-%03d", text, static_cast<int>(millis));
    return stamped;
}

void CopyOver(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // The error_code overload keeps std::filesystem from throwing its own type; callers here catch
    // IoError.
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error) throw IoError("No se pudo copiar " + from.string() + ": " + error.message() + ".");
}

// A new panel over the stage and the workspace's catalog, whose commands reach the host.
std::shared_ptr<CinemaPanel> PanelOver(CatalogEditorGame& game, CinemaSession& stage)
{
    return CinemaPanel::Create(stage, game.Context().carModel->Catalog(),
                               [&game](const std::string& command) { game.CinemaCommand(command); });
}

bool Exists(const std::filesystem::path& path)
{
    // The error is dropped, so a path that cannot be examined counts as absent.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Appends to the whole name, "a.json" giving "a.json.previous". There is one such copy, and
// CopyOver replaces it each time.
std::filesystem::path Previous(const std::filesystem::path& recovery) { return recovery.string() + ".previous"; }

// Before the recovery file is written over: an unread one is copied aside first. Throws the
// copy's failure, and then nothing may write over it.
void SetAsideUnread(CinemaHostState& host, const std::filesystem::path& recovery)
{
    if (!host.recoveryUnread) return;
    if (Exists(recovery)) CopyOver(recovery, Previous(recovery));
    // Reached only when the copy worked or there was no file. After a failed copy the flag stays
    // set, and the next write tries again.
    host.recoveryUnread = false;
}

} // namespace

// ---- The selector's seam ------------------------------------------------------------------------

void CinemaFilmHost::OpenCinema(Compose compose)
{
    // Stored before opening, because OpenCinema reads it only while building a session; one that
    // already exists keeps the function it was built with.
    game_.CinemaHost().compose = std::move(compose);
    game_.OpenCinema();
}

void CinemaFilmHost::RecoverCinema() { game_.RecoverCinema(); }

bool CinemaFilmHost::PanelStatus(const std::string& message)
{
    CinemaHostState& host = game_.CinemaHost();
    // False tells the caller that no panel took the message, and nothing is kept of it.
    if (!host.panel) return false;
    host.panel->Notice = message;
    return true;
}

// ---- Opening and closing --------------------------------------------------------------------------

void CatalogEditorGame::OpenStudioSelector()
{
    PauseCinema();
    PauseEquipmentPreview();
    StopAuthoringAudio();
    const std::vector<UiChoice> rows{
        {"Kitmoor", "Artículos, equipamiento y promociones del Home"},
        {"Reelmoor", "Grabar actores, montar cámaras y exportar películas"},
    };
    context_.choiceDialog.Open("ELEGIR ESTUDIO", "El catálogo y tu proyecto cinematográfico conservan su trabajo.", rows,
                               modes_.filmStudio ? ReelmoorRow : KitmoorRow, [this](int row) { ChooseStudio(row); });
}

void CatalogEditorGame::OpenCinema()
{
    CinemaHostState& host = *cinema_;
    EditorWorkspace& cars = *context_.carModel;
    // The session outlives a switch to the other studio: later openings skip this block and keep
    // the project, the panel and its notice.
    if (!host.Cinema) {
        FilmHost::Compose compose = host.compose;
        if (!compose) compose = [this](const GarageSelection& loadout) { return ComposeFilmLoadout(loadout); };
        if (!host.views) host.views = std::make_unique<DeviceCinemaViews>(GraphicsDevice());
        // The panel refers to the session it was made over, so an old one goes before a new
        // session is built.
        host.panel.reset();
        host.Cinema = std::make_unique<CinemaSession>(*host.views, std::move(compose), cars.Selection());
        host.panel = PanelOver(*this, *host.Cinema);
        const std::filesystem::path recovery = CinemaRecovery();
        if (Exists(recovery)) {
            // A copy that fails is said with its cause; the file itself is then still worth reading.
            std::optional<std::string> uncopied;
            try {
                // Copied before it is read, since the next recovery write replaces the file
                // whether or not its project could be opened.
                CopyOver(recovery, Previous(recovery));
            } catch (const IoError& error) {
                uncopied = error.what();
            }
            const auto unrecovered = [&](const KitmoorError& error) {
                host.panel->Notice = std::string("No se pudo recuperar la sesión: ") + error.what() +
                                     (uncopied ? " " + *uncopied : std::string(" Se conservó una copia .previous."));
                // Set only when both the copy and the read failed. If the copy worked, .previous
                // already holds the content and the file may be written over.
                host.recoveryUnread = uncopied.has_value();
            };
            try {
                host.Cinema->Load(CinemaProject::Read(recovery));
                host.panel->Notice = std::string(CinemaHostState::Recovered) + (uncopied ? " " + *uncopied : "");
            } catch (const IoError& error) {
                unrecovered(error);
            } catch (const InvalidDataError& error) {
                unrecovered(error);
            } catch (const InvalidOperationError& error) {
                unrecovered(error);
            }
        }
    }
    // Set on each opening, because a panel kept from an earlier one would otherwise go on with the
    // catalog it had then.
    host.panel->Catalog = &cars.Catalog();
    // Marks the entry from the other studio; opening again while already in the film studio keeps
    // the earlier mark, which CinemaResult reports.
    if (!modes_.filmStudio) host.opened = StampedNotice::Mark();
    modes_.filmStudio = true;
    PauseEquipmentPreview();
    StopAuthoringAudio();
}

CatalogEditorGame::ResultLine CatalogEditorGame::CinemaResult() const
{
    if (!cinema_ || !cinema_->panel) return {modes_.filmStudio, std::nullopt, {}};
    return {modes_.filmStudio, cinema_->panel->Notice, cinema_->opened};
}

void CatalogEditorGame::PauseCinema()
{
    CinemaHostState& host = *cinema_;
    if (host.Cinema && (host.Cinema->Live() || host.Cinema->Mode == CinemaModes::Playing)) {
        // Stops first, so that the recovery file gets the project as Stop leaves it. RecoverCinema
        // itself writes nothing unless the session is dirty.
        host.Cinema->Stop();
        RecoverCinema();
    }
    if (host.panel) host.panel->SceneFocus = false;
}

std::filesystem::path CatalogEditorGame::CinemaRecovery() const
{
    return context_.carModel->Calibrations().Folder() / CinemaHostState::RecoveryFolder / CinemaHostState::RecoveryName;
}

void CatalogEditorGame::RecoverCinema()
{
    CinemaHostState& host = *cinema_;
    if (!host.Cinema || !host.Cinema->Dirty) return;
    const auto refused = [&](const KitmoorError& error) {
        if (host.panel) host.panel->Notice = std::string("No se pudo guardar recuperación: ") + error.what();
    };
    try {
        // Must come before Save: if the unread file cannot be copied, the throw skips the write
        // and the file stays as it was.
        SetAsideUnread(host, CinemaRecovery());
        host.Cinema->Project.Save(CinemaRecovery());
        // Cleared only once Save has returned, so a failed write is tried again later.
        host.Cinema->Dirty = false;
    } catch (const IoError& error) {
        refused(error);
    } catch (const InvalidDataError& error) {
        // Saving validates first: an invalid project must not escape the exit or the frame, and
        // stays dirty so that a later write tries again.
        refused(error);
    }
}

void CatalogEditorGame::BackupCinema()
{
    CinemaHostState& host = *cinema_;
    const std::filesystem::path recovery = CinemaRecovery();
    // Unsaved work gets a stamped file of its own, and the recovery file goes to .previous. Unlike
    // RecoverCinema this lets failures out, which stops "new" and LoadCinema before they replace
    // the project.
    if (host.Cinema && host.Cinema->Dirty)
        host.Cinema->Project.Save(recovery.parent_path() / ("sesion-" + LocalStamp() + ".json"));
    if (Exists(recovery)) CopyOver(recovery, Previous(recovery));
    host.recoveryUnread = false;
}

void CatalogEditorGame::LoadCinema(const std::filesystem::path& path)
{
    CinemaHostState& host = *cinema_;
    if (!host.Cinema) return;
    // Read before anything changes: a file that fails leaves session and panel as they were.
    // "restore" passes the recovery file itself, which the last line here writes over.
    CinemaProject project = CinemaProject::Read(path);
    BackupCinema();
    host.Cinema->Load(std::move(project));
    host.panel = PanelOver(*this, *host.Cinema);
    // Set after the panel is replaced, or the text would go to the old one.
    host.panel->Notice = "Proyecto abierto: " + path.filename().string();
    host.Cinema->Project.Save(CinemaRecovery());
}

// ---- The panel's commands -------------------------------------------------------------------------

void CatalogEditorGame::CinemaCommand(const std::string& command)
{
    CinemaHostState& host = *cinema_;
    // Commands need both session and panel; an unknown command falls through all the branches and
    // does nothing.
    if (!host.Cinema || !host.panel) return;
    CinemaSession& stage = *host.Cinema;
    if (command == "new") {
        BackupCinema();
        stage.New(context_.carModel->Selection());
        host.panel = PanelOver(*this, stage);
        stage.Project.Save(CinemaRecovery());
    } else if (command == "open") {
        if (std::optional<std::string> path = FilePicker().Body("json")) LoadCinema(*path);
    } else if (command == "save") {
        stage.Stop();
        const std::optional<std::string> path = FilePicker().Save("pelicula.cinema.json");
        // A cancelled picker has already stopped the playback, but nothing is written and the
        // session stays dirty.
        if (!path) return;
        stage.Project.Save(*path);
        SetAsideUnread(host, CinemaRecovery());
        stage.Project.Save(CinemaRecovery());
        // Reached only after both the author's file and the recovery file are written; if the
        // second fails, the session stays dirty though the first is saved.
        stage.Dirty = false;
        host.panel->Notice = "Proyecto guardado: " + *path;
    } else if (command == "video") {
        stage.Stop();
        host.panel->SceneFocus = false;
        stage.FreeCamera = false;
        RecoverCinema();
        // Looked up before the picker opens, so a failure thrown there comes before the author has
        // chosen a file.
        const std::filesystem::path encoder = host.findEncoder();
        const std::optional<std::string> path = FilePicker().Save("pelicula.mp4");
        if (!path) return;
        const Point size = host.panel->Export4K ? UltraHd : FullHd;
        // Works on the live session, which must outlast it. From here DrawCinema renders the
        // export and UpdateCinema watches for its end or a cancel.
        host.CinemaExport = std::make_unique<CinemaVideo>(GraphicsDevice(), stage, encoder, *path, size.X, size.Y);
        host.exportPath = *path;
        host.panel->Notice = std::string(CinemaHostState::Exporting);
    } else if (command == "studio") {
        OpenStudioSelector();
    } else if (command == "recover") {
        RecoverCinema();
    } else if (command == "restore") {
        if (!Exists(CinemaRecovery())) throw IoError(std::string(CinemaHostState::NoRecovery));
        LoadCinema(CinemaRecovery());
    }
}

// ---- Window events --------------------------------------------------------------------------------

void CatalogEditorGame::CinemaText(char32_t character)
{
    CinemaHostState& host = *cinema_;
    if (!host.panel || context_.choiceDialog.IsOpen() || host.CinemaExport) return;
    // The panel takes UTF-16 code units; a character beyond them is not typeable there.
    if (character <= 0xFFFF) host.panel->Text(static_cast<char16_t>(character));
}

void CatalogEditorGame::ReleaseCinema()
{
    CinemaHostState& host = *cinema_;
    // Users go before what they use: the export and the panel work on the session, and the session
    // draws through the views, so the views go last.
    host.ForgetExport();
    host.panel.reset();
    if (host.Cinema) host.Cinema->Dispose();
    host.Cinema.reset();
    host.views.reset();
    // A cancel leaves its temporary folder to a worker; the window waits for it, so nothing is left
    // beside the author's file.
    for (const Task<void>& cleanup : host.cleanups) cleanup.Wait();
    host.cleanups.clear();
}

} // namespace kitmoor
