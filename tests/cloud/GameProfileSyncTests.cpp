/*
 * Exercises GameProfileSync, which keeps a player's garage selection in step between a local file
 * and an online row. ProfileRig supplies a signed-in client over a fake service, a temporary cache
 * folder and a clock moved by hand. A test seeds the row or the file first, then builds the sync,
 * which reads the file on construction. Round runs one synchronisation to its end and Deliver
 * collects the selection meant for the game. The outcome is judged by the snapshot, the row, the
 * file and the number of reads and saves.
 */
#include "shared/cloud/GameProfileSync.h"

#include "services/fake/FakeService.h"
#include "services/NativeServiceClient.h"
#include "shared/catalog/GaragePreferences.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/fixtures/TempFolder.h"
#include "tests/services/FakeBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kitmoor {
namespace {

using testing::ManualUtcClock;
using testing::TempFolder;
using namespace std::chrono_literals;

GarageSelection Loadout(std::string vehicle, std::string wheel = "wheel-basic")
{
    GarageSelection selection;
    selection.Vehicle = std::move(vehicle);
    selection.Wheel = std::move(wheel);
    return selection;
}

// Four distinct selections, one for each origin: the constructor's default, the row, the file and
// the file's baseline. The vehicle alone tells which side won.
const GarageSelection Initial = Loadout("car-initial");
const GarageSelection Online = Loadout("car-online", "wheel-online");
const GarageSelection Local = Loadout("car-local", "wheel-local");
const GarageSelection Base = Loadout("car-base");

struct ProfileRig {
    ProfileRig()
    {
        Client = std::make_shared<NativeServiceClient>(FakeService::Settings(Service->Instance, Temp.Path()),
                                                       Service->Transport(), nullptr);
        Client->SignIn("jugadora@kitmoor.test", "clave-secreta", false);
    }

    std::filesystem::path File() const { return Client->Settings().CacheRoot() / "profiles" / (Service->UserId + ".json"); }

    std::unique_ptr<GameProfileSync> Make(std::optional<GarageSelection> claimed = std::nullopt)
    {
        return std::make_unique<GameProfileSync>(Client, Service->UserId, Initial, Clock, claimed);
    }

    // Puts the row straight into the service, so it adds no request to the counts and can set any
    // revision. Without a loadout, or with the vehicle removed, it gives a row that holds nothing
    // to adopt.
    void SeedRow(const std::optional<GarageSelection>& loadout, std::int64_t revision, bool withVehicle = true)
    {
        JsonPtr row = JsonNode::Object();
        row->Set("user_id", Service->UserId);
        JsonPtr object = loadout ? GaragePreferences::Json(*loadout) : JsonNode::Object();
        if (!withVehicle) object->Remove("vehicle");
        row->Set("loadout", std::move(object));
        row->Set("display_name", "Piloto");
        row->Set("revision", revision);
        Service->Profiles[Service->UserId] = std::move(row);
    }

    // A copy, so a later save does not change what the test holds. It throws when the account has
    // no row, so call it only once one has been seeded or saved.
    JsonPtr Row() const { return JsonNode::Clone(Service->Profiles.at(Service->UserId).get()); }

    // Must run before Make, because the sync takes its starting state from the file. The revision
    // is the online one the file was last in step with, and dirty marks a local change not yet
    // uploaded.
    void WriteFile(const GarageSelection& loadout, std::optional<GarageSelection> baseline,
                   std::optional<std::int64_t> revision, bool dirty)
    {
        JsonPtr profile = JsonNode::Object();
        profile->Set("account", Service->UserId);
        profile->Set("loadout", GaragePreferences::Json(loadout));
        profile->Set("baseline", baseline ? GaragePreferences::Json(*baseline) : JsonPtr());
        profile->Set("revision", revision ? JsonNode::Number(*revision) : JsonPtr());
        profile->Set("dirty", dirty);
        profile->Set("name", "Piloto");
        std::filesystem::create_directories(File().parent_path());
        Files::WriteAllText(File(), JsonWriter::Compact(profile.get()));
    }

    // Saves and reads are told apart by path: a save ends in the procedure's name, while a read
    // starts with the table's path followed by a query.
    std::size_t Saves() const
    {
        return Service->Requests.Count([](std::string_view path) { return path.ends_with("/vs_native_save_profile"); });
    }
    std::size_t Reads() const
    {
        return Service->Requests.Count([](std::string_view path) { return path.starts_with("/rest/v1/vs_native_profiles?"); });
    }

    // Starts a synchronisation when one is due and collects it; the applied selections pile up.
    void Round(GameProfileSync& sync, bool allowStart = true)
    {
        // The second argument is false here, so Round passes no callback and applies nothing. A
        // selection waits for Deliver.
        sync.Poll(allowStart, false);
        // Uses real time, since the rig's own clock stands still unless a test moves it. The limit
        // keeps a stuck synchronisation from hanging the run.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (sync.Synchronizing() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
            // Polls without permission to start, so the loop collects the running synchronisation
            // and cannot begin a second one.
            sync.Poll(false, false);
        }
        // A fatal failure here only leaves Round. The calling test goes on with its next line.
        ASSERT_FALSE(sync.Synchronizing()) << "the synchronisation did not end";
    }
    void Deliver(GameProfileSync& sync)
    {
        // Starts nothing. It lets the sync hand over a waiting selection, which is added to
        // Applied so that tests can count deliveries as well as check them.
        sync.Poll(false, true, [this](const GarageSelection& selection) { Applied.push_back(selection); });
    }

    // Declared first and so destroyed last: the rig lets go of its client before the folder is
    // removed.
    TempFolder Temp;
    std::shared_ptr<FakeService> Service = std::make_shared<FakeService>(Guid::NewGuid());
    std::shared_ptr<ManualUtcClock> Clock = std::make_shared<ManualUtcClock>();
    std::shared_ptr<NativeServiceClient> Client;
    std::vector<GarageSelection> Applied;
};

GarageSelection RowLoadout(const JsonNode& row)
{
    return GaragePreferences::Parse(row.Get("loadout"));
}

TEST(GameProfileSync, FirstStartWritesNothingThenAdoptsOrUploads)
{
    struct Case {
        const char* Name;
        bool Row;
        bool WithVehicle;
        std::int64_t Revision;
        // Adopting takes a row with a vehicle. Otherwise the initial selection is uploaded,
        // whether the row is missing or merely has no vehicle.
        bool Adopts;
    };
    for (const Case& c : {Case{"online loadout with a vehicle", true, true, 3, true},
                          Case{"no row", false, false, 0, false},
                          Case{"a row whose loadout has no vehicle", true, false, 4, false}}) {
        SCOPED_TRACE(c.Name);
        ProfileRig rig;
        if (c.Row) rig.SeedRow(Online, c.Revision, c.WithVehicle);
        const auto sync = rig.Make();
        // Construction alone must not create the file; it appears only after the round.
        EXPECT_FALSE(std::filesystem::exists(rig.File()));
        EXPECT_EQ(sync->Status(), "Sincronizando equipamiento...");

        rig.Round(*sync);
        rig.Deliver(*sync);
        const JsonPtr row = rig.Row();
        if (c.Adopts) {
            // Adopting is a pure read: no save is sent, and the online selection reaches the game
            // through the callback.
            EXPECT_EQ(rig.Saves(), 0u);
            EXPECT_EQ(sync->CurrentSnapshot().Loadout, Online);
            ASSERT_EQ(rig.Applied.size(), 1u);
            EXPECT_EQ(rig.Applied[0], Online);
        } else {
            EXPECT_EQ(rig.Saves(), 1u);
            // The save expected the row's revision, so the stored one is the next.
            EXPECT_EQ(row->Get("revision")->TryGetInt64(), c.Revision + 1);
            EXPECT_EQ(RowLoadout(*row), Initial);
            EXPECT_EQ(sync->CurrentSnapshot().Loadout, Initial);
        }
        EXPECT_EQ(sync->CurrentSnapshot().Revision, row->Get("revision")->TryGetInt64());
        EXPECT_FALSE(sync->CurrentSnapshot().Dirty);
        EXPECT_EQ(sync->Status(), "Equipamiento guardado");
        const JsonPtr file = JsonReader::Parse(Files::ReadAllText(rig.File()));
        EXPECT_EQ(file->Get("revision")->TryGetInt64(), row->Get("revision")->TryGetInt64());
        // Writing the profile must leave no temporary file beside it.
        EXPECT_FALSE(std::filesystem::exists(rig.File().string() + ".tmp"));
    }
}

TEST(GameProfileSync, ADirtyFileAtTheOnlineRevisionUploadsWithThatRevision)
{
    ProfileRig rig;
    rig.SeedRow(Online, 2);
    // The file is dirty but was last in step with revision 2, the row's current one. Nothing
    // changed online since then, so the upload goes ahead without asking and the row moves to 3.
    rig.WriteFile(Local, Base, 2, true);
    const auto sync = rig.Make();
    EXPECT_EQ(sync->CurrentSnapshot().Loadout, Local);
    EXPECT_TRUE(sync->Pending());

    rig.Round(*sync);
    EXPECT_EQ(rig.Saves(), 1u);
    EXPECT_EQ(rig.Row()->Get("revision")->TryGetInt64(), 3);
    EXPECT_EQ(RowLoadout(*rig.Row()), Local);
    EXPECT_EQ(sync->CurrentSnapshot().Revision, 3);
    EXPECT_FALSE(sync->CurrentSnapshot().Dirty);
}

TEST(GameProfileSync, BothSidesChangedKeepBothUntilTheChoice)
{
    for (const bool keepLocal : {false, true}) {
        SCOPED_TRACE(keepLocal ? "keep local" : "take online");
        ProfileRig rig;
        rig.SeedRow(Online, 2);
        // Here the file knows revision 1 while the row is at 2, and it is dirty as well. Both
        // sides have moved on, so neither may overwrite the other.
        rig.WriteFile(Local, Base, 1, true);
        const auto sync = rig.Make();
        rig.Deliver(*sync);
        // Drops whatever loading the file handed over, so that Applied later shows only the effect
        // of the choice.
        rig.Applied.clear();

        rig.Round(*sync);
        EXPECT_EQ(sync->Status(), "Hay dos configuraciones de tu equipamiento.");
        ASSERT_TRUE(sync->ConflictSnapshot());
        EXPECT_EQ(sync->ConflictSnapshot()->Loadout, Online);
        EXPECT_EQ(sync->CurrentSnapshot().Loadout, Local);
        EXPECT_EQ(rig.Saves(), 0u);
        // No new synchronisation while the choice is pending.
        rig.Clock->Advance(2h);
        rig.Round(*sync);
        // Still the one read that found the conflict, although two hours is far beyond the usual
        // minute between checks.
        EXPECT_EQ(rig.Reads(), 1u);

        sync->Resolve(keepLocal);
        EXPECT_FALSE(sync->ConflictSnapshot());
        // Either choice discards one side, so exactly one copy of the profile must be kept from
        // before it.
        std::size_t copies = 0;
        for (const auto& entry : std::filesystem::directory_iterator(rig.File().parent_path()))
            copies += entry.path().filename().string().find(".before-choice-") != std::string::npos;
        EXPECT_EQ(copies, 1u);

        if (keepLocal) {
            // Keeping the local side needs another round to upload it. The save expects the
            // conflicting revision 2, so the row ends at 3.
            rig.Round(*sync);
            EXPECT_EQ(rig.Saves(), 1u);
            EXPECT_EQ(RowLoadout(*rig.Row()), Local);
            EXPECT_EQ(rig.Row()->Get("revision")->TryGetInt64(), 3);
            EXPECT_EQ(sync->CurrentSnapshot().Loadout, Local);
        } else {
            // Taking the online side needs no round: the conflict already holds the selection and
            // its revision.
            rig.Deliver(*sync);
            ASSERT_EQ(rig.Applied.size(), 1u);
            EXPECT_EQ(rig.Applied[0], Online);
            EXPECT_EQ(sync->CurrentSnapshot().Revision, 2);
        }
    }
}

TEST(GameProfileSync, FailuresBackOffFiveTenTwentyFortyThenSixtySeconds)
{
    ProfileRig rig;
    bool refuse = true;
    // Refuses reads only, and only while the flag is set. The flag is captured by reference, so
    // the test can switch the service off and on between rounds.
    rig.Service->Intercept = [&refuse](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        if (refuse && request.Target.PathAndQuery().starts_with("/rest/v1/vs_native_profiles?"))
            return InProcessHttpTransport::Reply(503);
        return std::nullopt;
    };
    const auto sync = rig.Make();
    // Checks both sides of a wait. For 5 seconds, a round after 4 must send no read and a round
    // one second later must send exactly one. That read fails again, which starts the next, longer
    // wait.
    const auto waitsFor = [&](std::chrono::seconds wait) {
        const std::size_t reads = rig.Reads();
        rig.Clock->Advance(wait - 1s);
        rig.Round(*sync);
        EXPECT_EQ(rig.Reads(), reads) << "started before " << wait.count() << " s";
        rig.Clock->Advance(1s);
        rig.Round(*sync);
        EXPECT_EQ(rig.Reads(), reads + 1) << "not started after " << wait.count() << " s";
    };
    rig.Round(*sync);
    EXPECT_TRUE(sync->RemoteFailed());
    EXPECT_EQ(sync->Status(), "No se pudo comprobar el guardado online.");
    // The wait doubles up to 40 and then stays at 60, not 80. The repeated 60 shows that the limit
    // holds.
    for (const int seconds : {5, 10, 20, 40, 60, 60}) waitsFor(std::chrono::seconds(seconds));

    refuse = false;
    rig.Clock->Advance(60s);
    rig.Round(*sync);
    EXPECT_FALSE(sync->RemoteFailed());
    EXPECT_EQ(sync->Status(), "Equipamiento guardado");
    // A success resets the count: clean, the next check comes a minute later and fails once more.
    refuse = true;
    rig.Clock->Advance(60s);
    rig.Round(*sync);
    EXPECT_TRUE(sync->RemoteFailed());
    // Had the count survived the success, this wait would be 60 seconds. It is 5 again, as after a
    // first failure.
    waitsFor(5s);
}

TEST(GameProfileSync, RetryStartsAtOnceAfterAFailure)
{
    ProfileRig rig;
    bool refuse = true;
    rig.Service->Intercept = [&refuse](const HttpRequest&, const CancellationToken&) -> std::optional<HttpResponse> {
        // Throws instead of replying, so this covers a failed connection where the test above
        // covers an error status.
        if (refuse) throw HttpRequestError("Test offline");
        return std::nullopt;
    };
    const auto sync = rig.Make();
    rig.Round(*sync);
    EXPECT_TRUE(sync->RemoteFailed());
    refuse = false;
    // The clock is not moved, so the round below would still be inside the 5 second wait if Retry
    // did not lift it. With no row online, the round then uploads the initial selection.
    sync->Retry();
    rig.Round(*sync);
    EXPECT_FALSE(sync->RemoteFailed());
    EXPECT_EQ(rig.Saves(), 1u);
}

TEST(GameProfileSync, AnUnreadableFileIsCopiedAndStaysUntilTheNextWrite)
{
    ProfileRig rig;
    std::filesystem::create_directories(rig.File().parent_path());
    Files::WriteAllText(rig.File(), "{\"account\": ");
    const auto sync = rig.Make();
    EXPECT_EQ(sync->CurrentSnapshot().Loadout, Initial);
    // Loading must not touch the damaged file. Its exact content also goes into a recovery copy,
    // so nothing is lost when the next write replaces it.
    EXPECT_EQ(Files::ReadAllText(rig.File()), "{\"account\": ");
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(rig.File().parent_path()))
        if (entry.path().filename().string().starts_with(rig.File().filename().string() + ".recovery-"))
            copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u);
    // The suffix .recovery- has 10 characters and 32 more follow it.
    EXPECT_EQ(copies[0].filename().string().size(), rig.File().filename().string().size() + 10 + 32);
    EXPECT_EQ(Files::ReadAllText(copies[0]), "{\"account\": ");
    rig.Deliver(*sync);
    // The initial selection only fills in for the unreadable file, so nothing is handed to the
    // game.
    EXPECT_TRUE(rig.Applied.empty());

    rig.Round(*sync);
    EXPECT_EQ(JsonReader::Parse(Files::ReadAllText(rig.File()))->Get("account")->GetString(), rig.Service->UserId);
}

TEST(GameProfileSync, PollDoesNothingWhileAnotherAccountIsSignedIn)
{
    ProfileRig rig;
    const std::string other = Guid::NewGuid().ToString("D");
    GameProfileSync sync(rig.Client, other, Initial, rig.Clock);
    // Signing in has already recorded requests, so the count is compared with this one and not
    // with zero.
    const std::size_t before = rig.Service->Requests.Snapshot().size();
    // Both permissions are given, so only the mismatch between the signed-in account and the
    // profile's can hold the sync back.
    sync.Poll(true, true);
    EXPECT_FALSE(sync.Synchronizing());
    EXPECT_EQ(rig.Service->Requests.Snapshot().size(), before);
}

TEST(GameProfileSync, AFileOfAnotherAccountFailsConstructionUntouched)
{
    ProfileRig rig;
    std::filesystem::create_directories(rig.File().parent_path());
    const std::string text = "{\"account\":\"" + Guid::NewGuid().ToString("D") + "\",\"loadout\":{}}";
    Files::WriteAllText(rig.File(), text);
    try {
        // The account is checked while loading, so the constructor itself throws. Unlike a damaged
        // file, a readable one that belongs to someone else is not replaced by defaults.
        rig.Make();
        FAIL() << "a file of another account was accepted";
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Profile account mismatch");
    }
    EXPECT_EQ(Files::ReadAllText(rig.File()), text);
    // Counts the folder's entries: the original file alone, with no recovery copy beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.File().parent_path()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_THROW(GameProfileSync(rig.Client, "not-a-guid", Initial, rig.Clock), InvalidDataError);
}

TEST(GameProfileSync, AClaimedSelectionIsWrittenDirtyAndApplied)
{
    ProfileRig rig;
    const auto sync = rig.Make(Local);
    EXPECT_TRUE(sync->CurrentSnapshot().Dirty);
    // No round has run yet, so the file was written by the constructor. A claimed selection thus
    // survives even if the first synchronisation does not happen.
    const JsonPtr file = JsonReader::Parse(Files::ReadAllText(rig.File()));
    EXPECT_EQ(GaragePreferences::Parse(file->Get("loadout")), Local);
    EXPECT_TRUE(file->Get("dirty")->GetBoolean());
    // The selection is also kept under its vehicle's name.
    EXPECT_TRUE(file->Get("customizations")->Contains("car-local"));
    rig.Deliver(*sync);
    ASSERT_EQ(rig.Applied.size(), 1u);
    EXPECT_EQ(rig.Applied[0], Local);
}

TEST(GameProfileSync, ASaveThatMeetsAMovedRevisionRereadsTheRow)
{
    ProfileRig rig;
    rig.SeedRow(Online, 2);
    rig.WriteFile(Local, Base, 2, true);
    const auto sync = rig.Make();
    // Someone stores a third loadout between the read and the save.
    bool moved = false;
    // Moves the row to revision 5 just as the first save arrives, then lets the service handle
    // that save. It expects revision 2, so it no longer matches. The flag limits this to one time.
    rig.Service->Intercept = [&](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        if (!moved && request.Target.PathAndQuery().ends_with("/vs_native_save_profile")) {
            moved = true;
            rig.SeedRow(Base, 5);
        }
        return std::nullopt;
    };
    rig.Round(*sync);
    ASSERT_TRUE(sync->ConflictSnapshot());
    // Base was stored only after the first read, which saw Online. Finding it here shows that the
    // row was read again after the refused save.
    EXPECT_EQ(sync->ConflictSnapshot()->Loadout, Base);
    EXPECT_EQ(sync->ConflictSnapshot()->Revision, 5);
}

} // namespace
} // namespace kitmoor
