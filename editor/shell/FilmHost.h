#pragma once

#include "shared/catalog/CatalogData.h"
#include "shared/catalog/GarageSelection.h"

#include <functional>
#include <string>

namespace kitmoor {

// The film studio's host as the studio selector uses it.
class FilmHost {
public:
    // The composed car of a take's loadout; throws when the catalog lacks one of its items.
    using Compose = std::function<CatalogData(const GarageSelection&)>;

    virtual ~FilmHost() = default;
    // Creates the film session and its panel once, with this composition, and shows the studio.
    virtual void OpenCinema(Compose compose) = 0;
    // Writes the film's recovery copy when it has unsaved changes.
    virtual void RecoverCinema() = 0;
    // The film panel's status line; false when there is no panel yet.
    virtual bool PanelStatus(const std::string& message) = 0;
};

} // namespace kitmoor
