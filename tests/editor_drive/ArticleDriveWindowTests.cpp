/*
 * Opens drives from article drafts and checks what is heard and fitted, what comes back at the end
 * and what a failed start leaves behind. Studio puts the editor in the article studio with a new
 * draft, and each test then starts a drive and reads its state through Drive(). The drive has a
 * loadout of its own, so the car model's selection and catalog are expected to stay as they were.
 */
#include "tests/editor_drive/DriveTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kitmoor::testing {
namespace {

class ArticleDriveWindowTest : public DriveTest {
protected:
    // The article studio open on a new article of that kind.
    static void Studio(CatalogEditorGame& game, const std::string& kind)
    {
        game.ArticleModel().Create(kind);
        game.Modes().catalogHomeOn = false;
        game.Modes().articleStudioOpen = true;
    }

    // A missing role throws with its name, so the test fails with a reason instead of
    // dereferencing null.
    static const JsonNode& Heard(const CatalogEditorGame& game, const std::string& role)
    {
        const JsonNode* sound = game.Drive().Data->AudioManifest->Get("sounds")->Get(role);
        if (sound == nullptr) throw std::runtime_error("no sound " + role);
        return *sound;
    }
};

TEST_F(ArticleDriveWindowTest, ASoundHeardAsTheEngineLoopsAndAsTheCannonPlaysOnce)
{
    SHIPPED_OR_SKIP(game);
    Studio(*game, "sound");
    const GarageSelection before = game->Context().carModel->Selection();
    // Choice 1 puts the draft's sound in the "engine" role; choice 3, further down, puts it in
    // "fire".
    game->BeginArticleDrive(1);
    ASSERT_TRUE(game->Modes().driveActive) << game->ArticleModel().Notice();
    EXPECT_FALSE(game->Modes().articleStudioOpen);
    const JsonNode& engine = Heard(*game, "engine");
    EXPECT_TRUE(engine.Get("loop")->GetBoolean());
    const std::filesystem::path file(engine.Get("file")->GetString());
    EXPECT_TRUE(file.is_absolute());
    // Going up two levels from the file must reach the store's folder, so the sound lies in a
    // direct subfolder of the local store.
    EXPECT_EQ(file.parent_path().parent_path(), game->Context().carModel->LocalStore().DirectoryPath());
    EXPECT_TRUE(std::filesystem::exists(file));
    // The car's audio plays the draft's sound: the engine loop is among its loops.
    ASSERT_NE(game->Context().previewAudio, nullptr);
    EXPECT_TRUE(game->Context().previewAudio->Enabled());
    EXPECT_EQ(game->Context().previewAudio->Loops().count("engine"), 1u);
    // A rfind from position 0 that returns 0 means the caption starts with this text.
    EXPECT_EQ(game->Drive().Caption.rfind("Sesión desde el borrador: ", 0), 0u);
    EXPECT_NE(game->Drive().Caption.find(" · Motor · sin guardar ni publicar"), std::string::npos);
    EXPECT_NE(game->Drive().Thumbnails, nullptr);
    Frames(*game, 5);

    game->EndDrive();
    EXPECT_TRUE(game->Modes().articleStudioOpen);
    EXPECT_EQ(game->Drive().Thumbnails, nullptr);
    EXPECT_EQ(game->Context().carModel->Selection(), before);

    // The second drive uses the same draft, since EndDrive went back to the studio with it.
    game->BeginArticleDrive(3);
    ASSERT_TRUE(game->Modes().driveActive);
    EXPECT_FALSE(Heard(*game, "fire").Get("loop")->GetBoolean());
    EXPECT_EQ(game->Context().previewAudio->Loops().count("fire"), 0u);
    EXPECT_EQ(game->Drive().Loadout->Selection(), before);
}

TEST_F(ArticleDriveWindowTest, AWheelDraftIsFittedInItsSlotOfTheDrivesOwnCatalog)
{
    SHIPPED_OR_SKIP(game);
    Studio(*game, "wheel");
    const std::string id = game->ArticleModel().Current()->Id.value_or("");
    game->TryArticleDrive();
    ASSERT_TRUE(game->Modes().driveActive) << game->ArticleModel().Notice();
    EXPECT_EQ(game->Drive().Loadout->Selection().Wheel, id);
    EXPECT_TRUE(game->Drive().Loadout->Catalog().Contains(1, id));
    // The draft's id must not leak into the car model's catalog, which the studio goes on using.
    EXPECT_FALSE(game->Context().carModel->Catalog().Contains(1, id));
}

TEST_F(ArticleDriveWindowTest, AnUnreadableAssetKeepsTheStudioWithTheReason)
{
    SHIPPED_OR_SKIP(game);
    Studio(*game, "wheel");
    // Sixty-four hex digits and the extension have the form of a stored mesh's name, but the test
    // stores no such mesh, so loading has to fail.
    game->ArticleModel().Edit([](NativeArticle& article) { article.Mesh = std::string(64, 'a') + ".mesh"; }, true);
    game->BeginArticleDrive(0);
    EXPECT_FALSE(game->Modes().driveActive);
    EXPECT_TRUE(game->Modes().articleStudioOpen);
    // A failed start must not leave a half-made drive behind.
    EXPECT_FALSE(game->Drive().Loadout.has_value());
    EXPECT_EQ(game->ArticleModel().Notice().rfind("No se pudo abrir el salón: ", 0), 0u)
        << game->ArticleModel().Notice();
}

} // namespace
} // namespace kitmoor::testing
