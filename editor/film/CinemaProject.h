#pragma once

#include "editor/film/CinemaRecords.h"
#include "shared/catalog/GarageSelection.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// One car of the film and its take; frame i lies at i/60 s. Texts read from a file may be absent.
class CinemaActor {
public:
    explicit CinemaActor(GarageSelection loadout);

    std::optional<std::string> Id;
    std::optional<std::string> Name = "ACTOR 01";
    bool Visible = true;
    GarageSelection Loadout;
    std::vector<CinemaFrame> Frames;

    // max(frames − 1, 0) / 60.
    double Duration() const;
    // The frame at film time t, or none without frames.
    std::optional<CinemaFrame> Sample(double t) const;
};

// One camera keyframe.
class CinemaKey {
public:
    CinemaKey();

    std::optional<std::string> Id;
    double At = 0.0;
    std::optional<std::string> Easing = "smooth";
    CinemaPose Pose;
};

// One shot, active from At until the next shot starts.
class CinemaCamera {
public:
    CinemaCamera();

    std::optional<std::string> Id;
    std::optional<std::string> Name = "PLANO";
    std::optional<std::string> Type = "follow";
    std::optional<std::string> Actor = "";
    double At = 0.0;
    std::optional<std::string> Transition = "cut";
    float Blend = 0.35f;
    float Fov = 58.0f;
    float Distance = 4.2f;
    float Height = 1.55f;
    float Lateral = 0.0f;
    float LookAhead = 1.15f;
    float LookHeight = 0.32f;
    float Radius = 4.8f;
    float OrbitHeight = 1.8f;
    float OrbitSpeed = 0.28f;
    float OrbitAngle = 3.1415927f;
    CinemaPose Fixed;
    std::vector<CinemaKey> Keys;
};

// One slow-motion segment: film time runs at Speed × real time inside [Start, End).
class CinemaTime {
public:
    CinemaTime();

    std::optional<std::string> Id;
    std::optional<std::string> Name = "CÁMARA LENTA";
    double Start = 0.0;
    double End = 1.0;
    float Speed = 0.25f;
};

// A Reelmoor film: "vokra-spyre-native-cinema@1".
class CinemaProject {
public:
    static constexpr std::string_view Schema = "vokra-spyre-native-cinema@1";
    static constexpr std::uintmax_t MaxFileBytes = 268'435'456;

    std::optional<std::string> Name = "Mi película";
    std::optional<std::string> Map = "living";
    std::int32_t MaxSeconds = 90;
    std::vector<CinemaActor> Actors;
    std::vector<CinemaCamera> Cameras;
    std::vector<CinemaTime> Times;

    // The longest take, 0 without actors.
    double Duration() const;

    // Nothing, or an InvalidDataError with the first failing rule's message.
    void Validate() const;
    JsonPtr Json() const;
    // A validated project; the size cap is checked before the file is opened.
    static CinemaProject Read(const std::filesystem::path& path);
    // Validates, then replaces the file atomically.
    void Save(const std::filesystem::path& path) const;

    // The film clock: the speed factor at t, and t advanced by a real-time step through the segments.
    float Speed(double t) const;
    double Advance(double t, double dt) const;
    static float Ease(std::string_view easing, float u);
    // The active shot's pose at t, blended from the previous shot during a smooth transition.
    CinemaPose CameraAt(double t, const CinemaPose& fallback) const;
    // One shot's pose at t with its keyframes.
    CinemaPose Pose(const CinemaCamera& shot, double t, const CinemaPose& fallback) const;

    // Finite components whose float32 squared length is below 1e14.
    static bool Finite(float x, float y, float z);
    static bool Finite(Vector3 v) { return Finite(v.X, v.Y, v.Z); }
    static bool ValidPose(const CinemaPose& pose);
    static JsonPtr Vec(Vector3 v);
    static JsonPtr PoseJson(const CinemaPose& pose);
    // Readers of the document's arrays; a fault is the generic refusal with its cause.
    static Vector3 V(const JsonNode* node);
    static CinemaPose P(const JsonNode* node);
};

} // namespace kitmoor
