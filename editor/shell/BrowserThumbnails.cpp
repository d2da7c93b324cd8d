/*
 * Loads article pictures on first request and answers later requests from a map that owns the
 * decoded textures. A file that does not open, or one of the caught errors, gives null and leaves
 * no entry.
 */
#include "editor/shell/BrowserThumbnails.h"

#include "shared/catalog/LocalCatalogStore.h"
#include "support/Errors.h"

#include <fstream>

namespace kitmoor {

Texture2D* BrowserThumbnails::Get(const LocalCatalogStore& store, const std::optional<std::string>& asset)
{
    if (!asset) return nullptr;
    if (const auto found = cache_.find(*asset); found != cache_.end()) return found->second.get();
    // Emptying destroys the textures, so pointers from earlier calls must not be used after this.
    if (cache_.size() >= Capacity) cache_.clear();
    try {
        std::ifstream stream(store.Asset(*asset), std::ios::binary);
        if (!stream) return nullptr;
        std::unique_ptr<Texture2D> texture = Texture2D::FromStream(device_, stream);
        return cache_.emplace(*asset, std::move(texture)).first->second.get();
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
        // Also a picture whose header is over the size limit: nothing of it was decoded.
    } catch (const InvalidOperationError&) {
    } catch (const InvalidArgumentError&) {
    }
    return nullptr;
}

} // namespace kitmoor
