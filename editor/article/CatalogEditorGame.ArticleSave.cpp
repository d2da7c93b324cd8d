/*
 * Takes the current article out of the editor's memory: saving it with a picture, archiving it,
 * and bringing dropped files into it. SaveArticle compiles, draws the thumbnail off screen, stores
 * both locally and then passes the id on for sharing. ThumbnailScope keeps that drawing from
 * disturbing the live preview, whose device and effects pointer it borrows. Failures come back
 * from Refusal as text and end up in studioError.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/article/ArticleControls.h"
#include "editor/shell/Refusal.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/RenderTarget2D.h"
#include "shared/render/EffectDesign.h"
#include "support/Text.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

constexpr int ThumbnailWidth = 600;
constexpr int ThumbnailHeight = 408;
constexpr int ThumbnailSamples = 4;
// Thumbnails are reproducible: every save seeds its particles alike.
constexpr int ThumbnailSeed = 17;
// With a step of 1/60 this simulates half a second, so the picture shows a developed trail and not
// the first particles.
constexpr int FillFrames = 30;
constexpr float FillStep = 1.0f / 60.0f;
constexpr Color ThumbnailClear{23, 23, 41};
constexpr std::string_view ArchivedNotice = "Artículo archivado localmente. El catálogo online no cambia.";

// Puts back, however the picture ends, what drawing it changed: the preview's particles, the
// vertex binding, the render targets and the viewport.
class ThumbnailScope {
public:
    // Takes the effects pointer by reference, since the destructor has to write the old value back
    // into the caller's own variable.
    ThumbnailScope(GraphicsDevice& device, CatalogEffects*& effects)
        : device_(device), targets_(device.GetRenderTargets()), viewport_(device.Viewport),
          vertices_(device.GetVertexBuffer()), effects_(effects), kept_(effects)
    {
    }
    ThumbnailScope(const ThumbnailScope&) = delete;
    ThumbnailScope& operator=(const ThumbnailScope&) = delete;
    ~ThumbnailScope()
    {
        effects_ = kept_;
        device_.SetVertexBuffer(vertices_);
        device_.SetRenderTargets(std::span<const RenderTargetBinding>(targets_.data(), targets_.size()));
        // The viewport goes back last, so binding the targets cannot leave a different one behind.
        device_.Viewport = viewport_;
    }

private:
    GraphicsDevice& device_;
    const std::vector<RenderTargetBinding> targets_;
    const Viewport viewport_;
    VertexBuffer* const vertices_;
    CatalogEffects*& effects_;
    CatalogEffects* const kept_;
};

// An explosion is fired once and advanced in one step to a time derived from its emitters. Other
// kinds emit continuously, so each frame emits first and then steps: nitro through Boost, the rest
// through Smoke.
void FillThumbnailEffects(CatalogEffects& effects, int kind, const NativeArticle& article)
{
    if (kind == ArticleStudioRules::Explosion) {
        effects.Elimination(Vector3::Zero);
        effects.Step(ArticleValues::ThumbnailBurstStep(article.Emitters.get()));
        return;
    }
    for (int i = 0; i < FillFrames; ++i) {
        if (kind == ArticleStudioRules::Nitro) effects.Boost(Vector3::Zero, Quaternion::Identity, 1.0f, FillStep);
        else effects.Smoke(Vector3::Zero, false, FillStep);
        effects.Step(FillStep);
    }
}

} // namespace

// ---- Saving --------------------------------------------------------------------------------------------

void CatalogEditorGame::SaveArticle()
{
    ArticleStudioState& a = article_;
    // An open text field is committed first so that its text is part of the save. If it is still
    // open afterwards, the input was not accepted and nothing is saved.
    if (a.textField) {
        CommitArticleInput();
        if (a.textField) return;
    }
    ArticleWorkspace& articles = ArticleModel();
    const std::optional<std::string> refusal = Refusal([&] {
        // Any step that throws skips the ones after it, so an article whose thumbnail fails is
        // neither stored nor shared, and the local save comes before sharing.
        const NativeArticle compiled = articles.Compile(true);
        const std::vector<std::uint8_t> png = ArticleThumbnail();
        articles.Save(compiled, png);
        a.studioError.clear();
        SaveSharedItem(compiled.Id.value_or(""));
    });
    if (!refusal) return;
    a.studioError = *refusal;
    // The error is also kept under the article's id, so it stays tied to that article when
    // studioError is cleared.
    if (articles.Current() && articles.Current()->Id) saveErrors_[*articles.Current()->Id] = *refusal;
}

std::vector<std::uint8_t> CatalogEditorGame::ArticleThumbnail()
{
    // The namespace is needed because the member function GraphicsDevice hides the type of the
    // same name here.
    kitmoor::GraphicsDevice& device = GraphicsDevice();
    ArticleStudioState& a = article_;
    // Declared before the scope so that it is destroyed after it. The scope puts the preview's
    // pointer back while these particles still exist.
    std::unique_ptr<CatalogEffects> particles;
    const ThumbnailScope scope(device, a.articleEffects);
    // Without this, a kind that has no effects of its own would be drawn with the preview's
    // particles.
    a.articleEffects = nullptr;
    const int kind = a.articleKindIndex;
    const std::optional<NativeArticle>& article = ArticleModel().Current();
    if (a.articleRenderer && ArticleStudioRules::HasEffects(kind) && article) {
        particles = std::make_unique<CatalogEffects>(EffectDesign(a.articleRenderer->Data()), ThumbnailSeed);
        FillThumbnailEffects(*particles, kind, *article);
        a.articleEffects = particles.get();
    }
    RenderTarget2D target(device, ThumbnailWidth, ThumbnailHeight, false, SurfaceFormat::Color, DepthFormat::Depth24,
                          std::min(ThumbnailSamples, device.MaxSampleCount()));
    device.SetRenderTarget(&target);
    device.Clear(ThumbnailClear);
    // The aspect ratio is that of the picture, 600 / 408 or about 1.47, and not that of the
    // window.
    DrawArticleScene(true, static_cast<float>(ThumbnailWidth) / static_cast<float>(ThumbnailHeight));
    // The target is unbound before its pixels are read and before it goes out of use at the end of
    // the method.
    device.SetRenderTarget(nullptr);
    std::ostringstream png;
    target.SaveAsPng(png, ThumbnailWidth, ThumbnailHeight);
    const std::string bytes = std::move(png).str();
    return {bytes.begin(), bytes.end()};
}

// ---- Archiving ------------------------------------------------------------------------------------------

void CatalogEditorGame::ArchiveCurrentArticle()
{
    ArticleStudioState& a = article_;
    const std::optional<std::string> refusal = Refusal([this] { ArticleModel().Delete(); });
    // The confirmation closes whether or not the deletion worked. After a refusal the studio stays
    // open to show the reason.
    a.archiveConfirmOpen = false;
    if (refusal) {
        a.studioError = *refusal;
        return;
    }
    RebuildArticle();
    LeaveArticleStudio();
    context_.notice = std::string(ArchivedNotice);
}

// ---- Dropped and chosen files ---------------------------------------------------------------------------

void CatalogEditorGame::ArticleDrop(const std::string& path)
{
    const std::optional<std::string> refusal = Refusal([&] {
        ArticleWorkspace& articles = ArticleModel();
        // Lowercasing makes "HORN.WAV" count as a sound. Every other extension goes to ImportMesh,
        // which has to judge it, and the preview is rebuilt only if the import did not throw.
        const std::string extension = Text::ToLowerInvariant(std::filesystem::path(path).extension().string());
        if (extension == ".wav") articles.ImportSound(path);
        else articles.ImportMesh(path);
        RebuildArticle();
    });
    if (refusal) article_.studioError = *refusal;
}

} // namespace kitmoor
