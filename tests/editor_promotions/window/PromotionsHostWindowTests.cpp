/*
 * Drives a scripted editor window against an in-process promotions store, to check how the game
 * opens, draws, feeds and closes the promotions panel. Requests go from the panel through the real
 * service client into an HTTP fixture that records their paths, and from there to the stored
 * document and pictures. A test fills the store, opens the window, puts the client into the game's
 * context and activates the home control. Loading is asynchronous, so frames must run until the
 * panel is no longer busy before cards or pictures are examined. The panel, its account and the
 * picture caches live in the state the game hands out, which several tests read directly.
 */
#include "tests/editor_promotions/JpegWalkSamples.h"
#include "tests/editor_promotions/WorkspaceSamples.h"
#include "editor/promotions/PromotionsState.h"
#include "editor/shell/ControlIds.h"
#include "framework/graphics/ImageCodec.h"
#include "framework/graphics/RenderTarget2D.h"
#include "platform/NativeFilePicker.h"
#include "services/fake/PromotionHttpFixture.h"
#include "shared/catalog/ArticleStore.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/FakeCloud.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/ImageSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;
using C = PromotionControls;
using Bytes = std::vector<std::uint8_t>;

// Compared whole with each recorded request path, so Drafts counts exact matches.
constexpr std::string_view DraftRoute = "/rest/v1/vs_native_promotion_draft";
// Expected after the "No se pudo importar: " prefix for files refused before decoding, so the
// wording must match the panel's notice exactly.
constexpr std::string_view WrongSize = "La imagen debe ser PNG/JPG de hasta 2048 × 2048.";

// Appends one PNG chunk: data length, type, data, checksum. The length counts the data alone,
// while the checksum covers type and data.
void Chunk(Bytes& file, std::string_view type, const Bytes& data)
{
    // Most significant byte first, as PNG requires: the 13 bytes of an IHDR give 00 00 00 0D.
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<std::uint8_t>(data.size() >> shift));
    // Taken after the length is written, so the checksum loop below starts at the type.
    const std::size_t start = file.size();
    file.insert(file.end(), type.begin(), type.end());
    file.insert(file.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = start; i < file.size(); ++i) {
        crc ^= file[i];
        // Reflected CRC-32, one bit at a time. The subtraction gives all ones when the low bit is
        // set and zero otherwise, so the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The final inversion belongs to the checksum; an empty IEND chunk then ends in AE 42 60 82.
    crc = ~crc;
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<std::uint8_t>(crc >> shift));
}

// A well-formed PNG up to its pixel data, which is empty: the loader reads the sizes, then fails.
Bytes HeaderOnlyPng(std::uint32_t width, std::uint32_t height)
{
    Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    // Width comes before height, each as four big-endian bytes: 2049 becomes 00 00 08 01.
    for (const std::uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<std::uint8_t>(side >> shift));
    // Eight bits per channel and colour type 6 (RGBA), then the default compression and filter
    // methods and no interlacing. With the two sizes this makes the 13 bytes an IHDR must have.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    Chunk(file, "IHDR", header);
    Chunk(file, "IDAT", {});
    Chunk(file, "IEND", {});
    return file;
}

// A real 4 x 4 picture.
Bytes SmallPng() { return ImageCodec::EncodePng(std::vector<std::uint8_t>(64, 90).data(), 4, 4); }

// A promotions store the real client reaches in process, and that client.
struct Backend {
    Backend() = default;
    // The destructor disposes the client, and a copy would share that client and dispose it a
    // second time.
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    // The game's context may hold the client too, so releasing this pointer need not destroy it;
    // disposing explicitly ends it together with the backend.
    ~Backend() { Client->Dispose(); }

    void SignIn() { Client->SignIn("autora@kitmoor.test", "pw", false); }
    // Empty while nobody is signed in, so an account comparison means something only after SignIn.
    std::string User() const { return Client->UserId().value_or(""); }
    // Counts requests to the draft route since the backend was made. Tests use it to show that
    // reopening the panel did not load again: a reload would raise 1 to 2.
    long Drafts() const { return std::count(Http->Paths.begin(), Http->Paths.end(), DraftRoute); }
    // A card of the stored draft shows this picture.
    std::string Store(const Bytes& picture, std::string extension, PromotionCardDraft card = PlainShop())
    {
        // The name is derived from the bytes, so the same picture and extension give the same
        // name. That name is also the key under which the caches hold the picture.
        const std::string name = NativeServiceClient::Hash(picture) + extension;
        Promotions->Images[name] = picture;
        card.Image = name;
        // Replaces the whole stored document, so a second Store leaves just the newer card, though
        // the earlier picture stays available.
        Promotions->CurrentDocument = DocumentOf({card});
        return name;
    }

    // Members are initialised in this order, and the later ones use the earlier: Http needs
    // Instance and Promotions, and Client needs Instance and Http.
    Guid Instance = Guid::NewGuid();
    std::shared_ptr<PromotionFixture> Promotions = std::make_shared<PromotionFixture>();
    std::shared_ptr<PromotionHttpFixture> Http = std::make_shared<PromotionHttpFixture>(Instance, Promotions);
    std::shared_ptr<NativeServiceClient> Client =
        std::make_shared<NativeServiceClient>(FakeService::Settings(Instance), Http->Transport());
};

// A file chooser with a fixed answer: it returns the given path, or throws as if the system had no
// chooser. It records the file types it was asked for.
class PickerStub final : public IFilePicker {
public:
    explicit PickerStub(std::optional<std::string> path, bool missing = false) : path_(std::move(path)), missing_(missing)
    {
    }
    std::optional<std::string> Body(std::string_view fileType) override
    {
        // Recorded before the possible throw, so a refused request is listed as well.
        types.emplace_back(fileType);
        if (missing_) throw InvalidOperationError(NativeFilePicker::NoPicker);
        return path_;
    }
    std::optional<std::string> Save(std::string_view) override { return std::nullopt; }

    std::vector<std::string> types;

private:
    std::optional<std::string> path_;
    bool missing_;
};

// A scripted window whose promotions host reaches the backend through the real client.
class PromotionsHostTest : public EditorGameTest {
protected:
    // Null until the game has a promotions state with a panel. The state owns the panel and may
    // replace it when the account changes, so fetch it again after such a step.
    static HomePromotionsPanel* Panel(const CatalogEditorGame& game)
    {
        const PromotionsState* state = game.Promotions();
        return state ? state->panel.get() : nullptr;
    }

    // Goes through the home control rather than calling the panel, so the game's own checks for
    // sign-in and a busy cloud take part.
    static void OpenPromotions(CatalogEditorGame& game) { game.ActivateControl(ControlId::HomePromotions); }

    // Frames until the panel has collected its operation.
    void Settle(CatalogEditorGame& game)
    {
        // Bounds the wait, so an operation that hangs fails the test after 20 seconds instead of
        // blocking the run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The panel is looked up on each pass, so the loop ends if it goes away and holds no stale
        // pointer if it is replaced.
        while (Panel(game) && Panel(game)->Busy()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the panel's operation did not end";
            Frames(game, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Signs in, opens the panel over the backend and lets it load.
    HomePromotionsPanel* Loaded(CatalogEditorGame& game, Backend& backend)
    {
        // Skipped when the test has already signed in, as the sign-in gate test does.
        if (!backend.Client->UserId()) backend.SignIn();
        // Must come before opening: without a client the game shows the sign-in notice and builds
        // no panel.
        game.Context().serviceClient = backend.Client;
        OpenPromotions(game);
        Settle(game);
        return Panel(game);
    }

    // Writes to the store on disk. The browser's rows pick it up if it is written before the
    // window opens; afterwards RefreshBrowser has to follow.
    void WriteArticle(const std::string& id, const std::string& name, const std::string& kind)
    {
        NativeArticle article;
        article.Id = id;
        article.Kind = kind;
        article.Name = name;
        article.Version = 1;
        const ArticleStore store(Store());
        store.Write(store.PathFor(id, "articles"), article);
    }

    fs::path WriteFile(const std::string& name, const Bytes& bytes) const
    {
        const fs::path path = folder / name;
        Files::WriteAllBytes(path, bytes);
        return path;
    }

    // The interface target after drawing the card's picture into the rectangle over a blue screen.
    static std::vector<Color> DrawnPicture(CatalogEditorGame& game, const PromotionCardDraft& card, Rectangle area)
    {
        // Draws one picture outside the normal frame loop and reads the target back, so the result
        // holds nothing but the blue fill and what DrawPromotionPicture painted.
        EditorContext& c = game.Context();
        c.surface->Begin(2, 4);
        game.BeginUi();
        // Covers the whole logical screen, hiding what earlier frames left there. Blue is far from
        // the picture colours the tests look for.
        c.ui->Panel(Rectangle(0, 0, RenderSurface::LogicalWidth, RenderSurface::LogicalHeight), Blue, 0);
        game.DrawPromotionPicture(card, area);
        // The batch is ended before the readback, so the pixels show the finished drawing.
        c.spriteBatch->End();
        const RenderTarget2D& target = *c.surface->UiTarget();
        // Row by row, one entry per target pixel: callers find x, y at y * width + x.
        std::vector<Color> pixels(static_cast<std::size_t>(target.Width()) * target.Height());
        target.GetData(pixels);
        return pixels;
    }

    // Compares red, green and blue separately and ignores alpha. With tolerance 24, a red of 188
    // accepts 164 to 212.
    static bool Near(Color a, Color b, int tolerance)
    {
        return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance && std::abs(a.B - b.B) <= tolerance;
    }

    static constexpr Color Blue{0, 0, 255};
};

TEST_F(PromotionsHostTest, SignedOutShowsTheNoticeAndSigningInBuildsThePanelWhichLoads)
{
    Backend backend;
    backend.Promotions->CurrentDocument = DocumentOf({PlainShop()});
    OPEN_OR_SKIP(game, true);
    // No client at all and a client with nobody signed in must end the same way: the notice, and
    // no panel.
    for (const bool withClient : {false, true}) {
        SCOPED_TRACE(withClient);
        game->Context().serviceClient = withClient ? backend.Client : nullptr;
        OpenPromotions(*game);
        EXPECT_EQ(game->Notice(), PromotionsState::SignInFirst);
        EXPECT_EQ(Panel(*game), nullptr);
    }
    // Neither refused attempt may have reached the server.
    EXPECT_EQ(backend.Drafts(), 0);
    const Point back = HomePromotionsPanel::Bounds(C::Back).Center();
    Frames(*game, 1);
    // Sampled while the home screen is showing, at the spot where the panel will draw its Back
    // button; the later comparisons tell the two screens apart by it.
    const Color home = UiPixel(*game, back.X, back.Y);

    backend.SignIn();
    OpenPromotions(*game);
    HomePromotionsPanel* panel = Panel(*game);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsOpen());
    // Opening starts the load but does not wait for it; the frames run by Settle collect the
    // result.
    EXPECT_TRUE(panel->Busy());
    Settle(*game);
    EXPECT_TRUE(panel->Workspace().Loaded());
    EXPECT_EQ(panel->Workspace().Cards().size(), 1u);
    EXPECT_EQ(game->Promotions()->account, backend.User());
    EXPECT_EQ(backend.Drafts(), 1);

    // The panel takes the whole frame and its capture.
    game->Context().pendingCapture = "promotions";
    // A single frame must both draw the panel and write the pending capture under its name.
    Frames(*game, 1);
    EXPECT_TRUE(fs::exists(folder / "captures" / "editor-promotions.png"));
    EXPECT_FALSE(Near(UiPixel(*game, back.X, back.Y), home, 2));
    panel->Activate(C::Back);
    Frames(*game, 1);
    EXPECT_FALSE(panel->IsOpen());
    EXPECT_TRUE(Near(UiPixel(*game, back.X, back.Y), home, 2));
}

TEST_F(PromotionsHostTest, ReopeningOnTheSameAccountKeepsTheEditionAndRefreshesTheTargets)
{
    Backend backend;
    backend.Promotions->CurrentDocument = DocumentOf({PlainShop("shop-1"), PlainShop("shop-2")});
    OPEN_OR_SKIP(game, true);
    HomePromotionsPanel* panel = Loaded(*game, backend);
    ASSERT_NE(panel, nullptr);
    // Rows count from zero, so this selects the second card, a choice that differs from the
    // initial one and can show whether reopening keeps it.
    panel->Activate(C::CardRow + 1);
    ASSERT_EQ(panel->Selection(), 1);
    panel->Activate(C::Title);
    game->TextInput(U'Z');
    panel->Activate(C::Apply);
    ASSERT_EQ(panel->Card()->Title, std::optional<std::string>("Z"));
    panel->Activate(C::Back);
    ASSERT_FALSE(panel->IsOpen());

    // Written while the panel is closed, so the name can reach it only if reopening passes on
    // fresh targets.
    WriteArticle("article-llanta", "Llanta nueva", "wheel");
    game->RefreshBrowser();
    OpenPromotions(*game);
    // The same object, not an equal one: a new panel would have lost the unsaved title and the
    // selection.
    ASSERT_EQ(Panel(*game), panel);
    EXPECT_TRUE(panel->IsOpen());
    EXPECT_FALSE(panel->Busy());
    EXPECT_EQ(panel->Selection(), 1);
    EXPECT_EQ(panel->Card()->Title, std::optional<std::string>("Z"));
    EXPECT_TRUE(panel->Workspace().Dirty());
    EXPECT_EQ(panel->Target("article-llanta"), "Llanta nueva");
    EXPECT_EQ(backend.Drafts(), 1);
}

TEST_F(PromotionsHostTest, AnotherAccountGetsANewPanelAndAnEmptyPictureCache)
{
    Backend first;
    Backend second;
    const std::string picture = first.Store(SmallPng(), ".png");
    second.Promotions->CurrentDocument = DocumentOf({PlainShop("a"), PlainShop("b"), PlainShop("c")});
    OPEN_OR_SKIP(game, true);
    ASSERT_NE(Loaded(*game, first), nullptr);
    // Textures are made when a card is drawn, so one frame has to run before the cache is
    // examined.
    Frames(*game, 1);
    // This reference is used again after the account changes: the state object stays, while the
    // panel and caches inside it are renewed.
    const PromotionsState& state = *game->Promotions();
    ASSERT_EQ(state.pictureTextures.size(), 1u);
    EXPECT_TRUE(state.pictureTextures.contains(picture));
    Panel(*game)->Activate(C::Back);

    second.SignIn();
    game->Context().serviceClient = second.Client;
    OpenPromotions(*game);
    // Checked before any further frame, since drawing could fill the cache again.
    EXPECT_TRUE(state.pictureTextures.empty());
    EXPECT_TRUE(state.failedPictures.empty());
    EXPECT_EQ(state.account, second.User());
    EXPECT_NE(second.User(), first.User());
    ASSERT_TRUE(Panel(*game)->Busy());
    Settle(*game);
    EXPECT_EQ(Panel(*game)->Workspace().Cards().size(), 3u);
    EXPECT_EQ(Panel(*game)->Workspace().OpenedAccount(), second.User());
    EXPECT_EQ(second.Drafts(), 1);
    EXPECT_EQ(first.Drafts(), 1);
}

TEST_F(PromotionsHostTest, CarsAndEquipmentAreTargetsButSoundsAreNot)
{
    WriteArticle("article-rueda", "Rueda", "wheel");
    WriteArticle("article-sonido", "Sonido", "sound");
    Backend backend;
    OPEN_OR_SKIP(game, true);
    HomePromotionsPanel* panel = Loaded(*game, backend);
    ASSERT_NE(panel, nullptr);
    const std::vector<PromotionTarget>& targets = panel->Targets();
    // Returns the end iterator for an unknown id, so each search is asserted before its result is
    // dereferenced.
    const auto find = [&](std::string_view id) {
        return std::find_if(targets.begin(), targets.end(), [&](const PromotionTarget& t) { return t.Id == id; });
    };
    ASSERT_NE(find("car-a"), targets.end());
    EXPECT_EQ(find("car-a")->Kind, "vehicle");
    ASSERT_NE(find("article-rueda"), targets.end());
    EXPECT_EQ(find("article-rueda")->Kind, "wheel");
    EXPECT_EQ(find("article-sonido"), targets.end());
}

TEST(PromotionsTargets, EachRowBecomesATargetByItsDocument)
{
    struct Case {
        const char* Label;
        const char* Document; // nullptr: a shipped car without local data
        // Both a missing and an empty name make the target fall back to the row's id.
        std::optional<std::string> Name;
        // Empty when the row must yield no target, as for sounds and packs.
        std::optional<PromotionTarget> Target;
    };
    // A kind in the document replaces "vehicle". The last flag is set just for the purchase model
    // "body-options-v1"; another model, such as "full", leaves it false.
    const std::vector<Case> cases{
        {"shipped car", nullptr, "Auto", PromotionTarget{"x", "Auto", "vehicle", false}},
        {"local car", R"({"name":"Auto"})", "Auto", PromotionTarget{"x", "Auto", "vehicle", false}},
        {"body options", R"({"purchaseModel":"body-options-v1"})", "Auto", PromotionTarget{"x", "Auto", "vehicle", true}},
        {"other model", R"({"purchaseModel":"full"})", "Auto", PromotionTarget{"x", "Auto", "vehicle", false}},
        {"no name", nullptr, std::nullopt, PromotionTarget{"x", "x", "vehicle", false}},
        {"empty name", nullptr, "", PromotionTarget{"x", "x", "vehicle", false}},
        {"engine", R"({"kind":"engine"})", "Motor", PromotionTarget{"x", "Motor", "engine", false}},
        {"explosion", R"({"kind":"explosion"})", "Boom", PromotionTarget{"x", "Boom", "explosion", false}},
        {"sound", R"({"kind":"sound"})", "Sonido", std::nullopt},
        {"pack", R"({"kind":"pack"})", "Pack", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        BrowserRow row;
        row.Id = "x";
        row.Name = c.Name;
        // Left unset for the shipped car, which must still count as a vehicle.
        if (c.Document) row.Data = JsonReader::Parse(c.Document);
        const std::vector<PromotionTarget> targets = PromotionsState::Targets({{"x", row}});
        if (c.Target) EXPECT_EQ(targets, std::vector<PromotionTarget>{*c.Target});
        else EXPECT_TRUE(targets.empty());
    }
}

TEST_F(PromotionsHostTest, AFileDroppedWhileClosedIsDiscardedAndOneDroppedWhileOpenIsImported)
{
    Backend backend;
    backend.Promotions->CurrentDocument = DocumentOf({PlainShop()});
    const Bytes png = SmallPng();
    const fs::path file = WriteFile("foto.png", png);
    OPEN_OR_SKIP(game, true);
    HomePromotionsPanel* panel = Loaded(*game, backend);
    ASSERT_NE(panel, nullptr);
    panel->Activate(C::Back);
    // With the panel closed the drop waits in pendingImport. Opening has to discard it, or the
    // next frame would attach an old file to the card.
    game->FileDrop({file.string()});
    ASSERT_TRUE(game->Context().pendingImport);
    OpenPromotions(*game);
    EXPECT_FALSE(game->Context().pendingImport);
    Frames(*game, 1);
    EXPECT_EQ(panel->Card()->Image, std::nullopt);

    game->FileDrop({file.string()});
    // With the panel open, the next frame consumes the drop. The card gets the hash of the
    // unchanged file bytes as its picture name.
    Frames(*game, 1);
    EXPECT_FALSE(game->Context().pendingImport);
    EXPECT_EQ(panel->Card()->Image, std::optional<std::string>(NativeServiceClient::Hash(png) + ".png"));
}

TEST_F(PromotionsHostTest, TheChooserAsksForAnImageAndAMissingChooserIsTheNotice)
{
    Backend backend;
    backend.Promotions->CurrentDocument = DocumentOf({PlainShop()});
    const Bytes png = SmallPng();
    const fs::path file = WriteFile("elegida.png", png);
    OPEN_OR_SKIP(game, true);
    HomePromotionsPanel* panel = Loaded(*game, backend);
    ASSERT_NE(panel, nullptr);

    auto missing = std::make_unique<PickerStub>(std::nullopt, true);
    game->Context().filePicker = std::move(missing);
    // The chooser throws here. The panel must turn that into its notice and leave the card as it
    // was.
    panel->Activate(C::ImportImage);
    EXPECT_EQ(panel->Notice(), NativeFilePicker::NoPicker);
    EXPECT_EQ(panel->Card()->Image, std::nullopt);

    auto chooser = std::make_unique<PickerStub>(file.string());
    // Taken before ownership moves to the context; the stub keeps its address, so its record can
    // still be read while the context holds it.
    PickerStub& stub = *chooser;
    game->Context().filePicker = std::move(chooser);
    panel->Activate(C::ImportImage);
    EXPECT_EQ(stub.types, std::vector<std::string>{"public.image"});
    EXPECT_EQ(panel->Card()->Image, std::optional<std::string>(NativeServiceClient::Hash(png) + ".png"));
}

TEST_F(PromotionsHostTest, AWidePictureFitsTheRectangleWholeAndCentred)
{
    constexpr int Width = 2048;
    constexpr int Height = 1024;
    std::vector<std::uint8_t> red(static_cast<std::size_t>(Width) * Height * 4);
    // Four bytes per pixel: red and alpha are set to 255, green and blue stay zero, giving opaque
    // red.
    for (std::size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255;
        red[i + 3] = 255;
    }
    Backend backend;
    PromotionCardDraft card = PlainShop();
    card.Image = backend.Store(ImageCodec::EncodePng(red.data(), Width, Height), ".png", card);
    OPEN_OR_SKIP(game, true);
    ASSERT_NE(Loaded(*game, backend), nullptr);
    // The sizes below are in logical units but counted in target pixels, so the two must match one
    // to one.
    ASSERT_EQ(game->Context().surface->UiRect(Rectangle(0, 0, 1280, 800)), Rectangle(0, 0, 1280, 800));

    const Rectangle area(100, 100, 350, 120);
    const std::vector<Color> pixels = DrawnPicture(*game, card, area);
    const int stride = game->Context().surface->UiTarget()->Width();
    int count = 0;
    // The bounds start inside out, so the first red pixel sets all four.
    int left = stride, top = 1 << 20, right = -1, bottom = -1;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (!Near(pixels[i], Color(255, 0, 0), 2)) continue;
        const int x = static_cast<int>(i) % stride;
        const int y = static_cast<int>(i) / stride;
        ++count;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // Height is the limit: 120 / 1024 scales 2048 down to 240. The 110 units left over are split
    // in two, so the picture starts at 100 + 55 = 155. The count and the bounds together show a
    // solid rectangle without gaps.
    EXPECT_EQ(count, 240 * 120);
    EXPECT_EQ(Rectangle(left, top, right - left + 1, bottom - top + 1), Rectangle(155, 100, 240, 120));
    // The rest of the rectangle is the picture's background.
    EXPECT_TRUE(Near(pixels[static_cast<std::size_t>(160) * stride + 120], Color(21, 17, 38), 1));
    // Column 120 lies in the left bar, 100 to 154, and column 430 in the right one, 395 to 449.
    EXPECT_TRUE(Near(pixels[static_cast<std::size_t>(160) * stride + 430], Color(21, 17, 38), 1));
}

TEST_F(PromotionsHostTest, AStoredPictureTheLoaderRefusesShowsTheCaptionAndIsNotTriedAgain)
{
    Backend backend;
    PromotionCardDraft card = PlainShop();
    card.ItemId = "no-such-item";
    // A valid header over no pixel data: the document's check takes it, the loader cannot decode it.
    card.Image = backend.Store(ImageSamples::Png(64, 32), ".png", card);
    OPEN_OR_SKIP(game, true);
    ASSERT_NE(Loaded(*game, backend), nullptr);
    // The bytes did arrive, so the failure below comes from decoding and not from the download.
    ASSERT_TRUE(Panel(*game)->Workspace().ImageCache().contains(*card.Image));
    // Several frames draw the same card, yet the decode counter must stop at one.
    Frames(*game, 3);
    const PromotionsState& state = *game->Promotions();
    EXPECT_EQ(state.failedPictures, (std::set<std::string, std::less<>>{*card.Image}));
    EXPECT_TRUE(state.pictureTextures.empty());
    EXPECT_EQ(state.pictureDecodes, 1);

    const Rectangle area(100, 100, 350, 120);
    const std::vector<Color> pixels = DrawnPicture(*game, card, area);
    const int stride = game->Context().surface->UiTarget()->Width();
    // Counts pixels near the caption's colour. The wide tolerance admits softened glyph edges, and
    // the threshold asks for visible text, not an exact shape.
    int caption = 0;
    for (int y = area.Y; y < area.Y + area.Height; ++y)
        for (int x = area.X; x < area.X + area.Width; ++x)
            if (Near(pixels[static_cast<std::size_t>(y) * stride + x], Color(188, 179, 207), 24)) ++caption;
    EXPECT_GT(caption, 40);
    EXPECT_EQ(state.failedPictures.size(), 1u);
    EXPECT_TRUE(state.pictureTextures.empty());
    Frames(*game, 2);
    EXPECT_TRUE(Panel(*game)->IsOpen());
    // Every frame since drew the card: the loader was never asked again.
    EXPECT_EQ(state.pictureDecodes, 1);

    // Clearing the pictures also forgets the refusals, not just the textures.
    game->ClearPromotionImages();
    EXPECT_TRUE(state.failedPictures.empty());
}

TEST_F(PromotionsHostTest, ThePictureCheckRefusesAPictureAbove2048FromItsHeader)
{
    OPEN_OR_SKIP(game, true);
    // Pictures without pixel data: only a refusal from the header gives the host's own sentence.
    const auto check = [&](std::uint32_t width, std::uint32_t height) {
        // Gives the message of the error raised, or an empty string when the picture is accepted,
        // as the last check here relies on.
        return MessageOf<InvalidDataError>(
            [&] { game->ValidatePromotionTexture(HeaderOnlyPng(width, height)); });
    };
    // One pixel over the limit on either side is enough for a refusal.
    EXPECT_EQ(check(2049, 16), PromotionsState::TooLarge);
    EXPECT_EQ(check(16, 2049), PromotionsState::TooLarge);
    // Exactly 2048 passes the size check. The missing pixel data still causes an error, so the
    // message must be neither the host's sentence nor empty.
    EXPECT_NE(check(2048, 16), PromotionsState::TooLarge);
    EXPECT_NE(check(2048, 16), "");
    const Bytes png = SmallPng();
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { game->ValidatePromotionTexture(png); }), "");
}

TEST_F(PromotionsHostTest, ImportedPicturesGoThroughTheHeaderCheckFirstThenTheLoader)
{
    Backend backend;
    backend.Promotions->CurrentDocument = DocumentOf({PlainShop()});
    OPEN_OR_SKIP(game, true);
    HomePromotionsPanel* panel = Loaded(*game, backend);
    ASSERT_NE(panel, nullptr);
    struct Case {
        const char* File;
        Bytes Data;
        std::string Notice;
    };
    const std::vector<Case> cases{
        {"short-frame.jpg", ShortFrameBeforeAGoodOne(), "No se pudo importar: " + std::string(WrongSize)},
        {"short-frame-end.jpg", ShortFrameAtTheEndAfterFill(), "No se pudo importar: " + std::string(WrongSize)},
        {"wide.png", ImageSamples::Png(2049, 16), "No se pudo importar: " + std::string(WrongSize)},
        // The header passes, the loader refuses the missing pixels with its own message.
        {"empty.png", HeaderOnlyPng(16, 16), "No se pudo importar: Could not decode the PNG image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        panel->ImportPath(WriteFile(c.File, c.Data));
        // Compared by prefix, so any detail that follows the expected text does not matter.
        EXPECT_EQ(panel->Notice().substr(0, c.Notice.size()), c.Notice);
        // A refused import leaves the card without a picture, which also gives the next case the
        // same start.
        EXPECT_EQ(panel->Card()->Image, std::nullopt);
    }
}

TEST_F(PromotionsHostTest, TheSignInGateClosesThePanelAndKeepsIt)
{
    Backend backend;
    OPEN_OR_SKIP(game, true);
    auto cloud = std::make_unique<FakeCloud>();
    // Kept so the test can steer the cloud after the game has taken ownership of it.
    FakeCloud& fake = *cloud;
    game->UseEditorCloud(std::move(cloud));
    Frames(*game, 1);
    // The first frame may start a refresh; finishing it lets the test begin with an idle cloud.
    if (fake.refreshes == 1 && fake.busy) fake.Succeed();

    // Nothing happens while the cloud works.
    backend.SignIn();
    game->Context().serviceClient = backend.Client;
    game->FileDrop({"kept.glb"});
    // A busy cloud makes opening do nothing at all: no panel is built, and the waiting file is not
    // discarded as a real opening would do.
    fake.busy = true;
    OpenPromotions(*game);
    EXPECT_EQ(Panel(*game), nullptr);
    EXPECT_EQ(game->Context().pendingImport, std::optional<std::string>("kept.glb"));
    fake.busy = false;
    // Removed by hand so the file plays no part in the remaining steps.
    game->Context().pendingImport.reset();

    HomePromotionsPanel* panel = Loaded(*game, backend);
    ASSERT_NE(panel, nullptr);
    fake.signedIn = false;
    Frames(*game, 1);
    EXPECT_FALSE(panel->IsOpen());
    // Losing the sign-in closes the panel but does not destroy it, so an edition in progress is
    // not lost.
    EXPECT_EQ(Panel(*game), panel);

    fake.signedIn = true;
    Frames(*game, 1);
    // Signing in again may start cloud work, and opening is ignored until that has finished.
    if (fake.busy) fake.Succeed();
    OpenPromotions(*game);
    EXPECT_EQ(Panel(*game), panel);
    EXPECT_TRUE(panel->IsOpen());
    // The client's account did not change, so the kept panel reopens without a second load.
    EXPECT_EQ(backend.Drafts(), 1);
}

} // namespace
} // namespace kitmoor::testing
