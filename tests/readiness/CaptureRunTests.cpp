/*
 * Runs the built editor as a child process and judges it by its exit code, its output and the
 * files it leaves. The fixture writes a small catalog to a temporary folder, and Run starts a
 * capture that leaves images and review.json. Acceptance tests pass such a list back as approved
 * and check whether the items are saved or refused. The catalog on disk is the only state shared
 * with the child, so edits must be written before the next run. The last test runs the built-in
 * readiness check instead.
 */
#include "editor/vehicle/EditorWorkspace.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/fixtures/ProgramRun.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* NitroId = "article-chispa";

// The real editor's capture and acceptance runs over a workspace of one local car and one nitro
// article, both marked ready.
class CaptureRunTest : public ::testing::Test {
protected:
    CaptureRunTest()
    {
        CatalogData::SetDefaultPathForTesting(fs::path(KITMOOR_RUNTIME_CONTENT));
        // Handed to the child as HOME, so the folder is made beforehand.
        fs::create_directories(folder / "home");
        EditorWorkspace workspace(Workspace(), true);
        carId = workspace.DuplicateVehicle();
        // This is a copy, so the new status counts only once the car is written to the store
        // below.
        LocalVehicle car = *workspace.Catalog().LocalVehicleOf(carId);
        car.Status = "ready";
        const LocalCatalogStore store = Store();
        // The duplicate's draft is the copy the workspace reads.
        store.Write(store.ItemPath(carId, "items"), car);
        store.Draft(car);
        carName = car.Name;

        NativeArticle nitro;
        nitro.Id = NitroId;
        nitro.Kind = "nitro";
        nitro.Name = "Chispa";
        nitro.Status = "ready";
        // The nitro gets this one emitter with default fields, and the capture test expects its
        // particle count to be above zero.
        nitro.Emitters->Push(ArticleKinds::Defaults(ArticleKinds::EmitterFields()));
        WriteArticle(nitro);
    }

    fs::path Workspace() const { return folder / "ws"; }
    fs::path Shots() const { return folder / "shots"; }
    // Built anew on each call, over the catalog folder inside the workspace that the child is
    // given.
    LocalCatalogStore Store() const { return LocalCatalogStore(Workspace() / "catalog"); }

    void WriteArticle(const NativeArticle& article) const
    {
        const ArticleStore store(Store());
        store.Write(store.PathFor(article.Id.value_or(""), "articles"), article);
    }

    NativeArticle Nitro() const
    {
        // Reads the articles back from the store, so a test sees what the child process saved. A
        // missing nitro throws, which GoogleTest reports as a failure.
        for (NativeArticle& article : ArticleStore(Store()).Load(true))
            if (article.Id == NitroId) return std::move(article);
        throw std::runtime_error("the nitro is gone");
    }

    // The extra arguments follow the common ones, so a test names only what it adds. The null
    // audio driver lets the run work without a sound device, and HOME points into the temporary
    // folder to keep the user's own settings out of the result.
    ProgramResult Run(std::vector<std::string> extra) const
    {
        std::vector<std::string> arguments = {"--capture-catalog", "--capture", (Shots() / "review.png").string(),
                                              "--workspace", Workspace().string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return RunProgram(KITMOOR_EXECUTABLE, arguments,
                          {{"ALSOFT_DRIVERS", "null"}, {"HOME", (folder / "home").string()},
                           {"XDG_CONFIG_HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}},
                          folder.Path(), 600);
    }

    // Looks at DISPLAY alone, so a session that does not set it counts as having no display.
    static bool HasDisplay() { return std::getenv("DISPLAY") != nullptr; }

    JsonPtr Review() const { return JsonReader::Parse(Files::ReadAllText(Shots() / "review.json")); }

    // An approved file of the given text.
    std::string Approved(const std::string& text) const
    {
        // The name is fixed, so each call replaces the file of the call before; use one approved
        // file at a time.
        const fs::path file = folder / "approved.json";
        Files::WriteAllText(file, text);
        return file.string();
    }

    TempFolder folder;
    std::string carId;
    std::string carName;
};

// A macro, because GTEST_SKIP returns from the function it stands in. Inside a helper it would
// leave only the helper, and the test would go on.
#define DISPLAY_OR_SKIP()                                                                                        \
    if (!HasDisplay()) GTEST_SKIP() << "No display to open a window on"

TEST_F(CaptureRunTest, CapturesEveryItemAndWritesTheReview)
{
    DISPLAY_OR_SKIP();
    const ProgramResult first = Run({});
    ASSERT_EQ(first.ExitCode, 0) << first.Out << first.Err;
    EXPECT_NE(first.Out.find("CATALOG_CAPTURE_PASS: 2 captures; 0 approved items saved."), std::string::npos) << first.Out;
    const JsonPtr review = Review();
    ASSERT_TRUE(review->IsArray());
    // Stops the test here if the count is wrong, since the lines below index both entries.
    ASSERT_EQ(review->Count(), 2u);
    const JsonNode& car = *review->At(0);
    const JsonNode& nitro = *review->At(1);
    EXPECT_EQ(car.Get("id")->GetString(), carId);
    EXPECT_EQ(car.Get("kind")->GetString(), "vehicle");
    // Image names are a three-digit catalog index, a dash and the kind.
    EXPECT_EQ(car.Get("image")->GetString(), "000-vehicle");
    EXPECT_EQ(car.Get("particles")->TryGetInt32(), 0);
    EXPECT_EQ(nitro.Get("id")->GetString(), NitroId);
    EXPECT_EQ(nitro.Get("name")->GetString(), "Chispa");
    EXPECT_EQ(nitro.Get("image")->GetString(), "001-nitro");
    ASSERT_NE(nitro.Get("particles"), nullptr);
    // A missing number becomes 0 and fails the check, instead of reading an empty optional.
    EXPECT_GT(nitro.Get("particles")->TryGetInt32().value_or(0), 0);
    EXPECT_EQ(nitro.Get("hash")->GetString().size(), 64u);
    std::vector<std::string> members;
    for (const JsonMember& member : car.Members()) members.push_back(member.Name);
    // The order of the members is compared too, not just their presence.
    EXPECT_EQ(members, (std::vector<std::string>{"id", "name", "kind", "image", "hash", "particles"}));
    for (const char* shot : {"review-000-vehicle.png", "review-001-nitro.png", "review-001-nitro-late.png"})
        EXPECT_TRUE(fs::is_regular_file(Shots() / shot)) << shot;
    // Three images and review.json; a stray file would make it five.
    EXPECT_EQ(std::distance(fs::directory_iterator(Shots()), fs::directory_iterator()), 4);
    const std::string text = Files::ReadAllText(Shots() / "review.json");
    // The file must not begin with a UTF-8 byte order mark.
    EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF"));

    // A second run names and hashes every item alike.
    const ProgramResult second = Run({});
    ASSERT_EQ(second.ExitCode, 0) << second.Err;
    // Comparing the whole text also covers the order of items and the particle counts, so these
    // must not vary between runs.
    EXPECT_EQ(Files::ReadAllText(Shots() / "review.json"), text);
}

TEST_F(CaptureRunTest, KindsLimitTheCapturesAndKeepTheIndexes)
{
    DISPLAY_OR_SKIP();
    // The workspace has no engine, and naming a kind without items is not an error. The nitro
    // keeps index 001 although it is the only capture, so image names stay the same with or
    // without a filter.
    const ProgramResult run = Run({"--capture-kinds", "nitro,engine"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("CATALOG_CAPTURE_PASS: 1 captures; 0 approved items saved."), std::string::npos);
    const JsonPtr review = Review();
    ASSERT_EQ(review->Count(), 1u);
    EXPECT_EQ(review->At(0)->Get("image")->GetString(), "001-nitro");
    EXPECT_FALSE(fs::exists(Shots() / "review-000-vehicle.png"));
}

TEST_F(CaptureRunTest, AcceptanceSavesTheApprovedItemsAndRefusesChangedOnes)
{
    DISPLAY_OR_SKIP();
    ASSERT_EQ(Run({}).ExitCode, 0);
    const std::string approved = (folder / "approved-all.json").string();
    // Kept aside because later runs write review.json again; the accepting run leaves it empty.
    fs::copy_file(Shots() / "review.json", approved);

    // One edit of the nitro after the review, accepted alone so that the car stays as reviewed.
    NativeArticle edited = Nitro();
    // Cloned before the edit, so the untouched version can be written back later.
    const NativeArticle original = edited.Clone();
    edited.Audio->Set("volume", 0.25f);
    WriteArticle(edited);
    JsonPtr nitroOnly = JsonNode::Array();
    // Taken from the first run's review, so its hash is that of the nitro before the edit. Nothing
    // may run between that capture and this line.
    nitroOnly->Push(Review()->At(1)->Clone());
    const ProgramResult changed = Run({"--accept-reviewed-catalog", Approved(JsonWriter::Indented(nitroOnly.get()))});
    EXPECT_NE(changed.ExitCode, 0);
    EXPECT_NE(changed.Err.find("Cambió desde la revisión: Chispa"), std::string::npos) << changed.Err;

    // With the old content back, the hash recorded in the review fits again and the same approved
    // list is accepted.
    WriteArticle(original);
    const ProgramResult accepted = Run({"--accept-reviewed-catalog", approved});
    ASSERT_EQ(accepted.ExitCode, 0) << accepted.Out << accepted.Err;
    EXPECT_NE(accepted.Out.find("CATALOG_REVIEW_SAVED: " + carId), std::string::npos);
    EXPECT_NE(accepted.Out.find(std::string("CATALOG_REVIEW_SAVED: ") + NitroId), std::string::npos);
    EXPECT_NE(accepted.Out.find("CATALOG_CAPTURE_PASS: 0 captures; 2 approved items saved."), std::string::npos);
    // Accepting takes no captures, so the new review is an empty array.
    EXPECT_EQ(Review()->Count(), 0u);
    EXPECT_TRUE(Nitro().PresentationReview.has_value());
    // Read back from the store, to show that the review marks and the thumbnail reached the disk.
    const std::vector<LocalVehicle> cars = Store().Load(true);
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_TRUE(cars.front().EquipmentReview.has_value());
    EXPECT_TRUE(cars.front().Thumbnail.has_value());
}

TEST_F(CaptureRunTest, AcceptanceRefusesAnItemNoLongerReady)
{
    DISPLAY_OR_SKIP();
    NativeArticle draft = Nitro();
    draft.Status = "draft";
    WriteArticle(draft);
    // The draft is written before this capture, so the review describes the draft itself and
    // nothing changes afterwards. The refusal is therefore due to the status, though the message
    // is the one used for an edited item.
    ASSERT_EQ(Run({"--capture-kinds", "nitro"}).ExitCode, 0);
    const ProgramResult run = Run({"--accept-reviewed-catalog", (Shots() / "review.json").string()});
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_NE(run.Err.find("Cambió desde la revisión: Chispa"), std::string::npos) << run.Err;
}

TEST_F(CaptureRunTest, AcceptanceRefusesBadApprovedFiles)
{
    DISPLAY_OR_SKIP();
    struct Case {
        std::string Text;
        const char* Message;
    };
    // In turn: an object in place of an array, the same ID twice, an entry without a hash, and an
    // ID the catalog does not have. The list must be sound in form before its IDs are looked up.
    const Case cases[] = {
        {R"({"id": "x", "hash": "y"})", "no es un arreglo JSON"},
        {R"([{"id": "a", "hash": "1"}, {"id": "a", "hash": "2"}])", "repite el ID a"},
        {R"([{"id": "a"}])", "necesita \"id\" y \"hash\""},
        {R"([{"id": "article-gone", "hash": "1"}])", "Hay IDs aprobados ausentes del catálogo."},
    };
    for (const Case& c : cases) {
        const ProgramResult run = Run({"--accept-reviewed-catalog", Approved(c.Text)});
        EXPECT_NE(run.ExitCode, 0) << c.Text;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << c.Text << "\n" << run.Err;
    }
}

} // namespace
} // namespace kitmoor::testing

namespace kitmoor::testing {
namespace {

// Has no display check, so unlike the capture tests it is not skipped on a machine without one.
TEST(ReadinessSuiteRunTest, PassesAndLeavesNoTemporaryFolder)
{
    const TempFolder folder;
    const std::filesystem::path temporary = folder / "tmp";
    // Created before the run, because the child gets it as TMPDIR. Having it apart from the
    // system's folder means anything found there afterwards was left by this run.
    std::filesystem::create_directories(temporary);
    const ProgramResult run = RunProgram(KITMOOR_EXECUTABLE, {"--readiness-test"},
                                         {{"TMPDIR", temporary.string()}, {"ALSOFT_DRIVERS", "null"}}, folder.Path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find("READINESS_PASS: all article categories, resolved/reopened issues, equipment review, "
                           "dependency scope, dirty/saved/conflict/unknown/published distinctions."),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

} // namespace
} // namespace kitmoor::testing
