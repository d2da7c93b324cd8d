/*
 * Runs competing savers, a deleter and killed writers against one store from separate processes,
 * then uses the version numbers to show that no save reported as done was lost. Each process hands
 * its results back as text, which the parent parses into numbers. The later tests plant temporary
 * files with chosen names and ages and check which ones the stores sweep. Opening a store already
 * sweeps, so those files are planted before the store is built, except where the sweep made by a
 * save is under test.
 */
#include "tests/stores/StoreSamples.h"

#include "shared/catalog/CalibrationStore.h"
#include "shared/catalog/StoreFiles.h"
#include "tests/fixtures/ChildProcess.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>
#include <thread>

namespace kitmoor {
namespace {

using testing::ChildProcess;
using testing::SampleArticle;
using testing::SampleVehicle;

// Successful saves each process makes, and the attempts it may take to get them.
constexpr int Saves = 100;
// A bound on the retry loops: with the 200 microsecond pause, 20000 refusals take at least 4
// seconds and then end in a wrong count, so a lock that is never released fails the test instead
// of hanging it.
constexpr int Attempts = 20000;

// A refused window tries again a little later, as a user would.
void Pause() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

// Two editor windows, each the same work in its own process.
std::pair<std::string, std::string> InTwoProcesses(const std::function<std::string()>& work)
{
    // The child is started first, so both run the work at the same time; Wait is called only after
    // this process has finished its own share.
    ChildProcess other(work);
    std::string mine = work();
    return {std::move(mine), other.Wait()};
}

std::vector<int> Numbers(const std::string& text)
{
    std::vector<int> numbers;
    std::istringstream stream(text);
    // Reading stops at the first thing that isn't a number. Empty text gives an empty list, on
    // which a caller's at(0) throws and fails the test.
    for (int number; stream >> number;) numbers.push_back(number);
    return numbers;
}

class ConcurrentSaveTest : public ::testing::Test {
protected:
    testing::TempFolder temp;
    LocalCatalogStore store{temp / "workspace" / "catalog"};

    LocalVehicle StoredCar(const std::string& id)
    {
        // The mesh bytes include the id, so each car gets a mesh of its own, while the texture
        // bytes are the same for all.
        return SampleVehicle(id, store.Put(std::string("mesh of ") + id, ".mesh"), {store.Put("texture", ".png")});
    }

    std::int32_t StoredVersion(const std::filesystem::path& path)
    {
        // Stays 0 when there is no file to read yet, which is just the version a first save has to
        // carry.
        std::int32_t version = 0;
        StoreFiles::Unreadable([&] { version = LocalVehicle::Parse(Files::ReadAllText(path)).Version; });
        return version;
    }
};

TEST_F(ConcurrentSaveTest, EveryCarSaveReportedAsDoneCountsOnce)
{
    const LocalVehicle car = StoredCar("shared-car");
    const std::filesystem::path path = store.ItemPath(car.Id, "items");
    const auto [mine, theirs] = InTwoProcesses([&] {
        int saved = 0;
        for (int round = 0; saved < Saves && round < Attempts; ++round) {
            LocalVehicle edited = car;
            // The version is read outside any lock, so the other process may save between this
            // line and the Save. That save is then refused as stale, and the loop tries again with
            // a fresh version.
            edited.Version = StoredVersion(path);
            try {
                store.Save(edited, testing::Png);
                ++saved;
            } catch (const IoError&) {
                // Stale or in use: the other window got there first.
                Pause();
            }
        }
        return std::to_string(saved);
    });

    EXPECT_EQ(Numbers(mine).at(0), Saves);
    EXPECT_EQ(Numbers(theirs).at(0), Saves);
    // Every accepted save adds exactly one, starting from 0, so two times 100 saves must end at
    // 200. If both processes were ever let through from the same version, the total would fall
    // short.
    EXPECT_EQ(StoredVersion(path), 2 * Saves);
}

TEST_F(ConcurrentSaveTest, AnArticleSavedDuringADeleteIsNeverLost)
{
    ArticleStore articles(store);
    const std::string id = "article-shared";
    const std::filesystem::path path = articles.PathFor(id, "articles");
    const std::filesystem::path trash = articles.PathFor(id, "article-trash");
    // Gives 0 for a missing file, so after a delete the saving loop starts again from 0 and its
    // next save returns 1. The run counting below relies on that restart.
    const auto storedVersion = [&](const std::filesystem::path& file) {
        std::int32_t version = 0;
        StoreFiles::Unreadable([&] { version = NativeArticle::Parse(Files::ReadAllText(file)).Version; });
        return version;
    };

    // The processes share only the file system, so the end of the saving is signalled by this file
    // appearing.
    const std::filesystem::path done = temp / "saves-done";

    // The deleting window deletes until the saving one is done, and reports the version each of
    // its deletes put in the trash.
    ChildProcess deleter([&] {
        std::string trashed;
        for (int round = 0; !std::filesystem::exists(done) && round < Attempts; ++round) {
            try {
                articles.Delete(id);
                // Each delete puts the article at the same trash path, so its version has to be
                // noted before the next delete replaces it. Only this process writes there, so the
                // read can't race.
                trashed += std::to_string(storedVersion(trash)) + " ";
            } catch (const IoError&) {
                // Missing or in use.
            }
            Pause();
        }
        return trashed;
    });
    // This window reports every version it was told it saved.
    std::vector<int> saved;
    // Aims at 300 saves. It pauses only after a refusal, so runs of several saves can build up
    // between two deletes.
    for (int round = 0; saved.size() < 3 * Saves && round < Attempts; ++round) {
        NativeArticle article = SampleArticle(id);
        article.Version = storedVersion(path);
        try {
            saved.push_back(articles.Save(article, testing::Png).Version);
        } catch (const IoError&) {
            // Stale or in use.
            Pause();
        }
    }
    // Must come before the Wait, or the deleter would go on until its attempts were used up.
    Files::WriteAllText(done, "");
    const std::vector<int> trashed = Numbers(deleter.Wait());
    EXPECT_EQ(saved.size(), 3u * Saves);
    EXPECT_FALSE(trashed.empty());

    // The saves come in runs 1, 2, ..., n, each restarted by a delete; every run but one still
    // stored must have reached the trash at its last version.
    std::vector<int> runEnds;
    // A run ends at the last save or where the next one is version 1. Saves of 1, 2, 3, 1, 2 give
    // the ends 3 and 2.
    for (std::size_t i = 0; i < saved.size(); ++i)
        if (i + 1 == saved.size() || saved[i + 1] == 1) runEnds.push_back(saved[i]);
    const bool stillStored = std::filesystem::exists(path);
    // The last run may have escaped deletion; its end is then checked against the stored file and
    // taken off the list. In the example, with version 2 still stored, the trash must have
    // received exactly 3.
    if (stillStored) {
        ASSERT_FALSE(runEnds.empty());
        EXPECT_EQ(storedVersion(path), runEnds.back());
        runEnds.pop_back();
    }
    EXPECT_EQ(trashed, runEnds);
}

TEST_F(ConcurrentSaveTest, AKilledSaverLeavesAWholeFileAndTheNextOpeningSweepsItsTemporaries)
{
    const LocalVehicle car = StoredCar("killed-car");
    const std::filesystem::path path = store.ItemPath(car.Id, "items");
    // One whole save first, timed: the kills must be able to land inside a save on a slow disk too.
    const auto started = std::chrono::steady_clock::now();
    std::int32_t last = store.Save(car, testing::Png).Version;
    const auto saveTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    // The longest delay before a kill, in microseconds: four times a measured save but at least
    // 8000. A 5 ms save gives 20000, a 1 ms save gives 8000.
    const int longest = std::max<int>(8000, static_cast<int>(4 * saveTime.count()));
    // The fixed seed gives the same sequence of random numbers in every run, though where each
    // kill lands still depends on timing.
    std::mt19937 random(29);
    for (int kill = 0; kill < 25; ++kill) {
        {
            ChildProcess saver([&] {
                LocalVehicle edited = car;
                // Saves without end, starting from whatever the previous kill left; raising the
                // version by one each round matches what Save just stored. The return is never
                // reached, but it gives the lambda the string type its caller needs.
                for (edited.Version = StoredVersion(path);; ++edited.Version) store.Save(edited, testing::Png);
                return std::string();
            });
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution(500, longest)(random)));
            saver.Kill();
        }
        if (!std::filesystem::exists(path)) continue;
        // A half-written file would make Parse throw. The version may equal the last one, if the
        // kill came before a save took effect, but it must not go back.
        const LocalVehicle stored = LocalVehicle::Parse(Files::ReadAllText(path));
        EXPECT_GE(stored.Version, last);
        last = stored.Version;
    }

    // Whatever the kills left is made old, beside one temporary file of a save still running.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(store.DirectoryPath()))
        if (entry.path().extension() == ".tmp") std::filesystem::last_write_time(entry.path(), old);
    // Written after the loop above has aged the leftovers, so its time is fresh. Its name fits the
    // swept pattern, and only its age keeps it.
    const std::filesystem::path running = path.string() + ".0123456789abcdef0123456789abcdef.tmp";
    Files::WriteAllText(running, "{");

    // Building a store on the folder is what triggers the sweep; no further call is needed.
    const LocalCatalogStore reopened(store.DirectoryPath());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(store.DirectoryPath())) {
        if (entry.path().extension() == ".tmp") {
            EXPECT_EQ(entry.path(), running);
        }
    }
    EXPECT_TRUE(std::filesystem::exists(running));
    ASSERT_EQ(reopened.Load(false).size(), 1u);
    EXPECT_EQ(reopened.Load(false)[0].Version, last);
}

// A file name, whether the file is made two hours old, and whether opening the store should remove
// it.
struct LeftoverCase {
    const char* Name;
    bool Old;
    bool Removed;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LeftoverCase& sample, std::ostream* out) { *out << sample.Name << (sample.Old ? " (old)" : " (new)"); }

class LeftoverTemporaries : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(LeftoverTemporaries, OnlyOldTemporariesOfTheAtomicSaveAreRemoved)
{
    const LeftoverCase& sample = GetParam();
    testing::TempFolder temp;
    const std::filesystem::path file = temp / "catalog" / "items" / sample.Name;
    std::filesystem::create_directories(file.parent_path());
    Files::WriteAllText(file, "x");
    if (sample.Old) std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));

    const LocalCatalogStore store(temp / "catalog");
    EXPECT_EQ(std::filesystem::exists(file), !sample.Removed);
}

// A file goes only if it is old and its name ends in a dot, exactly 32 hex digits of either case,
// and .tmp. The others miss one condition each: too new, no digits, a "g" among them, 33 digits,
// or no .tmp ending.
INSTANTIATE_TEST_SUITE_P(
    Names, LeftoverTemporaries,
    ::testing::Values(LeftoverCase{"car.json.0123456789abcdef0123456789abcdef.tmp", true, true},
                      LeftoverCase{"car.json.0123456789ABCDEF0123456789ABCDEF.tmp", true, true},
                      LeftoverCase{"car.json.0123456789abcdef0123456789abcdef.tmp", false, false},
                      LeftoverCase{"car.json.tmp", true, false},
                      LeftoverCase{"car.json.0123456789abcdef0123456789abcdeg.tmp", true, false},
                      LeftoverCase{"car.json.0123456789abcdef0123456789abcdef0.tmp", true, false},
                      LeftoverCase{"car.json", true, false},
                      LeftoverCase{"car.json.lock", true, false}));

TEST(LeftoverTemporaryLinks, LinksAreNeitherFollowedNorRemoved)
{
    testing::TempFolder temp;
    // The target is old and named like a leftover too, so a sweep that followed the link would
    // take it. It lies outside the catalog, where only the link leads.
    const std::filesystem::path target = temp / "elsewhere.json.0123456789abcdef0123456789abcdef.tmp";
    Files::WriteAllText(target, "keep");
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    std::filesystem::last_write_time(target, old);
    const std::filesystem::path link = temp / "catalog" / "items" / "car.json.0123456789abcdef0123456789abcdef.tmp";
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(target, link);

    const LocalCatalogStore store(temp / "catalog");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Files::ReadAllText(target), "keep");
}

// A save that has run for longer than the age still holds its temporary file, so it stays until
// that save is over.
TEST(LeftoverTemporaryStores, AnOldTemporaryOfASaveStillUnderWayStays)
{
    testing::TempFolder temp;
    const std::filesystem::path file = temp / "catalog" / "items" / "car.json.0123456789abcdef0123456789abcdef.tmp";
    std::filesystem::create_directories(file.parent_path());
    Files::WriteAllText(file, "x");
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    {
        // The lock is taken on the temporary file itself, and it alone protects the file, which is
        // old enough to go. Once the block ends and releases it, opening the store again removes
        // the file.
        const FileLock saving(file, FileLock::Mode::Fail);
        const LocalCatalogStore store(temp / "catalog");
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    const LocalCatalogStore store(temp / "catalog");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(LeftoverTemporaryStores, TheCalibrationStoreSweepsItsFolderToo)
{
    testing::TempFolder temp;
    // This store keeps its files directly in the folder it is given, so the leftover is planted
    // there and not in an items folder.
    const std::filesystem::path file = temp / "vehicles" / "car.json.0123456789abcdef0123456789abcdef.tmp";
    std::filesystem::create_directories(file.parent_path());
    Files::WriteAllText(file, "x");
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    const CalibrationStore calibrations(temp / "vehicles");
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The stores' own sweep takes a temporary for a dead save's only once its hour has passed.
TEST(LeftoverTemporaryStores, ATemporaryYoungerThanTheStoresHourStays)
{
    testing::TempFolder temp;
    const std::filesystem::path items = temp / "catalog" / "items";
    std::filesystem::create_directories(items);
    const std::filesystem::path young = items / ("car.json." + std::string(32, 'a') + ".tmp");
    const std::filesystem::path old = items / ("car.json." + std::string(32, 'b') + ".tmp");
    const auto now = std::filesystem::file_time_type::clock::now();
    // The ages lie on either side of the hour, 30 and 120 minutes, and both names fit the pattern,
    // so age alone decides.
    for (const auto& [file, ago] : {std::pair{young, std::chrono::minutes(30)}, std::pair{old, std::chrono::minutes(120)}}) {
        Files::WriteAllText(file, "x");
        std::filesystem::last_write_time(file, now - ago);
    }
    const LocalCatalogStore store(temp / "catalog");
    EXPECT_TRUE(std::filesystem::exists(young));
    EXPECT_FALSE(std::filesystem::exists(old));
}

// A store's folder is the project's: a save there takes every dead save's temporary of the folder,
// whatever file it was of, once the saves' age has passed.
TEST_F(ConcurrentSaveTest, AStoresSaveTakesEveryDeadTemporaryOfItsFolder)
{
    const std::filesystem::path items = store.DirectoryPath() / "items";
    // The fixture's store was opened before these files existed, so its opening sweep can't be
    // what removes them.
    std::filesystem::create_directories(items);
    const std::vector<std::string> planted = {"notes.txt.0123456789abcdef0123456789abcdef.tmp",
                                              "download.ABCDEF0123456789ABCDEF0123456789.tmp",
                                              "car.json.0123456789abcdef0123456789abcdef.tmp"};
    for (const std::string& name : planted) {
        Files::WriteAllText(items / name, "x");
        // Ten minutes is less than the hour used on opening, so this also shows that a save sweeps
        // at a shorter age.
        std::filesystem::last_write_time(items / name,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10));
    }
    const LocalVehicle car = StoredCar("car");
    store.Write(store.ItemPath(car.Id, "items"), car);
    for (const std::string& name : planted) EXPECT_FALSE(std::filesystem::exists(items / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(store.ItemPath(car.Id, "items")));
}

} // namespace
} // namespace kitmoor
