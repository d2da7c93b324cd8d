#pragma once

#include <memory>

namespace kitmoor {

class CatalogData;
class CatalogRenderer;
class EffectsRenderer;
class GraphicsDevice;
class MapArtRenderer;
class OnlineMap;

// The GPU side of the recording stage. The stage asks it for the renderers it draws with, so that
// everything but drawing also runs without a window.
class CinemaViewFactory {
public:
    virtual ~CinemaViewFactory() = default;

    // A renderer over one actor's composed data; none without a device.
    virtual std::unique_ptr<CatalogRenderer> Renderer(std::shared_ptr<const CatalogData> data) = 0;
    // The art of a map; none without a device.
    virtual std::unique_ptr<MapArtRenderer> MapArt(const OnlineMap& map) = 0;
    // The particle renderer of the stage; none without a device.
    virtual std::unique_ptr<EffectsRenderer> Effects() = 0;
    // None without a device.
    virtual GraphicsDevice* Device() = 0;
};

// Builds nothing: the stage runs, seeks and sounds, but cannot draw.
class HeadlessCinemaViews final : public CinemaViewFactory {
public:
    std::unique_ptr<CatalogRenderer> Renderer(std::shared_ptr<const CatalogData> data) override;
    std::unique_ptr<MapArtRenderer> MapArt(const OnlineMap& map) override;
    std::unique_ptr<EffectsRenderer> Effects() override;
    GraphicsDevice* Device() override { return nullptr; }
};

// Builds every part on the given device.
class DeviceCinemaViews final : public CinemaViewFactory {
public:
    explicit DeviceCinemaViews(GraphicsDevice& device) : device_(device) {}

    std::unique_ptr<CatalogRenderer> Renderer(std::shared_ptr<const CatalogData> data) override;
    std::unique_ptr<MapArtRenderer> MapArt(const OnlineMap& map) override;
    std::unique_ptr<EffectsRenderer> Effects() override;
    GraphicsDevice* Device() override { return &device_; }

private:
    GraphicsDevice& device_;
};

} // namespace kitmoor
