/*
 * Checks how the catalog names, resolves and validates the ways an article can be acquired. Mode
 * turns "auto" into a concrete mode from the migration record and the price, and hands any other
 * name back unchanged, even an unknown one. Refusing unknown names is the job of
 * ValidateAcquisition, while Label and SaleCurrency work on the name exactly as given.
 */
#include "shared/catalog/CatalogReadiness.h"
#include "support/Errors.h"
#include "support/Json.h"

#include <gtest/gtest.h>

namespace kitmoor {
namespace {

TEST(AcquisitionModes, TablesInTheirOrder)
{
    // Modes and ModeLabels are parallel tables matched by index, so a new mode needs its label at
    // the same place in both.
    const std::vector<std::pair<std::string_view, std::string_view>> expected = {
        {"starter", "INICIAL"},    {"free", "GRATUITO"},
        {"spyres", "ESPYRAS"},     {"reward", "RECOMPENSA"},
        {"included", "INCLUIDO EN PACK/AUTO"}, {"money", "DINERO"}};
    ASSERT_EQ(CatalogReadiness::Modes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(CatalogReadiness::Modes[i], expected[i].first);
        EXPECT_EQ(CatalogReadiness::ModeLabels[i], expected[i].second);
        EXPECT_EQ(CatalogReadiness::Label(expected[i].first), expected[i].second);
    }
    // Three more parallel tables. The vehicle has an empty profile key, while the other slots name
    // the default article they take from the profile.
    const std::vector<std::array<std::string_view, 3>> slots = {
        {"vehicle", "AUTO", ""},
        {"wheel", "RUEDAS", "defaultWheelId"},
        {"cannon", "CAÑÓN", "defaultCannonId"},
        {"tombstone", "LÁPIDA", "defaultTombstoneId"},
        {"projectile", "PROYECTIL", "defaultProjectileId"},
        {"nitro", "NITRO", "defaultNitroId"},
        {"explosion", "EXPLOSIÓN", "defaultExplosionId"},
        {"engine", "MOTOR", "defaultEngineSoundId"}};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(CatalogReadiness::SlotKinds[i], slots[i][0]);
        EXPECT_EQ(CatalogReadiness::SlotLabels[i], slots[i][1]);
        EXPECT_EQ(CatalogReadiness::SourceProfileKeys[i], slots[i][2]);
    }
}

TEST(AcquisitionModes, ModeResolvesAutoFromMigrationThenPrice)
{
    struct Case {
        const char* Acquisition;
        std::int32_t Price;
        const char* Migration; // JSON text, or null for none
        const char* Expected;
    };
    // The cases fix the order of the rules. A starter flag of true wins; next, an economy object
    // decides by its purchasable flag alone, so true gives "spyres" even at price 0 and a false,
    // null or absent flag gives "reward" even at 300. Without an economy, a price above zero gives
    // "spyres" and anything else "free". The match on "auto" is case-sensitive.
    const Case cases[] = {
        {"auto", 0, nullptr, "free"},
        {"auto", 1, nullptr, "spyres"},
        {"auto", -5, nullptr, "free"},
        {"reward", 500, nullptr, "reward"},
        {"auto", 300, R"({"economy":{}})", "reward"},
        {"auto", 300, R"({"economy":{"purchasable":null}})", "reward"},
        {"auto", 0, R"({"economy":{"purchasable":true}})", "spyres"},
        {"auto", 300, R"({"economy":{"purchasable":false}})", "reward"},
        {"auto", 300, R"({"starter":true,"economy":{"purchasable":true}})", "starter"},
        {"auto", 300, R"({"starter":false})", "spyres"},
        {"auto", 0, R"({"other":1})", "free"},
        {"Auto", 0, nullptr, "Auto"},
        {"bartered", 0, nullptr, "bartered"},
    };
    for (const Case& c : cases) {
        // Mode receives a raw pointer, so this owner has to stay alive during the call; null
        // stands for an article without a migration record.
        const JsonPtr migration = c.Migration ? JsonReader::Parse(c.Migration) : nullptr;
        EXPECT_EQ(CatalogReadiness::Mode(c.Acquisition, c.Price, migration.get()), c.Expected)
            << c.Acquisition << " " << c.Price << " " << (c.Migration ? c.Migration : "-");
    }
}

TEST(AcquisitionModes, ModeRefusesWrongJsonKinds)
{
    // All four texts are valid JSON, but hold a string or number where a boolean belongs, or a
    // boolean or array where an object belongs. They must throw and not be read as absent.
    for (const char* migration : {R"({"starter":"true"})", R"({"economy":true})", R"({"economy":{"purchasable":1}})", "[]"})
        EXPECT_THROW(CatalogReadiness::Mode("auto", 0, JsonReader::Parse(migration).get()), InvalidOperationError) << migration;
}

TEST(AcquisitionModes, ValidateAcceptsAutoAndTheSixModes)
{
    EXPECT_NO_THROW(CatalogReadiness::ValidateAcquisition("auto"));
    for (const std::string_view mode : CatalogReadiness::Modes) EXPECT_NO_THROW(CatalogReadiness::ValidateAcquisition(mode));
    // Names are compared exactly: a capital letter or a trailing space is enough to be refused.
    for (const char* bad : {"bartered", "", "Money", "auto "}) {
        try {
            CatalogReadiness::ValidateAcquisition(bad);
            // Reached when nothing was thrown; it records the failure and lets the remaining names
            // run.
            ADD_FAILURE() << bad;
        } catch (const InvalidDataError& error) {
            EXPECT_STREQ(error.what(), "Adquisición inválida");
        }
    }
}

TEST(AcquisitionModes, LabelAndSaleCurrency)
{
    EXPECT_EQ(CatalogReadiness::Label("spyres"), "ESPYRAS");
    EXPECT_EQ(CatalogReadiness::Label("included"), "INCLUIDO EN PACK/AUTO");
    // "auto" passes validation but has no label, so callers need to resolve it through Mode before
    // showing it.
    EXPECT_THROW(CatalogReadiness::Label("auto"), InvalidArgumentError);
    for (const std::string_view mode : CatalogReadiness::Modes)
        EXPECT_EQ(CatalogReadiness::SaleCurrency(mode), mode == "spyres" || mode == "money") << mode;
    EXPECT_FALSE(CatalogReadiness::SaleCurrency("auto"));
}

} // namespace
} // namespace kitmoor
