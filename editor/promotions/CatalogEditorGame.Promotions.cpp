/*
 * Ties the promotions panel to the editor's frame, input and drawing. OpenPromotions requires a
 * signed-in account and keeps one panel for it across closing and reopening; while the panel is
 * open, PromotionsFrame handles the whole frame. Card pictures come from the workspace's cached
 * bytes and are decoded on first use, with textures and failures remembered by name until
 * ClearPromotionImages. Opening for another account clears both and builds a new panel.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/promotions/PromotionTransport.h"
#include "editor/promotions/PromotionWorkspace.h"
#include "editor/promotions/PromotionsState.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/LocalVehicle.h"
#include "services/NativeServiceClient.h"
#include "support/Errors.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace kitmoor {

namespace {

constexpr float CaptionSize = 15.0f;
constexpr int PictureRadius = 8;

// A null document, a missing member and a value that is not a string all give nullopt, so callers
// need only one test.
std::optional<std::string> Member(const JsonNode* document, std::string_view name)
{
    const JsonNode* node = document ? document->Get(name) : nullptr;
    if (node == nullptr || !node->IsString()) return std::nullopt;
    return node->GetString();
}

} // namespace

std::vector<PromotionTarget> PromotionsState::Targets(const std::map<std::string, BrowserRow, std::less<>>& rows)
{
    std::vector<PromotionTarget> targets;
    for (const auto& [id, row] : rows) {
        const JsonNode* document = row.Data.get();
        // A row without a kind counts as a vehicle. Kinds outside SlotKinds cannot be promoted and
        // are left out.
        const std::string kind = Member(document, "kind").value_or("vehicle");
        const auto& kinds = CatalogReadiness::SlotKinds;
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) continue;
        const bool named = row.Name && !row.Name->empty();
        // The id stands in for a missing or empty name. A missing purchaseModel is nullopt, which
        // compares unequal, so the flag is false.
        targets.push_back({row.Id, named ? *row.Name : row.Id, kind,
                           Member(document, "purchaseModel") == LocalVehicle::BodyOptionsModel});
    }
    return targets;
}

void CatalogEditorGame::OpenPromotions()
{
    EditorContext& c = context_;
    const std::optional<std::string> account = c.serviceClient ? c.serviceClient->UserId() : std::nullopt;
    if (!account) {
        c.notice = std::string(PromotionsState::SignInFirst);
        return;
    }
    // Checked before anything is stopped or dropped, so a refused opening leaves the editor as it
    // was.
    if (const EditorCloud* cloud = Cloud(); cloud && cloud->Busy()) return;
    StopArticleAudio();
    PauseEquipmentPreview();
    DropPendingFile();
    std::vector<PromotionTarget> targets = PromotionsState::Targets(BrowserRows());
    if (!promotions_) promotions_ = std::make_unique<PromotionsState>();
    PromotionsState& p = *promotions_;
    // The pictures are keyed by name alone, so another account's must go before its panel is
    // replaced. For the same account the panel keeps its state and is not loaded again.
    if (!p.panel || p.account != *account) {
        ClearPromotionImages();
        p.account = *account;
        auto workspace = std::make_shared<PromotionWorkspace>(std::make_shared<PromotionTransport>(c.serviceClient));
        p.panel = std::make_unique<HomePromotionsPanel>(
            std::move(workspace), targets,
            [this]() -> std::optional<std::filesystem::path> {
                std::optional<std::string> path = FilePicker().Body("public.image");
                if (!path) return std::nullopt;
                return std::filesystem::path(*path);
            },
            [this](std::span<const std::uint8_t> bytes) { ValidatePromotionTexture(bytes); });
        p.panel->Load();
    }
    // Runs for new and kept panels alike, because the rows may have changed since the last
    // opening. The constructor call above therefore copies targets, and only this last use moves
    // them.
    p.panel->UpdateTargets(std::move(targets));
    p.panel->SetOpen(true);
}

HomePromotionsPanel* CatalogEditorGame::OpenPromotionsPanel() const
{
    if (!promotions_ || !promotions_->panel || !promotions_->panel->IsOpen()) return nullptr;
    return promotions_->panel.get();
}

CatalogEditorGame::ResultLine CatalogEditorGame::PromotionsResult() const
{
    // Unlike OpenPromotionsPanel, this also reports a closed panel, so its last notice can still
    // be read.
    if (!promotions_ || !promotions_->panel) return {};
    return {promotions_->panel->IsOpen(), promotions_->panel->NoticeLine(), promotions_->panel->Opened()};
}

void CatalogEditorGame::ClosePromotions()
{
    if (HomePromotionsPanel* panel = OpenPromotionsPanel()) panel->SetOpen(false);
}

bool CatalogEditorGame::PromotionsFrame(const GameTime& gameTime)
{
    HomePromotionsPanel* panel = OpenPromotionsPanel();
    // False leaves the frame to the caller. True means that it was handled here, EndFrame
    // included.
    if (panel == nullptr) return false;
    panel->Poll();
    // The pending path is cleared before the import runs, so a file is imported once even if
    // ImportPath throws.
    if (context_.pendingImport) panel->ImportPath(*std::exchange(context_.pendingImport, std::nullopt));
    context_.input = PromotionsInput();
    panel->Update(context_.input);
    EndFrame(gameTime);
    return true;
}

MenuInput CatalogEditorGame::PromotionsInput()
{
    if (Properties.PromotionsSmoke) return PromotionsSmokeInput();
    // Needs an existing panel, which PromotionsFrame has checked before calling.
    return ReadInput(promotions_->panel->Typing());
}

void CatalogEditorGame::DrawPromotions()
{
    promotions_->panel->Draw(*context_.ui, [this](const PromotionCardDraft& card, Rectangle rectangle) {
        DrawPromotionPicture(card, rectangle);
    });
}

std::unique_ptr<Texture2D> CatalogEditorGame::DecodePromotionPicture(std::span<const std::uint8_t> bytes)
{
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    return Texture2D::FromStream(GraphicsDevice(), stream, DefaultColorProcessors::ZeroTransparentPixels,
                                 PromotionsState::MaxPictureSide);
}

void CatalogEditorGame::ValidatePromotionTexture(std::span<const std::uint8_t> bytes)
{
    try {
        // The texture is thrown away: decoding is the test, by the same route that later shows the
        // picture. Only the size error is reworded; others reach the caller unchanged.
        DecodePromotionPicture(bytes);
    } catch (const ImageTooLargeError&) {
        throw InvalidDataError(std::string(PromotionsState::TooLarge));
    }
}

Texture2D* CatalogEditorGame::PromotionPicture(const std::string& name)
{
    PromotionsState& p = *promotions_;
    if (const auto cached = p.pictureTextures.find(name); cached != p.pictureTextures.end()) return cached->second.get();
    // Without this set, a picture that cannot be decoded would be tried again on every draw.
    if (p.failedPictures.contains(name)) return nullptr;
    const std::map<std::string, std::vector<std::uint8_t>>& images = p.panel->Workspace().ImageCache();
    const auto bytes = images.find(name);
    // Bytes not in the cache are no failure and are not remembered, so a later draw finds them
    // once they arrive.
    if (bytes == images.end()) return nullptr;
    // The loader's refusal of stored bytes is the picture's, not the frame's: the card shows its
    // fallback and the editor draws on.
    ++p.pictureDecodes;
    try {
        // Decoding finishes before emplace inserts anything, so a failure leaves no empty entry in
        // the cache.
        return p.pictureTextures.emplace(name, DecodePromotionPicture(bytes->second)).first->second.get();
    } catch (const KitmoorError&) {
        p.failedPictures.insert(name);
        return nullptr;
    }
}

Texture2D* CatalogEditorGame::PromotionItemThumbnail(const std::string& itemId)
{
    // An item in this catalogue never falls through to the articles, even when no thumbnail is
    // available for it.
    if (context_.carModel->Catalog().Contains(0, itemId))
        return context_.thumbnails ? context_.thumbnails->Get(0, itemId) : nullptr;
    for (const NativeArticle& article : BrowserArticles())
        if (article.Id == itemId) return BrowserThumbnail(article);
    return nullptr;
}

void CatalogEditorGame::DrawPromotionPicture(const PromotionCardDraft& card, Rectangle rectangle)
{
    const bool shop = card.ActionType == PromotionCardDraft::ShopItem;
    Texture2D* texture = nullptr;
    if (card.Image && promotions_ && promotions_->panel) texture = PromotionPicture(*card.Image);
    // The card's own picture wins, then a shop item's thumbnail. With neither, a shop card shows a
    // caption and other cards only the panel.
    if (texture == nullptr && shop) texture = PromotionItemThumbnail(card.ItemId);
    context_.ui->Panel(rectangle, NativeUi::Ink, PictureRadius);
    if (texture == nullptr) {
        if (shop) context_.ui->Center("Miniatura del artículo", rectangle, CaptionSize, NativeUi::LavenderGrey);
        return;
    }
    // The smaller ratio fits the whole picture without distortion. A 400 × 400 texture in a 300 ×
    // 200 rectangle gets min(0.75, 0.5) = 0.5, so it is drawn 200 × 200 and moved 50 to the right
    // to centre it.
    const float scale = std::min(static_cast<float>(rectangle.Width) / static_cast<float>(texture->Width()),
                                 static_cast<float>(rectangle.Height) / static_cast<float>(texture->Height()));
    const int width = static_cast<int>(static_cast<float>(texture->Width()) * scale);
    const int height = static_cast<int>(static_cast<float>(texture->Height()) * scale);
    const Rectangle drawn(rectangle.X + (rectangle.Width - width) / 2, rectangle.Y + (rectangle.Height - height) / 2,
                          width, height);
    context_.spriteBatch->Draw(*texture, drawn, Color::White);
}

void CatalogEditorGame::ClearPromotionImages()
{
    if (!promotions_) return;
    promotions_->pictureTextures.clear();
    // Forgetting failures as well gives a name a fresh try with new bytes.
    promotions_->failedPictures.clear();
}

} // namespace kitmoor
