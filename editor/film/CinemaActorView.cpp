/*
 * Holds what one film actor needs to be seen and heard: a vehicle, effects, sound and a renderer,
 * all built from the same catalog data. Reset takes it back to the start for another playback, and
 * Dispose stops the sound and frees the renderer.
 */
#include "editor/film/CinemaActorView.h"

#include "core/Vehicle.h"
#include "editor/film/CinemaViewFactory.h"
#include "shared/catalog/CatalogData.h"
#include "shared/render/AudioPreferences.h"
#include "shared/render/CatalogRenderer.h"
#include "shared/render/EffectDesign.h"
#include "shared/render/GameAudio.h"

namespace kitmoor {

namespace {

// A replayed car never shakes the author's game pad.
AudioPreferences QuietPreferences()
{
    AudioPreferences preferences;
    preferences.Vibration = false;
    return preferences;
}

} // namespace

CinemaActorView::CinemaActorView(CinemaViewFactory& views, std::shared_ptr<CatalogData> data)
    : Data(std::move(data)), Vehicle(std::make_shared<kitmoor::Vehicle>())
{
    Effects = std::make_unique<CatalogEffects>(EffectDesign(*Data), ParticleSeed);
    Data->Apply(*Vehicle);
    Audio = std::make_unique<GameAudio>(QuietPreferences(), Data.get(), true);
    Renderer = views.Renderer(Data);
}

CinemaActorView::~CinemaActorView() { Dispose(); }

void CinemaActorView::Reset()
{
    // The same design and seed start the particles from the same random state each time.
    Effects = std::make_unique<CatalogEffects>(Effects->Design(), ParticleSeed);
    Motion.Reset();
    if (Audio) Audio->Stop();
    Feedback.Clear();
}

void CinemaActorView::Dispose()
{
    // Both members are emptied once disposed, so the destructor can follow an explicit Dispose
    // without repeating it.
    if (Audio) {
        Audio->Stop();
        Audio->Dispose();
        Audio.reset();
    }
    if (Renderer) {
        Renderer->Dispose();
        Renderer.reset();
    }
}

} // namespace kitmoor
