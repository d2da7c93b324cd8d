/*
 * Checks how textures in imported GLB models are shrunk for use at run time, and how the studio's
 * import dialog applies the choice. ParticleTextureFixtures::Run encodes test images in memory,
 * wraps them in GLB files, passes them through the optimizer and inspects size, colour and bytes.
 * The path it returns is the model the scripted steps drop, unless a property names another. The
 * steps share that path and a hash taken before the first import, which the last import step
 * compares again to show that the source file stayed as it was.
 */
#include "editor/article/ArticleStudioRules.h"
#include "editor/article/GlbImporter.h"
#include "editor/article/ParticleTextureOptimizer.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ParticleTextureFixtures.h"
#include "editor/scripted/RenderCheck.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/scripted/ScriptedStudio.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/vehicle/DriveState.h"
#include "framework/graphics/Texture2D.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/catalog/ParticleModel.h"
#include "shared/render/EffectDesign.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

constexpr ScriptedGate Gate{"CWL", 2400, "Texture smoke timeout"};
constexpr std::string_view Tag = "PARTICLE_TEXTURE_GPU";
constexpr std::size_t MaxTextureBytes = ParticleTextureOptimizer::MaxEncodedBytes;
using Bytes = std::vector<std::uint8_t>;

void CheckTexture(bool condition, std::string_view message)
{
    // Uses a tag of its own, so a failure in the fixture checks can be told apart from one in the
    // studio steps.
    ScriptedRun::Check("PARTICLE_TEXTURE_CHECK", condition, message);
}

// A texture of the size, pixel i (row by row) coloured by pixel(i), encoded in memory.
Bytes Encode(GraphicsDevice& device, int width, int height, const std::function<Color(int)>& pixel, bool jpeg)
{
    std::vector<Color> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The callback runs once per pixel in rising order. The noise image depends on this, because
    // its callback draws from a generator and would give another picture in another order.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = pixel(static_cast<int>(i));
    Texture2D texture(device, width, height, false, SurfaceFormat::Color);
    texture.SetData(pixels);
    std::ostringstream stream;
    if (jpeg) texture.SaveAsJpeg(stream, width, height);
    else texture.SaveAsPng(stream, width, height);
    texture.Dispose();
    // The text is held in a variable because both iterators must come from the same string; two
    // calls to str() would return two separate copies.
    const std::string text = stream.str();
    return Bytes(text.begin(), text.end());
}

const ImportedTexture& Single(const ImportedBody& body, std::string_view message)
{
    // The count is checked before front(), which is undefined on an empty vector. The result
    // refers into the body, so the body has to outlive it.
    CheckTexture(body.Textures.size() == 1, message);
    return body.Textures.front();
}

bool Measures(const ImportedTexture& texture, std::uint32_t width, std::uint32_t height)
{
    // The size is taken from the encoded bytes, so it describes the image that would be stored.
    return ParticleTextureOptimizer::Dimensions(texture.Bytes, texture.Name) == ImageSize{width, height};
}

// The main image prepared for the target: the same source and geometry, one colour texture at
// half the target's height, its colours, alpha and orientation kept.
void CheckPrepared(GraphicsDevice& device, const ImportedBody& body, int target)
{
    const ImportedBody prepared = ParticleTextureOptimizer::Prepare(device, body, target);
    // Both part lists are tested for emptiness before their first entries are compared.
    CheckTexture(prepared.Source == body.Source && prepared.SourceHash == body.SourceHash && !body.Parts.empty() &&
                     !prepared.Parts.empty() && prepared.Parts[0].Vertices == body.Parts[0].Vertices,
                 "source/geometry changed");
    CheckTexture(prepared.OmittedPbrMaps == 3 && prepared.Textures.size() == 1,
                 "optimization lost PBR exclusion/report");
    const ImportedTexture& texture = prepared.Textures.front();
    const auto side = static_cast<std::uint32_t>(target);
    // The source is 2048 by 1024, so a target of 512 must give 512 by 256 and a target of 1024
    // must give 1024 by 512.
    CheckTexture(Measures(texture, side, side / 2), "aspect or target size");
    ParticleModel::ValidateTexture(texture.Bytes, texture.Name);

    std::istringstream stream(std::string(texture.Bytes.begin(), texture.Bytes.end()));
    const std::unique_ptr<Texture2D> decoded = Texture2D::FromStream(device, stream);
    const int width = decoded->Width();
    const int height = decoded->Height();
    const std::vector<Color> pixels = decoded->GetPixels();
    const auto At = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; };
    // For a 512 by 256 result this reads (256, 64), which comes from (1024, 256) in the source,
    // inside the half-transparent red area. Red must stay near 255: colour multiplied by its alpha
    // would have dropped to about 128.
    const Color red = At(width / 2, height / 4);
    CheckTexture(red.R >= 252 && red.G <= 2 && red.B <= 2 && std::abs(red.A - 128) <= 1, "translucent color damaged");
    // (256, 192) comes from (1024, 768), in the opaque green area, so an image turned upside down
    // would show red here. (64, 0) comes from x = 256, inside the transparent left quarter.
    const Color green = At(width / 2, 3 * height / 4);
    CheckTexture(green.G >= 252 && green.R <= 2 && green.A == 255 && At(width / 8, 0).A == 0,
                 "vertical orientation or transparency lost");
}

// Each texture the model of the article's first layer names, as the store holds it.
struct StoredTexture {
    ImageSize Size;
    std::uintmax_t Length = 0;
};

std::vector<StoredTexture> StoredTextures(const ArticleWorkspace& articles)
{
    // An article without layers or without a model gives an empty list. WithinLimit counts that as
    // a failure, so a lost model cannot pass as one whose textures all fit.
    std::vector<StoredTexture> textures;
    const NativeArticle& article = *articles.Current();
    const JsonNode* layer = ScriptedStudio::Layers(article) > 0 ? article.Emitters->At(0) : nullptr;
    const std::optional<ParticleModel> model = ParticleModel::Parse(layer ? layer->Get("model") : nullptr);
    if (!model) return textures;
    const LocalCatalogStore& store = articles.Store().Catalog();
    for (const std::string& name : model->Textures) {
        // A name read from the document is checked before any path is built from it.
        const std::string checked = LocalCatalogStore::AssetName(name);
        const Bytes bytes = Files::ReadAllBytes(store.Asset(checked));
        textures.push_back({ParticleTextureOptimizer::Dimensions(bytes, checked), bytes.size()});
    }
    return textures;
}

bool WithinLimit(const std::vector<StoredTexture>& textures, std::uint32_t side)
{
    return !textures.empty() && std::all_of(textures.begin(), textures.end(), [&](const StoredTexture& texture) {
        // The longer side decides, so 512 by 256 fits a limit of 512. The encoded file must stay
        // within the byte limit as well.
        return std::max(texture.Size.Width, texture.Size.Height) <= side && texture.Length <= MaxTextureBytes;
    });
}

int AssetFiles(const ArticleWorkspace& articles)
{
    const std::filesystem::path folder = articles.Store().Catalog().DirectoryPath() / "assets";
    std::error_code error;
    // The error code form reports a missing folder as false instead of throwing, so a store with
    // no assets yet counts as 0.
    if (!std::filesystem::is_directory(folder, error)) return 0;
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

std::string DocumentText(const ArticleWorkspace& articles)
{
    // Serves as a snapshot: equal text before and after an action means that the draft did not
    // change.
    return JsonWriter::Compact(articles.Current()->Json().get());
}

} // namespace

std::filesystem::path ParticleTextureFixtures::Run(GraphicsDevice& device, const std::filesystem::path& folder)
{
    const RenderCheck scope(device, 1, 1);

    const Bytes main = Encode(
        device, 2048, 1024,
        [](int i) {
            // The index is split into column and row: 1049600 gives x = 1024 and y = 512, the
            // first green row. The left quarter is fully transparent, and the rest is red above
            // and green below, so each sample in CheckPrepared has one expected colour.
            const int x = i % 2048;
            const int y = i / 2048;
            if (x < 512) return Color(0, 0, 255, 0);
            return y < 512 ? Color(255, 0, 0, 128) : Color(0, 255, 0, 255);
        },
        false);
    const std::filesystem::path mainPath = ParticleModelTests::Fixture(folder, 1, false, main, "image/png", true);
    const ImportedBody body = GlbImporter::Read(mainPath);
    // Both targets start from the same imported body, so the second result does not build on an
    // image already reduced by the first.
    for (const int target : {512, 1024}) CheckPrepared(device, body, target);

    const Bytes jpeg =
        Encode(device, 1600, 800, [](int i) { return i / 1600 < 400 ? Color(255, 0, 0, 255) : Color(0, 128, 0, 255); },
               true);
    // The JPEG, small and noise fixtures each get a folder of their own, apart from the main
    // fixture whose path is returned for the later steps.
    const ImportedBody jpg = ParticleTextureOptimizer::Prepare(
        device, GlbImporter::Read(ParticleModelTests::Fixture(folder / "jpg", 1, false, jpeg, "image/jpeg")), 512);
    // 1600 by 800 keeps its 2 to 1 shape at 512 by 256. Only the size is checked here, not the
    // colours.
    CheckTexture(Measures(Single(jpg, "JPEG conversion failed"), 512, 256), "JPEG conversion failed");

    const ImportedBody small = GlbImporter::Read(ParticleModelTests::Fixture(folder / "small", 1, false));
    const ImportedBody kept = ParticleTextureOptimizer::Prepare(device, small, 512);
    const ImportedTexture& original = Single(small, "small texture recompressed or enlarged");
    const ImportedTexture& passed = Single(kept, "small texture recompressed or enlarged");
    // An image that already fits must pass through untouched, so the name and every byte are
    // compared and not just the size.
    CheckTexture(passed.Name == original.Name && passed.Bytes == original.Bytes,
                 "small texture recompressed or enlarged");

    // The low byte of each draw of a Mersenne twister seeded 123, four a pixel.
    std::mt19937 generator(123);
    const auto draw = [&] { return static_cast<int>(generator() & 0xFF); };
    const Bytes noise = Encode(
        device, 1024, 1024,
        [&](int) {
            // Separate statements fix the order of the draws. As arguments of one call they could
            // be evaluated in any order, and the image could differ between compilers.
            const int r = draw();
            const int g = draw();
            const int b = draw();
            return Color(r, g, b, draw());
        },
        false);
    // Random bytes hardly compress, so 1024 x 1024 x 4 bytes stays close to 4 MiB. The check makes
    // sure the fixture really exceeds the limit before the fallback is tested.
    CheckTexture(noise.size() > MaxTextureBytes, "noise fixture too small");
    const ImportedBody fallback = ParticleTextureOptimizer::Prepare(
        device, GlbImporter::Read(ParticleModelTests::Fixture(folder / "noise", 1, false, noise)), 1024);
    const ImportedTexture& fitted = Single(fallback, "2 MiB fallback failed");
    // The image already measures 1024, so only its byte size forces a reduction. Halving the sides
    // leaves 512 x 512 x 4 bytes, 1 MiB before encoding.
    CheckTexture(fitted.Bytes.size() <= MaxTextureBytes && Measures(fitted, 512, 512), "2 MiB fallback failed");

    // A width of 9000 in the IHDR chunk, big-endian.
    Bytes bad = main;
    const std::uint8_t width[] = {0x00, 0x00, 0x23, 0x28};
    // The width starts at byte 16 of a PNG, after the 8-byte signature and the chunk's 4-byte
    // length and 4-byte type.
    std::copy(std::begin(width), std::end(width), bad.begin() + 16);
    try {
        ParticleTextureOptimizer::Dimensions(bad, "bad.png");
    } catch (const InvalidDataError& error) {
        // Only the side limit may refuse it: the changed header's checksum is not what is checked.
        if (std::string_view(error.what()) != ParticleTextureOptimizer::SourceSideMessage) throw;
        // Success leaves from inside the handler, because the refusal is the expected result. If
        // Dimensions returns normally, control falls through to the throw below.
        return mainPath;
    }
    throw IoError("oversized texture header accepted");
}

void CatalogEditorGame::ParticleTextureChecks()
{
    scripted_->particleTextureFixture = ParticleTextureFixtures::Run(
        GraphicsDevice(), context_.carModel->LocalStore().DirectoryPath() / "texture-fixtures");
}

MenuInput CatalogEditorGame::ParticleTextureSmokeInput()
{
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    ArticleStudioState& a = article_;
    ScriptedState& s = *scripted_;
    NativeChoiceDialog& dialog = context_.choiceDialog;
    const auto Check = [&](bool condition, std::string_view text) {
        ScriptedRun::Check(Tag, condition, std::string(text) + " / " + a.studioError);
    };
    const auto Drop = [&] { ArticleDrop(s.particleTextureModel.string()); };
    // Reads the file again on each call, so a later comparison sees what is on disk at that
    // moment.
    const auto SourceHash = [&] { return LocalCatalogStore::Hash(Files::ReadAllBytes(s.particleTextureModel)); };

    switch (ScriptedRun::Consume(s.particleTextureStep)) {
    case 0: {
        // Runs first because it sets the fixture path that the next statement falls back on.
        ParticleTextureChecks();
        // Only ever opened as a file.
        s.particleTextureModel = Properties.ParticleTextureGlb ? std::filesystem::path(*Properties.ParticleTextureGlb)
                                                               : s.particleTextureFixture;
        s.particleTextureHash = SourceHash();
        ScriptedStudio::NewEffectArticle(*this, ArticleStudioRules::Explosion);
        ArticleWorkspace& articles = ArticleModel();
        // The draft and the asset count are recorded before the drop, so a cancelled import can be
        // compared with the state before it.
        const std::string document = DocumentText(articles);
        const int assets = AssetFiles(articles);
        Drop();
        Check(dialog.IsOpen(), "import options missing");
        dialog.Update(MenuInput::Cancelled(), 0.0f);
        Check(!dialog.IsOpen() && DocumentText(articles) == document && AssetFiles(articles) == assets,
              "cancel changed draft or assets");
        Drop();
        // The third option imports the textures as they are. It must end in an error and leave the
        // draft alone, so a model supplied through the property also needs a texture beyond the
        // limit.
        ScriptedStudio::ChooseDown(dialog, 2);
        Check(!a.studioError.empty() && DocumentText(articles) == document,
              "raw import silently bypassed texture limit");
        // Puts the remembered choice back to the first option after the raw attempt. The dialog
        // opened by the next drop stays open for the capture, and step 1 answers it.
        particleImport_.particleTextureChoice = 0;
        Drop();
        context_.pendingCapture = "texture-import-options";
        break;
    }
    case 1: {
        // Confirms the dialog left open by step 0 without moving, which takes the 512 option.
        ScriptedStudio::ChooseDown(dialog, 0);
        Check(a.studioError.empty() && ModelParticleLayer(), "optimized UI import failed");
        ArticleWorkspace& articles = ArticleModel();
        const std::vector<StoredTexture> textures = StoredTextures(articles);
        Check(WithinLimit(textures, 512), "512 option not respected");
        const Bytes source = Files::ReadAllBytes(s.particleTextureModel);
        const NativeArticle& article = *articles.Current();
        // The untouched source is kept as an asset named after its hash. The check wants it listed
        // in the article, present on disk and equal to the dropped file byte for byte.
        const std::string original = s.particleTextureHash + ".glb";
        const LocalCatalogStore& store = articles.Store().Catalog();
        Check(std::find(article.Originals.begin(), article.Originals.end(), original) != article.Originals.end() &&
                  std::filesystem::exists(store.Asset(original)) &&
                  Files::ReadAllBytes(store.Asset(original)) == source,
              "original modified");
        // The model is read again to learn how many maps were left out, so the expected notice
        // suits whichever file was dropped. A count of 3 gives "3 MAPAS PBR OMITIDOS".
        const ImportedBody model = GlbImporter::Read(s.particleTextureModel);
        const std::string omitted = std::to_string(model.OmittedPbrMaps) + " MAPAS PBR OMITIDOS";
        Check(articles.Notice().find(omitted) != std::string::npos, "PBR result missing");
        // The total of the stored texture files is used only in the printed report.
        std::uintmax_t runtime = 0;
        for (const StoredTexture& texture : textures) runtime += texture.Length;
        const JsonNode* layer = article.Emitters->At(0);
        const std::optional<ParticleModel> descriptor = ParticleModel::Parse(layer->Get("model"));
        std::cout << "PARTICLE_TEXTURE_IMPORT: omitted PBR maps=" << model.OmittedPbrMaps
                  << "; source=" << source.size() << " bytes; runtime textures=" << runtime
                  << " bytes; triangles=" << (descriptor ? descriptor->Triangles : 0) << std::endl;
        ArticleEdit([](NativeArticle& edited) {
            edited.Name = "Texturas optimizadas · 512 px";
            JsonNode& first = *edited.Emitters->At(0);
            first.Set("count", std::int32_t{12});
            first.Set("size", 0.3f);
            // Equal start and end sizes keep the particles from changing size, and a life of 2
            // seconds keeps them alive through the half-second step below.
            first.Set("endSize", 0.3f);
            first.Set("speed", std::int32_t{2});
            first.Set("life", std::int32_t{2});
            first.Set("variation", std::int32_t{0});
            first.Set("spread", std::int32_t{1});
        });
        if (a.articleEffects) a.articleEffects->Step(0.5f);
        context_.pendingCapture = "texture-explosion";
        break;
    }
    case 2: {
        SaveArticle();
        ArticleWorkspace& articles = ArticleModel();
        articles.Open(articles.Current()->Id.value_or(""));
        RebuildArticle();
        Check(a.studioError.empty() && !articles.Dirty(), "optimized save/reopen failed");
        // Looks up the current article on each call, so the same lambda reads the reopened article
        // first and the duplicate afterwards.
        const auto FirstTexture = [&]() -> std::string {
            const NativeArticle& article = *articles.Current();
            if (ScriptedStudio::Layers(article) == 0) return {};
            const std::optional<ParticleModel> model = ParticleModel::Parse(article.Emitters->At(0)->Get("model"));
            return model && !model->Textures.empty() ? model->Textures.front() : std::string();
        };
        const std::string texture = FirstTexture();
        articles.Duplicate();
        // The copy must name the same texture asset as the article it was made from.
        Check(!texture.empty() && FirstTexture() == texture, "duplicate lost optimized image");
        RebuildArticle();
        TryArticleDrive();
        const DriveState& drive = Drive();
        // The data is tested before it is dereferenced, and one model in the rebuilt design shows
        // that the duplicate reached the showroom complete.
        Check(modes_.driveActive && drive.Data && EffectDesign(*drive.Data).Models().size() == 1,
              "showroom lost optimized texture");
        context_.pendingCapture = "texture-showroom";
        break;
    }
    // Returns the press as input; step 4 checks that it led back to the studio.
    case 3: return ScriptedRun::Press(ScriptedStudio::DriveBack);
    case 4: {
        Check(modes_.articleStudioOpen && !modes_.driveActive, "showroom return failed");
        SelectArticleKind(ArticleStudioRules::Nitro);
        ArticleModel().Create("nitro");
        Drop();
        // One move down selects the 1024 option.
        ScriptedStudio::ChooseDown(dialog, 1);
        Check(a.studioError.empty() && ModelParticleLayer(), "1024 option failed");
        // The limit is an upper bound: the main fixture should be stored at 1024 by 512, and a
        // smaller texture would pass too.
        Check(WithinLimit(StoredTextures(ArticleModel()), 1024), "1024 option exceeds runtime limit");
        // By now the file has been dropped several times, cancelled, refused and imported, so an
        // equal hash covers all of those paths.
        Check(SourceHash() == s.particleTextureHash, "source file overwritten");
        context_.pendingCapture = "texture-nitro";
        break;
    }
    case 5:
        SuiteRun::Pass("PARTICLE_TEXTURE_GPU_PASS: PNG/JPG, aspect/orientation/colors/alpha, 512/1024, size fallback, "
                       "small images unchanged, UV/geometry/source retention, invalid headers, UI "
                       "cancel/raw/optimized, save/reopen/duplicate, showroom and nitro/explosion.");
        Exit();
        break;
    default: break;
    }
    return MenuInput();
}

} // namespace kitmoor
