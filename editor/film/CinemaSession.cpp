/*
 * Sets up and edits the film stage: loads projects, adds, removes, equips and picks actors,
 * changes the map and switches modes. Project, Views and ActiveId must agree, since Active and
 * ViewOf throw when they find no match. Changes to the actors or the map go through ResetActive,
 * which restarts the arena with the active view's car as its player and rewinds to time 0; a Seek
 * after it puts recorded actors back in place. Load, Equip and Map build the parts that can throw
 * before they let go of the old ones.
 */
#include "editor/film/CinemaSession.h"

#include "core/Vehicle.h"
#include "editor/film/CinemaViewFactory.h"
#include "shared/match/OfflineMap.h"
#include "shared/match/OnlineMap.h"
#include "shared/render/EffectsRenderer.h"
#include "shared/render/GameAudio.h"
#include "shared/render/MapArtRenderer.h"
#include "support/Errors.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

namespace kitmoor {

namespace {

constexpr std::string_view Practice = "practice";

// StartRecording stores a first frame at once, so even a take stopped right away counts.
bool HasTake(const CinemaActor& actor) { return !actor.Frames.empty(); }

std::unique_ptr<CinemaActorView> BuildView(CinemaViewFactory& views, const CinemaSession::ComposeFunction& compose,
                                           const GarageSelection& loadout)
{
    return std::make_unique<CinemaActorView>(views, std::make_shared<CatalogData>(compose(loadout)));
}

} // namespace

CinemaSession::CinemaSession(CinemaViewFactory& views, ComposeFunction compose, const GarageSelection& loadout)
    : Compose(std::move(compose)), views_(views)
{
    FreePose = {{0.0f, 3.0f, 18.0f}, {0.0f, 0.4f, 12.0f}, 58.0f};
    Effects = views_.Effects();
    New(loadout);
}

CinemaSession::~CinemaSession()
{
    try {
        Dispose();
    } catch (...) {
        // Nothing can be reported from here; every part releases itself.
    }
}

CinemaActor& CinemaSession::Active()
{
    // Casting const away is allowed because this overload runs only on a session that is not
    // const.
    return const_cast<CinemaActor&>(std::as_const(*this).Active());
}

const CinemaActor& CinemaSession::Active() const
{
    for (const CinemaActor& actor : Project.Actors)
        if (actor.Id == ActiveId) return actor;
    throw InvalidOperationError("No active actor on the film stage");
}

CinemaActorView& CinemaSession::ViewOf(const CinemaActor& actor) const
{
    // An actor without an id ends in the same error as an unknown one; its empty optional is not
    // read.
    const auto found = actor.Id ? Views.find(*actor.Id) : Views.end();
    if (found == Views.end()) throw InvalidOperationError("The actor has no view on the film stage");
    return *found->second;
}

// The countdown counts as live although nothing is driven yet, so the picture already comes from
// the follow camera when recording starts.
bool CinemaSession::Live() const { return Is(CinemaModes::Rehearse) || Is(CinemaModes::Recording) || Is(CinemaModes::Countdown); }

CinemaPose CinemaSession::Pose() const
{
    if (Live()) return {Camera.Position, Camera.Target, Camera.FieldOfView};
    if (FreeCamera) return FreePose;
    return Project.CameraAt(Time, DefaultPose());
}

// Looks at the first visible actor, else at the first one even if hidden, else at a vehicle in its
// initial state. The eye is 5 behind the car and 2 above it: a car at the origin facing (0, 0, -1)
// gives position (0, 2, 5) and target (0, 0.4, 0).
CinemaPose CinemaSession::DefaultPose() const
{
    const CinemaActor* chosen = nullptr;
    for (const CinemaActor& actor : Project.Actors)
        if (actor.Visible) {
            chosen = &actor;
            break;
        }
    if (chosen == nullptr && !Project.Actors.empty()) chosen = &Project.Actors.front();
    Vehicle resting;
    const Vehicle& car = chosen != nullptr && chosen->Id && Views.count(*chosen->Id) ? *ViewOf(*chosen).Vehicle : resting;
    return {car.Position - car.BodyForward() * 5.0f + Vector3::Up * 2.0f, car.Position + Vector3::Up * 0.4f, 58.0f};
}

void CinemaSession::New(const GarageSelection& loadout)
{
    CinemaProject project;
    project.Actors.emplace_back(loadout);
    Load(std::move(project));
    Dirty = false;
}

void CinemaSession::Load(CinemaProject project)
{
    // The lines below read the map and the actors' ids without testing them, so validation has to
    // come first.
    project.Validate();
    if (project.Actors.empty()) throw InvalidDataError("El proyecto debe tener al menos un actor.");

    // Everything that can fail is made before the stage changes; what was made releases itself.
    std::map<std::string, std::unique_ptr<CinemaActorView>, std::less<>> views;
    for (const CinemaActor& actor : project.Actors) views.emplace(*actor.Id, BuildView(views_, Compose, actor.Loadout));
    const std::string mapId = *project.Map;
    std::optional<OfflineMap> layout;
    if (mapId != Practice) layout.emplace(mapId);
    std::unique_ptr<MapArtRenderer> art = layout ? views_.MapArt(layout->Map) : nullptr;

    // Stop silences the audio of the old views, so it must run before they are disposed and
    // replaced.
    Stop();
    for (auto& [id, view] : Views) view->Dispose();
    Views = std::move(views);
    if (MapArt) MapArt->Dispose();
    MapArt = std::move(art);

    Project = std::move(project);
    // ResetActive finds the actor by this id and then its view, so project, views and id must all
    // be in place before it runs.
    ActiveId = *Project.Actors.front().Id;
    // The arena's map, already read: the same as selecting it, without a second chance to fail.
    Arena.MapLayout = std::move(layout);
    ResetActive();
    Enter(CinemaModes::Review);
    Dirty = false;

    Seek(0.0, false, 0.0);
    // The default pose reads the view's car, which the seek has just placed.
    FreePose = DefaultPose();
}

void CinemaSession::Select(const std::string& actorId)
{
    const bool known = std::any_of(Project.Actors.begin(), Project.Actors.end(),
                                   [&](const CinemaActor& actor) { return actor.Id == actorId; });
    if (!known) throw InvalidArgumentError("No hay ningún actor " + actorId + " en este proyecto.");
    // ResetActive rewinds Time to 0; the copy lets the seek below return to the same moment with
    // the new actor.
    const double time = Time;
    Stop();
    ActiveId = actorId;
    ResetActive();
    Seek(time, false, 0.0);
}

void CinemaSession::Equip(const GarageSelection& loadout)
{
    CinemaActor& active = Active();
    if (HasTake(active)) throw IoError("Regrabá el actor antes de cambiar su equipamiento.");
    // If composing the new loadout throws, the actor still has its old view and equipment.
    std::unique_ptr<CinemaActorView> view = BuildView(views_, Compose, loadout);
    std::unique_ptr<CinemaActorView>& slot = Views[*active.Id];
    if (slot) slot->Dispose();
    slot = std::move(view);
    active.Loadout = loadout;
    // Until this runs, the arena's player is still the car of the replaced view.
    ResetActive();
    Dirty = true;
}

void CinemaSession::Map(const std::string& mapId)
{
    // One take by any actor is enough to refuse, not just one by the active actor.
    if (std::any_of(Project.Actors.begin(), Project.Actors.end(), HasTake))
        throw IoError("El mapa pertenece a toda la escena. Creá un proyecto nuevo para cambiarlo después de grabar.");
    std::unique_ptr<MapArtRenderer> art;
    if (mapId != Practice) art = views_.MapArt(OnlineMap(mapId));
    try {
        Arena.SelectMap(mapId);
    } catch (...) {
        // The new art is not yet the stage's, so it is disposed here; the current art and the
        // project's map stay as they were.
        if (art) art->Dispose();
        throw;
    }
    if (MapArt) MapArt->Dispose();
    MapArt = std::move(art);
    Project.Map = mapId;
    ResetActive();
    Dirty = true;
}

void CinemaSession::AddActor()
{
    if (Project.Actors.size() >= MaxActors) throw IoError("Máximo 8 actores por proyecto.");
    const GarageSelection loadout = Active().Loadout;
    std::unique_ptr<CinemaActorView> view = BuildView(views_, Compose, loadout);
    Stop();
    CinemaActor actor(loadout);
    char name[16];
    // The number is the count after adding: with two actors the new one is "ACTOR 03". Actors are
    // looked up by id, so names need not be unique.
    std::snprintf(name, sizeof name, "ACTOR %02d", static_cast<int>(Project.Actors.size() + 1));
    actor.Name = name;
    // The id is read before the actor is moved into the project below.
    Views[*actor.Id] = std::move(view);
    ActiveId = *actor.Id;
    Project.Actors.push_back(std::move(actor));
    ResetActive();
    Enter(CinemaModes::Rehearse);
    Dirty = true;
}

void CinemaSession::DeleteActor()
{
    // The stage needs an active actor: the first one left takes over below, and Load refuses an
    // empty project too.
    if (Project.Actors.size() <= 1) throw IoError("Conservá al menos un actor.");
    Stop();
    const std::string id = ActiveId;
    std::erase_if(Project.Actors, [&](const CinemaActor& actor) { return actor.Id == id; });
    if (const auto view = Views.find(id); view != Views.end()) {
        view->second->Dispose();
        Views.erase(view);
    }
    std::erase_if(Project.Cameras, [&](const CinemaCamera& camera) { return camera.Actor == id; });
    ActiveId = *Project.Actors.front().Id;
    // The film may be shorter without the deleted take, so cameras and time segments are cut to
    // the new length.
    Trim();
    ResetActive();
    Seek(0.0, false, 0.0);
    Dirty = true;
}

void CinemaSession::Rehearse()
{
    if (HasTake(Active())) throw IoError("Usá Regrabar para reemplazar una toma existente.");
    ResetActive();
    Enter(CinemaModes::Rehearse);
}

void CinemaSession::Record()
{
    if (HasTake(Active())) throw IoError("Usá Regrabar antes de reemplazar una toma.");
    ResetActive();
    Enter(CinemaModes::Countdown);
    // Step counts this down and then calls StartRecording, which resets the stage again before the
    // first frame is captured.
    Countdown = CountdownSeconds;
}

void CinemaSession::Rerecord()
{
    Stop();
    Active().Frames.clear();
    Trim();
    ResetActive();
    // Clearing the take lets Rehearse and Record pass their checks again; a new recording still
    // has to be started separately.
    Enter(CinemaModes::Rehearse);
    Dirty = true;
}

void CinemaSession::Play()
{
    const double duration = Project.Duration();
    if (duration <= 0.0) throw IoError("Grabá una toma primero.");
    // At the end of the film Step would stop playback at once, so it starts over; from an earlier
    // time it goes on from there.
    if (Time >= duration) Seek(0.0, false, 0.0);
    Enter(CinemaModes::Playing);
    // Pose prefers the free camera, which would hide the project's own cameras during playback.
    FreeCamera = false;
}

void CinemaSession::Stop()
{
    // This must be tested before the mode changes. The frames recorded so far stay as the take.
    if (Is(CinemaModes::Recording)) Dirty = true;
    Enter(CinemaModes::Review);
    // A press still latched, or time left in the accumulator, would otherwise leak into the first
    // tick of the next run.
    JumpLatch = FireLatch = KnockoutLatch = false;
    Accumulator = 0.0;
    for (auto& [id, view] : Views)
        if (view->Audio) view->Audio->Stop();
}

void CinemaSession::Refresh()
{
    // Without the reset the cursor would already stand at Time, and the seek would replay nothing.
    ResetVisuals();
    Seek(Time, false, 0.0);
}

void CinemaSession::Trim()
{
    // With a length of 4, a segment from 3 to 6 becomes 3 to 4 and one starting at 4 is dropped,
    // while a camera or key exactly at 4 stays.
    const double d = Project.Duration();
    std::erase_if(Project.Cameras, [&](const CinemaCamera& camera) { return camera.At > d; });
    for (CinemaCamera& camera : Project.Cameras)
        std::erase_if(camera.Keys, [&](const CinemaKey& key) { return key.At > d; });
    std::erase_if(Project.Times, [&](const CinemaTime& segment) { return segment.Start >= d; });
    for (CinemaTime& segment : Project.Times) segment.End = std::min(segment.End, d);
}

void CinemaSession::ResetActive()
{
    const CinemaActor& active = Active();
    CinemaActorView& view = ViewOf(active);
    Arena.Targets.clear();
    Arena.Player = std::make_shared<Vehicle>();
    Arena.UseCatalog(view.Data);
    Arena.Reset();
    // Reset brings the practice targets back.
    Arena.Targets.clear();
    Arena.CrateCooldown = std::numeric_limits<float>::max();
    Arena.Endless = true;

    // The subtraction gives the actor's place in the list, as Active returns a reference into it.
    // The third actor has index 2 and starts 2.4 along X and 1.2 along Z from the first.
    const auto index = static_cast<float>(&active - Project.Actors.data());
    // Side by side; the car keeps no previous position to move with it.
    if (index > 0.0f) Arena.Player->Position += Vector3(1.2f * index, 0.0f, 0.6f * index);

    // The view's car is the one driven: it takes the arena's fresh start.
    *view.Vehicle = *Arena.Player;
    // From here the arena drives the same object that the view draws.
    Arena.Player = view.Vehicle;
    // The arena's first actor keeps its own pointer to a vehicle, which has to follow the swap.
    if (!Arena.Actors.empty()) Arena.Actors.front()->Vehicle = view.Vehicle;
    Camera.Reset(*Arena.Player);

    ShotIds.clear();
    NextShotId = 0;
    Accumulator = 0.0;
    Time = 0.0;
    ResetVisuals();
}

void CinemaSession::ResetVisuals()
{
    for (auto& [id, view] : Views) view->Reset();
    for (auto& [id, track] : tracks_) {
        // Freshly reset visuals match a seek from the start that has run no ticks yet, so
        // checkpoints may be laid from them again.
        track.Straight = true;
        track.Heading.reset();
    }
    // One tick before zero, so that even a seek to 0 replays a tick: the cursor goes from -1/60 to
    // 0.
    Cursor = -Tick;
}

void CinemaSession::Dispose()
{
    if (disposed_) return;
    // Set before the work, so that after a throw the destructor's call does not dispose the same
    // parts again.
    disposed_ = true;
    Stop();
    for (auto& [id, view] : Views) view->Dispose();
    if (MapArt) MapArt->Dispose();
    if (Effects) {
        Effects->DisposeModels();
        Effects->Dispose();
    }
}

} // namespace kitmoor
