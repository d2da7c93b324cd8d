/*
 * Checks the lower-case SHA-256 text of content and the rule for asset file names. A valid name is
 * 64 hexadecimal digits plus one known lower-case extension, and it comes back unchanged; the
 * other names tried raise one fixed message. A table feeds both outcomes to a single parameterised
 * test.
 */
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor {
namespace {

const std::string EmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string Digits = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(LocalCatalogStore, HashIsLowerCaseSha256)
{
    EXPECT_EQ(LocalCatalogStore::Hash(std::string_view()), EmptyHash);
    EXPECT_EQ(LocalCatalogStore::Hash(std::string_view("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(LocalCatalogStore::AssetName(EmptyHash + ".png"), EmptyHash + ".png");
}

struct Name {
    std::string Text;
    bool Valid;
};

std::string Upper(std::string text)
{
    // The cast to unsigned char keeps toupper defined for negative char values.
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Digits has 64 characters, so dropping the first leaves 63 and adding a 0 makes 65, both refused.
// Upper-case digits pass, but an upper-case extension does not. Digits must stay defined above,
// since this table is built from it at start-up.
const Name Names[] = {
    {Digits + ".mesh", true},
    {Upper(Digits) + ".mesh", true},
    {Digits + ".mp3", true},
    {Digits + ".wav", true},
    {Digits + ".glb", true},
    {Digits + ".jpg", true},
    {Digits + ".webp", true},
    {Digits.substr(1) + ".mesh", false},
    {Digits + "0.mesh", false},
    {Digits + ".jpeg", false},
    {Digits + ".PNG", false},
    {"a/" + Digits + ".png", false},
    {"a\\" + Digits + ".png", false},
    {Digits, false},
    {Digits + ".", false},
    {Digits.substr(0, 63) + "g.png", false},
    {Digits + ".png.png", false},
    {"", false},
};

class AssetNameCheck : public ::testing::TestWithParam<Name> {};

TEST_P(AssetNameCheck, AcceptsOnlyHashesWithAKnownExtension)
{
    if (GetParam().Valid) {
        EXPECT_EQ(LocalCatalogStore::AssetName(GetParam().Text), GetParam().Text);
        return;
    }
    try {
        LocalCatalogStore::AssetName(GetParam().Text);
        FAIL() << "accepted " << GetParam().Text;
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Referencia de archivo inválida.");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AssetNameCheck, ::testing::ValuesIn(Names));

} // namespace
} // namespace kitmoor
