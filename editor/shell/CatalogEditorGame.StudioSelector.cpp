/*
 * Switches between the editor and the film studio, and lists the thumbnails the drive view needs.
 * The film host is optional and comes from UseFilmHost; it calls back into ComposeFilmLoadout for
 * a loadout's catalog data.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/vehicle/DriveLoadout.h"
#include "editor/vehicle/DriveState.h"
#include "support/Errors.h"

#include <algorithm>
#include <utility>

namespace kitmoor {

namespace {

enum StudioRow : int { KitmoorRow = 0, ReelmoorRow = 1 };

} // namespace

void CatalogEditorGame::UseFilmHost(std::unique_ptr<FilmHost> host) { filmHost_ = std::move(host); }

CatalogData CatalogEditorGame::ComposeFilmLoadout(const GarageSelection& loadout) const
{
    return DriveLoadout::ComposeTake(*context_.carModel, loadout);
}

void CatalogEditorGame::ChooseStudio(int row)
{
    if (!filmHost_) return;
    try {
        // The mode flag changes only after the host call returns, so an exception leaves the
        // author in the studio they were in.
        if (row == ReelmoorRow) {
            StopArticleAudio();
            filmHost_->OpenCinema([this](const GarageSelection& loadout) { return ComposeFilmLoadout(loadout); });
            modes_.filmStudio = true;
        } else if (row == KitmoorRow) {
            filmHost_->RecoverCinema();
            modes_.filmStudio = false;
        }
    } catch (const KitmoorError& error) {
        // A film that could not be opened or kept stays where it was; the editor goes on.
        context_.carModel->Notice(error.what());
        filmHost_->PanelStatus(error.what());
    }
}

std::vector<std::pair<int, std::string>> CatalogEditorGame::DriveThumbnails() const
{
    // drive_ must exist here; a drive without a loadout gives an empty list.
    const DriveState& d = *drive_;
    std::vector<std::pair<int, std::string>> pairs;
    if (!d.Loadout) return pairs;
    // Cards of the visible picker page come first, then the selected item of rows 0 to 6. A slot
    // outside that range adds no cards, and a short last page stops at the end of the items.
    if (d.PickerSlot >= 0 && d.PickerSlot <= 6) {
        const std::vector<std::string> items = DriveItems();
        const auto first = static_cast<std::size_t>(d.PickerPage) * DriveState::CardsPerPage;
        for (std::size_t k = first; k < items.size() && k < first + DriveState::CardsPerPage; ++k)
            pairs.emplace_back(d.PickerSlot, items[k]);
    }
    for (int row = 0; row <= 6; ++row) pairs.emplace_back(row, d.Loadout->Selection().At(row));
    return pairs;
}

} // namespace kitmoor
