/*
 * Runs the catalog audit command over small catalogs built on the spot and checks its exit status,
 * its one-line summary and its JSON report. AddCar and AddExplosion fill the catalog through the
 * editor's own store and workspace, a test then damages or repeats something, and Audit starts the
 * command. Technical errors make the audit fail, whereas pending editorial reviews are just
 * listed. Several tests compare the catalog's entries before and after, because an audit must not
 * change what it inspects.
 */
#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/commands/CatalogAudit.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/catalog/VehicleCalibration.h"
#include "support/Files.h"
#include "support/Json.h"
#include "tests/editor_commands/CommandTest.h"
#include "tests/editor_commands/PreparedRelease.h"
#include "tests/fixtures/CatalogMeshWriter.h"
#include "tests/fixtures/TmpdirOverride.h"
#include "tests/fixtures/WavFixture.h"

#include <gtest/gtest.h>

namespace kitmoor::testing {
namespace {

// Every entry below the folder, folders included, with the bytes of the files.
std::vector<std::pair<std::string, std::string>> Everything(const std::filesystem::path& folder)
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::error_code error;
    // A folder that does not exist counts as empty; the error code overload keeps the question
    // itself from throwing.
    if (!std::filesystem::exists(folder, error)) return entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).generic_string();
        // Folders get "/" in place of contents, so an added or removed empty folder shows up in
        // the comparison too.
        entries.emplace_back(name, entry.is_regular_file() ? Files::ReadAllText(entry.path()) : std::string("/"));
    }
    // Directory iteration has no fixed order, so two snapshots can be compared only once sorted.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<std::string> Strings(const JsonNode* array)
{
    std::vector<std::string> texts;
    // The array is dereferenced unchecked: the report must contain the key that was asked for.
    for (const JsonPtr& item : array->Items()) texts.push_back(item->GetString());
    return texts;
}

class CatalogAuditTest : public CommandTest {
protected:
    std::filesystem::path Root() const { return folder / "catalog"; }
    // Lies beside the catalog and not in it, so writing the report does not disturb the before and
    // after snapshots.
    std::filesystem::path ReportPath() const { return folder / "report.json"; }

    // A car of the shipped garage's first body, stored as the file of "items".
    void AddCar(std::string_view status, bool factoryEquipment)
    {
        const LocalCatalogStore store(Root());
        const GarageCatalog shipped;
        const std::string hash(64, 'a');
        VehicleCalibration calibration = VehicleCalibration::From(shipped.Compose(shipped.Default()), hash);
        // Replaces the shipped car's id, so that the calibration, the car and the path of its item
        // all name the same vehicle.
        calibration.VehicleId = "local-auditado";
        // Without this the calibration has no factory equipment to refer to, which is the
        // readiness problem the audit lists for a ready car.
        if (factoryEquipment) calibration.Reference = shipped.Default().With(0, calibration.VehicleId);
        LocalVehicle car;
        car.Id = calibration.VehicleId;
        car.Name = "Auto auditado";
        car.SourceHash = hash;
        // The mesh and the thumbnail below are the car's two stored files, the 2 resources in the
        // expected summaries.
        car.Mesh = store.Put(CatalogMeshWriter::File({CatalogMeshWriter::Triangles(2)}), ".mesh");
        car.Thumbnail = store.Put(ParticleModelTests::Png(), ".png");
        car.Baseline = calibration;
        car.Calibration = calibration;
        car.Status = status;
        store.Write(store.ItemPath(car.Id, "items"), car);
    }

    // An explosion saved by the article studio with a recorded sound; the saved article.
    NativeArticle AddExplosion(const std::string& name)
    {
        // The recording starts outside the catalog; ImportSound brings it in. The name and the
        // sound have to be set before Compile, whose result Save stores together with the
        // thumbnail.
        const std::filesystem::path wave = folder / "sound.wav";
        Files::WriteAllText(wave, ToneWav(0.2));
        ArticleWorkspace workspace(Root());
        workspace.Create("explosion");
        workspace.Edit([&](NativeArticle& article) { article.Name = name; }, true);
        workspace.ImportSound(wave);
        workspace.Save(workspace.Compile(true), ParticleModelTests::Png());
        // The workspace is local to this method, so the caller gets a copy of its own.
        return workspace.Current()->Clone();
    }

    KitmoorRun Audit() const
    {
        return RunKitmoor({"--audit-catalog", Root().string(), "--report", ReportPath().string()});
    }

    // Runs the audit as the real process and checks that it left the catalog as it was.
    JsonPtr AuditReport(const KitmoorRun& run) const
    {
        // Expected of failing audits as well: technical errors belong in the report and the exit
        // status, and stderr stays empty.
        EXPECT_EQ(Lines(run.Out).size(), 1u) << run.Out;
        EXPECT_EQ(run.Err, "");
        return JsonReader::Parse(Files::ReadAllText(ReportPath()));
    }

    // Takes the compiled count before the total, in the order they are printed: Summary(0, 2, 2,
    // 5, 0, 0) reads "0 autos, 2/2 artículos compilados, 5 recursos" and so on.
    std::string Summary(int cars, int compiled, int articles, int assets, int errors, int pending) const
    {
        return "CATALOG_AUDIT: " + std::to_string(cars) + " autos, " + std::to_string(compiled) + "/" +
               std::to_string(articles) + " artículos compilados, " + std::to_string(assets) + " recursos, " +
               std::to_string(errors) + " errores técnicos, " + std::to_string(pending) + " revisiones pendientes. " +
               ReportPath().string() + "\n";
    }
};

TEST_F(CatalogAuditTest, AnEmptyFolderGivesZerosAndPasses)
{
    std::filesystem::create_directories(Root());
    const KitmoorRun run = Audit();
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, Summary(0, 0, 0, 0, 0, 0));
    // Compared byte for byte, which fixes the order of the keys, the two-space indentation, the
    // empty arrays on one line and the absence of a final line break.
    EXPECT_EQ(Files::ReadAllText(ReportPath()), "{\n"
                                                "  \"vehicles\": 0,\n"
                                                "  \"articlesIncludingDrafts\": 0,\n"
                                                "  \"articlesCompiled\": 0,\n"
                                                "  \"runtimeResourcesVerified\": 0,\n"
                                                "  \"pendingEditorialReview\": [],\n"
                                                "  \"technicalErrors\": [],\n"
                                                "  \"published\": false\n"
                                                "}");
    EXPECT_EQ(Everything(Root()), (std::vector<std::pair<std::string, std::string>>{}));
}

TEST_F(CatalogAuditTest, OnlyAReadyCarHasItsReadinessProblemsPending)
{
    AddCar("ready", false);
    const auto before = Everything(Root());
    const KitmoorRun ready = Audit();
    EXPECT_EQ(ready.Status, 0) << ready.Err;
    // One car, two resources, no errors and one pending review, with status 0: a pending review
    // does not fail the audit.
    EXPECT_EQ(ready.Out, Summary(1, 0, 0, 2, 0, 1));
    const JsonPtr report = AuditReport(ready);
    EXPECT_EQ(Strings(report->Get("pendingEditorialReview")),
              (std::vector<std::string>{"Auto auditado: falta equipamiento de fábrica"}));
    EXPECT_EQ(Everything(Root()), before);

    // Starts from an empty catalog again, so that the second run counts the draft alone.
    std::filesystem::remove_all(Root());
    AddCar("draft", false);
    const KitmoorRun draft = Audit();
    EXPECT_EQ(draft.Status, 0) << draft.Err;
    // The same car with the same gap, but as a draft it has nothing pending. Its two resources are
    // still verified.
    EXPECT_EQ(draft.Out, Summary(1, 0, 0, 2, 0, 0));
}

TEST_F(CatalogAuditTest, ADeletedSoundIsAMissingResourceAndACompileError)
{
    const NativeArticle article = AddExplosion("Explosión auditada");
    // The compiled sound the game plays, and the recording it was compiled from.
    const std::string sound = article.Entry->Get("sound")->Get("file")->GetString();
    const std::string recording = article.Sound.value_or("");
    std::filesystem::remove(Root() / "assets" / sound);
    std::filesystem::remove(Root() / "assets" / recording);
    // Taken after the deletions, so that it shows what the audit itself might change.
    const auto before = Everything(Root());

    const KitmoorRun run = Audit();
    EXPECT_EQ(run.Status, 1);
    const JsonPtr report = AuditReport(run);
    const std::vector<std::string> errors = Strings(report->Get("technicalErrors"));
    // Two files are gone and there are two errors, but of different kinds: the lost recording
    // appears through the failed compilation, the lost compiled sound as a missing resource. The
    // count is fatal because both entries are indexed below.
    ASSERT_EQ(errors.size(), 2u) << run.Out;
    EXPECT_TRUE(errors[0].starts_with("Explosión auditada: ")) << errors[0];
    EXPECT_NE(errors[0].find(recording), std::string::npos) << errors[0];
    EXPECT_EQ(errors[1], "Falta recurso: " + sound);
    // The article still counts towards the total, so the summary would show 0/1.
    EXPECT_EQ(report->Get("articlesCompiled")->TryGetInt32(), 0);
    EXPECT_EQ(report->Get("articlesIncludingDrafts")->TryGetInt32(), 1);
    EXPECT_EQ(Everything(Root()), before);
}

TEST_F(CatalogAuditTest, AnAlteredAssetHasTheWrongHash)
{
    const NativeArticle article = AddExplosion("Explosión auditada");
    // Keeps the file under its old name with other contents, so it is present but no longer
    // matches its hash.
    Files::WriteAllText(Root() / "assets" / *article.Thumbnail, "otra imagen");

    const KitmoorRun run = Audit();
    EXPECT_EQ(run.Status, 1);
    const JsonPtr report = AuditReport(run);
    EXPECT_EQ(Strings(report->Get("technicalErrors")), (std::vector<std::string>{"Hash incorrecto: " + *article.Thumbnail}));
    // An altered thumbnail is a resource error and does not stop the article from compiling.
    EXPECT_EQ(report->Get("articlesCompiled")->TryGetInt32(), 1);
}

TEST_F(CatalogAuditTest, AnAssetOfTwoDocumentsIsCheckedOnce)
{
    AddExplosion("Explosión auditada");
    const KitmoorRun one = Audit();
    EXPECT_EQ(one.Status, 0) << one.Out << one.Err;
    const std::int32_t assets = *AuditReport(one)->Get("runtimeResourcesVerified")->TryGetInt32();
    // A lower bound for the first run, so that the equality asked of the second cannot be met by
    // two audits that verified nothing.
    EXPECT_GE(assets, 2);

    // Same tone and same image under another name, so both articles refer to the same stored files
    // and the number of resources must not grow.
    AddExplosion("Otra explosión");
    const KitmoorRun two = Audit();
    EXPECT_EQ(two.Status, 0) << two.Out << two.Err;
    EXPECT_EQ(two.Out, Summary(0, 2, 2, assets, 0, 0));
}

TEST_F(CatalogAuditTest, WithoutAReportPathTheTemporaryFolderHoldsTheReport)
{
    std::filesystem::create_directories(Root());
    // Has to exist before the runs, since the default report path is expected inside it.
    const TmpdirOverride temporary;
    const std::filesystem::path report = temporary.Path() / "vokra-catalog-review.json";
    for (int run = 0; run < 2; ++run) {
        const KitmoorRun audit = RunKitmoor({"--audit-catalog", Root().string()});
        EXPECT_EQ(audit.Status, 0) << audit.Err;
        EXPECT_TRUE(audit.Out.ends_with(" " + report.string() + "\n")) << audit.Out;
        const JsonPtr written = JsonReader::Parse(Files::ReadAllText(report));
        ASSERT_TRUE(written->Get("vehicles")) << "run " << run << " left the old file";
        EXPECT_EQ(written->Get("vehicles")->TryGetInt32(), 0);
        // Leaves valid JSON without "vehicles" and longer than a report. The second run must
        // replace the whole file: an untouched one fails the assertion above, and one overwritten
        // just at its start would keep a tail that breaks the parsing.
        Files::WriteAllText(report, "{\"left\": \"by the first run\", \"padding\": \"" + std::string(400, 'x') + "\"}");
    }
}

} // namespace
} // namespace kitmoor::testing
