/*
 * Tests how a garage selection is saved to and loaded from a small JSON file holding the current
 * loadout and, under customizations, one remembered loadout per car. Save keeps the other cars'
 * loadouts already in the file and works under a lock beside it, which is why some tests run a
 * second process against the same path. Load and Personalizations are tolerant: unreadable content
 * gives defaults or an empty list, and the catalog passed to them replaces or drops ids it does
 * not know.
 */
#include "shared/catalog/GaragePreferences.h"

#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/StoreFiles.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/fixtures/ChildProcess.h"
#include "tests/fixtures/GarageTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace kitmoor::testing {
namespace {

class GaragePreferencesTest : public GarageTest {
protected:
    // Creates the folder but not the file: some tests write the file directly, and others depend
    // on it being absent.
    GaragePreferencesTest() { std::filesystem::create_directories(file.parent_path()); }

    std::filesystem::path file = folder / "prefs" / "VokraSpyreMonoGame" / "garage.json";
};

TEST_F(GaragePreferencesTest, DefaultFileIsUnderTheApplicationDataFolder)
{
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // The text is copied because setenv may invalidate the pointer getenv returned. Unset and
    // empty are different states, so the restore below goes by the pointer.
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    // An EXPECT, not an ASSERT: a failure must still reach the code that restores the variable for
    // later tests.
    EXPECT_EQ(GaragePreferences::DefaultFile(), folder / "config" / "VokraSpyreMonoGame" / "garage.json");
    if (previous)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(GaragePreferencesTest, SavesCompactlyAndReadsBack)
{
    const GarageCatalog catalog = Catalog();
    const GarageSelection chosen = catalog.Default().With(0, "car-b").With(1, "wheel-b");
    ASSERT_EQ(GaragePreferences::Save(chosen, file), GaragePreferences::SaveResult::Saved);
    EXPECT_EQ(GaragePreferences::Load(catalog, file), chosen);
    const std::string text = Files::ReadAllText(file);
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_EQ(text.rfind("{\"vehicle\":\"car-b\",\"wheel\":\"wheel-b\",", 0), 0u);
    // Nothing is left beside the file but its lock.
    EXPECT_EQ(Files::ListDirectory(file.parent_path()),
              (std::vector<std::filesystem::path>{file, file.string() + ".lock"}));
}

TEST_F(GaragePreferencesTest, SavesOfTwoCarsFromTwoProcessesAllSucceedAndKeepBothLoadouts)
{
    const GarageCatalog catalog = Catalog();
    // Each process saves its own car's loadout a hundred times, and reports the last wheel saved and
    // how many saves were not.
    const auto saveLoop = [&](const std::string& car) {
        std::string last;
        int unsaved = 0;
        for (int round = 0; round < 100; ++round) {
            // The wheels alternate, so round 99, the last, saves wheel-b; that is the wheel
            // expected in both reports below.
            const std::string wheel = round % 2 == 0 ? "wheel-a" : "wheel-b";
            if (GaragePreferences::Save(catalog.Default().With(0, car).With(1, wheel), file) ==
                GaragePreferences::SaveResult::Saved)
                last = wheel;
            else
                ++unsaved;
        }
        return std::to_string(unsaved) + " " + last;
    };
    ChildProcess other([&] { return saveLoop("car-b"); });
    const std::string mine = saveLoop("car-a");
    const std::string theirs = other.Wait();
    // A save that meets the other one's lock waits for it.
    ASSERT_EQ(mine, "0 wheel-b");
    ASSERT_EQ(theirs, "0 wheel-b");

    const JsonPtr document = JsonReader::Parse(Files::ReadAllText(file));
    const JsonNode* customizations = document->Get("customizations");
    ASSERT_NE(customizations, nullptr);
    ASSERT_NE(customizations->Get("car-a"), nullptr);
    ASSERT_NE(customizations->Get("car-b"), nullptr);
    // Both entries survive only if each save keeps what the other process wrote. Were the file
    // read before taking the lock, a save could write back an old document and drop the other
    // car's latest loadout.
    EXPECT_EQ(GaragePreferences::Parse(customizations->Get("car-a")).At(1), "wheel-b");
    EXPECT_EQ(GaragePreferences::Parse(customizations->Get("car-b")).At(1), "wheel-b");
}

struct HeldLockCase {
    // Becomes part of the test's name, so GoogleTest needs it to be unique and made of letters,
    // digits or underscores.
    const char* Name;
    // The other process lets the lock go by itself this long after taking it; never when zero.
    std::chrono::milliseconds Hold;
    GaragePreferences::SaveResult Expected;
};

class GaragePreferencesHeldLock : public GaragePreferencesTest, public ::testing::WithParamInterface<HeldLockCase> {
protected:
    // Waits for a marker file the other process writes; at most twenty seconds.
    static bool Appears(const std::filesystem::path& marker)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Looks once more, so a marker that arrived during the last sleep still counts.
        return std::filesystem::exists(marker);
    }
};

TEST_P(GaragePreferencesHeldLock, ASaveWaitsForAnotherWindowsLockAndReportsItBusyApartFromARefusal)
{
    const HeldLockCase& held = GetParam();
    const std::filesystem::path taken = folder / "taken";
    const std::filesystem::path release = folder / "release";
    ChildProcess other([&] {
        // The lock is taken before the marker is written, so the save below does not start until
        // the other process has had the lock. It is held until the lambda returns.
        const StoreLock lock(file);
        Files::WriteAllText(taken, "");
        if (held.Hold.count() > 0)
            std::this_thread::sleep_for(held.Hold);
        else
            Appears(release);
        return std::string("released");
    });
    ASSERT_TRUE(Appears(taken));
    const GarageCatalog catalog = Catalog();
    // With a hold of 100 ms Save outlasts the lock and succeeds. In the other case it has to give
    // up within the child's twenty seconds, or the lock would come free and the result would not
    // be Busy.
    const GaragePreferences::SaveResult result = GaragePreferences::Save(catalog.Default().With(0, "car-b"), file);
    // Written before Wait, since the child in the second case is still watching for it and would
    // otherwise keep this process waiting until its own limit.
    Files::WriteAllText(release, "");
    EXPECT_EQ(other.Wait(), "released");

    EXPECT_EQ(result, held.Expected);
    if (held.Expected == GaragePreferences::SaveResult::Saved)
        EXPECT_EQ(GaragePreferences::Load(catalog, file).Vehicle, "car-b");
    else
        EXPECT_FALSE(std::filesystem::exists(file));
}

INSTANTIATE_TEST_SUITE_P(
    Holds, GaragePreferencesHeldLock,
    ::testing::Values(HeldLockCase{"ReleasedSoon", std::chrono::milliseconds(100), GaragePreferences::SaveResult::Saved},
                      HeldLockCase{"NeverReleased", std::chrono::milliseconds(0), GaragePreferences::SaveResult::Busy}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(GaragePreferencesTest, LoadSweepsOnlyOldTemporariesOfItsOwnFile)
{
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    const std::filesystem::path mine = file.string() + ".0123456789abcdef0123456789abcdef.tmp";
    // Same folder, same age and same kind of name, but belonging to audio.json, so the file name
    // in front is what spares it.
    const std::filesystem::path other = file.parent_path() / "audio.json.0123456789abcdef0123456789abcdef.tmp";
    for (const std::filesystem::path& path : {mine, other}) {
        Files::WriteAllText(path, "{");
        // The time is set after the write, which would otherwise make the file new again.
        std::filesystem::last_write_time(path, old);
    }
    GaragePreferences::Load(Catalog(), file);
    EXPECT_FALSE(std::filesystem::exists(mine));
    EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(GaragePreferencesTest, DamagedOrMissingFilesGiveTheDefaults)
{
    const GarageCatalog catalog = Catalog();
    EXPECT_EQ(GaragePreferences::Load(catalog, file), catalog.Default());
    EXPECT_TRUE(GaragePreferences::Personalizations(catalog, file).empty());
    EXPECT_EQ(GaragePreferences::Load(catalog, folder / "nowhere" / "garage.json"), catalog.Default());

    // Some of these fail to parse; others are valid JSON of the wrong shape, such as an array or a
    // number for the car. Neither kind may throw.
    const char* texts[] = {"null", "{\"vehicle\": ", "[1, 2]", "{\"vehicle\": 5}", "\"text\"", ""};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Files::WriteAllText(file, text);
        EXPECT_EQ(GaragePreferences::Load(catalog, file), catalog.Default());
        EXPECT_TRUE(GaragePreferences::Personalizations(catalog, file).empty());
    }

    // A damaged list of remembered loadouts loses them all but not the current loadout.
    Files::WriteAllText(file, R"({"vehicle":"car-b","customizations":[]})");
    EXPECT_EQ(GaragePreferences::Load(catalog, file).Vehicle, "car-b");
    EXPECT_TRUE(GaragePreferences::Personalizations(catalog, file).empty());
}

TEST_F(GaragePreferencesTest, UnknownItemsAreNormalized)
{
    const GarageCatalog catalog = Catalog();
    // Three ways for a slot to lack a usable id: unknown, null and absent. Each falls back alone,
    // so car-b is kept.
    Files::WriteAllText(file, R"({"vehicle":"car-b","wheel":"gone","cannon":null})");
    EXPECT_EQ(GaragePreferences::Load(catalog, file), catalog.Default().With(0, "car-b"));
}

TEST_F(GaragePreferencesTest, RemembersOneLoadoutPerCarInFirstSavedOrder)
{
    const GarageCatalog catalog = Catalog();
    const GarageSelection a1 = catalog.Default().With(0, "car-a").With(1, "wheel-b");
    const GarageSelection b = catalog.Default().With(0, "car-b");
    const GarageSelection a2 = catalog.Default().With(0, "car-a");
    // Saving car-a a second time updates its entry in place: the order stays car-a, car-b although
    // car-a was saved last.
    for (const GarageSelection& selection : {a1, b, a2})
        ASSERT_EQ(GaragePreferences::Save(selection, file), GaragePreferences::SaveResult::Saved);

    const JsonPtr document = JsonReader::Parse(Files::ReadAllText(file));
    const JsonNode& customizations = *document->Get("customizations");
    ASSERT_EQ(customizations.Count(), 2u);
    EXPECT_EQ(customizations.Members()[0].Name, "car-a");
    EXPECT_EQ(customizations.Members()[1].Name, "car-b");
    EXPECT_EQ(GaragePreferences::Parse(customizations.Get("car-a")), a2);
    EXPECT_EQ(document->Members().back().Name, "customizations");
    EXPECT_EQ(GaragePreferences::Load(catalog, file), a2);

    const std::vector<GarageSelection> remembered = GaragePreferences::Personalizations(catalog, file);
    EXPECT_EQ(remembered, (std::vector<GarageSelection>{a2, b}));
}

TEST_F(GaragePreferencesTest, ForgetsCarsTheCatalogNoLongerHasAndKeepsCurrentLoadoutLast)
{
    const GarageCatalog catalog = Catalog();
    // The remembered car-b loadout has wheel-b while the current one has the default wheel. The
    // file is built by hand since Save writes the same loadout to both places. The current one has
    // to win, and the retired car is dropped because the catalog does not know it.
    const GarageSelection stale = catalog.Default().With(0, "car-b").With(1, "wheel-b");
    JsonPtr customizations = JsonNode::Object();
    customizations->Set("retired", GaragePreferences::Json(catalog.Default().With(0, "retired")));
    customizations->Set("car-b", GaragePreferences::Json(stale));
    JsonPtr document = GaragePreferences::Json(catalog.Default().With(0, "car-b"));
    document->Set("customizations", std::move(customizations));
    Files::WriteAllText(file, JsonWriter::Compact(document.get()));

    EXPECT_EQ(GaragePreferences::Personalizations(catalog, file),
              (std::vector<GarageSelection>{catalog.Default().With(0, "car-b")}));
}

TEST_F(GaragePreferencesTest, SaveOverADamagedFileStartsAfreshAndARefusalIsRefused)
{
    Files::WriteAllText(file, "{broken");
    const GarageCatalog catalog = Catalog();
    ASSERT_EQ(GaragePreferences::Save(catalog.Default(), file), GaragePreferences::SaveResult::Saved);
    EXPECT_EQ(GaragePreferences::Personalizations(catalog, file), (std::vector<GarageSelection>{catalog.Default()}));

    // A file where the folder should be.
    Files::WriteAllText(folder / "blocker", "x");
    // blocker is a regular file, so the folder cannot be made. That is reported as Refused, apart
    // from Busy, which means the lock was not obtained in time.
    EXPECT_EQ(GaragePreferences::Save(catalog.Default(), folder / "blocker" / "garage.json"),
              GaragePreferences::SaveResult::Refused);
}

} // namespace
} // namespace kitmoor::testing
