/*
 * Plays a fixed scenario on the home promotions panel, one step per call, against a simulated
 * service held in a PromotionFixture. A step either returns a click for the caller to deliver, so
 * its effect is looked at in a later step, or acts on the panel at once through Activate. The step
 * counter, fixture and workspace live in scripted_->promotions between calls, and the steps build
 * on one another, so they cannot be reordered freely. A failed check throws IoError; the run ends
 * with the pass line and Exit.
 */
#include "editor/promotions/HomePromotionsPanel.h"
#include "editor/promotions/PromotionFixture.h"
#include "editor/promotions/PromotionWorkspace.h"
#include "editor/promotions/PromotionsState.h"
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/ControlIds.h"
#include "framework/graphics/Texture2D.h"
#include "framework/math/Color.h"
#include "support/Errors.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

constexpr ScriptedGate Gate{"LWC", 3000, "Promotions GPU timeout"};
// Steps 0 to 28 have their own case and 29 falls to default, which reports the pass and exits.
// Later calls return empty input, so the pass is not reported twice. A new step means raising this
// too.
constexpr int LastStep = 29;
constexpr int ImageWidth = 120;
constexpr int ImageHeight = 70;

using Panel = PromotionControls;


// The scenario's checks carry their text alone.
void Check(bool condition, const std::string& message)
{
    if (!condition) throw IoError(message);
}

// Takes the place to click from the panel's own layout, so a moved control needs no change here.
MenuInput Click(int id) { return ScriptedRun::Click(HomePromotionsPanel::Bounds(id)); }

// The left half cornflower blue, the right half gold.
std::vector<Color> TestImage()
{
    // Row by row: the remainder of i is the pixel's column, so 59 is blue, 60 is gold and 120
    // starts the next row in blue again. The two halves make a mirrored or cropped import visible
    // in the capture.
    std::vector<Color> pixels(static_cast<std::size_t>(ImageWidth) * ImageHeight);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % ImageWidth < ImageWidth / 2 ? Color(100, 149, 237, 255) : Color(255, 215, 0, 255);
    return pixels;
}

} // namespace

MenuInput CatalogEditorGame::PromotionsSmokeInput()
{
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    PromotionsSmokeState& s = scripted_->promotions;
    HomePromotionsPanel* panel = promotions_ ? promotions_->panel.get() : nullptr;
    // The panel's own frame finishes its operation; the step waits for it.
    if (panel && panel->Busy()) return MenuInput();
    // Taken after both waits above, so a call that has to wait does not use up a step.
    const int step = ScriptedRun::Consume(s.step);
    if (step > LastStep) return MenuInput();
    const auto type = [this](std::string_view text) { ScriptedRun::Type(*this, text); };
    EditorContext& c = context_;

    switch (step) {
    case 0: {
        const std::vector<int> ids = ControlIds();
        // Checked before the panel exists: the entry has to be among the ids of the catalog screen
        // itself.
        Check(std::find(ids.begin(), ids.end(), ControlId::HomePromotions) != ids.end(),
              "Promotions catalog entry not keyboard reachable");
        // The workspace and this state share the fixture, which lets later steps read the
        // published revision and change the draft revision behind the workspace's back.
        s.fixture = std::make_shared<PromotionFixture>();
        s.workspace = std::make_shared<PromotionWorkspace>(s.fixture);
        s.workspace->Load();
        std::vector<PromotionTarget> targets;
        const EditorWorkspace& cars = *c.carModel;
        // A vehicle without a catalog name is listed under its id.
        for (const std::string& id : cars.Vehicles())
            targets.push_back({id, cars.Catalog().ItemName(0, id).value_or(id), "vehicle", false});
        // The file chooser is replaced by one that returns no path, so no dialog can stop the run;
        // step 21 passes its files to ImportPath instead. The panel is built completely before
        // promotions_ is touched, so a throw here leaves the current panel in place.
        auto built = std::make_unique<HomePromotionsPanel>(
            s.workspace, std::move(targets), []() -> std::optional<std::filesystem::path> { return std::nullopt; },
            [this](std::span<const std::uint8_t> bytes) { ValidatePromotionTexture(bytes); });
        if (!promotions_) promotions_ = std::make_unique<PromotionsState>();
        ClearPromotionImages();
        promotions_->account = s.fixture->Account();
        promotions_->panel = std::move(built);
        c.pendingCapture = "promotions-empty";
        return MenuInput();
    }
    case 1: return Click(Panel::NewCard);
    case 2:
        panel->Activate(Panel::TypeShop);
        c.pendingCapture = "promotions-picker";
        return MenuInput();
    case 3: return Click(Panel::ItemRow);
    case 4:
        c.pendingCapture = "promotions-editor";
        return Click(Panel::Title);
    case 5:
        // The click on Title was returned by the step before and has to be delivered before text
        // can go into that field. Step 6 can open Badge and type in one go because Activate takes
        // effect immediately.
        type("CONOCÉ ESTE AUTO");
        return Click(Panel::Apply);
    case 6:
        panel->Activate(Panel::Badge);
        type("NUEVO");
        return Click(Panel::Apply);
    case 7:
        panel->Activate(Panel::Duplicate);
        panel->Activate(Panel::Audience);
        return Click(Panel::Preview);
    case 8: c.pendingCapture = "promotions-preview"; return MenuInput();
    case 9: return MenuInput::Cancelled();
    case 10: return Click(Panel::SaveDraft);
    case 11:
        panel->Poll();
        return Click(Panel::Publish);
    case 12: c.pendingCapture = "promotions-publish-confirm"; return MenuInput();
    case 13: return MenuInput::Cancelled();
    case 14:
        // Step 11 clicked Publish and step 13 cancelled the confirmation, so the fixture must
        // still be at revision 0. The workspace then publishes directly, which gives the history
        // view something to show.
        Check(s.fixture->PublishedRevision == 0, "Unexpected publication in smoke");
        s.workspace->Publish();
        return Click(Panel::History);
    case 15:
        panel->Poll();
        c.pendingCapture = "promotions-history";
        return MenuInput();
    case 16: return MenuInput::Cancelled();
    case 17:
        // Another author saved the shared draft.
        ++s.fixture->DraftRevision;
        // The local draft is changed as well, so the save goes out with an edit based on the older
        // revision. The next step expects that save to end in a conflict.
        panel->Activate(Panel::Enabled);
        return Click(Panel::SaveDraft);
    case 18:
        panel->Poll();
        Check(s.workspace->Conflict() != nullptr, "Missing conflict UI");
        c.pendingCapture = "promotions-conflict";
        return MenuInput();
    case 19: return Click(Panel::KeepLocal);
    case 20:
        panel->Poll();
        c.pendingCapture = "promotions-resolved";
        return MenuInput();
    case 21: {
        const std::filesystem::path folder = c.carModel->Calibrations().Folder();
        // The folder may not exist yet, and opening an output stream does not create it.
        std::filesystem::create_directories(folder);
        const auto texture = std::make_unique<Texture2D>(GraphicsDevice(), ImageWidth, ImageHeight, false,
                                                         SurfaceFormat::Color);
        texture->SetData(TestImage());
        // Both formats go onto the same selected card, so the second pass also shows that an
        // import replaces the image already there.
        for (const std::string format : {"png", "jpg"}) {
            const std::filesystem::path file = folder / ("promotion-test." + format);
            {
                std::ofstream stream(file, std::ios::binary | std::ios::trunc);
                if (format == "png") texture->SaveAsPng(stream, ImageWidth, ImageHeight);
                else texture->SaveAsJpeg(stream, ImageWidth, ImageHeight);
                // Closing flushes the buffer, so testing the stream afterwards also catches a
                // write that fails at the very end. It also completes the file before ImportPath
                // reads it.
                stream.close();
                if (!stream) throw IoError("Could not write " + file.string());
            }
            panel->ImportPath(file);
            const PromotionCardDraft* card = panel->Card();
            // The extension tells the two imports apart: after the jpg pass, a card still holding
            // the png fails.
            Check(card && card->Image && card->Image->ends_with("." + format), "Image import failed: " + panel->Notice());
        }
        c.pendingCapture = "promotions-custom-image";
        return MenuInput();
    }
    case 22: {
        panel->Activate(Panel::ClearImage);
        const PromotionCardDraft* card = panel->Card();
        // A cleared image may be either absent or an empty string; both count as having none.
        Check(card && (!card->Image || card->Image->empty()), "Thumbnail fallback failed");
        return MenuInput();
    }
    case 23:
        panel->Activate(Panel::NewCard);
        panel->Activate(Panel::TypeTemplate);
        c.pendingCapture = "promotions-wishlist";
        return MenuInput();
    case 24:
        panel->Activate(Panel::Preview);
        c.pendingCapture = "promotions-editorial-intro";
        return MenuInput();
    case 25:
        // Back leaves the preview of step 24 so that the card can be changed; Preview is then
        // opened again to show the changed state.
        panel->Activate(Panel::Back);
        panel->Activate(Panel::Enabled);
        panel->Activate(Panel::Preview);
        c.pendingCapture = "promotions-fallback";
        return MenuInput();
    case 26: {
        panel->Activate(Panel::Back);
        panel->Activate(Panel::NewCard);
        panel->Activate(Panel::TypeEvent);
        const PromotionCardDraft* card = panel->Card();
        Check(card != nullptr, "Missing community event");
        // Card() gives read access only, so the event is edited as a copy and handed back through
        // the workspace at the panel's selected index.
        PromotionCardDraft event = *card;
        event.Title = "Encuentro de prueba local";
        event.Body = "Esta es una prueba visual aislada. Buscá una partida pública durante el encuentro. No hay un "
                     "evento real programado.";
        // The event becomes visible two days before its start and lasts two hours. Steps 27 and 28
        // preview it at 03:00, in the middle, and at 04:00, exactly the end, so these times have
        // to change together.
        event.VisibleFrom = "2026-10-19T00:00:00Z";
        event.StartsAt = "2026-10-21T02:00:00Z";
        event.EndsAt = "2026-10-21T04:00:00Z";
        s.workspace->Edit(static_cast<std::size_t>(panel->Selection()), event);
        panel->Activate(Panel::Schedule);
        c.pendingCapture = "promotions-schedule";
        return MenuInput();
    }
    case 27:
        // The zone is set to UTC first so that the preview times typed without a zone line up with
        // the Z times given to the event.
        panel->Activate(Panel::Zone);
        type("UTC");
        panel->Activate(Panel::Apply);
        panel->Activate(Panel::Back);
        panel->Activate(Panel::Preview);
        panel->Activate(Panel::PreviewTime);
        type("2026-10-21 03:00:00");
        panel->Activate(Panel::Apply);
        panel->Activate(Panel::PreviewNext);
        c.pendingCapture = "promotions-event-live";
        return MenuInput();
    case 28:
        panel->Activate(Panel::PreviewTime);
        type("2026-10-21 04:00:00");
        panel->Activate(Panel::Apply);
        c.pendingCapture = "promotions-event-ended";
        return MenuInput();
    default:
        SuiteRun::Pass("PROMOTIONS_GPU_PASS: catalog entry, empty state, searchable picker, editor, Home preview, "
                     "explicit publication/cancel, history and conflicts rendered. Simulated service only.");
        Exit();
        return MenuInput();
    }
}

} // namespace kitmoor
