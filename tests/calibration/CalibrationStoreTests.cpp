/*
 * Tests where CalibrationStore keeps its files and how Load and Save behave on real temporary
 * folders. Load answers in three ways, with a calibration, a status text and a line on standard
 * output, and LoadCapturing collects them for comparison. A missing draft quietly gives the base,
 * while an unreadable or mismatched one gives the base plus an error line. The FailingSave tests
 * first save a good file, then make a second save fail and check that the first is still there
 * byte for byte.
 */
#include "shared/catalog/CalibrationStore.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonWriter.h"
#include "tests/calibration/CalibrationSamples.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

namespace fs = std::filesystem;
using testing::SampleCalibration;
using testing::TempFolder;

// The status texts are compared whole, so a change to the wording in the store has to be made here
// as well.
const std::string NoDraft = "BASE DEL CATALOGO / SIN BORRADOR GUARDADO";
const std::string Loaded = "BORRADOR LOCAL CARGADO";
const std::string LoadFailed = "NO SE PUDO CARGAR / SE USA LA BASE";
const std::string Saved = "GUARDADO / SE USA EN PARTIDAS OFFLINE NUEVAS";
const std::string SaveFailed = "NO SE PUDO GUARDAR / BORRADOR EN MEMORIA";

// Returns bare names, so the expected lists do not depend on where the temporary folder is.
// Comparing the whole list also reveals any extra file left by a save.
std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::path& entry : Files::ListDirectory(folder)) names.push_back(entry.filename().string());
    return names;
}

// Load, with what it printed on standard output.
struct LoadResult {
    VehicleCalibration Calibration;
    std::string Status;
    std::string Output;
};

LoadResult LoadCapturing(const CalibrationStore& store, const VehicleCalibration& base)
{
    // Not a text of the store, so a Load that leaves the status untouched fails the comparison.
    std::string status = "unset";
    ::testing::internal::CaptureStdout();
    // Must run between starting and reading the capture. An exception here would leave the capture
    // open, and gtest allows one at a time, so the test with an invalid base calls Load directly.
    VehicleCalibration calibration = store.Load(base, status);
    return {std::move(calibration), status, ::testing::internal::GetCapturedStdout()};
}

TEST(CalibrationStore, DefaultDirectoryIsUnderTheApplicationDataFolder)
{
    // Fixes the base of the path, which would otherwise depend on the machine running the test.
    testing::ScopedEnvironment config("XDG_CONFIG_HOME", "/srv/config");
    EXPECT_EQ(CalibrationStore::DefaultDirectory(), fs::path("/srv/config/VokraSpyreMonoGame/workspace/vehicles"));
    EXPECT_EQ(CalibrationStore().Folder(), CalibrationStore::DefaultDirectory());
    EXPECT_EQ(CalibrationStore(fs::path("/x")).Folder(), fs::path("/x"));
}

TEST(CalibrationStore, FilePathValidatesFirst)
{
    const CalibrationStore store(fs::path("/work/cars"));
    EXPECT_EQ(store.FilePath(SampleCalibration()), fs::path("/work/cars/vokra-test_01.json"));
    VehicleCalibration escaping = SampleCalibration();
    // The id becomes the file name, so one with dots and slashes must be refused before a path is
    // built from it; joined as it stands it would lead out of the folder.
    escaping.VehicleId = "../../etc/passwd";
    EXPECT_EQ(testing::InvalidDataMessage([&] { store.FilePath(escaping); }), "Identidad de auto invalida");
}

TEST(CalibrationStore, MissingFolderGivesTheBaseQuietly)
{
    TempFolder temp;
    const CalibrationStore store(temp / "not" / "there");
    // A missing folder is the normal case before the first save, so it has its own status and
    // prints nothing, unlike the cases in BrokenFiles.
    const LoadResult result = LoadCapturing(store, SampleCalibration());
    EXPECT_EQ(result.Calibration, SampleCalibration());
    EXPECT_EQ(result.Status, NoDraft);
    EXPECT_EQ(result.Output, "");
}

TEST(CalibrationStore, SaveCreatesTheFolderAndLoadReadsItBack)
{
    TempFolder temp;
    const CalibrationStore store(temp / "workspace" / "vehicles");
    // Field 31 is the red of the body, so this change also gives the record a body. Without one
    // the file would read back with the default body and not equal what was saved.
    const VehicleCalibration edited = SampleCalibration().Change(0, 0.25f).Change(31, -0.5f);

    std::string status;
    ASSERT_TRUE(store.Save(edited, status));
    EXPECT_EQ(status, Saved);
    // A single entry means that no temporary file stays beside the saved one.
    EXPECT_EQ(Entries(store.Folder()), std::vector<std::string>{"vokra-test_01.json"});
    const std::string text = Files::ReadAllText(store.Folder() / "vokra-test_01.json");
    EXPECT_EQ(text, JsonWriter::Indented(edited.Json().get()));
    EXPECT_TRUE(text.starts_with("{\n  \"schema\": \"vokra-spyre-vehicle-calibration@4\",\n")) << text;

    // The base is the unedited sample, so the edits can only have come from the file.
    const LoadResult result = LoadCapturing(store, SampleCalibration());
    EXPECT_EQ(result.Calibration, edited);
    EXPECT_EQ(result.Status, Loaded);
    EXPECT_EQ(result.Output, "");
}

TEST(CalibrationStore, AFileWithoutARigTakesTheBaseRig)
{
    TempFolder temp;
    const CalibrationStore store(temp.Path());
    VehicleCalibration bare = SampleCalibration().Change(1, 0.1f);
    bare.Rig.reset();
    Files::WriteAllText(temp / "vokra-test_01.json", JsonWriter::Indented(bare.Json().get()));

    VehicleCalibration base = SampleCalibration();
    // Makes the base's rig differ from the sample's, so the expected rig can come only from the
    // base given to Load.
    base.Rig->Front.Z = -2.0f;
    const LoadResult result = LoadCapturing(store, base);
    VehicleCalibration expected = bare;
    expected.Rig = base.Rig;
    expected.Body = BodyCalibration{}; // a document always has a body
    EXPECT_EQ(result.Calibration, expected);
    EXPECT_EQ(result.Status, Loaded);
}

// Make puts something unloadable at the given path, and Line is the complete output expected from
// Load, newline included.
struct BrokenFile {
    const char* Name;
    std::function<void(const fs::path& file)> Make;
    std::string Line;
};

// Writes the edited record without validating it, which allows well-formed JSON that holds a bad
// or mismatched value.
void WriteSample(const fs::path& file, const std::function<void(VehicleCalibration&)>& edit)
{
    VehicleCalibration calibration = SampleCalibration();
    edit(calibration);
    Files::WriteAllText(file, JsonWriter::Indented(calibration.Json().get()));
}

// The first rows fail while being read as a calibration. The hash, release and car rows hold
// records that are valid by themselves but do not belong to the base; the file name still matches,
// so Load has to compare the content. The folder cannot be read at all, hence IoError instead of
// InvalidDataError.
const BrokenFile BrokenFiles[] = {
    {"not JSON", [](const fs::path& f) { Files::WriteAllText(f, "{\"schema\": \"vokra"); }, "CALIBRATION_LOAD: InvalidDataError\n"},
    {"empty", [](const fs::path& f) { Files::WriteAllText(f, ""); }, "CALIBRATION_LOAD: InvalidDataError\n"},
    {"JSON null", [](const fs::path& f) { Files::WriteAllText(f, "null"); }, "CALIBRATION_LOAD: InvalidDataError\n"},
    {"unknown schema", [](const fs::path& f) { Files::WriteAllText(f, R"({"schema":"vokra-spyre-vehicle-calibration@9"})"); },
     "CALIBRATION_LOAD: InvalidDataError\n"},
    {"missing member", [](const fs::path& f) { Files::WriteAllText(f, R"({"schema":"vokra-spyre-vehicle-calibration@4"})"); },
     "CALIBRATION_LOAD: InvalidDataError\n"},
    {"another source hash", [](const fs::path& f) { WriteSample(f, [](VehicleCalibration& c) { c.SourceHash[0] = 'f'; }); },
     "CALIBRATION_LOAD: InvalidDataError\n"},
    {"another release", [](const fs::path& f) { WriteSample(f, [](VehicleCalibration& c) { c.SourceRelease = 8; }); },
     "CALIBRATION_LOAD: InvalidDataError\n"},
    {"another car", [](const fs::path& f) { WriteSample(f, [](VehicleCalibration& c) { c.VehicleId = "other"; }); },
     "CALIBRATION_LOAD: InvalidDataError\n"},
    {"out of range", [](const fs::path& f) { WriteSample(f, [](VehicleCalibration& c) { c.Radius = 7.0f; }); },
     "CALIBRATION_LOAD: InvalidDataError\n"},
    {"a folder in its place", [](const fs::path& f) { fs::create_directory(f); }, "CALIBRATION_LOAD: IoError\n"},
};

TEST(CalibrationStore, ABrokenFileFallsBackToTheBaseAndStays)
{
    for (const BrokenFile& c : BrokenFiles) {
        TempFolder temp;
        const CalibrationStore store(temp.Path());
        const fs::path file = temp / "vokra-test_01.json";
        c.Make(file);
        // The row with a folder has no text to read, so its content comparison is skipped below as
        // well.
        const std::string before = fs::is_regular_file(file) ? Files::ReadAllText(file) : "";

        const LoadResult result = LoadCapturing(store, SampleCalibration());
        EXPECT_EQ(result.Calibration, SampleCalibration()) << c.Name;
        EXPECT_EQ(result.Status, LoadFailed) << c.Name;
        EXPECT_EQ(result.Output, c.Line) << c.Name;
        // Load must leave a rejected draft in place, neither deleting nor replacing it.
        ASSERT_TRUE(fs::exists(file)) << c.Name;
        if (fs::is_regular_file(file)) {
            EXPECT_EQ(Files::ReadAllText(file), before) << c.Name;
        }
    }
}

TEST(CalibrationStore, AnInvalidBaseFailsLoad)
{
    TempFolder temp;
    const CalibrationStore store(temp.Path());
    VehicleCalibration base = SampleCalibration();
    // The base is what Load falls back to. When it is itself invalid there is nothing to return,
    // so the error reaches the caller instead of becoming a status.
    base.SourceRelease = 0;
    std::string status = "unset";
    EXPECT_EQ(testing::InvalidDataMessage([&] { store.Load(base, status); }), "Identidad de auto invalida");
}

// Starts each test with a good file on disk and a copy of its bytes, so that a failed save can be
// compared with the state before it.
class FailingSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string status;
        // A fatal failure in SetUp makes gtest skip the test body, which would have no old file to
        // compare.
        ASSERT_TRUE(store.Save(SampleCalibration(), status));
        before = Files::ReadAllBytes(file);
    }
    // The hook is static and would outlive the test. TearDown also runs after a failed assertion,
    // so later saves do not inherit it.
    void TearDown() override { Files::SetAtomicSaveHookForTesting({}); }

    void ExpectOldFileKept()
    {
        EXPECT_EQ(Files::ReadAllBytes(file), before);
        EXPECT_EQ(Entries(temp.Path()), std::vector<std::string>{"vokra-test_01.json"});
    }

    // Declared first because the next two members are initialised from it, in order of
    // declaration.
    TempFolder temp;
    CalibrationStore store{temp.Path()};
    fs::path file = temp / "vokra-test_01.json";
    std::vector<std::uint8_t> before;
};

TEST_F(FailingSave, AWriteFailureLeavesTheOldFileByteIdentical)
{
    // Save must turn this exception into false and a status instead of letting it through.
    Files::SetAtomicSaveHookForTesting([](const fs::path&) { throw IoError("disk full"); });
    std::string status;
    EXPECT_FALSE(store.Save(SampleCalibration().Change(2, -1.0f), status));
    EXPECT_EQ(status, SaveFailed);
    ExpectOldFileKept();
}

TEST_F(FailingSave, AnInvalidCalibrationIsNotWritten)
{
    VehicleCalibration invalid = SampleCalibration();
    // Far out of range, so validation refuses it; the caller sees the same status as for a disk
    // error.
    invalid.Size.Y = 99.0f;
    std::string status;
    EXPECT_FALSE(store.Save(invalid, status));
    EXPECT_EQ(status, SaveFailed);
    ExpectOldFileKept();
}

TEST_F(FailingSave, AFolderThatCannotBeMadeFails)
{
    // The parent is a regular file, so the folder cannot be created whatever permissions the test
    // runs with.
    const CalibrationStore blocked(file / "below");
    std::string status;
    EXPECT_FALSE(blocked.Save(SampleCalibration(), status));
    EXPECT_EQ(status, SaveFailed);
    ExpectOldFileKept();
}

} // namespace
} // namespace kitmoor
