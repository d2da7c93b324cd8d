/*
 * Checks what metadata edits, saves, reloads and archiving do to the car in memory, to the message
 * shown and to the files on disk. A local car's unsaved work sits in drafts and moves to items on
 * a successful save; a shipped car's sits in the recovery folder until a save or reload removes
 * it. The cases read those files directly as well as asking the workspace, so a change that stays
 * in memory is caught. Metadata and Entry act on the selected car, so a local car has to be
 * selected before Entry is used.
 */
#include "editor/vehicle/EditorWorkspace.h"
#include "shared/catalog/ArticleStore.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "tests/editor_vehicle/WorkspaceTest.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// Index of the calibration parameter edited here. It starts at 0 in these cars and the cases raise
// it, so the floor rules have nothing to push back.
constexpr int BodyHeight = 24;
// Passed to Save as the car's picture. One case reads it back from the store and expects the same
// bytes, so a save must not re-encode it.
const std::vector<std::uint8_t> Thumbnail = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 4, 5, 6};
const std::string LocalSaved = "AUTO Y MINIATURA GUARDADOS LOCALMENTE / PUBLICÁ PARA VERLO EN EL JUEGO";

class EditorWorkspaceSaveTest : public WorkspaceTest {
protected:
    // A never-saved local car, selected: what an import leaves.
    std::string Draft(EditorWorkspace& workspace) const
    {
        const LocalCatalogStore store = Store();
        LocalVehicle draft = Local("local-new");
        draft.Mesh = store.Put(CatalogMeshWriter::File(StandingBody()), ".mesh");
        draft.DefaultBodyOffer = true;
        store.Draft(draft);
        // The draft was written through the store, not the workspace, so the catalog has to be
        // read again first: Select throws for an id the catalog does not know.
        workspace.RefreshCatalog();
        workspace.Select(draft.Id);
        return draft.Id;
    }

    // The name is padded on purpose of the check: a caller that expects "Auto editado" also proves
    // that outer spaces are trimmed.
    void Metadata(EditorWorkspace& workspace, std::optional<std::int32_t> price, std::optional<std::string> acquisition,
                  std::optional<CatalogCommerce> money) const
    {
        workspace.Metadata("  Auto editado ", "Rápido", std::nullopt, std::nullopt, price, std::move(acquisition),
                           std::move(money), false);
    }

    // Dereferences the lookup without a check, so the selected car must be a local one.
    const LocalVehicle& Entry(const EditorWorkspace& workspace) const
    {
        return *workspace.Catalog().LocalVehicleOf(workspace.Selection().Vehicle);
    }
};

TEST_F(EditorWorkspaceSaveTest, MetadataSetsTheSaleAsOneUndoStep)
{
    EditorWorkspace workspace = Open();
    const std::string id = Draft(workspace);

    Metadata(workspace, 500, "money", CatalogCommerce(id, 499, "USD"));
    EXPECT_EQ(workspace.Message(), "DATOS PROTEGIDOS / GUARDAR PARA APLICAR");
    EXPECT_EQ(Entry(workspace).Name, "Auto editado");
    // The 500 passed in is not kept: a money sale stores price 0 and carries its amount, 499, in
    // Commerce.
    EXPECT_EQ(Entry(workspace).Price, 0);
    EXPECT_EQ(Entry(workspace).Commerce, CatalogCommerce(id, 499, "USD"));
    EXPECT_EQ(Entry(workspace).PurchaseModel, LocalVehicle::BodyOptionsModel);
    // The draft on disk already holds the sale, before any Save.
    EXPECT_EQ(LocalVehicle::Parse(Files::ReadAllText(Store().ItemPath(id, "drafts"))).Acquisition, "money");

    Metadata(workspace, 300, "spyres", std::nullopt);
    EXPECT_EQ(Entry(workspace).Price, 300);
    EXPECT_FALSE(Entry(workspace).Commerce) << "money to spyres drops the money price";

    // No acquisition given keeps the car's, with its price when none is given either.
    workspace.Metadata("Auto editado", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
    EXPECT_EQ(Entry(workspace).Acquisition, "spyres");
    EXPECT_EQ(Entry(workspace).Price, 300);

    // Three edits were made, and the third counts because it cleared the description. The first
    // undo takes that back and the second takes back the move to spyres, landing on the money
    // sale. Were price and acquisition separate steps, two undos would stop at a mix of both
    // sales.
    workspace.Undo();
    workspace.Undo();
    EXPECT_EQ(Entry(workspace).Acquisition, "money");
    EXPECT_EQ(Entry(workspace).Price, 0);
}

TEST_F(EditorWorkspaceSaveTest, MetadataRefusalsChangeNothing)
{
    EditorWorkspace workspace = Open();
    // Runs before Draft, while the default shipped car is still selected: metadata can be edited
    // on local cars alone.
    EXPECT_EQ(MessageOf<InvalidOperationError>([&] { Metadata(workspace, 0, "spyres", std::nullopt); }),
              "Los datos editables corresponden a autos importados.");

    const std::string id = Draft(workspace);
    // A copy, not a reference: Entry returns the live catalog entry, which would compare equal to
    // itself whatever the call below did.
    const LocalVehicle before = Entry(workspace);
    const std::string message = workspace.Message();
    // The name is nothing but spaces. The refusal is an exception, and the entry, the message and
    // the draft file must all stay as they were.
    EXPECT_THROW(workspace.Metadata("   ", "", std::nullopt, std::nullopt, 0, "spyres", std::nullopt, false),
                 InvalidDataError);
    EXPECT_EQ(Entry(workspace), before);
    EXPECT_EQ(workspace.Message(), message);
    EXPECT_EQ(LocalVehicle::Parse(Files::ReadAllText(Store().ItemPath(id, "drafts"))), before);
}

TEST_F(EditorWorkspaceSaveTest, LocalSavesRaiseTheVersionAndAStaleEditorIsRefused)
{
    EditorWorkspace first = Open();
    const std::string id = Draft(first);

    // Without a thumbnail the save is refused by returning false with a message, not by throwing.
    EXPECT_FALSE(first.Save(std::nullopt));
    EXPECT_EQ(first.Message(), "NO SE PUDO GUARDAR / No se generó la miniatura del auto.");

    ASSERT_TRUE(first.Save(Thumbnail)) << first.Message();
    EXPECT_EQ(first.Message(), LocalSaved);
    // The first save gives version 1 and turns the draft into an item, so the file in drafts has
    // to be gone.
    EXPECT_EQ(Entry(first).Version, 1);
    EXPECT_FALSE(std::filesystem::exists(Store().ItemPath(id, "drafts")));
    EXPECT_FALSE(first.CurrentDirty());

    // Opened between the two saves, so this editor holds version 1. The next save by the first
    // editor puts version 2 on disk, which makes the second one stale.
    EditorWorkspace second = Open();
    second.Select(id);
    ASSERT_TRUE(first.Change(BodyHeight, 0.25f, true));
    ASSERT_TRUE(first.Save(Thumbnail));
    EXPECT_EQ(LocalVehicle::Parse(Files::ReadAllText(Store().ItemPath(id, "items"))).Version, 2);

    ASSERT_TRUE(second.Change(BodyHeight, 0.5f, true));
    EXPECT_FALSE(second.Save(Thumbnail));
    EXPECT_EQ(second.Message(),
              "NO SE PUDO GUARDAR / El artículo cambió en otra ventana. Reabrí el editor antes de guardar.");
    // The refused edit is still pending, so the user can see that it was not stored.
    EXPECT_TRUE(second.CurrentDirty());
}

TEST_F(EditorWorkspaceSaveTest, AFailedSaveKeepsTheCarDirtyAndItsFile)
{
    // Message is a prefix: the test compares just its length, which leaves the rest of the failure
    // text free.
    struct Case {
        bool Local;
        std::string Message;
    };
    for (const Case& c : {Case{true, "NO SE PUDO GUARDAR / "}, Case{false, "NO SE PUDO GUARDAR / BORRADOR EN MEMORIA"}}) {
        // The previous round leaves its obstacle and its unsaved files behind, so the folder is
        // emptied before opening.
        std::filesystem::remove_all(Workspace());
        EditorWorkspace workspace = Open();
        // The file that protects the unsaved work and must survive the failed save: the recovery
        // file of a shipped car, replaced by the draft path for a local one.
        std::filesystem::path kept = Workspace() / "recovery" / "car-a.json";
        if (c.Local) {
            kept = Store().ItemPath(Draft(workspace), "drafts");
            // A plain file where the items folder belongs makes the local save fail. It comes
            // after Draft, which has already written to the store.
            Files::WriteAllText(Workspace() / "catalog" / "items", "not a folder");
        } else {
            // A folder with something inside takes the name of the calibration file, so the save
            // cannot put a file there.
            std::filesystem::create_directories(Workspace() / "car-a.json" / "blocked");
        }
        ASSERT_TRUE(workspace.Change(BodyHeight, 0.25f, true));

        EXPECT_FALSE(workspace.Save(Thumbnail));
        EXPECT_EQ(workspace.Message().substr(0, c.Message.size()), c.Message);
        EXPECT_TRUE(workspace.CurrentDirty());
        EXPECT_TRUE(workspace.Document().Dirty());
        EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
    }
}

TEST_F(EditorWorkspaceSaveTest, RecoveredShippedCarOpensOneStepAboveAndSavingClearsIt)
{
    const std::filesystem::path recovery = Workspace() / "recovery" / "car-a.json";
    {
        // This workspace stands for an earlier session. It goes out of scope before the next Open,
        // which must get the edit from the recovery file alone.
        EditorWorkspace closing = Open();
        ASSERT_TRUE(closing.Change(BodyHeight, 0.5f, false));
        ASSERT_TRUE(closing.Recover(false));
    }
    EditorWorkspace workspace = Open();
    EXPECT_EQ(workspace.Message(), "RECUPERADO / CAMBIOS AÚN SIN APLICAR AL JUEGO");
    EXPECT_EQ(Value(workspace, BodyHeight), 0.5f);
    workspace.Undo();
    EXPECT_EQ(Value(workspace, BodyHeight), 0.0f);
    // Undo(true) redoes. The undo above returned the document to its clean state, which removes
    // the recovery file, so the redo has to bring back both the value and the file before the
    // save.
    workspace.Undo(true);
    ASSERT_TRUE(std::filesystem::exists(recovery));

    ASSERT_TRUE(workspace.Save(Thumbnail));
    EXPECT_EQ(workspace.Message(), "GUARDADO / SE USA EN PARTIDAS OFFLINE NUEVAS");
    EXPECT_FALSE(std::filesystem::exists(recovery));
    EXPECT_FALSE(workspace.CurrentDirty());
    EXPECT_EQ(Files::ReadAllBytes(*Store().Thumbnail("car-a")), Thumbnail);
    EXPECT_EQ(Value(Open(), BodyHeight), 0.5f) << "the saved calibration is what opens next";
}

TEST_F(EditorWorkspaceSaveTest, ReloadOfANeverSavedCarChangesNothing)
{
    EditorWorkspace workspace = Open();
    const std::string id = Draft(workspace);
    ASSERT_TRUE(workspace.Change(BodyHeight, 0.25f, true));
    // A car that was never saved has no stored state to return to, so Reload reports that and
    // leaves the value, the draft and the pending state alone.
    workspace.Reload();
    EXPECT_EQ(workspace.Message(), "AUTO NUEVO / TODAVÍA NO GUARDADO");
    EXPECT_EQ(Value(workspace, BodyHeight), 0.25f);
    EXPECT_TRUE(std::filesystem::exists(Store().ItemPath(id, "drafts")));
    EXPECT_TRUE(workspace.CurrentDirty());
}

TEST_F(EditorWorkspaceSaveTest, ReloadRestoresTheSavedCarAsOneUndoStep)
{
    // WriteLocal puts the car in items, so unlike the one from Draft it has a saved state that
    // Reload can restore.
    const std::string id = WriteLocal("local-saved", StandingBody()).Id;
    EditorWorkspace workspace = Open();
    workspace.Select(id);
    ASSERT_TRUE(workspace.Change(BodyHeight, 0.25f, true));
    // A second edit, of another kind. Reload has to revert both, and the single Undo after it has
    // to bring both back: height 0.25 to 0 to 0.25, acquisition spyres to auto to spyres.
    Metadata(workspace, 40, "spyres", std::nullopt);
    ASSERT_TRUE(std::filesystem::exists(Store().ItemPath(id, "drafts")));

    workspace.Reload();
    EXPECT_EQ(workspace.Message(), "AUTO GUARDADO RECARGADO");
    EXPECT_EQ(Value(workspace, BodyHeight), 0.0f);
    EXPECT_EQ(Entry(workspace).Acquisition, "auto");
    EXPECT_FALSE(std::filesystem::exists(Store().ItemPath(id, "drafts")));
    // Clean because the draft file is gone too; a local car with a draft still counts as changed
    // even when its values match.
    EXPECT_FALSE(workspace.CurrentDirty());

    workspace.Undo();
    EXPECT_EQ(Value(workspace, BodyHeight), 0.25f);
    EXPECT_EQ(Entry(workspace).Acquisition, "spyres");
    EXPECT_TRUE(workspace.CurrentDirty());

    // A shipped car goes back to its saved calibration, here the base, and loses its recovery file.
    workspace.Select("car-b");
    ASSERT_TRUE(workspace.Change(BodyHeight, 0.25f, true));
    workspace.Reload();
    EXPECT_EQ(workspace.Message(), "BASE DEL CATALOGO / SIN BORRADOR GUARDADO");
    EXPECT_EQ(Value(workspace, BodyHeight), 0.0f);
    EXPECT_FALSE(std::filesystem::exists(Workspace() / "recovery" / "car-b.json"));
    workspace.Undo();
    EXPECT_EQ(Value(workspace, BodyHeight), 0.25f);
}

TEST_F(EditorWorkspaceSaveTest, ArchiveMovesTheCarAwayUnlessAnArticleUsesIt)
{
    const std::string id = WriteLocal("local-used", StandingBody()).Id;
    NativeArticle article;
    article.Id = "article-a";
    article.Kind = "wheel";
    article.Name = "Rueda del auto";
    // This link is what makes the article a user of the car; the refusal then names the article by
    // its Name, not its Id.
    article.Links->Set("vehicle", id);
    const ArticleStore articles(Store());
    articles.Write(articles.PathFor("article-a", "articles"), article);

    EditorWorkspace workspace = Open();
    workspace.Select(id);
    const std::vector<std::string> cars = workspace.Vehicles();
    EXPECT_EQ(MessageOf<IoError>([&] { workspace.ArchiveVehicle(); }), "Usado por: Rueda del auto");
    EXPECT_EQ(workspace.Selection().Vehicle, id);
    EXPECT_EQ(workspace.Vehicles(), cars);
    EXPECT_TRUE(std::filesystem::exists(Store().ItemPath(id, "items")));

    // The file is removed behind the workspace's back and nothing is refreshed, so ArchiveVehicle
    // has to look at the articles on disk when it is called.
    std::filesystem::remove(articles.PathFor("article-a", "articles"));
    workspace.ArchiveVehicle();
    EXPECT_EQ(workspace.Message(), "AUTO ARCHIVADO LOCALMENTE");
    // The archived car was the selected one, and it has left the catalog, so the selection falls
    // back to the default. Its file is moved to trash, not deleted.
    EXPECT_EQ(workspace.Selection().Vehicle, workspace.Catalog().Default().Vehicle);
    EXPECT_FALSE(workspace.Catalog().Contains(0, id));
    EXPECT_TRUE(std::filesystem::exists(Store().ItemPath(id, "trash")));
}

} // namespace
} // namespace kitmoor::testing
