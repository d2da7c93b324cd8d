/*
 * Runs the optimizer on the fixture's graphics device with whole imported bodies. Prepare hands
 * back fitting textures untouched, while larger ones come back as smaller PNGs named by their
 * content, with the parts pointing to the new names. Flat, Part and Body build the input, in which
 * a part refers to its texture by name. The last tests call Resize directly to see its refusals
 * and the device state it leaves behind.
 */
#include "editor/article/ParticleTextureOptimizer.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/ImageCodec.h"
#include "framework/graphics/RenderTarget2D.h"
#include "shared/catalog/ParticleModel.h"
#include "support/Errors.h"
#include "support/ImageHeaders.h"
#include "support/Sha256.h"
#include "tests/fixtures/CraftedImages.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/GraphicsTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Optimizer = ParticleTextureOptimizer;

// A PNG of one straight-alpha colour.
Bytes Flat(int width, int height, Color color)
{
    // Widened before multiplying, so the byte count is not worked out in int.
    Bytes rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = color.R;
        rgba[i + 1] = color.G;
        rgba[i + 2] = color.B;
        rgba[i + 3] = color.A;
    }
    return ImageCodec::EncodePng(rgba.data(), width, height);
}

CatalogMeshPart Part(std::string texture)
{
    return {std::move(texture), Vector3(1, 1, 1), 1, 0.5f, 0, true, std::vector<CatalogVertex>(3)};
}

// A body of the textures, with a part for each and one untextured part.
ImportedBody Body(std::vector<ImportedTexture> textures)
{
    ImportedBody body;
    body.SourceHash = "source";
    body.Source = {1, 2, 3};
    body.Triangles = 7;
    body.OmittedPbrMaps = 2;
    // The names are read here, before the textures are moved into the body below.
    for (const ImportedTexture& texture : textures) body.Parts.push_back(Part(texture.Name));
    // An empty name marks a part without a texture, which must stay empty when others are renamed.
    body.Parts.push_back(Part(""));
    body.Textures = std::move(textures);
    return body;
}

class ParticleTextureOptimizerWindowTest : public GraphicsTest {};

TEST_F(ParticleTextureOptimizerWindowTest, OnlyTheTwoLimitsAreTaken)
{
    const ImportedBody body = Body({{"a.png", Flat(4, 4, Color::White)}});
    // 800 lies between the two accepted limits, so a mere range check would let it through.
    const std::string message = MessageOf<InvalidArgumentError>([&] { Optimizer::Prepare(Device(), body, 800); });
    EXPECT_NE(message.find("limit"), std::string::npos) << message;
    EXPECT_NO_THROW(Optimizer::Prepare(Device(), body, 512));
    EXPECT_NO_THROW(Optimizer::Prepare(Device(), body, 1024));
}

TEST_F(ParticleTextureOptimizerWindowTest, AFittingTexturePassesByteForByte)
{
    // Noise all along each row: about 1 MiB of PNG that no re-encoding would reproduce.
    const Bytes picture = CraftedImages::Png(512, 512, 2048);
    // The two bounds make sure the picture is large and yet under the encoded limit. With its side
    // at 512 as well, nothing calls for a new encoding.
    ASSERT_GT(picture.size(), 1'000'000u);
    ASSERT_LT(picture.size(), Optimizer::MaxEncodedBytes);
    const ImportedBody body = Body({{"kept.png", picture}});
    // Compares the whole body, so the name, the bytes and the parts must all be unchanged.
    EXPECT_EQ(Optimizer::Prepare(Device(), body, 512), body);
}

TEST_F(ParticleTextureOptimizerWindowTest, ALargeTextureComesBackSmallerUnderItsContentName)
{
    // Half-transparent red shows an alpha mistake at once: colours left multiplied by alpha would
    // read back as about 128 instead of 255.
    const Bytes picture = Flat(2048, 1024, {255, 0, 0, 128});
    const Bytes other = Flat(8, 8, {0, 255, 0, 255});
    // The old name is already the hash of the old bytes, so keeping it would no longer match the
    // resized picture.
    const std::string oldName = Sha256::Hash(picture) + ".png";
    ImportedBody body = Body({{oldName, picture}, {"other.png", other}});
    // A second part with the same texture, placed after the untextured one: every reference has to
    // be renamed, not just the first.
    body.Parts.push_back(Part(oldName));
    // Kept to show that Prepare works on its own copy and leaves the body it was given alone.
    const ImportedBody given = body;

    const ImportedBody prepared = Optimizer::Prepare(Device(), body, 512);

    EXPECT_EQ(body, given);
    ASSERT_EQ(prepared.Textures.size(), 2u);
    const ImportedTexture& resized = prepared.Textures[0];
    EXPECT_EQ(resized.Name, Sha256::Hash(resized.Bytes) + ".png");
    EXPECT_NE(resized.Name, oldName);
    // The new bytes and name must also pass the check that the particle model applies to its
    // textures.
    EXPECT_NO_THROW(ParticleModel::ValidateTexture(resized.Bytes, resized.Name));
    EXPECT_EQ(prepared.Textures[1], body.Textures[1]);
    ASSERT_EQ(prepared.Parts.size(), 4u);
    EXPECT_EQ(prepared.Parts[0].Texture, resized.Name);
    EXPECT_EQ(prepared.Parts[1].Texture, "other.png");
    EXPECT_EQ(prepared.Parts[2].Texture, "");
    EXPECT_EQ(prepared.Parts[3].Texture, resized.Name);
    EXPECT_EQ(prepared.Parts[0].Vertices, body.Parts[0].Vertices);
    EXPECT_EQ(prepared.SourceHash, body.SourceHash);
    EXPECT_EQ(prepared.Source, body.Source);
    EXPECT_EQ(prepared.Triangles, body.Triangles);
    EXPECT_EQ(prepared.OmittedPbrMaps, body.OmittedPbrMaps);

    const ImageCodec::Image image = ImageCodec::Decode(resized.Bytes, 8192);
    ASSERT_EQ(image.Width, 512);
    ASSERT_EQ(image.Height, 256);
    for (std::size_t i = 0; i < image.Rgba.size(); i += 4) {
        const Color pixel(image.Rgba[i], image.Rgba[i + 1], image.Rgba[i + 2], image.Rgba[i + 3]);
        // A single colour stays the same at any scale, so each pixel can be compared exactly, with
        // no tolerance.
        if (pixel != Color(255, 0, 0, 128)) {
            ADD_FAILURE() << "pixel " << i / 4 << " is (" << int(pixel.R) << ", " << int(pixel.G) << ", "
                          << int(pixel.B) << ", " << int(pixel.A) << ")";
            // One report is enough; the picture has 131,072 pixels that could all fail alike.
            break;
        }
    }
}

TEST_F(ParticleTextureOptimizerWindowTest, AJpegSourceBecomesAPng)
{
    const ImportedBody body = Body({{"photo.jpg", CraftedImages::Jpeg(1100, 60, false)}});
    const ImportedBody prepared = Optimizer::Prepare(Device(), body, 1024);
    ASSERT_EQ(prepared.Textures.size(), 1u);
    // The width drops from 1100 to 1024, and 60 * 1024 / 1100 is 55.85, which rounds to 56.
    EXPECT_EQ(ImageHeaders::Png(prepared.Textures[0].Bytes), (ImageSize{1024, 56}));
    EXPECT_EQ(prepared.Parts[0].Texture, prepared.Textures[0].Name);
}

TEST_F(ParticleTextureOptimizerWindowTest, AnEncodingOver2MiBIsHalvedAgain)
{
    const Bytes noise = CraftedImages::Png(1024, 1024, 4096);
    // The sides already fit the limit of 1024, so only the encoded size can force the step down to
    // 512.
    ASSERT_GT(noise.size(), Optimizer::MaxEncodedBytes);
    const ImportedBody prepared = Optimizer::Prepare(Device(), Body({{"noise.png", noise}}), 1024);
    ASSERT_EQ(prepared.Textures.size(), 1u);
    EXPECT_EQ(ImageHeaders::Png(prepared.Textures[0].Bytes), (ImageSize{512, 512}));
    EXPECT_LE(prepared.Textures[0].Bytes.size(), Optimizer::MaxEncodedBytes);
}

TEST_F(ParticleTextureOptimizerWindowTest, AnOversizedHeaderIsRefusedBeforeDecoding)
{
    // Signature and IHDR only: there is nothing to decode, so reaching the decoder would fail otherwise.
    Bytes header = CraftedImages::Png(9000, 9000, 0, 0);
    // 8 bytes of signature and 25 of the IHDR chunk: length, type, 13 bytes of data and checksum.
    header.resize(33);
    const std::string side(Optimizer::SourceSideMessage);
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { Optimizer::Prepare(Device(), Body({{"big.png", header}}), 512); }),
              side);
    // Resize holds the decoder to the same side, so the size is refused as soon as the header is read.
    const Bytes oneRow = CraftedImages::Png(9000, 9000, 0, 1);
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { Optimizer::Resize(Device(), oneRow, 9000, 9000, 512); }), side);
}

TEST_F(ParticleTextureOptimizerWindowTest, AFailedResizePutsTheDeviceBack)
{
    // The test binds a target, viewport, scissor, blend and sampler of its own, so anything Resize
    // fails to put back shows up as a difference.
    RenderTarget2D target(Device(), 32, 16);
    Device().SetRenderTarget(&target);
    const Viewport viewport(2, 3, 20, 10);
    const Rectangle scissor(1, 1, 5, 5);
    Device().Viewport = viewport;
    Device().ScissorRectangle = scissor;
    Device().BlendState = BlendState::Additive;
    Device().SamplerStates[0] = SamplerState::LinearWrap;

    const Bytes picture = Flat(64, 64, Color::White);
    // The caller claims a width of 65 for a picture 64 wide. Resize compares the claim with what
    // it decoded and throws.
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { Optimizer::Resize(Device(), picture, 65, 64, 512); }),
              std::string(Optimizer::MismatchMessage));

    const std::vector<RenderTargetBinding> bound = Device().GetRenderTargets();
    ASSERT_EQ(bound.size(), 1u);
    // Compared by address: the very same target has to be bound again.
    EXPECT_EQ(bound[0].RenderTarget, &target);
    EXPECT_EQ(Device().Viewport, viewport);
    EXPECT_EQ(Device().ScissorRectangle, scissor);
    EXPECT_EQ(Device().BlendState, BlendState::Additive);
    EXPECT_EQ(Device().SamplerStates[0], SamplerState::LinearWrap);

    // A resize that draws leaves the same states behind.
    const Bytes png = Optimizer::Resize(Device(), Flat(64, 64, Color::White), 64, 64, 512);
    EXPECT_FALSE(png.empty());
    ASSERT_EQ(Device().GetRenderTargets().size(), 1u);
    EXPECT_EQ(Device().GetRenderTargets()[0].RenderTarget, &target);
    EXPECT_EQ(Device().Viewport, viewport);
    EXPECT_EQ(Device().ScissorRectangle, scissor);
    EXPECT_EQ(Device().BlendState, BlendState::Additive);
    // The test did not set these two states, so they are compared with the values it expects from
    // an untouched device.
    EXPECT_EQ(Device().RasterizerState, RasterizerState::CullCounterClockwise);
    EXPECT_EQ(Device().DepthStencilState, DepthStencilState::Default);
    // The target is a local object, so it is unbound before it goes away and the device is not
    // left pointing at it.
    Device().SetRenderTarget(nullptr);
}

} // namespace
} // namespace kitmoor::testing
