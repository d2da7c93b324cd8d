/*
 * Checks how ChooseStudio moves the editor between the car studio (0) and the film studio (1).
 * Each test installs a fake host that counts the calls it gets or throws a preset failure, and
 * compares the result with the filmStudio mode flag. The flag changes only when the host call
 * succeeds; on failure the reason goes to the car model's message and, when the panel takes it, to
 * the host's recorded statuses.
 */
#include "editor/shell/FilmHost.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// Stands in for the film studio's host: records what the selector asks of it.
struct FakeFilmHost : FilmHost {
    FilmHost::Compose compose;
    int opened = 0;
    int recovered = 0;
    bool panel = false;
    std::optional<std::string> failure;
    std::vector<std::string> statuses;

    void OpenCinema(FilmHost::Compose with) override
    {
        // Throwing before the count leaves opened unchanged by a failed call.
        if (failure) throw IoError(*failure);
        ++opened;
        // The composer of the first opening is kept; opening again does not replace it.
        if (!compose) compose = std::move(with);
    }
    void RecoverCinema() override
    {
        if (failure) throw IoError(*failure);
        ++recovered;
    }
    bool PanelStatus(const std::string& message) override
    {
        // Nothing is recorded while panel is false, and the result tells the caller whether the
        // message was taken.
        if (panel) statuses.push_back(message);
        return panel;
    }
};

class StudioSelectorTest : public EditorGameTest {
protected:
    FakeFilmHost& Install(CatalogEditorGame& game)
    {
        auto host = std::make_unique<FakeFilmHost>();
        // The reference is taken before the pointer is moved away; the game then owns the host, so
        // the reference is valid only as long as the game keeps it.
        FakeFilmHost& fake = *host;
        game.UseFilmHost(std::move(host));
        return fake;
    }
};

TEST_F(StudioSelectorTest, ReelmoorOpensTheFilmStudioAndKitmoorKeepsItsRecoveryAndCloses)
{
    OPEN_OR_SKIP(game, true);
    FakeFilmHost& host = Install(*game);
    game->ChooseStudio(1);
    EXPECT_EQ(host.opened, 1);
    EXPECT_TRUE(game->Modes().filmStudio);
    ASSERT_TRUE(host.compose);

    // The composition the film studio gets is the drive's, with the same check of every item.
    EditorWorkspace& cars = *game->Context().carModel;
    ASSERT_TRUE(cars.Change(24, 0.25f, true));
    const CatalogData composed = host.compose(cars.Selection());
    EXPECT_EQ(VehicleCalibration::From(composed, "").Value(24), 0.25f);
    EXPECT_EQ(MessageOf<IoError>([&] { host.compose(cars.Selection().With(1, "rueda-borrada")); }),
              "Falta en este catálogo el artículo rueda-borrada. Actualizá el catálogo antes de abrir esta toma.");

    game->ChooseStudio(0);
    EXPECT_EQ(host.recovered, 1);
    EXPECT_FALSE(game->Modes().filmStudio);
    game->ChooseStudio(1);
    EXPECT_EQ(host.opened, 2);
    EXPECT_TRUE(game->Modes().filmStudio);
}

TEST_F(StudioSelectorTest, AFailedSwitchKeepsTheEditorAndTellsTheCarScreensAndThePanel)
{
    OPEN_OR_SKIP(game, true);
    FakeFilmHost& host = Install(*game);
    host.failure = "No se pudo abrir la película.";
    game->ChooseStudio(1);
    EXPECT_FALSE(game->Modes().filmStudio);
    EXPECT_EQ(game->Context().carModel->Message(), "No se pudo abrir la película.");
    // panel is still false at this point, so the reason reaches the car model alone.
    EXPECT_TRUE(host.statuses.empty());

    // The film studio has to be open first, since the second failure is raised on the way back, by
    // RecoverCinema.
    host.failure.reset();
    game->ChooseStudio(1);
    host.panel = true;
    host.failure = "No se pudo guardar la recuperación.";
    game->ChooseStudio(0);
    // Nothing is lost: the film studio stays open with the reason.
    EXPECT_TRUE(game->Modes().filmStudio);
    EXPECT_EQ(game->Context().carModel->Message(), "No se pudo guardar la recuperación.");
    EXPECT_EQ(host.statuses, std::vector<std::string>{"No se pudo guardar la recuperación."});
}

} // namespace
} // namespace kitmoor::testing
