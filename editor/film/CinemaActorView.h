#pragma once

#include "shared/match/FeedbackQueue.h"
#include "shared/render/CatalogEffects.h"
#include "shared/render/VehicleMotion.h"

#include <memory>

namespace kitmoor {

class CatalogData;
class CatalogRenderer;
class CinemaViewFactory;
class GameAudio;
class Vehicle;

// The runtime side of one film actor, built from its composed catalog data: its car, its particles,
// its sounds and, with a device, its renderer.
class CinemaActorView {
public:
    static constexpr int ParticleSeed = 17;

    // Any failure releases what was built and passes on.
    CinemaActorView(CinemaViewFactory& views, std::shared_ptr<CatalogData> data);
    ~CinemaActorView();
    CinemaActorView(const CinemaActorView&) = delete;
    CinemaActorView& operator=(const CinemaActorView&) = delete;

    // Kept here so that the stage reads it without a renderer.
    std::shared_ptr<CatalogData> Data;
    // None without a device.
    std::unique_ptr<CatalogRenderer> Renderer;
    std::unique_ptr<GameAudio> Audio;
    std::shared_ptr<kitmoor::Vehicle> Vehicle;
    std::unique_ptr<CatalogEffects> Effects;
    VehicleMotion Motion;
    FeedbackQueue Feedback;

    // Fresh particles from the same design, motion at rest, silence, no waiting cues.
    void Reset();
    // Stops and releases the sounds and the renderer; safe to call twice.
    void Dispose();
};

} // namespace kitmoor
