/*
 * Pins down what the identity of the native match content depends on. The first test rebuilds the
 * hashed text by hand from a fixed first line, the garage hash, the map files and the catalog
 * entries; the others change an input and compare identities. Identity reads the map files from
 * the runtime folder when it is called, while an edit to the garage document reaches it through
 * Save and a new Catalog().
 */
#include "shared/catalog/NativeMatchContent.h"

#include "shared/catalog/GarageCatalog.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonWriter.h"
#include "support/Sha256.h"
#include "tests/fixtures/GarageTest.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor::testing {
namespace {

using NativeMatchContentTest = GarageTest;

TEST_F(NativeMatchContentTest, HashesThePhysicsLineGarageFilesAndSortedEntries)
{
    // Reversed shipped order must not matter.
    JsonNode& vehicles = *garage.Document->Get("vehicles");
    JsonPtr reversed = JsonNode::Array();
    // Counting down with i-- > 0 visits Count() - 1 through 0 and stops before the unsigned index
    // is used after wrapping. Nodes are cloned because the document still holds the old array
    // until Set replaces it.
    for (std::size_t i = vehicles.Count(); i-- > 0;) reversed->Push(JsonNode::Clone(vehicles.At(i)));
    garage.Document->Set("vehicles", std::move(reversed));
    garage.Save();
    const GarageCatalog catalog = Catalog();

    std::string text = "native-physics-2\n" + catalog.GarageHash();
    for (std::string_view file : GarageFixture::MapFiles) text += Files::ReadAllText(garage.Runtime() / file);
    // Rows are in slot order, with the ids sorted inside each row. Rows with fewer than three ids
    // are filled up with null pointers, which the loop below skips.
    const char* sorted[8][3] = {{"car-a", "car-b", "car-fit"}, {"wheel-a", "wheel-b"}, {"cannon-a"}, {"tomb-a"},
                                {"proj-a"}, {"nitro-a"}, {"boom-a"}, {"engine-a"}};
    for (int slot = 0; slot < 8; ++slot)
        for (const char* id : sorted[slot])
            if (id) text += JsonWriter::Compact(catalog.ExportEntry(slot, id).get());
    EXPECT_EQ(NativeMatchContent::Identity(catalog), Sha256::Hash(text));
}

TEST_F(NativeMatchContentTest, ChangesWhenAMapFileChangesAndOnlyThen)
{
    const GarageCatalog catalog = Catalog();
    const std::string original = NativeMatchContent::Identity(catalog);
    EXPECT_EQ(NativeMatchContent::Identity(catalog), original);

    const std::filesystem::path map = garage.Runtime() / "garden.json";
    const std::string text = Files::ReadAllText(map);
    struct Case {
        const char* Name;
        std::string Text;
        bool Same;
    };
    const Case cases[] = {{"one more byte", text + " ", false},
                          {"byte-order mark", "\xEF\xBB\xBF" + text, true},
                          {"carriage returns", text.substr(0, text.size() - 1) + "\r\n", false},
                          {"restored", text, true}};
    // The cases run in order on one file and one catalog. "restored" shows that rewriting the same
    // text gives the same identity, and it leaves the original in place for the edit below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Files::WriteAllText(map, c.Text);
        EXPECT_EQ(NativeMatchContent::Identity(catalog) == original, c.Same);
    }

    // A same-size edit shows once the modification time moves.
    std::string edited = text;
    edited[2] = edited[2] == 'x' ? 'y' : 'x';
    Files::WriteAllText(map, edited);
    // The edit is as long as the restored text and may land on the same timestamp, so the time is
    // pushed five seconds on to make the change visible.
    std::filesystem::last_write_time(map, std::filesystem::last_write_time(map) + std::chrono::seconds(5));
    EXPECT_NE(NativeMatchContent::Identity(catalog), original);
}

TEST_F(NativeMatchContentTest, CoversTheGarageDocumentAndLocalItems)
{
    const std::string original = NativeMatchContent::Identity(Catalog());
    garage.Entry("wheels", "wheel-b").Set("width", 0.75f);
    garage.Save();
    GarageCatalog catalog = Catalog();
    const std::string changedGarage = NativeMatchContent::Identity(catalog);
    EXPECT_NE(changedGarage, original);

    const LocalCatalogStore store(folder / "local");
    NativeArticle sound;
    sound.Id = "article-sound";
    sound.Kind = "sound";
    sound.Name = "Sonido";
    catalog.RegisterArticle(sound, store);
    // A sound has no category, so no entry carries it.
    EXPECT_EQ(NativeMatchContent::Identity(catalog), changedGarage);

    catalog.Register(Local("mine", &store), store);
    const std::string withCar = NativeMatchContent::Identity(catalog);
    EXPECT_NE(withCar, changedGarage);
    LocalVehicle renamed = Local("mine", &store);
    renamed.Description = "otra descripción";
    catalog.Register(renamed, store);
    EXPECT_NE(NativeMatchContent::Identity(catalog), withCar);
}

TEST_F(NativeMatchContentTest, AMissingRuntimeFileFails)
{
    const GarageCatalog catalog = Catalog();
    // The catalog is built before the file goes, so the error comes from Identity and not from
    // loading the garage.
    std::filesystem::remove(garage.Runtime() / "offline-maps.json");
    EXPECT_THROW(NativeMatchContent::Identity(catalog), IoError);
}

} // namespace
} // namespace kitmoor::testing
