#include "editor/film/CinemaProject.h"

#include "support/Errors.h"
#include "support/Files.h"
#include "support/Guid.h"
#include "support/JsonEvents.h"
#include "support/JsonNumberText.h"
#include "support/JsonWriter.h"
#include "support/Text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <memory>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <exception>
#include <system_error>
#include <type_traits>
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
constexpr std::size_t MaxFrames = 18'001;
constexpr std::size_t MaxShots = 64;
constexpr std::size_t MaxCues = 64;
constexpr std::size_t MaxKeys = 500;

std::string NewId() { return Guid::NewGuid().ToString("N"); }

// The generic refusal of a structural fault, with the fault as its cause.
[[noreturn]] void Fault(const std::string& cause)
{
    try {
        throw InvalidDataError(cause);
    } catch (...) {
        std::throw_with_nested(InvalidDataError(NotAProject));
    }
}

[[noreturn]] void Refuse(const char* message) { throw InvalidDataError(message); }

bool OneOf(const std::optional<std::string>& text, std::span<const std::string_view> allowed)
{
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
    const std::vector<float>& state = *frame.State;
    bool take = state.size() == CinemaState::Length && frame.Shots->size() <= MaxShots &&
                frame.Cues->size() <= MaxCues;
    for (float value : state) take = take && FiniteWithin(value, 1e7f);
    if (!take) Refuse("Toma inválida.");
    const float length = state[3] * state[3] + state[4] * state[4] + state[5] * state[5] + state[6] * state[6];
    if (std::fabs(length - 1.0f) > 0.01f) Refuse("Orientación inválida.");
    for (const CinemaProjectile& shot : *frame.Shots)
        if (!CinemaProject::Finite(shot.Position) || !CinemaProject::Finite(shot.Velocity))
            Refuse("Proyectil inválido.");
    for (const CinemaCue& cue : *frame.Cues) {
        const int kind = static_cast<int>(cue.Kind);
        if (kind < 0 || kind > static_cast<int>(FeedbackKind::BodyImpact) || !CinemaProject::Finite(cue.Position) ||
            !std::isfinite(cue.Gain))
            Refuse("Evento inválido.");
    }
}

void ValidateCamera(const CinemaCamera& camera, const CinemaProject& project, double duration)
{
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
    const bool sound = std::all_of(numbers.begin(), numbers.end(), [](float n) { return FiniteWithin(n, 10'000.0f); });
    if (!sound || !CinemaProject::ValidPose(camera.Fixed) || camera.Keys.size() > MaxKeys) Refuse("Cámara inválida.");
    for (const CinemaKey& key : camera.Keys)
        if (!std::isfinite(key.At) || key.At < camera.At || key.At > duration || !CinemaProject::ValidPose(key.Pose) ||
            !OneOf(key.Easing, Easings))
            Refuse("Keyframe inválido.");
}

JsonPtr TextJson(const std::optional<std::string>& text) { return text ? JsonNode::String(*text) : JsonPtr(); }

JsonPtr FrameJson(const CinemaFrame& frame)
{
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

CinemaFrame ReadFrame(const JsonNode* node)
{
    const JsonNode& frame = Fields::Array(node, "frame", 3);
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

// What the reader made of one bulk array (an actor's frames, a shot's keys): the elements up to the
// first one that fails, and that element's fault.
template <class Record>
struct Bulk {
    std::vector<Record> Items;
    std::exception_ptr Fault;

    // The elements where the tree reader would have read them, failing as it would.
    std::vector<Record> Take()
    {
        if (Fault) std::rethrow_exception(Fault);
        return std::move(Items);
    }
};

CinemaActor ReadActor(const JsonNode* node, Bulk<CinemaFrame>* bulk)
{
    const JsonNode& object = Fields::Object(node, "actor");
    CinemaActor actor(GarageSelection{});
    actor.Id = Fields::Text(object, "id");
    actor.Name = Fields::Text(object, "name");
    actor.Visible = Fields::Boolean(object, "visible");
    actor.Loadout = ReadLoadout(object);
    const JsonNode& frames = Fields::Array(&Fields::Required(object, "frames"), "frames");
    if (bulk != nullptr) {
        actor.Frames = bulk->Take();
        return actor;
    }
    actor.Frames.reserve(frames.Count());
    for (const JsonPtr& frame : frames.Items()) actor.Frames.push_back(ReadFrame(frame.get()));
    return actor;
}

CinemaKey ReadKey(const JsonNode* node, const CinemaKey& blank)
{
    const JsonNode& object = Fields::Object(node, "key");
    CinemaKey key = blank;
    key.Id = Fields::Text(object, "id");
    key.At = Fields::Double(object, "at");
    key.Easing = Fields::Text(object, "easing");
    key.Pose = CinemaProject::P(&Fields::Required(object, "pose"));
    return key;
}

CinemaCamera ReadCamera(const JsonNode* node, Bulk<CinemaKey>* bulk)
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
    if (bulk != nullptr) {
        camera.Keys = bulk->Take();
        return camera;
    }
    const CinemaKey blank;
    for (const JsonPtr& item : keys.Items()) camera.Keys.push_back(ReadKey(item.get(), blank));
    return camera;
}

CinemaTime ReadTime(const JsonNode* node)
{
    const JsonNode& object = Fields::Object(node, "segment");
    CinemaTime time;
    time.Id = Fields::Text(object, "id");
    time.Name = Fields::Text(object, "name");
    time.Start = Fields::Double(object, "start");
    time.End = Fields::Double(object, "end");
    time.Speed = Fields::Float(object, "speed");
    return time;
}


// ---- Reading without a tree of the takes ----
//
// The small parts of a document (the project's own members, actors without their frames, shots
// without their keys, segments) become a tree and are read by the readers above. The bulk arrays
// (frames, keys) go straight into records: an element in the form the writer gives is taken as it
// comes; any other element is built as a tree from its events and read by the tree reader, which
// takes it or gives the exact fault. Faults wait until the whole text has parsed, so a JSON
// refusal anywhere still comes first, and then come out in the tree reader's order.

// A tree from events, with the JSON reader's check of repeated member names.
class TreeEvents final : public JsonEvents {
public:
    JsonPtr Take() { return std::move(root_); }
    std::size_t Depth() const { return stack_.size(); }
    JsonNode* Top() const { return stack_.empty() ? nullptr : stack_.back(); }
    const std::string& PendingKey() const { return key_; }
    // A value in the place of the next one, without events for its content.
    void Place(JsonPtr node)
    {
        if (stack_.empty()) {
            root_ = std::move(node);
            return;
        }
        JsonNode* parent = stack_.back();
        if (parent->IsObject()) parent->Add(std::move(key_), std::move(node));
        else parent->Push(std::move(node));
    }

    void Restart() override
    {
        stack_.clear();
        root_.reset();
    }
    void Null() override { Place(JsonPtr()); }
    void Bool(bool value) override { Place(JsonNode::Boolean(value)); }
    void Number(std::string_view text) override { Place(JsonNode::NumberFromText(std::string(text))); }
    void String(std::string_view value) override { Place(JsonNode::String(std::string(value))); }
    bool Key(std::string_view name) override
    {
        key_.assign(name);
        return !stack_.back()->Contains(key_);
    }
    void StartObject() override { Open(JsonNode::Object()); }
    void EndObject() override { stack_.pop_back(); }
    void StartArray() override { Open(JsonNode::Array()); }
    void EndArray() override { stack_.pop_back(); }

private:
    void Open(JsonPtr node)
    {
        JsonNode* raw = node.get();
        Place(std::move(node));
        stack_.push_back(raw);
    }

    std::vector<JsonNode*> stack_;
    std::string key_;
    JsonPtr root_;
};

enum class Event : std::uint8_t { Null, False, True, Number, String, Key, StartObject, EndObject, StartArray, EndArray };

// The events of one bulk element taken so far, to build its tree once it leaves the writer's form.
class EventLog {
public:
    void Clear()
    {
        events_.clear();
        ends_.clear();
        text_.clear();
    }
    void Add(Event event) { events_.push_back(event); }
    void Add(Event event, std::string_view text)
    {
        events_.push_back(event);
        text_.append(text);
        ends_.push_back(text_.size());
    }
    void Replay(JsonEvents& to) const
    {
        std::size_t text = 0;
        std::size_t start = 0;
        const auto next = [&] {
            const std::string_view piece(text_.data() + start, ends_[text] - start);
            start = ends_[text++];
            return piece;
        };
        for (Event event : events_) {
            switch (event) {
            case Event::Null: to.Null(); break;
            case Event::False: to.Bool(false); break;
            case Event::True: to.Bool(true); break;
            case Event::Number: to.Number(next()); break;
            case Event::String: to.String(next()); break;
            case Event::Key: to.Key(next()); break; // names in the writer's form never repeat
            case Event::StartObject: to.StartObject(); break;
            case Event::EndObject: to.EndObject(); break;
            case Event::StartArray: to.StartArray(); break;
            case Event::EndArray: to.EndArray(); break;
            }
        }
    }

private:
    std::vector<Event> events_;
    std::vector<std::size_t> ends_;
    std::string text_;
};

// The numbers of the writer's form, read as the tree reader reads them; anything else (a number
// that does not fit) is left to the tree reader.
bool FloatOf(std::string_view text, float& value)
{
    value = JsonNumberText::ToFloat(text);
    return !std::isinf(value);
}

bool DoubleOf(std::string_view text, double& value)
{
    value = JsonNumberText::ToDouble(text);
    return !std::isinf(value);
}

bool IntOf(std::string_view text, std::int32_t& value)
{
    if (text.find_first_of(".eE") != std::string_view::npos) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Three numbers of a vector, then the end of its array.
class VectorReader {
public:
    void Begin(Vector3* target)
    {
        target_ = target;
        count_ = 0;
    }
    bool Number(std::string_view text)
    {
        float value = 0.0f;
        if (count_ == 3 || !FloatOf(text, value)) return false;
        (count_ == 0 ? target_->X : count_ == 1 ? target_->Y : target_->Z) = value;
        ++count_;
        return true;
    }
    bool End() const { return count_ == 3; }

private:
    Vector3* target_ = nullptr;
    int count_ = 0;
};

// One frame in the writer's form: [[state…], [[id, [p], [v]]…], [[kind, [p], gain]…]].
class FrameReader {
public:
    void Begin()
    {
        at_ = At::Frame;
        state_.clear();
        shots_.clear();
        cues_.clear();
    }
    // Copies of the scratch arrays, each of its exact size.
    CinemaFrame Take() { return {state_, shots_, cues_}; }

    bool Number(std::string_view text)
    {
        switch (at_) {
        case At::State: {
            float value = 0.0f;
            if (!FloatOf(text, value)) return false;
            state_.push_back(value);
            return true;
        }
        case At::ShotId:
            at_ = At::ShotPosition;
            return IntOf(text, shot_.Id);
        case At::CueKind: {
            std::int32_t kind = 0;
            at_ = At::CuePosition;
            if (!IntOf(text, kind)) return false;
            cue_.Kind = static_cast<FeedbackKind>(kind);
            return true;
        }
        case At::CueGain:
            at_ = At::CueEnd;
            return FloatOf(text, cue_.Gain);
        case At::Vector: return vector_.Number(text);
        default: return false;
        }
    }

    bool StartArray()
    {
        switch (at_) {
        case At::Frame: at_ = At::StateOpen; return true;
        case At::StateOpen: at_ = At::State; return true;
        case At::ShotsOpen: at_ = At::Shots; return true;
        case At::Shots: at_ = At::ShotId; return true;
        case At::ShotPosition: return Vector(&shot_.Position, At::ShotVelocity);
        case At::ShotVelocity: return Vector(&shot_.Velocity, At::ShotEnd);
        case At::CuesOpen: at_ = At::Cues; return true;
        case At::Cues: at_ = At::CueKind; return true;
        case At::CuePosition: return Vector(&cue_.Position, At::CueGain);
        default: return false;
        }
    }

    bool EndArray()
    {
        switch (at_) {
        case At::State: at_ = At::ShotsOpen; return true;
        case At::Shots: at_ = At::CuesOpen; return true;
        case At::ShotEnd:
            shots_.push_back(shot_);
            at_ = At::Shots;
            return true;
        case At::Cues: at_ = At::FrameEnd; return true;
        case At::CueEnd:
            cues_.push_back(cue_);
            at_ = At::Cues;
            return true;
        case At::FrameEnd: at_ = At::Done; return true;
        case At::Vector:
            if (!vector_.End()) return false;
            at_ = afterVector_;
            return true;
        default: return false;
        }
    }

private:
    enum class At : std::uint8_t {
        Frame, StateOpen, State, ShotsOpen, Shots, ShotId, ShotPosition, ShotVelocity, ShotEnd,
        CuesOpen, Cues, CueKind, CuePosition, CueGain, CueEnd, FrameEnd, Vector, Done,
    };

    bool Vector(Vector3* target, At after)
    {
        vector_.Begin(target);
        afterVector_ = after;
        at_ = At::Vector;
        return true;
    }

    At at_ = At::Frame;
    At afterVector_ = At::Frame;
    VectorReader vector_;
    std::vector<float> state_;
    std::vector<CinemaProjectile> shots_;
    std::vector<CinemaCue> cues_;
    CinemaProjectile shot_;
    CinemaCue cue_;
};

// One key in the writer's form: {"id": text, "at": number, "easing": text, "pose": [[p], [t], fov]}.
class KeyReader {
public:
    void Begin()
    {
        at_ = At::Open;
        key_ = blank_;
    }
    CinemaKey Take() { return std::move(key_); }

    bool Key(std::string_view name)
    {
        static constexpr std::array<std::string_view, 4> names{"id", "at", "easing", "pose"};
        const At next[] = {At::Id, At::AtValue, At::Easing, At::Pose};
        const int expected = at_ == At::IdName ? 0 : at_ == At::AtName ? 1 : at_ == At::EasingName ? 2 : at_ == At::PoseName ? 3 : -1;
        if (expected < 0 || name != names[static_cast<std::size_t>(expected)]) return false;
        at_ = next[expected];
        return true;
    }
    bool Text(const std::optional<std::string_view>& text)
    {
        std::optional<std::string>* target = at_ == At::Id ? &key_.Id : at_ == At::Easing ? &key_.Easing : nullptr;
        if (target == nullptr) return false;
        if (!text) target->reset();
        else if (*target) (*target)->assign(*text);
        else target->emplace(*text);
        at_ = at_ == At::Id ? At::AtName : At::PoseName;
        return true;
    }
    bool Number(std::string_view text)
    {
        switch (at_) {
        case At::AtValue:
            at_ = At::EasingName;
            return DoubleOf(text, key_.At);
        case At::Fov:
            at_ = At::PoseEnd;
            return FloatOf(text, key_.Pose.Fov);
        case At::Vector: return vector_.Number(text);
        default: return false;
        }
    }
    bool StartObject()
    {
        if (at_ != At::Open) return false;
        at_ = At::IdName;
        return true;
    }
    bool EndObject()
    {
        if (at_ != At::End) return false;
        at_ = At::Done;
        return true;
    }
    bool StartArray()
    {
        switch (at_) {
        case At::Pose: at_ = At::PositionOpen; return true;
        case At::PositionOpen: return Vector(&key_.Pose.Position, At::TargetOpen);
        case At::TargetOpen: return Vector(&key_.Pose.Target, At::Fov);
        default: return false;
        }
    }
    bool EndArray()
    {
        if (at_ == At::PoseEnd) {
            at_ = At::End;
            return true;
        }
        if (at_ != At::Vector || !vector_.End()) return false;
        at_ = afterVector_;
        return true;
    }

private:
    enum class At : std::uint8_t {
        Open, IdName, Id, AtName, AtValue, EasingName, Easing, PoseName, Pose, PositionOpen, TargetOpen, Fov,
        PoseEnd, End, Vector, Done,
    };

    bool Vector(Vector3* target, At after)
    {
        vector_.Begin(target);
        afterVector_ = after;
        at_ = At::Vector;
        return true;
    }

    // Copied rather than constructed: a new key draws a new id, which the reader overwrites anyway.
    const CinemaKey blank_;
    CinemaKey key_ = blank_;
    At at_ = At::Open;
    At afterVector_ = At::Open;
    VectorReader vector_;
};

// The events of a whole document: the tree of its small parts and the bulk arrays beside it.
class ProjectEvents final : public JsonEvents {
public:
    JsonPtr TakeRoot() { return tree_.Take(); }
    // The frames of element i of "actors", the keys of element i of "cameras", when that element
    // is an object whose member is an array; asked for in ascending order.
    Bulk<CinemaFrame>* Frames(std::size_t actor) { return Find(frames_, framesAsked_, actor); }
    Bulk<CinemaKey>* Keys(std::size_t camera) { return Find(keys_, keysAsked_, camera); }

    void Restart() override
    {
        tree_.Restart();
        roles_.clear();
        frames_.clear();
        keys_.clear();
        bulk_ = Role::Other;
        unitDepth_ = 0;
    }

    void Null() override
    {
        if (bulk_ != Role::Other) Unit(Event::Null, {});
        else tree_.Null();
    }
    void Bool(bool value) override
    {
        if (bulk_ != Role::Other) Unit(value ? Event::True : Event::False, {});
        else tree_.Bool(value);
    }
    void Number(std::string_view text) override
    {
        if (bulk_ != Role::Other) Unit(Event::Number, text);
        else tree_.Number(text);
    }
    void String(std::string_view value) override
    {
        if (bulk_ != Role::Other) Unit(Event::String, value);
        else tree_.String(value);
    }
    bool Key(std::string_view name) override
    {
        if (bulk_ != Role::Other) return Unit(Event::Key, name);
        return tree_.Key(name);
    }
    void StartObject() override
    {
        if (bulk_ != Role::Other) {
            Unit(Event::StartObject, {});
            return;
        }
        const Role role = Opening(true);
        const JsonNode* parent = tree_.Top();
        const std::size_t index = parent != nullptr && parent->IsArray() ? parent->Count() : 0;
        tree_.StartObject();
        roles_.push_back({role, index});
    }
    void EndObject() override
    {
        if (bulk_ != Role::Other) {
            Unit(Event::EndObject, {});
            return;
        }
        tree_.EndObject();
        roles_.pop_back();
    }
    void StartArray() override
    {
        if (bulk_ != Role::Other) {
            Unit(Event::StartArray, {});
            return;
        }
        const Role parent = roles_.empty() ? Role::Other : roles_.back().Kind;
        if ((parent == Role::Actor && tree_.PendingKey() == "frames") ||
            (parent == Role::Camera && tree_.PendingKey() == "keys")) {
            // The tree keeps an empty array in its place, so the readers see the member as it is.
            const std::size_t owner = roles_.back().Index;
            tree_.Place(JsonNode::Array());
            bulk_ = parent;
            if (parent == Role::Actor) current_ = &Slot(frames_, owner);
            else currentKeys_ = &Slot(keys_, owner);
            return;
        }
        const Role role = Opening(false);
        tree_.StartArray();
        roles_.push_back({role, 0});
    }
    void EndArray() override
    {
        if (bulk_ != Role::Other) {
            if (unitDepth_ == 0) bulk_ = Role::Other;
            else Unit(Event::EndArray, {});
            return;
        }
        tree_.EndArray();
        roles_.pop_back();
    }

private:
    enum class Role : std::uint8_t { Other, Root, Actors, Actor, Cameras, Camera };
    struct Open {
        Role Kind;
        std::size_t Index; // of an actor or camera in its array
    };

    // The bulks are kept in the order of their owners, so each is found where the last one was.
    template <class Record>
    static Bulk<Record>* Find(std::vector<std::pair<std::size_t, Bulk<Record>>>& bulks, std::size_t& cursor,
                              std::size_t index)
    {
        while (cursor < bulks.size() && bulks[cursor].first < index) ++cursor;
        return cursor < bulks.size() && bulks[cursor].first == index ? &bulks[cursor].second : nullptr;
    }
    template <class Record>
    static Bulk<Record>& Slot(std::vector<std::pair<std::size_t, Bulk<Record>>>& bulks, std::size_t index)
    {
        bulks.emplace_back(index, Bulk<Record>{});
        return bulks.back().second;
    }

    // The role of a container about to open, from where it opens.
    Role Opening(bool object) const
    {
        if (roles_.empty()) return tree_.Depth() == 0 && object ? Role::Root : Role::Other;
        const Role parent = roles_.back().Kind;
        if (parent == Role::Root && !object && tree_.PendingKey() == "actors") return Role::Actors;
        if (parent == Role::Root && !object && tree_.PendingKey() == "cameras") return Role::Cameras;
        if (parent == Role::Actors && object) return Role::Actor;
        if (parent == Role::Cameras && object) return Role::Camera;
        return Role::Other;
    }
    // One event of a bulk element; false only for a member name the element already has.
    bool Unit(Event event, std::string_view text)
    {
        const bool frames = bulk_ == Role::Actor;
        if (unitDepth_ == 0) {
            log_.Clear();
            slow_ = false;
            if (frames) frame_.Begin();
            else key_.Begin();
        }
        if (event == Event::StartObject || event == Event::StartArray) ++unitDepth_;
        if (event == Event::EndObject || event == Event::EndArray) --unitDepth_;
        bool unique = true;
        if (!slow_) {
            if (frames ? TakeFrameEvent(event, text) : TakeKeyEvent(event, text)) {
                if (event == Event::Number || event == Event::String || event == Event::Key) log_.Add(event, text);
                else log_.Add(event);
            } else {
                slow_ = true;
                element_.Restart();
                log_.Replay(element_);
                unique = Forward(element_, event, text);
            }
        } else {
            unique = Forward(element_, event, text);
        }
        if (unitDepth_ == 0) Finish(frames);
        return unique;
    }

    bool TakeFrameEvent(Event event, std::string_view text)
    {
        switch (event) {
        case Event::Number: return frame_.Number(text);
        case Event::StartArray: return frame_.StartArray();
        case Event::EndArray: return frame_.EndArray();
        default: return false;
        }
    }

    bool TakeKeyEvent(Event event, std::string_view text)
    {
        switch (event) {
        case Event::Null: return key_.Text(std::nullopt);
        case Event::String: return key_.Text(text);
        case Event::Number: return key_.Number(text);
        case Event::Key: return key_.Key(text);
        case Event::StartObject: return key_.StartObject();
        case Event::EndObject: return key_.EndObject();
        case Event::StartArray: return key_.StartArray();
        case Event::EndArray: return key_.EndArray();
        default: return false;
        }
    }

    static bool Forward(JsonEvents& to, Event event, std::string_view text)
    {
        switch (event) {
        case Event::Null: to.Null(); break;
        case Event::False: to.Bool(false); break;
        case Event::True: to.Bool(true); break;
        case Event::Number: to.Number(text); break;
        case Event::String: to.String(text); break;
        case Event::Key: return to.Key(text);
        case Event::StartObject: to.StartObject(); break;
        case Event::EndObject: to.EndObject(); break;
        case Event::StartArray: to.StartArray(); break;
        case Event::EndArray: to.EndArray(); break;
        }
        return true;
    }

    // Elements after the first fault are parsed but not kept.
    void Finish(bool frames)
    {
        if (frames) Keep(*current_, [&] { return slow_ ? ReadFrame(element_.Take().get()) : frame_.Take(); });
        else Keep(*currentKeys_, [&] { return slow_ ? ReadKey(element_.Take().get(), blank_) : key_.Take(); });
    }

    template <class Record, class Read>
    static void Keep(Bulk<Record>& bulk, Read read)
    {
        if (bulk.Fault) return;
        try {
            bulk.Items.push_back(read());
        } catch (...) {
            bulk.Fault = std::current_exception();
        }
    }

    TreeEvents tree_;
    std::vector<Open> roles_;
    std::vector<std::pair<std::size_t, Bulk<CinemaFrame>>> frames_;
    std::vector<std::pair<std::size_t, Bulk<CinemaKey>>> keys_;
    std::size_t framesAsked_ = 0;
    std::size_t keysAsked_ = 0;
    Role bulk_ = Role::Other;
    Bulk<CinemaFrame>* current_ = nullptr;
    Bulk<CinemaKey>* currentKeys_ = nullptr;
    int unitDepth_ = 0;
    bool slow_ = false;
    EventLog log_;
    TreeEvents element_;
    FrameReader frame_;
    KeyReader key_;
    const CinemaKey blank_;
};

// ---- Writing without a tree ----

// A large scratch buffer of anonymous memory in huge pages where the system gives them: a text of
// hundreds of megabytes would otherwise be touched in page-sized faults, which cost more than
// writing it. Small sizes come from the heap.
class ScratchBuffer {
public:
    explicit ScratchBuffer(std::size_t size) : size_(size)
    {
        if (size >= HugePage) {
            void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (map != MAP_FAILED) {
                ::madvise(map, size, MADV_HUGEPAGE);
                data_ = static_cast<char*>(map);
                mapped_ = true;
                return;
            }
        }
        data_ = new char[size];
    }
    ~ScratchBuffer()
    {
        if (mapped_) ::munmap(data_, size_);
        else delete[] data_;
    }
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    char* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    static constexpr std::size_t HugePage = 2 * 1024 * 1024;
    char* data_ = nullptr;
    std::size_t size_;
    bool mapped_ = false;
};

// A document's bytes. A large regular file is read into a scratch buffer; anything out of the
// ordinary (a failure, a file that changes while it is read) is left to the files helper, which
// reads it or fails as it always does.
class DocumentBytes {
public:
    explicit DocumentBytes(const std::filesystem::path& path)
    {
        if (TryLarge(path)) return;
        small_ = Files::ReadAllBytes(path);
        bytes_ = {reinterpret_cast<const char*>(small_.data()), small_.size()};
    }

    std::string_view Bytes() const { return bytes_; }

private:
    static constexpr off_t Large = 4 * 1024 * 1024;

    bool TryLarge(const std::filesystem::path& path)
    {
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) return false;
        struct stat info {};
        bool whole = false;
        if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= Large) {
            const auto size = static_cast<std::size_t>(info.st_size);
            // One byte more than the size, so a file that grew is seen.
            large_ = std::make_unique<ScratchBuffer>(size + 1);
            std::size_t got = 0;
            for (;;) {
                const ssize_t n = ::read(file, large_->Data() + got, size + 1 - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    whole = n == 0 && got == size;
                    break;
                }
                got += static_cast<std::size_t>(n);
                if (got > size) break;
            }
            if (whole) bytes_ = {large_->Data(), size};
            else large_.reset();
        }
        ::close(file);
        return whole;
    }

    std::unique_ptr<ScratchBuffer> large_;
    std::vector<std::uint8_t> small_;
    std::string_view bytes_;
};

// The compact text of Json() made straight from the records: the same members in the same order,
// numbers in the round-trip text of the numbers helper, texts escaped by the writer's rule. The
// text goes into one buffer of its expected size that is neither cleared nor moved, so only the
// pages written are touched; each piece makes room for its own largest text first.
class DocumentWriter {
public:
    static constexpr std::size_t NumberBound = 24; // "-2.2250738585072014E-308"
    static constexpr std::size_t VectorBound = 3 * (NumberBound + 1) + 2;
    static constexpr std::size_t PoseBound = 2 * (VectorBound + 1) + NumberBound + 2;
    // An escape is at most six characters for each byte of the text.
    static std::size_t TextBound(const std::string& text) { return text.size() * 6 + 4; }
    static std::size_t TextBound(const std::optional<std::string>& text) { return text ? TextBound(*text) : 4; }
    static std::size_t FrameBound(const CinemaFrame& frame)
    {
        return 16 + frame.State->size() * (NumberBound + 1) + frame.Shots->size() * (2 * VectorBound + NumberBound + 8) +
               frame.Cues->size() * (VectorBound + 2 * NumberBound + 8);
    }

    explicit DocumentWriter(std::size_t expected)
        : buffer_(std::make_unique<ScratchBuffer>(std::max<std::size_t>(expected, 64))), at_(buffer_->Data()),
          end_(at_ + buffer_->Size())
    {
    }

    std::string_view Written() const { return {buffer_->Data(), static_cast<std::size_t>(at_ - buffer_->Data())}; }

    // The whole document; Save's buffer starts at this size.
    static std::size_t Bound(const CinemaProject& project)
    {
        std::size_t size = 256 + TextBound(project.Name) + TextBound(project.Map);
        for (const CinemaActor& actor : project.Actors) {
            size += 128 + TextBound(actor.Id) + TextBound(actor.Name);
            for (int slot = 0; slot < 8; ++slot) size += TextBound(actor.Loadout.At(slot)) + 1;
            for (const CinemaFrame& frame : actor.Frames) size += FrameBound(frame);
        }
        for (const CinemaCamera& camera : project.Cameras) {
            size += 512 + 12 * (NumberBound + 16) + PoseBound + TextBound(camera.Id) + TextBound(camera.Name) +
                    TextBound(camera.Type) + TextBound(camera.Actor) + TextBound(camera.Transition);
            for (const CinemaKey& key : camera.Keys)
                size += 64 + NumberBound + PoseBound + TextBound(key.Id) + TextBound(key.Easing);
        }
        for (const CinemaTime& time : project.Times)
            size += 128 + 3 * NumberBound + TextBound(time.Id) + TextBound(time.Name);
        return size;
    }

    void Project(const CinemaProject& project)
    {
        Raw("{\"schema\":");
        Quoted(CinemaProject::Schema);
        Raw(",\"name\":");
        Text(project.Name);
        Raw(",\"map\":");
        Text(project.Map);
        Raw(",\"maxSeconds\":");
        Need(NumberBound);
        Int(project.MaxSeconds);
        Raw(",\"actors\":[");
        for (std::size_t i = 0; i < project.Actors.size(); ++i) {
            if (i > 0) Raw(",");
            Actor(project.Actors[i]);
        }
        Raw("],\"cameras\":[");
        for (std::size_t i = 0; i < project.Cameras.size(); ++i) {
            if (i > 0) Raw(",");
            Camera(project.Cameras[i]);
        }
        Raw("],\"times\":[");
        for (std::size_t i = 0; i < project.Times.size(); ++i) {
            if (i > 0) Raw(",");
            Time(project.Times[i]);
        }
        Raw("]}");
    }

private:
    void Need(std::size_t size)
    {
        if (static_cast<std::size_t>(end_ - at_) >= size) return;
        const std::size_t used = static_cast<std::size_t>(at_ - buffer_->Data());
        auto grown = std::make_unique<ScratchBuffer>(std::max(2 * buffer_->Size(), used + size));
        std::copy(buffer_->Data(), at_, grown->Data());
        buffer_ = std::move(grown);
        at_ = buffer_->Data() + used;
        end_ = buffer_->Data() + buffer_->Size();
    }

    // The writers below write within room made before.
    void Put(char c) { *at_++ = c; }
    void Put(std::string_view text)
    {
        for (char c : text) *at_++ = c;
    }

    void Raw(std::string_view text)
    {
        Need(text.size());
        Put(text);
    }
    void Quoted(std::string_view text)
    {
        scratch_.clear();
        JsonEscape::AppendString(scratch_, text);
        Raw(scratch_);
    }
    void Text(const std::optional<std::string>& text)
    {
        if (text) Quoted(*text);
        else Raw("null");
    }
    void Int(std::int32_t value) { at_ = std::to_chars(at_, at_ + 11, value).ptr; }
    // Fixed notation unless the point lies beyond the round-trip digits (9 for float32, 17 for
    // double) or more than three places before the first digit; then "1E+09", "1.5E-05".
    template <class Float>
    void Number(Float value)
    {
        constexpr int roundTripDigits = std::is_same_v<Float, float> ? 9 : 17;
        // Integers this small are exact, and no shorter digits read back to them.
        constexpr Float exactIntegers = std::is_same_v<Float, float> ? 16777216.0f : 9007199254740992.0;
        if (!std::isfinite(value)) throw InvalidOperationError("A non-finite number cannot be written as JSON.");
        if (std::signbit(value)) Put('-');
        const Float magnitude = std::fabs(value);
        if (magnitude <= exactIntegers && magnitude == std::floor(magnitude)) {
            at_ = std::to_chars(at_, at_ + 17, static_cast<std::int64_t>(magnitude)).ptr;
            return;
        }
        char scientific[48];
        const char* end =
            std::to_chars(scientific, scientific + sizeof scientific, magnitude, std::chars_format::scientific).ptr;
        char digits[24];
        int count = 0;
        const char* at = scientific;
        for (; *at != 'e'; ++at)
            if (*at != '.') digits[count++] = *at;
        ++at;
        const bool negative = *at++ == '-';
        int exponent = 0;
        for (; at != end; ++at) exponent = exponent * 10 + (*at - '0');
        if (negative) exponent = -exponent;
        while (count > 1 && digits[count - 1] == '0') --count;
        const int scale = exponent + 1;
        char* out = at_;
        if (scale > std::max(count, roundTripDigits) || scale < -3) {
            *out++ = digits[0];
            if (count > 1) {
                *out++ = '.';
                for (int i = 1; i < count; ++i) *out++ = digits[i];
            }
            *out++ = 'E';
            *out++ = exponent < 0 ? '-' : '+';
            if (std::abs(exponent) < 10) *out++ = '0';
            out = std::to_chars(out, out + 3, std::abs(exponent)).ptr;
        } else if (scale <= 0) {
            *out++ = '0';
            *out++ = '.';
            for (int i = scale; i < 0; ++i) *out++ = '0';
            for (int i = 0; i < count; ++i) *out++ = digits[i];
        } else {
            for (int i = 0; i < count; ++i) {
                if (i == scale) *out++ = '.';
                *out++ = digits[i];
            }
            for (int i = count; i < scale; ++i) *out++ = '0';
        }
        at_ = out;
    }
    void Vec(Vector3 v)
    {
        Put('[');
        Number(v.X);
        Put(',');
        Number(v.Y);
        Put(',');
        Number(v.Z);
        Put(']');
    }
    void Pose(const CinemaPose& pose)
    {
        Need(PoseBound);
        Put('[');
        Vec(pose.Position);
        Put(',');
        Vec(pose.Target);
        Put(',');
        Number(pose.Fov);
        Put(']');
    }
    void Member(std::string_view key, float value)
    {
        Raw(key);
        Need(NumberBound);
        Number(value);
    }
    void Member(std::string_view key, double value)
    {
        Raw(key);
        Need(NumberBound);
        Number(value);
    }

    void Frame(const CinemaFrame& frame)
    {
        Need(FrameBound(frame));
        Put("[[");
        bool first = true;
        for (float value : *frame.State) {
            if (!first) Put(',');
            first = false;
            Number(value);
        }
        Put("],[");
        first = true;
        for (const CinemaProjectile& shot : *frame.Shots) {
            Put(first ? "[" : ",[");
            first = false;
            Int(shot.Id);
            Put(',');
            Vec(shot.Position);
            Put(',');
            Vec(shot.Velocity);
            Put(']');
        }
        Put("],[");
        first = true;
        for (const CinemaCue& cue : *frame.Cues) {
            Put(first ? "[" : ",[");
            first = false;
            Int(static_cast<std::int32_t>(cue.Kind));
            Put(',');
            Vec(cue.Position);
            Put(',');
            Number(cue.Gain);
            Put(']');
        }
        Put("]]");
    }

    void Actor(const CinemaActor& actor)
    {
        Raw("{\"id\":");
        Text(actor.Id);
        Raw(",\"name\":");
        Text(actor.Name);
        Raw(actor.Visible ? ",\"visible\":true,\"loadout\":[" : ",\"visible\":false,\"loadout\":[");
        for (int slot = 0; slot < 8; ++slot) {
            if (slot > 0) Raw(",");
            Quoted(actor.Loadout.At(slot));
        }
        Raw("],\"frames\":[");
        for (std::size_t i = 0; i < actor.Frames.size(); ++i) {
            if (i > 0) Raw(",");
            Frame(actor.Frames[i]);
        }
        Raw("]}");
    }

    void Camera(const CinemaCamera& camera)
    {
        Raw("{\"id\":");
        Text(camera.Id);
        Raw(",\"name\":");
        Text(camera.Name);
        Raw(",\"type\":");
        Text(camera.Type);
        Raw(",\"actor\":");
        Text(camera.Actor);
        Member(",\"at\":", camera.At);
        Raw(",\"transition\":");
        Text(camera.Transition);
        Member(",\"blend\":", camera.Blend);
        Member(",\"fov\":", camera.Fov);
        Member(",\"distance\":", camera.Distance);
        Member(",\"height\":", camera.Height);
        Member(",\"lateral\":", camera.Lateral);
        Member(",\"lookAhead\":", camera.LookAhead);
        Member(",\"lookHeight\":", camera.LookHeight);
        Member(",\"radius\":", camera.Radius);
        Member(",\"orbitHeight\":", camera.OrbitHeight);
        Member(",\"orbitSpeed\":", camera.OrbitSpeed);
        Member(",\"orbitAngle\":", camera.OrbitAngle);
        Raw(",\"fixed\":");
        Pose(camera.Fixed);
        Raw(",\"keys\":[");
        for (std::size_t i = 0; i < camera.Keys.size(); ++i) {
            const CinemaKey& key = camera.Keys[i];
            Raw(i > 0 ? ",{\"id\":" : "{\"id\":");
            Text(key.Id);
            Member(",\"at\":", key.At);
            Raw(",\"easing\":");
            Text(key.Easing);
            Raw(",\"pose\":");
            Pose(key.Pose);
            Raw("}");
        }
        Raw("]}");
    }

    void Time(const CinemaTime& time)
    {
        Raw("{\"id\":");
        Text(time.Id);
        Raw(",\"name\":");
        Text(time.Name);
        Member(",\"start\":", time.Start);
        Member(",\"end\":", time.End);
        Member(",\"speed\":", time.Speed);
        Raw("}");
    }

    std::unique_ptr<ScratchBuffer> buffer_;
    char* at_;
    char* end_;
    std::string scratch_;
};

} // namespace

CinemaActor::CinemaActor(GarageSelection loadout) : Id("actor-" + NewId()), Loadout(std::move(loadout)) {}

double CinemaActor::Duration() const
{
    return static_cast<double>(Frames.empty() ? 0 : Frames.size() - 1) / 60.0;
}

CinemaKey::CinemaKey() : Id(NewId()) {}

CinemaCamera::CinemaCamera() : Id(NewId()) {}

CinemaTime::CinemaTime() : Id(NewId()) {}

double CinemaProject::Duration() const
{
    double duration = 0.0;
    for (const CinemaActor& actor : Actors) duration = std::max(duration, actor.Duration());
    return duration;
}

bool CinemaProject::Finite(float x, float y, float z)
{
    const float squared = x * x + y * y + z * z;
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && static_cast<double>(squared) < 1e14;
}

bool CinemaProject::ValidPose(const CinemaPose& pose)
{
    return Finite(pose.Position) && Finite(pose.Target) &&
           Vector3::DistanceSquared(pose.Position, pose.Target) > 1e-6f && std::isfinite(pose.Fov) &&
           pose.Fov >= 20.0f && pose.Fov <= 100.0f;
}

void CinemaProject::Validate() const
{
    if (!NamedWithin(Name, "the project name") || !OneOf(Map, Maps) || MaxSeconds < 5 || MaxSeconds > 300)
        Refuse("Proyecto inválido.");
    if (Actors.size() > MaxActors || Cameras.size() > MaxCameras || Times.size() > MaxTimes)
        Refuse("Máximo 8 actores, 200 cámaras y 100 tramos.");
    for (std::size_t i = 0; i < Actors.size(); ++i)
        for (std::size_t j = i + 1; j < Actors.size(); ++j)
            if (Actors[i].Id == Actors[j].Id) Refuse("IDs de actores repetidos.");
    for (const CinemaActor& actor : Actors) {
        bool valid = NamedWithin(actor.Id, "an actor id") && NamedWithin(actor.Name, "an actor name") &&
                     actor.Frames.size() <= MaxFrames;
        for (int slot = 0; slot < 8; ++slot) valid = valid && Text::Length(actor.Loadout.At(slot)) <= MaxLoadoutIdLength;
        if (!valid) Refuse("Actor inválido.");
        for (const CinemaFrame& frame : actor.Frames) ValidateFrame(frame);
    }
    const double duration = Duration();
    for (const CinemaCamera& camera : Cameras) ValidateCamera(camera, *this, duration);
    for (const CinemaTime& time : Times)
        if (!std::isfinite(time.Start) || !std::isfinite(time.End) || time.Start < 0.0 || time.End <= time.Start ||
            time.End > duration || !std::isfinite(time.Speed) || time.Speed < 0.05f || time.Speed > 1.0f)
            Refuse("Tramo inválido: inicio < fin, dentro de la toma; velocidad 5–100%.");
}

JsonPtr CinemaProject::Vec(Vector3 v)
{
    JsonPtr result = JsonNode::Array();
    result->Push(v.X).Push(v.Y).Push(v.Z);
    return result;
}

JsonPtr CinemaProject::PoseJson(const CinemaPose& pose)
{
    JsonPtr result = JsonNode::Array();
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

CinemaProject CinemaProject::Read(const std::filesystem::path& path)
{
    std::error_code ignored;
    const std::uintmax_t size = std::filesystem::file_size(path, ignored);
    if (!ignored && size > MaxFileBytes) Refuse("Máximo 256 MiB por proyecto.");

    ProjectEvents events;
    {
        // The bytes are parsed where they lie; only text that is not UTF-8 is mended into a copy,
        // as the text reader mends it.
        const DocumentBytes bytes(path);
        std::string_view text = bytes.Bytes();
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        std::string mended;
        if (!Text::IsValidUtf8(text)) {
            mended = Text::ToUtf8(Text::ToUtf16(text));
            text = mended;
        }
        try {
            JsonEvents::Read(text, events);
        } catch (...) {
            std::throw_with_nested(InvalidDataError(NotAProject));
        }
    }
    const JsonPtr tree = events.TakeRoot();
    const JsonNode& root = Fields::Object(tree.get(), "the root");
    const JsonNode* schema = root.Get("schema");
    if (schema != nullptr && !schema->IsString()) Fault("\"schema\" is not a text");
    if (schema == nullptr || schema->GetString() != Schema) Refuse(NotNative);

    CinemaProject project;
    project.Name = Fields::Text(root, "name");
    project.Map = Fields::Text(root, "map");
    project.MaxSeconds = Fields::Int(&Fields::Required(root, "maxSeconds"), "maxSeconds");
    std::size_t index = 0;
    for (const JsonPtr& item : Fields::Array(&Fields::Required(root, "actors"), "actors").Items())
        project.Actors.push_back(ReadActor(item.get(), events.Frames(index++)));
    index = 0;
    for (const JsonPtr& item : Fields::Array(&Fields::Required(root, "cameras"), "cameras").Items())
        project.Cameras.push_back(ReadCamera(item.get(), events.Keys(index++)));
    for (const JsonPtr& item : Fields::Array(&Fields::Required(root, "times"), "times").Items())
        project.Times.push_back(ReadTime(item.get()));
    project.Validate();
    return project;
}

void CinemaProject::Save(const std::filesystem::path& path) const
{
    Validate();
    DocumentWriter writer(DocumentWriter::Bound(*this));
    writer.Project(*this);
    Files::AtomicSave(path, writer.Written());
}

} // namespace kitmoor
