/*
 * Supplies the stage's renderers in two ways. The headless set answers null for each, so callers
 * must test the pointer before drawing. The device set builds a new renderer on every call and
 * hands over its ownership; it keeps only a reference to the device, which must outlive the
 * factory.
 */
#include "editor/film/CinemaViewFactory.h"

#include "shared/catalog/CatalogData.h"
#include "shared/match/OnlineMap.h"
#include "shared/render/CatalogRenderer.h"
#include "shared/render/EffectsRenderer.h"
#include "shared/render/MapArtRenderer.h"

namespace kitmoor {

std::unique_ptr<CatalogRenderer> HeadlessCinemaViews::Renderer(std::shared_ptr<const CatalogData>) { return nullptr; }

std::unique_ptr<MapArtRenderer> HeadlessCinemaViews::MapArt(const OnlineMap&) { return nullptr; }

std::unique_ptr<EffectsRenderer> HeadlessCinemaViews::Effects() { return nullptr; }

std::unique_ptr<CatalogRenderer> DeviceCinemaViews::Renderer(std::shared_ptr<const CatalogData> data)
{
    return std::make_unique<CatalogRenderer>(device_, std::move(data));
}

std::unique_ptr<MapArtRenderer> DeviceCinemaViews::MapArt(const OnlineMap& map)
{
    return std::make_unique<MapArtRenderer>(device_, map);
}

std::unique_ptr<EffectsRenderer> DeviceCinemaViews::Effects() { return std::make_unique<EffectsRenderer>(device_); }

} // namespace kitmoor
