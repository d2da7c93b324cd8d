#pragma once

#include "core/Controls.h"
#include "editor/film/CinemaActorView.h"
#include "editor/film/CinemaProject.h"
#include "framework/math/Quaternion.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/GarageSelection.h"
#include "shared/match/Arena.h"
#include "shared/render/FollowCamera.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class CinemaViewFactory;
class EffectsRenderer;
class MapArtRenderer;
class PrimitiveRenderer;

// The modes of the recording stage.
struct CinemaModes {
    static constexpr std::string_view Review = "review";
    static constexpr std::string_view Rehearse = "rehearse";
    static constexpr std::string_view Countdown = "countdown";
    static constexpr std::string_view Recording = "recording";
    static constexpr std::string_view Playing = "playing";
};

// The recording stage: one film project on an offline practice arena. The author drives the active
// actor while the other takes replay around it as stationary targets whose recorded shots fly again.
// It also plays the film back, seeks and draws it. Game thread only.
class CinemaSession {
public:
    // The composed data of a loadout; throws when the catalog lacks one of its items.
    using ComposeFunction = std::function<CatalogData(const GarageSelection&)>;

    static constexpr double Tick = 1.0 / 60.0;
    static constexpr float LongestStep = 0.1f;
    static constexpr float CountdownSeconds = 3.0f;
    static constexpr std::size_t MaxActors = 8;
    // Seeks keep every actor's visuals at each multiple of this tick, so a seek back replays at most
    // this many ticks.
    static constexpr std::int64_t CheckpointTicks = 300;

    CinemaSession(CinemaViewFactory& views, ComposeFunction compose, const GarageSelection& loadout);
    ~CinemaSession();
    CinemaSession(const CinemaSession&) = delete;
    CinemaSession& operator=(const CinemaSession&) = delete;

    CinemaProject Project;
    kitmoor::Arena Arena;
    FollowCamera Camera;
    // Exactly one view per actor, by actor id.
    std::map<std::string, std::unique_ptr<CinemaActorView>, std::less<>> Views;
    ComposeFunction Compose;
    // None for "practice" and without a device.
    std::unique_ptr<MapArtRenderer> MapArt;
    // None without a device.
    std::unique_ptr<EffectsRenderer> Effects;
    // The recorded projectile id of each live shot of the driven car, by the shot's serial number.
    std::map<std::uint64_t, std::int32_t> ShotIds;
    std::int32_t NextShotId = 0;
    std::string ActiveId;
    std::string Mode{CinemaModes::Review};
    CinemaPose FreePose;
    bool FreeCamera = false;
    double Accumulator = 0.0;
    // Film time up to which particles and sounds have been advanced; −1/60 for none.
    double Cursor = -Tick;
    double Time = 0.0;
    float Countdown = 0.0f;
    bool JumpLatch = false;
    bool FireLatch = false;
    bool KnockoutLatch = false;
    bool Dirty = false;

    // Called in every tick once the replayed actors stand in the arena, just before it steps.
    std::function<void(const kitmoor::Arena&)> BeforeArenaStep;

    CinemaViewFactory& Factory() { return views_; }
    // The actor named by ActiveId; an InvalidOperationError when there is none.
    CinemaActor& Active();
    const CinemaActor& Active() const;
    CinemaActorView& ViewOf(const CinemaActor& actor) const;
    bool Live() const;
    CinemaPose Pose() const;
    CinemaPose DefaultPose() const;
    // Visual ticks run since construction, to tell how much a seek replayed.
    std::int64_t VisualSteps() const { return visualSteps_; }
    // Memory held by the seeks' checkpoints and the frames they were replayed from.
    std::size_t CheckpointBytes() const;

    void New(const GarageSelection& loadout);
    void Load(CinemaProject project);
    void Select(const std::string& actorId);
    void Equip(const GarageSelection& loadout);
    void Map(const std::string& mapId);
    void AddActor();
    void DeleteActor();
    void Rehearse();
    void Record();
    // Records at once, without the countdown.
    void StartRecording();
    void Rerecord();
    void Play();
    void Stop();
    void Refresh();
    void Trim();
    void Step(Controls& input, float dt, double now, bool audible);
    void Seek(double t, bool audible, double now);
    void Draw(PrimitiveRenderer& primitives, float aspect);
    void Dispose();

private:
    // One actor's visuals at a checkpoint tick.
    struct Checkpoint {
        CatalogEffects::Snapshot Effects;
        VehicleMotion Motion;
    };
    // What seeks have replayed of one actor's view: the frame read at each tick from 0 and the
    // visuals kept at checkpoint ticks, each a straight seek's over those frames.
    struct Track {
        // Held, so that a later view over other data cannot pass for this one at the same address.
        std::shared_ptr<CatalogData> Data;
        CinemaActorView* View = nullptr;
        std::string Map;
        // The car's values that the visuals read and no frame sets.
        std::array<std::uint32_t, 6> Car{};
        std::vector<CinemaFrame> Read;
        // The take's length, once ticks past its end were read; 0 before.
        std::size_t End = 0;
        std::map<std::int64_t, Checkpoint> Kept;
        // The view's visuals are a straight seek's to Cursor over Read.
        bool Straight = true;
        // The last orientation with a heading among the ticks placed without their angles since the
        // last one applied: the car's yaw comes from it where the next one applied points straight up or down.
        std::optional<Quaternion> Heading;

        // From tick on, what was read is not the take any more.
        void Forget(std::size_t tick);
        void Take(const CinemaActor& actor, std::int64_t tick);
    };

    std::vector<Track*> MatchTracks();
    void Resume(double t, const std::vector<Track*>& tracks);
    // At most the tick a seek to t ends on.
    static std::int64_t SeenBy(double t);
    // `seen` is at most the tick the seek ends on, where its visuals are drawn.
    void ReplayTick(const CinemaActor& actor, Track& track, std::int64_t tick, bool audible, double now, bool drawn,
                    std::int64_t seen);
    void ResetActive();
    void ResetVisuals();
    CinemaFrame Capture(std::vector<CinemaCue> cues);
    // A tick that is not drawn, inside a longer seek, leaves the particles' looks for the next drawn one.
    void VisualStep(CinemaActorView& view, const CinemaActor& actor, const CinemaFrame& frame, bool audible,
                    double now, bool cuesFire, bool drawn = true, std::int64_t unseen = 0);
    void FixedStep(const Controls& input, float dt, double now, bool audible);
    void ReplayOthers(double next);
    bool Is(std::string_view mode) const { return Mode == mode; }
    void Enter(std::string_view mode) { Mode = mode; }

    CinemaViewFactory& views_;
    std::int64_t visualSteps_ = 0;
    std::map<std::string, Track, std::less<>> tracks_;
    bool disposed_ = false;
};

} // namespace kitmoor
