#include "shared/catalog/LocalCatalogStore.h"

#include "support/Errors.h"
#include "support/Sha256.h"

#include <algorithm>
#include <array>

namespace kitmoor {

std::string LocalCatalogStore::Hash(std::span<const std::uint8_t> bytes) { return Sha256::Hash(bytes); }

std::string LocalCatalogStore::Hash(std::string_view bytes) { return Sha256::Hash(bytes); }

std::string LocalCatalogStore::AssetName(std::string_view name)
{
    static constexpr std::array<std::string_view, 7> Extensions = {".mp3", ".png", ".wav", ".glb", ".jpg", ".mesh", ".webp"};
    const auto refuse = [] { return InvalidDataError("Referencia de archivo inválida."); };
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) throw refuse();
    const auto dot = name.rfind('.');
    if (dot != 64) throw refuse();
    const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    if (!std::all_of(name.begin(), name.begin() + 64, isHex)) throw refuse();
    if (std::find(Extensions.begin(), Extensions.end(), name.substr(dot)) == Extensions.end()) throw refuse();
    return std::string(name);
}

} // namespace kitmoor
