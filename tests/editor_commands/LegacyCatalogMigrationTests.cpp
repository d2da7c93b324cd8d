/*
 * Tests the migration of a prepared legacy release into a new workspace: the counts it relies on,
 * the report and catalog it writes, and the cases it refuses. A test that migrates fills a
 * PreparedRelease, writes it to disk, then runs the migration as the real editor process or in
 * process with captured streams, and checks status, output and the files left behind. Changes to
 * the document come before Write, while tampering with written files comes after it. Failed runs
 * share one rule: status 1, a single error line and no staging folder left.
 */
#include "editor/checks/ParticleModelTests.h"
#include "editor/commands/CatalogAudit.h"
#include "editor/commands/LegacyCatalogMigration.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/Json.h"
#include "tests/editor_commands/CommandTest.h"
#include "tests/editor_commands/PreparedRelease.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace kitmoor::testing {
namespace {

using Migration = LegacyCatalogMigration;

// A null object, a missing member and a value that is not a string all read as empty text, so a
// bad document fails a comparison instead of crashing the test.
const std::string& Text(const JsonNode* object, std::string_view member)
{
    const JsonNode* node = object ? object->Get(member) : nullptr;
    // Static because the function returns a reference, and an ordinary local string would be gone
    // before the caller reads it.
    static const std::string none;
    return node && node->IsString() ? node->GetString() : none;
}

class LegacyCatalogMigrationTest : public CommandTest {
protected:
    // Only names the path. Nothing creates the folder here, because the migration refuses a
    // destination that already holds something else.
    std::filesystem::path Destination() const { return folder / "workspace"; }

    // The shipped garage's items, written out.
    void PrepareShipped()
    {
        prepared.AddShippedGarage(shipped);
        prepared.Write();
    }

    KitmoorRun Migrate() const
    {
        // Runs in this process, so a hook set through the migration's static functions takes
        // effect, which it would not in a child process.
        return InProcess([&] { return Migration::Run(prepared.Folder(), Destination()); });
    }

    void ExpectOneError(const KitmoorRun& run, const std::string& error) const
    {
        EXPECT_EQ(run.Status, 1);
        // The whole stream is compared, newline included, so a second message or a stray warning
        // fails the test too.
        EXPECT_EQ(run.Err, "MIGRATION_ERROR: " + error + "\n");
        EXPECT_TRUE(StagingFolders(Destination()).empty());
    }

    // The base class has already set the default content path and made the temporary folder when
    // these members are built, so both can depend on it.
    PreparedRelease prepared{folder / "prepared"};
    GarageCatalog shipped;
};

// Pins the shipped content that the other tests build on, so a content change is reported here by
// slot and not only as a failed migration.
TEST_F(LegacyCatalogMigrationTest, TheShippedGarageIsWhatTheMigrationExpects)
{
    const std::vector<std::size_t> shippedCounts = {shipped.Count(0), shipped.Count(1), shipped.Count(2), shipped.Count(3),
                                                    shipped.Count(4), shipped.Count(5), shipped.Count(6), shipped.Count(7)};
    EXPECT_EQ(shippedCounts, (std::vector<std::size_t>{23, 35, 10, 12, 1, 1, 1, 1}))
        << "the shipped garage's cars, wheels, cannons, tombstones, projectiles, nitros, explosions and engines moved; "
           "the migration's fixed counts are 23 cars and 35, 10, 12, 12, 12, 12, 12 articles";
    const JsonPtr garage = JsonReader::Parse(Files::ReadAllText(shipped.GarageFolder() / "garage.json"));
    EXPECT_EQ(garage->Get("release")->TryGetInt32(), 14) << "the shipped garage's release moved from 14";
    // Slots 4 to 7 ship a single item each. The damage test below looks up proyectil-clasico by
    // this id, so a renamed item would break it there as well.
    EXPECT_EQ(shipped.Id(4, 0), "proyectil-clasico");
    EXPECT_EQ(shipped.Id(5, 0), "nitro-llama");
    EXPECT_EQ(shipped.Id(6, 0), "explosion-plasma");
    EXPECT_EQ(shipped.Id(7, 0), "motor-v8-clasico");
}

TEST_F(LegacyCatalogMigrationTest, MigratesTheShippedGarageAndASecondRunChangesNothing)
{
    PrepareShipped();
    const std::string destination = Destination().string();
    // Uses the real executable, which also covers the parsing of the arguments and the exit status
    // of the process.
    const KitmoorRun first = RunKitmoor({"--migrate-legacy", prepared.Folder().string(), "--workspace", destination});
    ASSERT_EQ(first.Status, 0) << first.Err;
    EXPECT_EQ(first.Err, "");
    // The 128 items are 23 cars plus 105 articles: 35 wheels, 10 cannons, 12 tombstones and 12
    // each of projectiles, nitros, explosions and engines.
    EXPECT_EQ(Lines(first.Out), (std::vector<std::string>{std::string(Migration::ValidatedLine),
                                                           "MIGRATION_IMPORTED: 128 items; destination=" + destination}));
    EXPECT_TRUE(StagingFolders(Destination()).empty());

    const std::string reportText = Files::ReadAllText(Destination() / "migration-report.json");
    const JsonPtr report = JsonReader::Parse(reportText);
    std::vector<std::string> members;
    for (const JsonMember& member : report->Members()) members.push_back(member.Name);
    EXPECT_EQ(members, (std::vector<std::string>{"sourceHash", "release", "items", "effectsNeedingVisualReview", "originalFiles"}));
    // The report carries the hash of the snapshot text, which ties the workspace to the exact
    // input it came from.
    EXPECT_EQ(Text(report.get(), "sourceHash"), LocalCatalogStore::Hash(prepared.Snapshot));
    EXPECT_EQ(report->Get("release")->TryGetInt32(), 14);
    EXPECT_EQ(report->Get("items")->Count(), 128u);
    EXPECT_EQ(report->Get("effectsNeedingVisualReview")->TryGetInt32(), 24);
    // One original for each car, wheel, cannon, tombstone and projectile makes 92, which leaves
    // none for nitros, explosions and engines.
    EXPECT_EQ(report->Get("originalFiles")->TryGetInt32(), 23 + 35 + 10 + 12 + 12);
    EXPECT_EQ(reportText.substr(0, 4), "{\n  ");

    const LocalCatalogStore store(Destination() / "catalog");
    // Files are named by the hash of their content, so the expected name follows from the
    // picture's bytes alone.
    const std::string thumbnail = LocalCatalogStore::Hash(ParticleModelTests::Png()) + ".png";
    // Keyed by legacy id, so two cars with the same id would collapse into one entry and the size
    // check of 23 below would fail.
    std::map<std::string, std::string> carHashes;
    for (const LocalVehicle& car : store.Load(false)) {
        carHashes[Text(car.Migration.get(), "sourceId")] = car.SourceHash.value_or("");
        EXPECT_EQ(car.Thumbnail, thumbnail);
        ASSERT_TRUE(car.Originals);
        EXPECT_EQ(car.Originals->size(), 1u);
        EXPECT_TRUE(car.Calibration.Reference);
    }
    ASSERT_EQ(carHashes.size(), 23u);
    for (std::size_t i = 0; i < shipped.Count(0); ++i) {
        const std::string id = *shipped.Id(0, i);
        // Indexing with an id that was not migrated yields an empty hash, which then shows up as a
        // mismatch for that car.
        EXPECT_EQ(carHashes[id], Text(&shipped.Item(0, id), "sourceSha256")) << id;
    }

    std::map<std::string, int> kinds;
    // The names in the prepared folder tell copied sounds from the rest: an article whose sound is
    // not among them raises the synthesized count.
    std::set<std::string> preparedFiles;
    for (const auto& entry : std::filesystem::directory_iterator(prepared.Folder() / "prepared"))
        preparedFiles.insert(entry.path().filename().string());
    int synthesized = 0;
    for (const NativeArticle& article : ArticleStore(store).Load(false)) {
        const std::string kind = article.Kind.value_or("");
        ++kinds[kind];
        EXPECT_EQ(article.Thumbnail, thumbnail);
        if (!preparedFiles.contains(article.Sound.value_or(""))) ++synthesized;
        if (ArticleKinds::Model(kind)) {
            EXPECT_EQ(article.Originals.size(), 1u);
            EXPECT_TRUE(article.Source && article.Source->ends_with(".glb"));
        }
        const int slot = ArticleKinds::Row(kind);
        // Only wheels, cannons and tombstones are compared with the shipped entries by hash. Slots
        // 4 to 7 ship one item each while twelve are migrated, so most of those have no shipped
        // entry to look up.
        if (slot >= 1 && slot <= 3) {
            const std::string& legacyId = Text(article.Migration.get(), "sourceId");
            EXPECT_EQ(Text(article.Entry.get(), "sourceSha256"), Text(&shipped.Item(slot, legacyId), "sourceSha256"))
                << legacyId;
        }
    }
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"wheel", 35}, {"cannon", 10}, {"tombstone", 12}, {"projectile", 12},
                                                 {"nitro", 12}, {"explosion", 12}, {"engine", 12}}));
    EXPECT_GT(synthesized, 0);

    // Opens the result as a garage catalog, so the counts are also checked through the reader and
    // not just through the stores that list the saved files.
    const GarageCatalog migrated(std::nullopt, store.DirectoryPath());
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(migrated.Count(slot), Migration::ExpectedItems[slot]) << slot;

    // The studio compiles every migrated article, and every asset is where its name says.
    const std::filesystem::path audit = folder / "audit.json";
    const KitmoorRun audited = InProcess([&] { return CatalogAudit::Run(store.DirectoryPath(), audit); });
    EXPECT_EQ(audited.Status, 0) << audited.Out;
    EXPECT_TRUE(audited.Out.starts_with("CATALOG_AUDIT: 23 autos, 105/105 artículos compilados, ")) << audited.Out;
    std::filesystem::remove(audit);

    // Taken after the audit, so the comparison below covers only what the second run does.
    const auto before = Tree(Destination());
    const KitmoorRun second = RunKitmoor({"--migrate-legacy", prepared.Folder().string(), "--workspace", destination});
    EXPECT_EQ(second.Status, 0) << second.Err;
    EXPECT_EQ(Lines(second.Out),
              (std::vector<std::string>{std::string(Migration::ValidatedLine), std::string(Migration::UnchangedLine)}));
    EXPECT_EQ(Tree(Destination()), before);
    EXPECT_TRUE(StagingFolders(Destination()).empty());
}

TEST_F(LegacyCatalogMigrationTest, AChangedSnapshotFailsBeforeAnythingIsWritten)
{
    PrepareShipped();
    std::string snapshot = prepared.Snapshot;
    // Swaps one character for a different one whatever it was, so the length stays the same and
    // only the content gives the change away.
    snapshot[1] = snapshot[1] == 'x' ? 'y' : 'x';
    Files::WriteAllText(prepared.Folder() / "source-release.json", snapshot);
    // Covers the whole temporary folder, so a stray file beside the destination or in the input
    // would be noticed, not just one inside the workspace.
    const auto before = Tree(folder.Path());

    const KitmoorRun run = RunKitmoor({"--migrate-legacy", prepared.Folder().string(), "--workspace", Destination().string()});
    ExpectOneError(run, "InvalidDataError: El snapshot cambió después de preparar los archivos");
    // Empty output shows that the run stopped before it printed the validated line.
    EXPECT_EQ(run.Out, "");
    EXPECT_FALSE(std::filesystem::exists(Destination()));
    EXPECT_EQ(Tree(folder.Path()), before);
}

TEST_F(LegacyCatalogMigrationTest, AnExistingDestinationIsLeftUntouched)
{
    PrepareShipped();
    // The first folder holds a user's file and no report. The second holds a report with a
    // well-formed hash of another source, so having a report is not enough for a run to count as
    // unchanged.
    const std::vector<std::pair<std::string, std::string>> destinations = {
        {"notes.txt", "my edits"},
        {"migration-report.json", "{\"sourceHash\": \"" + std::string(64, 'a') + "\"}"},
    };
    for (const auto& [file, text] : destinations) {
        // Starts each case from an empty folder; a file left from the previous case would break
        // the check for exactly one entry.
        std::filesystem::remove_all(Destination());
        std::filesystem::create_directories(Destination());
        Files::WriteAllText(Destination() / file, text);
        const KitmoorRun run = Migrate();
        ExpectOneError(run, "IoError: El destino ya existe. Usá una carpeta nueva para conservar las ediciones.");
        const auto tree = Tree(Destination());
        ASSERT_EQ(tree.size(), 1u) << file;
        EXPECT_EQ(tree[0].first, file);
        EXPECT_EQ(std::string(tree[0].second.begin(), tree[0].second.end()), text);
    }
}

TEST_F(LegacyCatalogMigrationTest, AFailureLeavesNoDestinationAndNoStagingFolder)
{
    // Change works on the release after the shipped garage is added and before Write, so the files
    // on disk already contain the fault.
    struct Case {
        std::string Name;
        std::function<void(PreparedRelease&)> Change;
        std::string Error;
    };
    // Has the shape of a content hash, so the reference itself is accepted and the failure comes
    // from comparing it with the file's bytes.
    const std::string forged = std::string(64, 'b') + ".glb";
    const std::vector<Case> cases = {
        {"another release", [](PreparedRelease& p) { p.Release = 13; },
         "InvalidDataError: La geometría incluida corresponde a otra publicación"},
        {"22 cars",
         [](PreparedRelease& p) { p.Remove(0); },
         "InvalidDataError: El catálogo migrado está incompleto"},
        {"an item in the middle",
         [&](PreparedRelease& p) {
             Files::WriteAllText(p.Folder() / "originals" / forged, "not what the name says");
             // Index 60 of 128 is partway through the list, so cleanup is tested for a fault that
             // is in neither the first nor the last item.
             p.Items().At(60)->Get("originals")->Push(forged);
         },
         "InvalidDataError: Hash incorrecto: " + forged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The index of the case gives each release its own folder: prepared-0, prepared-1 and
        // prepared-2. The destination is shared, which works because every case must leave it
        // absent.
        PreparedRelease release(folder / ("prepared-" + std::to_string(&c - cases.data())));
        release.AddShippedGarage(shipped);
        c.Change(release);
        release.Write();
        const KitmoorRun run = InProcess([&] { return Migration::Run(release.Folder(), Destination()); });
        ExpectOneError(run, c.Error);
        EXPECT_FALSE(std::filesystem::exists(Destination()));
    }
}

TEST_F(LegacyCatalogMigrationTest, AFolderMadeAtTheDestinationBeforeTheMoveIsNotReplaced)
{
    PrepareShipped();
    // Creates the destination at the last moment, after the earlier checks found it free, to show
    // that the move itself does not overwrite a folder.
    Migration::SetBeforeMoveHookForTesting(
        [](const std::filesystem::path& destination) { std::filesystem::create_directory(destination); });
    const KitmoorRun run = Migrate();
    // The hook is static and would stay active for later tests. It is cleared before the
    // assertions because a failed ASSERT leaves the test at once.
    Migration::SetBeforeMoveHookForTesting({});

    ExpectOneError(run, "IoError: El destino ya existe. Usá una carpeta nueva para conservar las ediciones.");
    ASSERT_TRUE(std::filesystem::is_directory(Destination()));
    EXPECT_TRUE(std::filesystem::is_empty(Destination()));
    // The validated line is already out when the move is refused, but no imported line follows it.
    EXPECT_EQ(Lines(run.Out), (std::vector<std::string>{std::string(Migration::ValidatedLine)}));
}

TEST_F(LegacyCatalogMigrationTest, VerificationRefusesADamagedWorkspace)
{
    PrepareShipped();
    ASSERT_EQ(Migrate().Status, 0);
    const LocalCatalogStore store(Destination() / "catalog");
    std::map<std::string, NativeArticle> articles;
    for (NativeArticle& article : ArticleStore(store).Load(false))
        articles.emplace(Text(article.Migration.get(), "sourceId"), std::move(article));
    // These references point into the map, which must stay unchanged while the cases below use
    // them.
    const NativeArticle& factoryProjectile = articles.at("proyectil-clasico");
    const NativeArticle& spareProjectile = articles.at("proyectil-legado-5");
    const NativeArticle& wheel = articles.at(*shipped.Id(1, 3));

    // Rewrites a saved article's document with the change.
    const auto edit = [](const std::filesystem::path& workspace, const NativeArticle& article,
                         const std::function<void(JsonNode&)>& change) {
        const std::filesystem::path file = workspace / "catalog" / "articles" / (*article.Id + ".json");
        const JsonPtr document = JsonReader::Parse(Files::ReadAllText(file));
        change(*document);
        Files::WriteAllText(file, JsonWriter::Indented(document.get()));
    };
    // Damage receives the root of a copied workspace, and Error is the exact message that Verify
    // must throw for it.
    struct Case {
        std::string Name;
        std::function<void(const std::filesystem::path&)> Damage;
        std::string Error;
    };
    const std::vector<Case> cases = {
        {"an article gone",
         [&](const std::filesystem::path& w) { std::filesystem::remove(w / "catalog" / "articles" / (*wheel.Id + ".json")); },
         "El catálogo migrado está incompleto"},
        {"an asset altered",
         [&](const std::filesystem::path& w) { Files::WriteAllText(w / "catalog" / "assets" / *wheel.Sound, "ruido"); },
         "Recurso corrupto"},
        {"an original gone",
         [&](const std::filesystem::path& w) { std::filesystem::remove(w / "catalog" / "assets" / wheel.Originals[0]); },
         "Recurso ausente: " + *wheel.Name},
        {"the factory projectile's texture gone",
         [&](const std::filesystem::path& w) {
             std::filesystem::remove(w / "catalog" / "assets" / factoryProjectile.Textures.at(0));
         },
         "Textura ausente"},
        {"a texture unlisted",
         [&](const std::filesystem::path& w) {
             // The texture file stays on disk and only the document's list is emptied, which
             // separates this case from the missing file above.
             edit(w, spareProjectile, [](JsonNode& document) { document.Set("textures", JsonNode::Array()); });
         },
         "Textura de artículo no incluida"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::filesystem::path damaged = folder / ("damaged-" + std::to_string(&c - cases.data()));
        // Each case damages its own copy, so faults do not add up and the good workspace remains
        // the source for the next copy.
        std::filesystem::copy(Destination(), damaged, std::filesystem::copy_options::recursive);
        c.Damage(damaged);
        try {
            ::testing::internal::CaptureStdout();
            // The captured output must be collected on both paths, since a capture left open would
            // make the next CaptureStdout abort the run.
            Migration::Verify(damaged);
            ::testing::internal::GetCapturedStdout();
            ADD_FAILURE() << "verified";
        } catch (const InvalidDataError& error) {
            ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(error.what(), c.Error);
        }
    }
}

} // namespace
} // namespace kitmoor::testing
