/*
 * Turns a project into its JSON document and back, and holds the rules a valid project must meet.
 * Read parses the file into a tree, with long frame and key lists possibly gathered apart during
 * the parse, lets the strict readers copy the members over and ends with Validate, so a caller
 * gets a checked project or an exception. Shape and type faults surface as one generic message
 * with the cause nested, while broken rules carry messages of their own. The writers and readers
 * here share member names and array positions, so a change to one side needs the same change on
 * the other.
 */
#include "editor/film/CinemaProject.h"

#include "editor/film/CinemaDocumentText.h"

#include "support/Errors.h"
#include "support/Files.h"
#include "support/Guid.h"
#include "support/JsonEvents.h"
#include "support/OutOfMemory.h"
#include "support/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

namespace kitmoor {

namespace {

constexpr const char* NotAProject = "El archivo no es un proyecto cinematográfico válido.";
constexpr const char* NotNative =
    "Este archivo no es un proyecto de Reelmoor nativo: creá un proyecto nuevo en esta edición de Reelmoor. "
    "Las tomas web anteriores tienen otro formato.";

constexpr std::array<std::string_view, 4> Maps{"practice", "living", "bedroom", "garden"};
constexpr std::array<std::string_view, 5> CameraTypes{"follow", "fixed", "orbit", "projectileFollow",
                                                      "projectileMounted"};
constexpr std::array<std::string_view, 4> Easings{"linear", "smooth", "easeIn", "easeOut"};

constexpr std::size_t MaxTextLength = 80;
constexpr std::size_t MaxLoadoutIdLength = 160;
constexpr std::size_t MaxActors = 8;
constexpr std::size_t MaxCameras = 200;
constexpr std::size_t MaxTimes = 100;
// One frame more than 300 s at 60 frames a second: 300 * 60 + 1 = 18001, because the first frame
// sits at time zero. It has to move together with the MaxSeconds ceiling in Validate.
constexpr std::size_t MaxFrames = 18'001;
constexpr std::size_t MaxShots = 64;
constexpr std::size_t MaxCues = 64;
constexpr std::size_t MaxKeys = 500;

std::string NewId() { return Guid::NewGuid().ToString("N"); }

// The generic refusal of a structural fault, with the fault as its cause.
[[noreturn]] void Fault(const std::string& cause)
{
    // Thrown and caught on the spot because throw_with_nested attaches the exception being
    // handled: the user-facing message goes outside and the precise cause inside.
    try {
        throw InvalidDataError(cause);
    } catch (...) {
        std::throw_with_nested(InvalidDataError(NotAProject));
    }
}

[[noreturn]] void Refuse(const char* message) { throw InvalidDataError(message); }

bool OneOf(const std::optional<std::string>& text, std::span<const std::string_view> allowed)
{
    // An absent text matches nothing, so a missing type, map or easing is refused like an unknown
    // one.
    return text && std::find(allowed.begin(), allowed.end(), *text) != allowed.end();
}

// 1 to 80 UTF-16 units; an absent text is a fault of the file, whoever validates.
bool NamedWithin(const std::optional<std::string>& text, std::string_view what)
{
    if (!text) Fault(std::string(what) + " is absent");
    const std::size_t length = Text::Length(*text);
    return length >= 1 && length <= MaxTextLength;
}

bool FiniteWithin(float value, float limit) { return std::isfinite(value) && std::fabs(value) <= limit; }

void ValidateFrame(const CinemaFrame& frame)
{
    // Checks what the reader let through, since ReadCinemaFrame looks only at shape and type. The
    // size test has to refuse before the orientation is computed, or the fixed indexes could run
    // past a short state.
    const std::vector<float>& state = *frame.State;
    bool take = state.size() == CinemaState::Length && frame.Shots->size() <= MaxShots &&
                frame.Cues->size() <= MaxCues;
    for (float value : state) take = take && FiniteWithin(value, 1e7f);
    if (!take) Refuse("Toma inválida.");
    // Squared length of the orientation held in elements 3 to 6. A length of 1.004 gives about
    // 1.008 and passes; 1.01 gives 1.0201 and is refused.
    const float length = state[3] * state[3] + state[4] * state[4] + state[5] * state[5] + state[6] * state[6];
    if (std::fabs(length - 1.0f) > 0.01f) Refuse("Orientación inválida.");
    for (const CinemaProjectile& shot : *frame.Shots)
        if (!CinemaProject::Finite(shot.Position) || !CinemaProject::Finite(shot.Velocity))
            Refuse("Proyectil inválido.");
    for (const CinemaCue& cue : *frame.Cues) {
        // The reader casts the file's integer to the enum without a range check, so it falls to
        // this test to refuse a kind below zero or past BodyImpact.
        const int kind = static_cast<int>(cue.Kind);
        if (kind < 0 || kind > static_cast<int>(FeedbackKind::BodyImpact) || !CinemaProject::Finite(cue.Position) ||
            !std::isfinite(cue.Gain))
            Refuse("Evento inválido.");
    }
}

void ValidateCamera(const CinemaCamera& camera, const CinemaProject& project, double duration)
{
    // Required of every type, a fixed camera included, although its placement does not use the
    // actor.
    const bool knownActor =
        camera.Actor && std::any_of(project.Actors.begin(), project.Actors.end(),
                                    [&](const CinemaActor& actor) { return actor.Id == camera.Actor; });
    // A NaN Fov or Blend passes these comparisons and is refused as a camera number below.
    if (!OneOf(camera.Type, CameraTypes) || !knownActor || !std::isfinite(camera.At) || camera.At < 0.0 ||
        camera.At > duration || camera.Fov < 20.0f || camera.Fov > 100.0f || camera.Blend < 0.05f ||
        camera.Blend > 3.0f || (camera.Transition != "cut" && camera.Transition != "smooth"))
        Refuse("Revisá tipo, actor, inicio y transición de cámara.");
    const std::array<float, 11> numbers{camera.Fov,        camera.Blend,  camera.Distance,    camera.Height,
                                        camera.Lateral,    camera.LookAhead, camera.LookHeight, camera.Radius,
                                        camera.OrbitHeight, camera.OrbitSpeed, camera.OrbitAngle};
    // The limit applies to all eleven numbers whatever the camera's type, so a value this type
    // does not use can still get the camera refused.
    const bool sound = std::all_of(numbers.begin(), numbers.end(), [](float n) { return FiniteWithin(n, 10'000.0f); });
    if (!sound || !CinemaProject::ValidPose(camera.Fixed) || camera.Keys.size() > MaxKeys) Refuse("Cámara inválida.");
    // Keys carry project time, not time since the shot began: for a camera at 4 in a take of 10, a
    // key must lie between 4 and 10, both ends allowed.
    for (const CinemaKey& key : camera.Keys)
        if (!std::isfinite(key.At) || key.At < camera.At || key.At > duration || !CinemaProject::ValidPose(key.Pose) ||
            !OneOf(key.Easing, Easings))
            Refuse("Keyframe inválido.");
}

// An absent text becomes an empty pointer instead of an empty string, so the two stay apart in the
// tree.
JsonPtr TextJson(const std::optional<std::string>& text) { return text ? JsonNode::String(*text) : JsonPtr(); }

JsonPtr FrameJson(const CinemaFrame& frame)
{
    // A frame is a bare array of state, shots and cues, without member names. ReadCinemaFrame
    // picks the parts out by index, so their order, and the order inside each shot and cue, is
    // part of the file format.
    JsonPtr state = JsonNode::Array();
    for (float value : *frame.State) state->Push(value);
    JsonPtr shots = JsonNode::Array();
    for (const CinemaProjectile& shot : *frame.Shots) {
        JsonPtr item = JsonNode::Array();
        item->Push(shot.Id).Push(CinemaProject::Vec(shot.Position)).Push(CinemaProject::Vec(shot.Velocity));
        shots->Push(std::move(item));
    }
    JsonPtr cues = JsonNode::Array();
    for (const CinemaCue& cue : *frame.Cues) {
        JsonPtr item = JsonNode::Array();
        item->Push(static_cast<std::int32_t>(cue.Kind)).Push(CinemaProject::Vec(cue.Position)).Push(cue.Gain);
        cues->Push(std::move(item));
    }
    JsonPtr result = JsonNode::Array();
    result->Push(std::move(state)).Push(std::move(shots)).Push(std::move(cues));
    return result;
}

JsonPtr ActorJson(const CinemaActor& actor)
{
    JsonPtr loadout = JsonNode::Array();
    // All eight slots are written, empty ones too, because ReadLoadout refuses any other count.
    for (int slot = 0; slot < 8; ++slot) loadout->Push(actor.Loadout.At(slot));
    JsonPtr frames = JsonNode::Array();
    for (const CinemaFrame& frame : actor.Frames) frames->Push(FrameJson(frame));
    JsonPtr result = JsonNode::Object();
    result->Set("id", TextJson(actor.Id)).Set("name", TextJson(actor.Name)).Set("visible", actor.Visible);
    result->Set("loadout", std::move(loadout)).Set("frames", std::move(frames));
    return result;
}

JsonPtr CameraJson(const CinemaCamera& camera)
{
    JsonPtr keys = JsonNode::Array();
    for (const CinemaKey& key : camera.Keys) {
        JsonPtr item = JsonNode::Object();
        item->Set("id", TextJson(key.Id)).Set("at", key.At).Set("easing", TextJson(key.Easing));
        item->Set("pose", CinemaProject::PoseJson(key.Pose));
        keys->Push(std::move(item));
    }
    JsonPtr result = JsonNode::Object();
    result->Set("id", TextJson(camera.Id)).Set("name", TextJson(camera.Name)).Set("type", TextJson(camera.Type));
    result->Set("actor", TextJson(camera.Actor)).Set("at", camera.At).Set("transition", TextJson(camera.Transition));
    // Every number is written whatever the camera's type, since ReadCamera demands them all and
    // would fault on one left out.
    result->Set("blend", camera.Blend).Set("fov", camera.Fov).Set("distance", camera.Distance);
    result->Set("height", camera.Height).Set("lateral", camera.Lateral).Set("lookAhead", camera.LookAhead);
    result->Set("lookHeight", camera.LookHeight).Set("radius", camera.Radius).Set("orbitHeight", camera.OrbitHeight);
    result->Set("orbitSpeed", camera.OrbitSpeed).Set("orbitAngle", camera.OrbitAngle);
    result->Set("fixed", CinemaProject::PoseJson(camera.Fixed)).Set("keys", std::move(keys));
    return result;
}

JsonPtr TimeJson(const CinemaTime& time)
{
    JsonPtr result = JsonNode::Object();
    result->Set("id", TextJson(time.Id)).Set("name", TextJson(time.Name)).Set("start", time.Start);
    result->Set("end", time.End).Set("speed", time.Speed);
    return result;
}

// Strict readers of the document's members: any fault of shape or type is a structural fault.
struct Fields {
    static const JsonNode& Object(const JsonNode* node, std::string_view what)
    {
        if (node == nullptr || !node->IsObject()) Fault(std::string(what) + " is not an object");
        return *node;
    }
    static const JsonNode& Array(const JsonNode* node, std::string_view what, std::size_t minimum = 0)
    {
        if (node == nullptr || !node->IsArray()) Fault(std::string(what) + " is not an array");
        // Only a minimum is asked for: elements beyond it are accepted, and callers that read by
        // index ignore them.
        if (node->Count() < minimum)
            Fault(std::string(what) + " has fewer than " + std::to_string(minimum) + " elements");
        return *node;
    }
    static const JsonNode& Required(const JsonNode& object, std::string_view key)
    {
        const JsonNode* node = object.Get(key);
        if (node == nullptr) Fault("\"" + std::string(key) + "\" is missing or null");
        return *node;
    }
    static std::optional<std::string> Text(const JsonNode& object, std::string_view key)
    {
        const JsonNode* node = object.Get(key);
        // Unlike Required, a missing text is not a fault here. It stays absent, and Validate then
        // decides whether the record can do without it.
        if (node == nullptr) return std::nullopt;
        if (!node->IsString()) Fault("\"" + std::string(key) + "\" is not a text");
        return node->GetString();
    }
    static const JsonNode& Number(const JsonNode* node, std::string_view what)
    {
        if (node == nullptr || !node->IsNumber()) Fault(std::string(what) + " is not a number");
        return *node;
    }
    static float Float(const JsonNode* node, std::string_view what)
    {
        const float value = Number(node, what).GetFloat();
        // A number too large for the type shows up as infinity; 1e39, for one, is a fine double
        // but exceeds the float range.
        if (std::isinf(value)) Fault(std::string(what) + " does not fit a float32");
        return value;
    }
    static double Double(const JsonNode* node, std::string_view what)
    {
        const double value = Number(node, what).GetDouble();
        if (std::isinf(value)) Fault(std::string(what) + " does not fit a double");
        return value;
    }
    static std::int32_t Int(const JsonNode* node, std::string_view what)
    {
        // Empty when the number is no 32-bit integer, so a value is refused rather than rounded or
        // cut.
        const std::optional<std::int32_t> value = Number(node, what).TryGetInt32();
        if (!value) Fault(std::string(what) + " is not an integer");
        return *value;
    }
    static float Float(const JsonNode& object, std::string_view key) { return Float(&Required(object, key), key); }
    static double Double(const JsonNode& object, std::string_view key) { return Double(&Required(object, key), key); }
    static bool Boolean(const JsonNode& object, std::string_view key)
    {
        const JsonNode& node = Required(object, key);
        if (!node.IsBoolean()) Fault("\"" + std::string(key) + "\" is not a boolean");
        return node.GetBoolean();
    }
};

GarageSelection ReadLoadout(const JsonNode& object)
{
    const JsonNode& node = Fields::Required(object, "loadout");
    // A wrong count gets its own message, while a bad element inside a full list is reported as a
    // structural fault.
    if (!node.IsArray() || node.Count() != 8) Refuse("Equipamiento incompleto.");
    std::array<std::string, 8> ids;
    for (std::size_t slot = 0; slot < ids.size(); ++slot) {
        const JsonNode* id = node.At(slot);
        // The selection cannot hold an absent id, so the file is refused as it is read.
        if (id == nullptr) Fault("loadout id " + std::to_string(slot) + " is absent");
        if (!id->IsString()) Fault("loadout id " + std::to_string(slot) + " is not a text");
        ids[slot] = id->GetString();
    }
    return {ids[0], ids[1], ids[2], ids[3], ids[4], ids[5], ids[6], ids[7]};
}

} // namespace

CinemaFrame ReadCinemaFrame(const JsonNode* node)
{
    const JsonNode& frame = Fields::Array(node, "frame", 3);
    // A missing part comes back from At as a null node, which Array turns into a fault. The number
    // of state values is not tested here; ValidateFrame does that.
    const JsonNode& stateNode = Fields::Array(frame.At(0), "frame state");
    std::vector<float> state;
    state.reserve(stateNode.Count());
    for (const JsonPtr& value : stateNode.Items()) state.push_back(Fields::Float(value.get(), "state value"));
    std::vector<CinemaProjectile> shots;
    for (const JsonPtr& item : Fields::Array(frame.At(1), "frame shots").Items()) {
        const JsonNode& shot = Fields::Array(item.get(), "shot", 3);
        shots.push_back({Fields::Int(shot.At(0), "shot id"), CinemaProject::V(shot.At(1)),
                         CinemaProject::V(shot.At(2))});
    }
    std::vector<CinemaCue> cues;
    for (const JsonPtr& item : Fields::Array(frame.At(2), "frame cues").Items()) {
        const JsonNode& cue = Fields::Array(item.get(), "cue", 3);
        cues.push_back({static_cast<FeedbackKind>(Fields::Int(cue.At(0), "cue kind")), CinemaProject::V(cue.At(1)),
                        Fields::Float(cue.At(2), "cue gain")});
    }
    return {std::move(state), std::move(shots), std::move(cues)};
}

CinemaKey ReadCinemaKey(const JsonNode* node, const CinemaKey& blank)
{
    const JsonNode& object = Fields::Object(node, "key");
    // Starts from a copy of a ready key because the default constructor generates a new id, which
    // would be wasted work for each of up to 500 keys. The copied id never survives: the next line
    // replaces it, even with an absent one.
    CinemaKey key = blank;
    key.Id = Fields::Text(object, "id");
    key.At = Fields::Double(object, "at");
    key.Easing = Fields::Text(object, "easing");
    key.Pose = CinemaProject::P(&Fields::Required(object, "pose"));
    return key;
}

namespace {

CinemaActor ReadActor(const JsonNode* node, CinemaBulk<CinemaFrame>* bulk)
{
    const JsonNode& object = Fields::Object(node, "actor");
    // The constructor's generated id is replaced just below by the file's, so an actor without an
    // id ends up with none and is refused in Validate rather than given a new one.
    CinemaActor actor(GarageSelection{});
    actor.Id = Fields::Text(object, "id");
    actor.Name = Fields::Text(object, "name");
    actor.Visible = Fields::Boolean(object, "visible");
    actor.Loadout = ReadLoadout(object);
    const JsonNode& frames = Fields::Array(&Fields::Required(object, "frames"), "frames");
    // When the parse has already gathered this actor's frames, they are taken from there and the
    // tree's elements are not read. The member must still exist and be an array, which the line
    // above has settled.
    if (bulk != nullptr) {
        actor.Frames = bulk->Take();
        return actor;
    }
    actor.Frames.reserve(frames.Count());
    for (const JsonPtr& frame : frames.Items()) actor.Frames.push_back(ReadCinemaFrame(frame.get()));
    return actor;
}

CinemaCamera ReadCamera(const JsonNode* node, CinemaBulk<CinemaKey>* bulk)
{
    const JsonNode& object = Fields::Object(node, "camera");
    CinemaCamera camera;
    camera.Id = Fields::Text(object, "id");
    camera.Name = Fields::Text(object, "name");
    camera.Type = Fields::Text(object, "type");
    camera.Actor = Fields::Text(object, "actor");
    camera.At = Fields::Double(object, "at");
    camera.Transition = Fields::Text(object, "transition");
    camera.Blend = Fields::Float(object, "blend");
    camera.Fov = Fields::Float(object, "fov");
    camera.Distance = Fields::Float(object, "distance");
    camera.Height = Fields::Float(object, "height");
    camera.Lateral = Fields::Float(object, "lateral");
    camera.LookAhead = Fields::Float(object, "lookAhead");
    camera.LookHeight = Fields::Float(object, "lookHeight");
    camera.Radius = Fields::Float(object, "radius");
    camera.OrbitHeight = Fields::Float(object, "orbitHeight");
    camera.OrbitSpeed = Fields::Float(object, "orbitSpeed");
    camera.OrbitAngle = Fields::Float(object, "orbitAngle");
    camera.Fixed = CinemaProject::P(&Fields::Required(object, "fixed"));
    const JsonNode& keys = Fields::Array(&Fields::Required(object, "keys"), "keys");
    // Same two routes as for an actor's frames: keys gathered during the parse are taken whole,
    // otherwise each is read from the tree.
    if (bulk != nullptr) {
        camera.Keys = bulk->Take();
        return camera;
    }
    // One blank serves all the keys of this camera, so a single id is generated instead of one per
    // key.
    const CinemaKey blank;
    for (const JsonPtr& item : keys.Items()) camera.Keys.push_back(ReadCinemaKey(item.get(), blank));
    return camera;
}

CinemaTime ReadTime(const JsonNode* node)
{
    const JsonNode& object = Fields::Object(node, "segment");
    CinemaTime time;
    // Only types are checked here; whether the segment fits the take depends on the actors and
    // waits for Validate.
    time.Id = Fields::Text(object, "id");
    time.Name = Fields::Text(object, "name");
    time.Start = Fields::Double(object, "start");
    time.End = Fields::Double(object, "end");
    time.Speed = Fields::Float(object, "speed");
    return time;
}

} // namespace

// The loadout is taken by value and moved in, so a caller that is done with its own can hand it
// over without a copy.
CinemaActor::CinemaActor(GarageSelection loadout) : Id("actor-" + NewId()), Loadout(std::move(loadout)) {}

double CinemaActor::Duration() const
{
    // Frames mark instants, so n of them span n - 1 steps: 61 frames last 1 s and a single one
    // lasts 0. The empty case is split off because the unsigned size minus one would wrap to a
    // huge number.
    return static_cast<double>(Frames.empty() ? 0 : Frames.size() - 1) / 60.0;
}

// Default construction hands out a fresh id, as for cameras and segments, so a newly added record
// can be found by id at once. The readers overwrite it.
CinemaKey::CinemaKey() : Id(NewId()) {}

CinemaCamera::CinemaCamera() : Id(NewId()) {}

CinemaTime::CinemaTime() : Id(NewId()) {}

double CinemaProject::Duration() const
{
    // The longest take sets the length; cameras and segments never extend it. Without actors it is
    // 0, and Advance then returns any time from 0 on unchanged.
    double duration = 0.0;
    for (const CinemaActor& actor : Actors) duration = std::max(duration, actor.Duration());
    return duration;
}

bool CinemaProject::Finite(float x, float y, float z)
{
    // Bounds the length, not each axis: the square must stay under 1e14, so the length under 1e7.
    // A vector of 9e6 along one axis gives 8.1e13 and passes. Components so large that the square
    // overflows give infinity and fail the comparison.
    const float squared = x * x + y * y + z * z;
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && static_cast<double>(squared) < 1e14;
}

bool CinemaProject::ValidPose(const CinemaPose& pose)
{
    // Position and target must lie more than 0.001 apart, as the square is compared with 1e-6;
    // closer than that, the direction of view would be lost.
    return Finite(pose.Position) && Finite(pose.Target) &&
           Vector3::DistanceSquared(pose.Position, pose.Target) > 1e-6f && std::isfinite(pose.Fov) &&
           pose.Fov >= 20.0f && pose.Fov <= 100.0f;
}

void CinemaProject::Validate() const
{
    // The order of checks matters: the counts are bounded before the lists are walked, and the
    // frames are checked before cameras and segments are measured against the duration they give.
    if (!NamedWithin(Name, "the project name") || !OneOf(Map, Maps) || MaxSeconds < 5 || MaxSeconds > 300)
        Refuse("Proyecto inválido.");
    if (Actors.size() > MaxActors || Cameras.size() > MaxCameras || Times.size() > MaxTimes)
        Refuse("Máximo 8 actores, 200 cámaras y 100 tramos.");
    // Compares every pair, which is cheap with at most 8 actors, or 28 pairs. Cameras name their
    // actor by id, so a repeated one would make the target ambiguous. Two absent ids count as
    // equal and are refused here too.
    for (std::size_t i = 0; i < Actors.size(); ++i)
        for (std::size_t j = i + 1; j < Actors.size(); ++j)
            if (Actors[i].Id == Actors[j].Id) Refuse("IDs de actores repetidos.");
    for (const CinemaActor& actor : Actors) {
        bool valid = NamedWithin(actor.Id, "an actor id") && NamedWithin(actor.Name, "an actor name") &&
                     actor.Frames.size() <= MaxFrames;
        // Only the length is limited: an empty id passes, and nothing here asks whether the id
        // names a real item.
        for (int slot = 0; slot < 8; ++slot) valid = valid && Text::Length(actor.Loadout.At(slot)) <= MaxLoadoutIdLength;
        if (!valid) Refuse("Actor inválido.");
        for (const CinemaFrame& frame : actor.Frames) ValidateFrame(frame);
    }
    const double duration = Duration();
    for (const CinemaCamera& camera : Cameras) ValidateCamera(camera, *this, duration);
    // Overlapping segments are allowed, since Speed settles which one holds. The floor of 0.05 is
    // also what keeps the division in Advance away from zero.
    for (const CinemaTime& time : Times)
        if (!std::isfinite(time.Start) || !std::isfinite(time.End) || time.Start < 0.0 || time.End <= time.Start ||
            time.End > duration || !std::isfinite(time.Speed) || time.Speed < 0.05f || time.Speed > 1.0f)
            Refuse("Tramo inválido: inicio < fin, dentro de la toma; velocidad 5–100%.");
}

JsonPtr CinemaProject::Vec(Vector3 v)
{
    JsonPtr result = JsonNode::Array();
    // Positional, x then y then z; V reads the three back by the same indexes.
    result->Push(v.X).Push(v.Y).Push(v.Z);
    return result;
}

JsonPtr CinemaProject::PoseJson(const CinemaPose& pose)
{
    JsonPtr result = JsonNode::Array();
    // Position, target and field of view in that order, which P relies on.
    result->Push(Vec(pose.Position)).Push(Vec(pose.Target)).Push(pose.Fov);
    return result;
}

Vector3 CinemaProject::V(const JsonNode* node)
{
    const JsonNode& array = Fields::Array(node, "vector", 3);
    return {Fields::Float(array.At(0), "vector x"), Fields::Float(array.At(1), "vector y"),
            Fields::Float(array.At(2), "vector z")};
}

CinemaPose CinemaProject::P(const JsonNode* node)
{
    const JsonNode& array = Fields::Array(node, "pose", 3);
    return {V(array.At(0)), V(array.At(1)), Fields::Float(array.At(2), "pose fov")};
}

JsonPtr CinemaProject::Json() const
{
    // Builds the whole document in memory, every frame of every actor included, so a long take
    // makes a large tree. Save does not come through here but hands the project to
    // WriteCinemaDocument.
    JsonPtr actors = JsonNode::Array();
    for (const CinemaActor& actor : Actors) actors->Push(ActorJson(actor));
    JsonPtr cameras = JsonNode::Array();
    for (const CinemaCamera& camera : Cameras) cameras->Push(CameraJson(camera));
    JsonPtr times = JsonNode::Array();
    for (const CinemaTime& time : Times) times->Push(TimeJson(time));
    JsonPtr root = JsonNode::Object();
    root->Set("schema", Schema).Set("name", TextJson(Name)).Set("map", TextJson(Map)).Set("maxSeconds", MaxSeconds);
    root->Set("actors", std::move(actors)).Set("cameras", std::move(cameras)).Set("times", std::move(times));
    return root;
}

// Memory running out ends the read at once, whichever reader was reading: the file is not judged.
CinemaProject CinemaProject::Read(const std::filesystem::path& path) try
{
    std::error_code ignored;
    // The size is looked at before anything is loaded, so an oversized file costs no memory. If it
    // cannot be read, this check is skipped and the read goes on.
    const std::uintmax_t size = std::filesystem::file_size(path, ignored);
    if (!ignored && size > MaxFileBytes) Refuse("Máximo 256 MiB por proyecto.");

    const std::unique_ptr<CinemaDocumentEvents> events = CinemaDocumentEvents::Make();
    {
        // The bytes are parsed where they lie, text in the writer's own form without the event
        // reader; only text that is not UTF-8 is mended into a copy, as the text reader mends it.
        const CinemaDocumentBytes bytes(path);
        // Only a view into the bytes, so all parsing has to finish inside this block. The byte
        // order mark, where present, is dropped before either reader sees the text.
        std::string_view text = bytes.Bytes();
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        // The quick route for text laid out as the writer leaves it. On false the general reader
        // goes over the whole text from the start, feeding the same events object.
        if (!events->ReadWriterForm(text)) {
            // Declared outside the inner block because text is pointed at it and must stay valid
            // until the parse below is over.
            std::string mended;
            if (!Text::IsValidUtf8(text)) {
                mended = Text::ToUtf8(Text::ToUtf16(text));
                text = mended;
            }
            try {
                // Running out of memory is passed on as it is, so that the handler at the end can
                // report it; wrapped with the rest, it would blame the file. Any other failure
                // means the text is no valid document and is nested as the cause.
                JsonEvents::Read(text, *events);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (...) {
                std::throw_with_nested(InvalidDataError(NotAProject));
            }
        }
    }
    // The file's bytes are already released at this point, so the tree must not refer back to
    // them.
    const JsonPtr tree = events->TakeRoot();
    const JsonNode& root = Fields::Object(tree.get(), "the root");
    const JsonNode* schema = root.Get("schema");
    // A schema of the wrong type is a structural fault, while a missing or different one means
    // another kind of file and gets the message that says so. This comes before the other members
    // are read, so a foreign file is not reported as merely damaged.
    if (schema != nullptr && !schema->IsString()) Fault("\"schema\" is not a text");
    if (schema == nullptr || schema->GetString() != Schema) Refuse(NotNative);

    CinemaProject project;
    project.Name = Fields::Text(root, "name");
    project.Map = Fields::Text(root, "map");
    project.MaxSeconds = Fields::Int(&Fields::Required(root, "maxSeconds"), "maxSeconds");
    // Counts actors in document order, which is how the gathered frames are looked up. It must
    // advance for every actor, even one without gathered frames, and start again at 0 for the
    // cameras.
    std::size_t index = 0;
    for (const JsonPtr& item : Fields::Array(&Fields::Required(root, "actors"), "actors").Items())
        project.Actors.push_back(ReadActor(item.get(), events->Frames(index++)));
    index = 0;
    for (const JsonPtr& item : Fields::Array(&Fields::Required(root, "cameras"), "cameras").Items())
        project.Cameras.push_back(ReadCamera(item.get(), events->Keys(index++)));
    for (const JsonPtr& item : Fields::Array(&Fields::Required(root, "times"), "times").Items())
        project.Times.push_back(ReadTime(item.get()));
    // Runs only once everything is loaded, because cameras are checked against the actors and
    // against the duration their takes give.
    project.Validate();
    return project;
} catch (const std::bad_alloc&) {
    // This handler covers the whole body, so the local project is already destroyed, and its
    // memory given back, before the new exception is built.
    std::throw_with_nested(OutOfMemoryError());
}

// Memory running out, or a writer's thread that cannot start for want of it, ends the save before
// the file is replaced.
void CinemaProject::Save(const std::filesystem::path& path) const try
{
    // The project is written as it stands, without a call to Validate here; Read will refuse a
    // file that breaks the rules.
    WriteCinemaDocument(*this, path);
} catch (const std::bad_alloc&) {
    std::throw_with_nested(OutOfMemoryError(OutOfMemoryError::SaveMessage));
} catch (const std::system_error& error) {
    // The code std::thread reports when the system cannot start another thread; it is treated as a
    // lack of memory. Other system errors, such as those of the disk, go on to the caller
    // unchanged.
    if (error.code() != std::errc::resource_unavailable_try_again) throw;
    std::throw_with_nested(OutOfMemoryError(OutOfMemoryError::SaveMessage));
}

} // namespace kitmoor
