#pragma once

#include "framework/graphics/Texture2D.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

class GraphicsDevice;
class LocalCatalogStore;

// The catalog home's article pictures by asset name. A picture that cannot be read or decoded is
// not kept, so it is tried again on the next draw.
class BrowserThumbnails {
public:
    static constexpr std::size_t Capacity = 32;

    explicit BrowserThumbnails(GraphicsDevice& device) : device_(device) {}

    // The decoded asset, or null without one; a miss with a full cache empties it first.
    Texture2D* Get(const LocalCatalogStore& store, const std::optional<std::string>& asset);
    void Clear() { cache_.clear(); }
    std::size_t Count() const { return cache_.size(); }

private:
    GraphicsDevice& device_;
    std::map<std::string, std::unique_ptr<Texture2D>, std::less<>> cache_;
};

} // namespace kitmoor
