/*
 * Chooses which scripted scenario supplies the menu input and runs it. An installed driver comes
 * first; otherwise the first row of the table whose flag is set and which suits the current screen
 * is called through its member pointer. The order of the rows is therefore their priority.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/scripted/ScriptedState.h"

#include <algorithm>

namespace kitmoor {

namespace {

// Marks a row that also runs on screens other than Main; rows without it are passed over there.
constexpr bool Dialogs = true;

} // namespace

const std::vector<CatalogEditorGame::ScriptedDriver>& CatalogEditorGame::ScriptedDrivers()
{
    using P = ScriptedCheckProperties;
    using G = CatalogEditorGame;
    // A scenario lands by naming its driver in its row.
    static const std::vector<ScriptedDriver> table{
        {"LightingSmokeInput", &P::LightingSmoke, &G::LightingSmokeInput},
        {"TransparencySmokeInput", &P::TransparencySmoke, &G::TransparencySmokeInput},
        {"PaintSmokeInput", &P::PaintSmoke, &G::PaintSmokeInput},
        {"NavigationSmokeInput", &P::NavigationSmoke, &G::NavigationSmokeInput, Dialogs},
        // The shell's update script drives the account panel.
        {"", &P::CloudSmoke, nullptr},
        {"ArticleSmokeInput", &P::ArticleSmoke, &G::ArticleSmokeInput},
        {"SmokeMenu", nullptr, &G::SmokeMenu, Dialogs},
    };
    // The table is static because PickDriver returns a pointer into it.
    return table;
}

const CatalogEditorGame::ScriptedDriver* CatalogEditorGame::PickDriver(const std::vector<ScriptedDriver>& table,
                                                                       const ScriptedCheckProperties& flags,
                                                                       ScriptedScreen screen)
{
    // A null flag matches without any setting, which makes SmokeMenu the fallback and requires it
    // to stay last.
    const auto row = std::find_if(table.begin(), table.end(), [&](const ScriptedDriver& driver) {
        return (screen == ScriptedScreen::Main || driver.Dialogs) && (driver.Flag == nullptr || flags.*driver.Flag);
    });
    return row == table.end() ? nullptr : &*row;
}

void CatalogEditorGame::UseScriptedDriver(std::function<MenuInput()> driver)
{
    scripted_->installedDriver = std::move(driver);
}

MenuInput CatalogEditorGame::ScriptedInput(ScriptedScreen screen)
{
    if (scripted_->installedDriver) return scripted_->installedDriver();
    return RunDriver(PickDriver(ScriptedDrivers(), Properties, screen));
}

MenuInput CatalogEditorGame::RunDriver(const ScriptedDriver* row)
{
    // The CloudSmoke row has no function: on the main screen it still wins over SmokeMenu, and
    // gives empty input.
    if (row == nullptr || row->Run == nullptr) return MenuInput();
    return (this->*row->Run)();
}

} // namespace kitmoor
