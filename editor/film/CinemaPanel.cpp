/*
 * Turns the state of a film editing session into a list of labelled, clickable controls and routes
 * menu input to them. The list is rebuilt on each request, so captions and enabled flags follow
 * the session, while the actions read the session again when they run. A frame of input enters
 * through Update, which handles cancel, the timeline and the stage itself and passes control
 * presses and confirmations to Activate. Activate finds the control by id and runs its action,
 * which changes the session directly or sends a named command to the owner. Errors caught on the
 * way end up as text in Notice.
 */
#include "editor/film/CinemaPanel.h"

#include "shared/match/OnlineMap.h"
#include "support/Culture.h"
#include "support/Errors.h"
#include "support/Numbers.h"

#include <algorithm>
#include <cstdio>

namespace kitmoor {

namespace {

// These limits are tested before an item is appended, so a list stops at exactly this size. The
// error messages repeat the numbers as text and have to be changed together with them.
constexpr std::size_t MaxCameras = 200;
constexpr std::size_t MaxKeys = 500;
constexpr std::size_t MaxTimes = 100;

// Uses the current culture, so the decimal separator in the list captions follows the user's
// settings.
std::string Local(double value, std::string_view format) { return Numbers::Format(value, format, Culture::Current()); }

// True only for a click inside the 1280 by 800 layout. A missing pointer position gives false,
// which is why Update may dereference PointerPosition once this has returned true.
bool Pressed(const MenuInput& input)
{
    return input.Click && input.PointerPosition && Rectangle(0, 0, 1280, 800).Contains(*input.PointerPosition);
}

} // namespace

// The panel has to be owned by a shared_ptr, because Activate and Update call shared_from_this,
// which throws on an object without such an owner.
std::shared_ptr<CinemaPanel> CinemaPanel::Create(CinemaSession& session, const GarageCatalog& catalog,
                                                 CommandFunction command)
{
    return std::make_shared<CinemaPanel>(Token{}, session, catalog, std::move(command));
}

// Only the address of the catalog is stored, so the catalog has to outlive the panel's use of it.
CinemaPanel::CinemaPanel(Token, CinemaSession& session, const GarageCatalog& catalog, CommandFunction command)
    : Session(session), Catalog(&catalog), Command(std::move(command))
{
}

std::string CinemaPanel::MapName(std::string_view mapId)
{
    // The game's table names no practice floor, yet a film may be shot on it.
    if (mapId == "practice") return "PRÁCTICA";
    // MainControls passes an empty id when the project has no map, so that case is also answered
    // by this lookup.
    return OnlineMap::DisplayName(mapId);
}

// An open modal wins over the clean preview, and both replace the main controls completely.
// Activate searches this same list, so a control hidden by a modal cannot be triggered by its id.
std::vector<CinemaPanel::Control> CinemaPanel::Controls()
{
    if (!Modal.empty()) return ModalControls();
    if (CleanPreview) return PreviewControls();
    return MainControls();
}

// TitleId and PlayId are reused from the main list with other bounds, so focus resting on one of
// them stays valid when the preview is entered or left.
std::vector<CinemaPanel::Control> CinemaPanel::PreviewControls()
{
    const bool playing = Session.Mode == CinemaModes::Playing;
    return {
        {TitleId, {1020, 2, 236, 34}, "SALIR · ESC", [this] { CleanPreview = false; }, true},
        {PlayId, {18, 2, 236, 34}, playing ? "PAUSAR" : "REPRODUCIR",
         [this] {
             // The mode is read again here instead of capturing the value used for the caption, so
             // the action fits the session at the moment of the click.
             if (Session.Mode == CinemaModes::Playing) Session.Stop();
             else Session.Play();
         },
         true},
    };
}

// List order is also the order in which Walk moves the focus, and the first entry is where Walk
// starts counting when the focused id is absent.
std::vector<CinemaPanel::Control> CinemaPanel::MainControls()
{
    CinemaSession& stage = Session;
    const double duration = stage.Project.Duration();
    const bool live = stage.Live();
    const bool recording = stage.Mode == CinemaModes::Recording;
    std::vector<Control> controls;
    controls.reserve(40);
    controls.push_back({TitleId, {18, 46, 300, 40}, "REELMOOR", [this] { Command("studio"); }, true});
    // Disabled during the countdown, so a second press can neither stop nor restart a take that is
    // about to begin.
    controls.push_back({RecordId, {340, 24, 245, 42}, recording ? "DETENER GRABACIÓN" : "GRABAR TOMA",
                        [this] {
                            if (Session.Mode == CinemaModes::Recording) {
                                // The take is stopped before the recover command goes out, so the
                                // owner handles that command with the recording already ended.
                                Session.Stop();
                                Command("recover");
                                SceneFocus = false;
                            } else {
                                Session.Record();
                                SceneFocus = true;
                            }
                        },
                        stage.Mode != CinemaModes::Countdown});
    controls.push_back({PlayId, {598, 24, 210, 42}, stage.Mode == CinemaModes::Playing ? "PAUSAR" : "REPRODUCIR",
                        [this] {
                            SceneFocus = false;
                            if (Session.Mode == CinemaModes::Playing) Session.Stop();
                            else Session.Play();
                        },
                        duration > 0 && !live});
    controls.push_back({FreeViewId, {820, 24, 210, 42}, "VISTA LIBRE",
                        [this] {
                            Session.Stop();
                            // The pose is taken before FreeCamera is switched on, so the free view
                            // starts from the view the session had until then.
                            Session.FreePose = Session.Pose();
                            Session.FreeCamera = true;
                            SceneFocus = true;
                        },
                        true});
    controls.push_back({PreviewId, {1042, 24, 214, 42}, "PREVIEW 16:9",
                        [this] {
                            Session.Stop();
                            Session.FreeCamera = false;
                            CleanPreview = true;
                            // The preview list has no PreviewId. Moving the focus to a control
                            // that exists there lets a confirm press work at once.
                            Focus = PlayId;
                            SceneFocus = false;
                        },
                        duration > 0});
    // Makes the click action for one tab. Only the pointer to the name is captured, so callers
    // must pass string literals or other text that outlives the control. The page returns to 0
    // because a page number means nothing in another list.
    const auto tab = [this](const char* name) {
        return [this, name] {
            Tab = name;
            ListPage = 0;
        };
    };
    controls.push_back({ActorsTabId, {18, 106, 95, 34}, "ACTORES", tab("actors"), true});
    controls.push_back({CamerasTabId, {120, 106, 95, 34}, "CÁMARAS", tab("cameras"), true});
    controls.push_back({TimeTabId, {222, 106, 96, 34}, "TIEMPO", tab("time"), true});
    // Has to run before the paging buttons are built: it clamps ListPage, and their enabled flags
    // are computed from the clamped value.
    AddListRows(controls);
    AddTabButtons(controls);
    // Must choose the list the same way as AddListRows, with actors as the fallback for other tab
    // names, or paging would be judged by the wrong count.
    const std::size_t items = Tab == "cameras" ? stage.Project.Cameras.size()
                              : Tab == "time"  ? stage.Project.Times.size()
                                               : stage.Project.Actors.size();
    controls.push_back({ListPreviousId, {18, 634, 145, 34}, "ANTERIOR", [this] { --ListPage; }, ListPage > 0});
    // Enabled while items remain after the current page. With four rows a page, page 1 ends at
    // item 8, so nine items enable the button and eight do not.
    controls.push_back({ListNextId, {173, 634, 145, 34}, "SIGUIENTE", [this] { ++ListPage; },
                        static_cast<std::size_t>(ListRows) * ListPage + ListRows < items});
    controls.push_back({MapId, {340, 679, 172, 34}, "MAPA: " + MapName(stage.Project.Map.value_or("")),
                        [this] { MapPicker(); }, true});
    controls.push_back({MaxSecondsId, {522, 679, 164, 34}, "MÁX. " + std::to_string(stage.Project.MaxSeconds) + " SEG.",
                        [this] {
                            // The entry arrives as a double and the cast drops its fraction, so
                            // 12.9 becomes 12 seconds.
                            Number("DURACIÓN MÁXIMA",
                                   [this](double n) { Session.Project.MaxSeconds = static_cast<std::int32_t>(n); },
                                   Session.Project.MaxSeconds, 5, 300);
                        },
                        true});
    controls.push_back({GoToTimeId, {696, 679, 170, 34}, "IR A TIEMPO",
                        [this] {
                            Number("CURSOR (SEG.)",
                                   [this](double n) {
                                       // Playback or recording is ended before the cursor moves.
                                       // The upper limit passed below is the project's duration
                                       // when the form is opened.
                                       Session.Stop();
                                       Seek(n);
                                   },
                                   Session.Time, 0, Session.Project.Duration());
                        },
                        true});
    controls.push_back({NewProjectId, {876, 679, 180, 34}, "NUEVO PROYECTO",
                        [this] { Ask("¿CREAR OTRO PROYECTO? GUARDÁ EL ACTUAL ANTES.", [this] { Command("new"); }); },
                        true});
    controls.push_back({ProjectNameId, {1066, 679, 190, 34}, "NOMBRE",
                        [this] {
                            Rename("NOMBRE DEL PROYECTO", Session.Project.Name.value_or(""),
                                   [this](const std::string& name) { Session.Project.Name = name; });
                        },
                        true});
    controls.push_back({RestoreId, {18, 726, 180, 40}, "RECUPERAR",
                        [this] { Ask("¿CARGAR LA ÚLTIMA RECUPERACIÓN?", [this] { Command("restore"); }); }, true});
    controls.push_back({OpenId, {210, 726, 180, 40}, "ABRIR",
                        [this] { Ask("¿ABRIR OTRO PROYECTO? GUARDÁ EL ACTUAL ANTES.", [this] { Command("open"); }); },
                        true});
    controls.push_back({SaveId, {402, 726, 210, 40}, "GUARDAR PROYECTO", [this] { Command("save"); }, true});
    // The caption shows the current choice, not the one a click would give. It changes because the
    // list is rebuilt after the toggle.
    controls.push_back({OutputId, {624, 726, 180, 40}, std::string("SALIDA: ") + (Export4K ? "4K" : "1080P"),
                        [this] { Export4K = !Export4K; }, true});
    controls.push_back({ExportId, {816, 726, 230, 40}, "EXPORTAR VIDEO", [this] { Command("video"); },
                        duration > 0 && !live});
    controls.push_back({StartId, {1058, 726, 198, 40}, "INICIO",
                        [this] {
                            Session.Stop();
                            Seek(0);
                            SceneFocus = false;
                        },
                        true});
    return controls;
}

// Appends the rows of the current page. It also corrects ListPage, so building the list can change
// the panel's state.
void CinemaPanel::AddListRows(std::vector<Control>& controls)
{
    CinemaProject& project = Session.Project;
    const std::size_t n = Tab == "cameras" ? project.Cameras.size()
                          : Tab == "time"  ? project.Times.size()
                                           : project.Actors.size();
    // Index of the last page. With four rows a page, nine items give 8 / 4 = 2 and eight give 7 /
    // 4 = 1. Zero items are handled apart because n - 1 would wrap around in an unsigned type.
    const std::int32_t last = n == 0 ? 0 : static_cast<std::int32_t>((n - 1) / ListRows);
    // Brings the page back into range after items were deleted or another project was loaded.
    ListPage = std::clamp(ListPage, 0, last);
    const std::size_t first = static_cast<std::size_t>(ListRows) * ListPage;
    const std::size_t end = std::min(n, first + ListRows);
    for (std::size_t i = first; i < end; ++i) {
        // The first index is a multiple of ListRows, so the remainder is the position on the page.
        // Row 2 is drawn at 158 + 61 * 2 = 280.
        const std::int32_t row = static_cast<std::int32_t>(i % ListRows);
        const Rectangle bounds(18, 158 + 61 * row, 300, 54);
        std::string label;
        std::function<void()> click;
        if (Tab == "cameras") {
            const CinemaCamera& camera = project.Cameras[i];
            label = (static_cast<std::int32_t>(i) == SelectedCamera ? "> " : "") + camera.Name.value_or("") + " · " +
                    Local(camera.At, "0.00");
            // The action keeps the id instead of a reference, which a change to the camera vector
            // could invalidate. The lookup comes first, so if the shot is gone it throws before
            // the selection changes.
            click = [this, id = camera.Id, index = static_cast<std::int32_t>(i)] {
                CinemaCamera& shot = ShotById(id);
                SelectedCamera = index;
                Session.Stop();
                Seek(shot.At);
                SceneFocus = false;
            };
        } else if (Tab == "time") {
            const CinemaTime& time = project.Times[i];
            // Speed is a fraction, so 0.25 is shown as 25%.
            label = time.Name.value_or("") + " · " + Numbers::Format(time.Speed * 100.0f, "0", Culture::Current()) + "%";
            click = [this, id = time.Id, index = static_cast<std::int32_t>(i)] {
                const CinemaTime& segment = TimeById(id);
                SelectedTime = index;
                Session.Stop();
                Seek(segment.Start);
                SceneFocus = false;
                TimeForm();
            };
        } else {
            const CinemaActor& actor = project.Actors[i];
            label = std::string(actor.Id == Session.ActiveId ? "> " : "") + actor.Name.value_or("") +
                    (actor.Visible ? "" : " · OCULTO") + " · " + Local(actor.Duration(), "0.0") + "s";
            click = [this, id = actor.Id.value_or("")] {
                Session.Select(id);
                SceneFocus = false;
            };
        }
        // The id names a position on the page, not an item. The ids from ListRowId up to ListRowId
        // + ListRows - 1 must therefore stay free of other controls.
        controls.push_back({ListRowId + row, bounds, std::move(label), std::move(click), true});
    }
}

// Adds the buttons below the list for the open tab. The pointers found here serve captions and
// enabled flags only; the actions look their target up again when clicked.
void CinemaPanel::AddTabButtons(std::vector<Control>& controls)
{
    CinemaProject& project = Session.Project;
    const double duration = project.Duration();
    if (Tab == "cameras") {
        const CinemaCamera* shot = SelectedShot();
        const bool selected = shot != nullptr;
        controls.push_back({AddCutId, {18, 410, 300, 36}, "+ CORTE EN EL CURSOR", [this] { AddCut(); }, duration > 0});
        controls.push_back({EditCameraId, {18, 454, 145, 34}, "EDITAR", [this] { CameraForm(); }, selected});
        controls.push_back({DeleteCameraId, {173, 454, 145, 34}, "ELIMINAR",
                            [this] {
                                const CinemaCamera* chosen = SelectedShot();
                                if (chosen == nullptr) return;
                                // The id is copied because the deletion is handed over as a
                                // separate action, and the selection may have moved by the time it
                                // runs.
                                Ask("¿ELIMINAR PLANO?", [this, id = chosen->Id] {
                                    std::vector<CinemaCamera>& cameras = Session.Project.Cameras;
                                    const auto found = std::find_if(cameras.begin(), cameras.end(),
                                                                    [&](const CinemaCamera& c) { return c.Id == id; });
                                    // A shot that has already gone is skipped without an error.
                                    // The selection then falls back to the first shot, and
                                    // SelectedShot returns null if none is left.
                                    if (found != cameras.end()) cameras.erase(found);
                                    SelectedCamera = 0;
                                    Session.Dirty = true;
                                });
                            },
                            selected});
        controls.push_back({CaptureBaseId, {18, 496, 300, 34}, "CAPTURAR PLANO BASE",
                            [this] {
                                CinemaCamera* chosen = SelectedShot();
                                if (chosen == nullptr) return;
                                // Read once, so the stored base pose and the shot's own Fov come
                                // from the same view.
                                const CinemaPose pose = Session.Pose();
                                chosen->Fixed = pose;
                                chosen->Fov = pose.Fov;
                                Session.Dirty = true;
                                Command("recover");
                            },
                            selected});
        controls.push_back({AddKeyId, {18, 538, 300, 34}, "+ KEYFRAME EN CURSOR", [this] { AddKey(); }, selected});
        const std::size_t keys = selected ? shot->Keys.size() : 0;
        controls.push_back({KeysId, {18, 580, 300, 34}, "KEYFRAMES · " + std::to_string(keys), [this] { KeyPicker(); },
                            keys > 0});
    } else if (Tab == "time") {
        // The sign is tested before the cast, since a negative index would turn into a huge
        // unsigned value.
        const bool selected = SelectedTime >= 0 && static_cast<std::size_t>(SelectedTime) < project.Times.size();
        // The threshold matches the 0.05 that AddTime subtracts from the duration, so the latest
        // possible start stays above zero.
        controls.push_back({AddTimeId, {18, 410, 300, 36}, "+ CÁMARA LENTA", [this] { AddTime(); }, duration > 0.05});
        controls.push_back({EditTimeId, {18, 454, 300, 34}, "EDITAR TRAMO", [this] { TimeForm(); }, selected});
    } else {
        const CinemaActor* active = nullptr;
        for (const CinemaActor& actor : project.Actors)
            if (actor.Id == Session.ActiveId) active = &actor;
        const bool visible = active == nullptr || active->Visible;
        controls.push_back({AddActorId, {18, 410, 300, 36}, "+ AGREGAR ACTOR",
                            [this] {
                                Session.AddActor();
                                // Turns to the page holding the last actor. With four rows a page
                                // and nine actors this is 8 / 4 = 2.
                                ListPage = static_cast<std::int32_t>((Session.Project.Actors.size() - 1) / ListRows);
                                SceneFocus = true;
                                Command("recover");
                            },
                            project.Actors.size() < CinemaSession::MaxActors});
        controls.push_back({EquipmentId, {18, 454, 300, 36}, "EQUIPAMIENTO", [this] { Equipment(); }, true});
        controls.push_back({RerecordId, {18, 498, 145, 34}, "REGRABAR",
                            [this] {
                                Ask("¿REEMPLAZAR LA TOMA DE ESTE ACTOR?", [this] {
                                    Session.Rerecord();
                                    SceneFocus = true;
                                });
                            },
                            true});
        // Needs more than one actor, so this button cannot empty the cast.
        controls.push_back({DeleteActorId, {173, 498, 145, 34}, "ELIMINAR",
                            [this] { Ask("¿ELIMINAR ACTOR Y SUS CÁMARAS?", [this] { Session.DeleteActor(); }); },
                            project.Actors.size() > 1});
        controls.push_back({VisibilityId, {18, 540, 145, 34}, visible ? "OCULTAR" : "MOSTRAR",
                            [this] {
                                CinemaActor& actor = Session.Active();
                                actor.Visible = !actor.Visible;
                                Session.Dirty = true;
                                Session.Refresh();
                                Command("recover");
                            },
                            true});
        controls.push_back({ActorNameId, {173, 540, 145, 34}, "NOMBRE",
                            [this] {
                                // The active id is captured now, so the new name goes to the actor
                                // the form was opened for even if another one is selected
                                // meanwhile.
                                Rename("NOMBRE DEL ACTOR", Session.Active().Name.value_or(""),
                                       [this, id = Session.ActiveId](const std::string& name) {
                                           ActorById(id).Name = name;
                                       });
                            },
                            true});
        // Offered only while the active actor has no recorded frames.
        controls.push_back({RehearseId, {18, 582, 300, 34}, "ENSAYAR SIN GRABAR",
                            [this] {
                                Session.Rehearse();
                                SceneFocus = true;
                            },
                            active != nullptr && active->Frames.empty()});
    }
}

// Appends a shot at the cursor that takes the active actor and the current pose, then selects it
// and shows its page. The limit is tested first, so a refused cut leaves the project untouched.
void CinemaPanel::AddCut()
{
    CinemaProject& project = Session.Project;
    if (project.Cameras.size() >= MaxCameras) throw IoError("Máximo 200 planos.");
    CinemaCamera camera;
    char name[24];
    // Pads to two digits, so the third shot is PLANO 03 and the two hundredth PLANO 200. The limit
    // above keeps the text well within the buffer.
    std::snprintf(name, sizeof name, "PLANO %02d", static_cast<int>(project.Cameras.size() + 1));
    camera.Name = name;
    camera.At = Session.Time;
    camera.Actor = Session.ActiveId;
    camera.Fixed = Session.Pose();
    project.Cameras.push_back(std::move(camera));
    SelectedCamera = static_cast<std::int32_t>(project.Cameras.size() - 1);
    ListPage = static_cast<std::int32_t>((project.Cameras.size() - 1) / ListRows);
    Session.Dirty = true;
    Command("recover");
}

// Appends a key holding the current pose at the cursor. Both checks come before the change, so a
// refused key leaves the shot as it was. Key times are film times, not offsets from the start of
// the shot.
void CinemaPanel::AddKey()
{
    CinemaCamera* shot = SelectedShot();
    if (shot == nullptr) return;
    if (Session.Time < shot->At) throw IoError("El keyframe no puede estar antes del plano.");
    if (shot->Keys.size() >= MaxKeys) throw IoError("Máximo 500 keyframes.");
    CinemaKey key;
    key.At = Session.Time;
    key.Pose = Session.Pose();
    shot->Keys.push_back(std::move(key));
    SelectedKey = static_cast<std::int32_t>(shot->Keys.size() - 1);
    Session.Dirty = true;
    Command("recover");
}

void CinemaPanel::AddTime()
{
    CinemaProject& project = Session.Project;
    if (project.Times.size() >= MaxTimes) throw IoError("Máximo 100 tramos.");
    const double duration = project.Duration();
    // Keeps at least 0.05 seconds between start and film end. In a 10 second film a cursor at 9.98
    // gives 9.95 to 10, while a cursor at 2 gives 2 to 3.5.
    const double start = std::min(Session.Time, duration - 0.05);
    CinemaTime time;
    time.Start = start;
    time.End = std::min(duration, start + 1.5);
    project.Times.push_back(std::move(time));
    SelectedTime = static_cast<std::int32_t>(project.Times.size() - 1);
    ListPage = static_cast<std::int32_t>((project.Times.size() - 1) / ListRows);
    Session.Dirty = true;
    TimeForm();
}

void CinemaPanel::Seek(double t) { Session.Seek(t, false, 0.0); }

// Keeps the message for display; the next control that Activate runs clears it.
void CinemaPanel::Fail(const std::exception& error) { Notice = error.what(); }

// Runs the action of one control from a freshly built list. An unknown or disabled id is ignored,
// so callers need not check either.
void CinemaPanel::Activate(std::int32_t id)
{
    // An action can send a command that makes the owner drop the panel. This reference keeps the
    // object alive until the method returns.
    const std::shared_ptr<CinemaPanel> keep = shared_from_this();
    try {
        std::vector<Control> controls = Controls();
        const auto found =
            std::find_if(controls.begin(), controls.end(), [id](const Control& control) { return control.Id == id; });
        if (found == controls.end() || !found->Enabled) return;
        const std::function<void()> click = found->Click;
        // Any other control first ends a live take and sends the recover command. RecordId is
        // exempt because its own action tests for recording: stopped here, the take would look
        // finished and the click would start a new one.
        if (id != RecordId && Session.Live()) {
            Session.Stop();
            Command("recover");
        }
        // Cleared before the action, so a message the action sets itself remains visible.
        Notice.clear();
        click();
        // The key form is opened after the action has returned. The flag is lowered first so that
        // it serves one activation only.
        if (KeyFormPending) {
            KeyFormPending = false;
            KeyForm();
        }
    } catch (const KitmoorError& error) {
        // Without this reset, a failed action could leave the flag set and the form would open
        // after an unrelated click.
        KeyFormPending = false;
        Fail(error);
    }
}

// Moves the focus through the list and wraps at both ends. Disabled controls are not skipped, but
// Activate ignores them.
void CinemaPanel::Walk(int step)
{
    const std::vector<Control> controls = Controls();
    if (controls.empty()) return;
    const int count = static_cast<int>(controls.size());
    int k = 0;
    for (int i = 0; i < count; ++i)
        if (controls[i].Id == Focus) {
            k = i;
            break;
        }
    // Adding count before the second remainder handles negative steps: with five controls, index 0
    // and step -1 give -1, then 4.
    Focus = controls[static_cast<std::size_t>(((k + step) % count + count) % count)].Id;
}

// Handles one frame of input in a fixed order: cancel, timeline and stage, controls under the
// pointer, then focus movement and confirm. An earlier case that returns keeps the later ones from
// seeing the same input.
void CinemaPanel::Update(const MenuInput& input)
{
    const std::shared_ptr<CinemaPanel> keep = shared_from_this();
    try {
        // Each press leaves one layer only: the modal, then the preview, then the scene or
        // playback, and at last the panel itself through the studio command.
        if (input.CancelPressed) {
            if (!Modal.empty()) {
                CloseModal();
                Command("recover");
            } else if (CleanPreview) {
                CleanPreview = false;
            } else if (SceneFocus || Session.Mode == CinemaModes::Playing) {
                Session.Stop();
                SceneFocus = false;
                Command("recover");
            } else {
                Command("studio");
            }
            return;
        }
        const bool pressed = Pressed(input);
        // The timeline and stage react only when neither a modal nor the preview covers them, and
        // they are tested before the controls.
        if (pressed && Modal.empty() && !CleanPreview) {
            const Vector2 pointer = *input.PointerPosition;
            if (Timeline.Contains(pointer)) {
                Session.Stop();
                // The pointer becomes a share of the film. On a strip starting at 100 and 400
                // wide, a pointer at 200 gives 0.25, which is second 5 of a 20 second film.
                const double share = std::clamp((static_cast<double>(pointer.X) - Timeline.X) / Timeline.Width, 0.0, 1.0);
                Seek(Session.Project.Duration() * share);
                SceneFocus = false;
                return;
            }
            if (Stage.Contains(pointer)) {
                SceneFocus = true;
                return;
            }
        }
        bool hit = false;
        if (pressed) {
            const std::vector<Control> controls = Controls();
            for (const Control& control : controls)
                if (control.Bounds.Contains(*input.PointerPosition)) {
                    hit = true;
                    Focus = control.Id;
                    // Set before Activate, because actions such as recording hand the focus back
                    // to the scene and that must last.
                    SceneFocus = false;
                    Activate(control.Id);
                    break;
                }
        }
        // While the scene has the focus, movement and confirm must not operate the controls. An
        // open modal takes them back.
        if (SceneFocus && Modal.empty()) return;
        // Vertical movement wins over horizontal when both are present, and either becomes a
        // single step forward or back.
        const int step = input.MoveY != 0 ? (input.MoveY > 0 ? 1 : -1) : (input.MoveX > 0 ? 1 : input.MoveX < 0 ? -1 : 0);
        if (step != 0) Walk(step);
        // A click that met no control must not trigger the focused one if confirm is set in the
        // same frame.
        if (pressed && !hit) return;
        if (input.ConfirmPressed) Activate(Focus);
    } catch (const std::exception& error) {
        // The frame's own seeks and stops end like a control's action: nothing leaves the frame.
        Fail(error);
    }
}

// Returns the indices of frames with a fire or impact cue, cached by actor id. Only frames added
// since the last call are read: with 100 scanned and 130 present, the loop covers 100 to 129. The
// result refers to the cache entry, so a later call for that actor can change it.
const std::vector<std::int32_t>& CinemaPanel::Markers(const CinemaActor& actor)
{
    MarkerScan& scan = MarkerCache[actor.Id.value_or("")];
    // Fewer frames than were scanned means the take was replaced or cut, so the old indices are
    // dropped and the scan starts again.
    if (scan.Scanned > actor.Frames.size()) scan = {};
    for (std::size_t i = scan.Scanned; i < actor.Frames.size(); ++i) {
        for (const CinemaCue& cue : *actor.Frames[i].Cues)
            if (cue.Kind == FeedbackKind::Fire || cue.Kind == FeedbackKind::Impact ||
                cue.Kind == FeedbackKind::BodyImpact) {
                scan.Frames.push_back(static_cast<std::int32_t>(i));
                // One matching cue is enough; leaving the cue loop keeps a frame from being listed
                // twice.
                break;
            }
    }
    scan.Scanned = actor.Frames.size();
    return scan.Frames;
}

// Returns null when the index fits no camera, for instance in an empty project. The pointer leads
// into the vector, so it must not be kept across adding or removing cameras.
CinemaCamera* CinemaPanel::SelectedShot()
{
    std::vector<CinemaCamera>& cameras = Session.Project.Cameras;
    if (SelectedCamera < 0 || static_cast<std::size_t>(SelectedCamera) >= cameras.size()) return nullptr;
    return &cameras[static_cast<std::size_t>(SelectedCamera)];
}

// Used by actions that hold an id across list changes. It throws instead of returning null, which
// lets Activate or Update show the message as a notice.
CinemaCamera& CinemaPanel::ShotById(const std::optional<std::string>& id)
{
    for (CinemaCamera& camera : Session.Project.Cameras)
        if (camera.Id == id) return camera;
    throw InvalidOperationError("El plano ya no existe.");
}

// The shot is resolved first, so if the camera itself is gone the error speaks of the shot, not
// the key.
CinemaKey& CinemaPanel::KeyById(const std::optional<std::string>& cameraId, const std::optional<std::string>& keyId)
{
    for (CinemaKey& key : ShotById(cameraId).Keys)
        if (key.Id == keyId) return key;
    throw InvalidOperationError("El keyframe ya no existe.");
}

// The reference is valid only until the list of segments changes, so it is fetched anew for each
// action.
CinemaTime& CinemaPanel::TimeById(const std::optional<std::string>& id)
{
    for (CinemaTime& time : Session.Project.Times)
        if (time.Id == id) return time;
    throw InvalidOperationError("El tramo ya no existe.");
}

// Lets a rename reach its actor after the list has changed, or fail with a message if that actor
// was deleted.
CinemaActor& CinemaPanel::ActorById(const std::optional<std::string>& id)
{
    for (CinemaActor& actor : Session.Project.Actors)
        if (actor.Id == id) return actor;
    throw InvalidOperationError("El actor ya no existe.");
}

} // namespace kitmoor
