/*
 * Checks how native service settings are parsed, loaded, saved, compared and printed. Fields
 * starts as a valid configuration, a test alters or empties single members, and FileText turns the
 * result into the JSON text that Parse, Load or LoadInstalled then reads. Tests on the
 * InstalledCopy fixture redirect the process-wide XDG_CONFIG_HOME variable to a temporary folder,
 * so it must be set before the first load and put back afterwards. The table behind
 * ValidationRules pins exact messages, which means a reworded error or a changed order of checks
 * in the parser shows up here as a failure.
 */
#include "services/NativeServiceConfig.h"
#include "support/Base64.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonNode.h"
#include "support/JsonWriter.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kitmoor {
namespace {

// Kept in lower case with hyphens because tests compare it directly with ToString("D"), cache
// paths and session accounts. An upper-case value here would break those comparisons.
constexpr const char* Instance = "3f2c8a10-5b7e-4d21-9c44-0a1b2c3d4e5f";
// The prefix is followed by 31 characters, the same length that the built-in copy's key is checked
// for.
constexpr const char* Key = "sb_publishable_0123456789abcdefghijklmnopqrstu";

// Builds a dotted token with the requested number of segments. With 3, the loop runs once and
// gives header.payload.tail; with 2 it does not run, and with 4 it adds the tail twice. The tail
// is the same text for every payload, so the accepted token case also shows that parsing does not
// depend on a matching signature.
std::string TokenKey(const std::string& payload, int parts = 3)
{
    std::string key = Base64::EncodeUrl(std::string(R"({"alg":"HS256","typ":"JWT"})"));
    if (parts >= 2) key += "." + Base64::EncodeUrl(payload);
    for (int i = 2; i < parts; ++i) key += ".c2lnbmF0dXJl";
    return key;
}

// Each member is optional so that a test can drop a key from the file altogether, which is
// different from giving it a bad value.
struct Fields {
    std::optional<std::string> Url = "https://project.example/";
    std::optional<std::string> PublishableKey = Key;
    // The qualifier is required: inside this struct the plain name means the member being
    // initialised, not the constant.
    std::optional<std::string> Instance = kitmoor::Instance;
    std::optional<std::string> DistributionUrl = "https://mirror.example/";
    std::optional<std::string> MatchmakerUrl = "https://coordinator.example/";
    std::optional<std::string> Product = "vokra-spyre-native";
};

std::string FileText(const Fields& fields)
{
    JsonPtr root = JsonNode::Object();
    // An empty optional leaves the key out instead of writing null. Save does write null for
    // absent addresses, so the two absent forms are covered by different tests.
    const auto put = [&](const char* key, const std::optional<std::string>& value) {
        if (value) root->Set(key, *value);
    };
    put("product", fields.Product);
    put("url", fields.Url);
    put("publishableKey", fields.PublishableKey);
    put("instance", fields.Instance);
    put("distributionUrl", fields.DistributionUrl);
    put("matchmakerUrl", fields.MatchmakerUrl);
    return JsonWriter::Indented(root.get());
}

// Points the application-data folder at a fresh folder for one test.
class InstalledCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied into a string before setenv runs, since the pointer from getenv may
        // no longer be valid once the variable changes.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
        setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
    }

    void TearDown() override
    {
        // An empty saved_ means the variable did not exist before the test. It is then removed
        // rather than set to an empty value, so later tests in the same process see the original
        // environment.
        if (saved_)
            setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    // Has to match the location that Load uses when called without a path. If the two drift apart,
    // files written here go unnoticed and the built-in copy is loaded instead.
    std::filesystem::path InstalledPath() const
    {
        return folder_.Path() / "VokraSpyreNative" / "services" / "connection.json";
    }

    // Being a member, the folder exists before SetUp reads its path and outlives TearDown, so the
    // variable does not refer to a destroyed object.
    testing::TempFolder folder_;
    std::optional<std::string> saved_;
};

TEST(NativeServiceConfig, BuiltInCopyIsAValidPlaceholder)
{
    const NativeServiceConfig settings = NativeServiceConfig::LoadBundled();
    // Must stay a fatal assertion, because the loop below dereferences both optionals.
    ASSERT_TRUE(settings.DistributionUrl && settings.MatchmakerUrl);
    for (const Url* url : {&settings.Url, &*settings.DistributionUrl, &*settings.MatchmakerUrl}) {
        EXPECT_EQ(url->Scheme(), "https");
        EXPECT_EQ(url->AbsolutePath(), "/");
        // Nothing a placeholder names may resolve.
        EXPECT_TRUE(url->Host().ends_with(".invalid")) << url->Host();
    }
    EXPECT_TRUE(settings.PublishableKey.starts_with("sb_publishable_"));
    EXPECT_EQ(settings.PublishableKey.size(), std::string_view("sb_publishable_").size() + 31);
    // 32 hexadecimal digits plus 4 hyphens.
    EXPECT_EQ(settings.Instance.ToString("D").size(), 36u);
    // Round trip: the settings written as JSON and parsed again must compare equal to the
    // original.
    EXPECT_EQ(NativeServiceConfig::Parse(JsonWriter::Indented(settings.Json().get())), settings);
}

TEST_F(InstalledCopy, LoadUsesTheBuiltInCopyUntilOneIsInstalled)
{
    EXPECT_EQ(NativeServiceConfig::Load(), NativeServiceConfig::LoadBundled());
    // Has to run before the folder is created below. Checking the parent folder rather than the
    // file also catches a load that creates only the directory.
    EXPECT_FALSE(std::filesystem::exists(InstalledPath().parent_path())) << "loading wrote something";

    std::filesystem::create_directories(InstalledPath().parent_path());
    Files::WriteAllText(InstalledPath(), FileText({}));
    const std::optional<NativeServiceConfig> installed = NativeServiceConfig::Load();
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->Url.AbsoluteUri(), "https://project.example/");
    EXPECT_EQ(installed->PublishableKey, Key);
    EXPECT_EQ(NativeServiceConfig::LoadInstalled(), *installed);
}

// A file that exists but cannot be accepted must raise an error, because silently using the
// built-in settings would hide a broken installation. The case with only a product key lacks every
// other setting and still expects the product message, so the product is checked before the
// remaining keys are required.
TEST_F(InstalledCopy, AnInstalledCopyThatFailsIsAnErrorNotAFallback)
{
    struct Case {
        std::string Text;
        const char* Message; // null: only the kind is fixed
    };
    Fields otherProduct;
    otherProduct.Product = "another-product";
    Fields secretKey;
    // Has the same 31 characters after its prefix as the valid key, so the refusal comes from the
    // prefix and not from the length.
    secretKey.PublishableKey = "sb_secret_0123456789abcdefghijklmnopqrstu";
    const Case cases[] = {
        {FileText(otherProduct), "Configuración de otro producto: conexión bloqueada."},
        {R"({"product": "another-product"})", "Configuración de otro producto: conexión bloqueada."},
        {FileText(secretKey), "Usá una clave pública de Supabase. Nunca una clave secret/service_role."},
        {"{ not json", nullptr},
        {"[]", nullptr},
        {"", nullptr},
    };
    std::filesystem::create_directories(InstalledPath().parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        Files::WriteAllText(InstalledPath(), c.Text);
        try {
            NativeServiceConfig::Load();
            // Records the failure without leaving the test, so the remaining cases still run. An
            // exception of a type other than InvalidDataError is not caught here and fails the
            // test.
            ADD_FAILURE() << "loaded";
        } catch (const InvalidDataError& error) {
            if (c.Message) {
                EXPECT_STREQ(error.what(), c.Message);
            }
        }
        EXPECT_THROW(NativeServiceConfig::LoadInstalled(), InvalidDataError);
    }
}

TEST_F(InstalledCopy, AnExplicitPathNeverFallsBack)
{
    const std::filesystem::path missing = folder_ / "missing.json";
    // The two loaders differ for a path with no file: Load reports nothing, while LoadInstalled
    // returns the built-in settings.
    EXPECT_EQ(NativeServiceConfig::Load(missing), std::nullopt);
    EXPECT_EQ(NativeServiceConfig::LoadInstalled(missing), NativeServiceConfig::LoadBundled());
    EXPECT_EQ(NativeServiceConfig::Load(folder_.Path()), std::nullopt) << "a folder is not a file";

    const std::filesystem::path given = folder_ / "given.json";
    // The three leading bytes are the UTF-8 byte order mark, which some editors put at the start
    // of a file. Loading must skip them instead of treating them as broken JSON.
    Files::WriteAllText(given, "\xEF\xBB\xBF" + FileText({}));
    ASSERT_TRUE(NativeServiceConfig::Load(given));
    EXPECT_EQ(NativeServiceConfig::Load(given)->Instance.ToString("D"), Instance);
}

struct RuleCase {
    const char* Name;
    Fields Input;
    const char* Message; // null: accepted; "*": refused by a parser with its own message
};

// Applies one change to otherwise valid fields, so a refusal can be traced to that change. The
// parameter is a plain function pointer, so only lambdas without captures can be passed.
Fields With(void (*change)(Fields&))
{
    Fields fields;
    change(fields);
    return fields;
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RuleCase& rule, std::ostream* out) { *out << rule.Name; }

class ValidationRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ValidationRules, FirstBrokenRuleNamesTheFailure)
{
    const RuleCase& c = GetParam();
    const std::string text = FileText(c.Input);
    if (!c.Message) {
        EXPECT_NO_THROW(NativeServiceConfig::Parse(text));
        return;
    }
    try {
        NativeServiceConfig::Parse(text);
        ADD_FAILURE() << "accepted";
    } catch (const InvalidDataError& error) {
        // Compared through string_view because == on two char pointers would compare addresses,
        // not text.
        if (std::string_view(c.Message) == "*") {
            // For a "*" case the exact wording is left open, but it must not be one of the key
            // rules. That shows the input failed while being decoded or read, not because a
            // readable key was judged unsuitable.
            for (const char* rule : {"Clave pública inválida", "La aplicación solo admite la clave pública anon.",
                                     "Usá una clave pública de Supabase. Nunca una clave secret/service_role."})
                EXPECT_STRNE(error.what(), rule);
        } else {
            EXPECT_STREQ(error.what(), c.Message);
        }
    }
}

// One message serves both the project address and the instance, so the all-zero instance case
// expects it even though its address is fine.
constexpr const char* ProjectRule = "Usá la URL HTTPS raíz del proyecto y su ID de instancia nativa.";
constexpr const char* KeyRule = "Usá una clave pública de Supabase. Nunca una clave secret/service_role.";
// Applies to a three-part token whose role is something other than anon, and also to one with no
// role at all. A wrong number of segments has its own message.
constexpr const char* AnonRule = "La aplicación solo admite la clave pública anon.";
// The URL parser's own format error.
constexpr const char* PortRule = "Invalid URI: Invalid port specified.";

// The last argument turns each case name into part of the test name, so names must be unique and
// made of letters, digits or underscores. The port cases mark out the range: 0 and 65536 are
// refused, as are a sign and an empty port after the colon, while 08080 passes because leading
// zeros are allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidationRules,
    ::testing::Values(
        RuleCase{"Complete", {}, nullptr},
        RuleCase{"RootWithoutSlash", With([](Fields& f) { f.Url = "https://project.example"; }), nullptr},
        RuleCase{"NoWorkers", With([](Fields& f) { f.DistributionUrl.reset(); f.MatchmakerUrl.reset(); }), nullptr},
        RuleCase{"PathSegment", With([](Fields& f) { f.Url = "https://project.example/v1"; }), ProjectRule},
        RuleCase{"Query", With([](Fields& f) { f.Url = "https://project.example/?x"; }), ProjectRule},
        RuleCase{"Fragment", With([](Fields& f) { f.Url = "https://project.example/#x"; }), ProjectRule},
        RuleCase{"UserInfo", With([](Fields& f) { f.Url = "https://user@project.example/"; }), ProjectRule},
        RuleCase{"PlainHttp", With([](Fields& f) { f.Url = "http://project.example/"; }), ProjectRule},
        RuleCase{"ZeroInstance",
                 With([](Fields& f) { f.Instance = "00000000-0000-0000-0000-000000000000"; }), ProjectRule},
        RuleCase{"CoordinatorFirst",
                 With([](Fields& f) {
                     // None of the three addresses is an HTTPS root here, yet only the coordinator
                     // message is accepted. This fixes the coordinator check ahead of the other
                     // two.
                     f.Url = "http://project.example/x";
                     f.DistributionUrl = "https://mirror.example/x";
                     f.MatchmakerUrl = "https://coordinator.example/session";
                 }),
                 "Online: usá la URL HTTPS raíz del coordinador nativo."},
        RuleCase{"DistributionRoot", With([](Fields& f) { f.DistributionUrl = "http://mirror.example/"; }),
                 "Distribución nativa: usá una URL HTTPS raíz."},
        RuleCase{"SecretKey", With([](Fields& f) { f.PublishableKey = "sb_secret_0123456789abcdefghijklmnopqrs"; }),
                 KeyRule},
        RuleCase{"NoKey", With([](Fields& f) { f.PublishableKey.reset(); }), KeyRule},
        RuleCase{"AnonToken", With([](Fields& f) { f.PublishableKey = TokenKey(R"({"role":"anon"})"); }), nullptr},
        RuleCase{"ServiceRoleToken",
                 With([](Fields& f) { f.PublishableKey = TokenKey(R"({"role":"service_role"})"); }), AnonRule},
        RuleCase{"TokenWithoutRole", With([](Fields& f) { f.PublishableKey = TokenKey(R"({"iss":"x"})"); }),
                 AnonRule},
        RuleCase{"TokenOfTwoParts", With([](Fields& f) { f.PublishableKey = TokenKey(R"({"role":"anon"})", 2); }),
                 "Clave pública inválida"},
        RuleCase{"TokenOfFourParts", With([](Fields& f) { f.PublishableKey = TokenKey(R"({"role":"anon"})", 4); }),
                 "Clave pública inválida"},
        RuleCase{"TokenPayloadNotBase64", With([](Fields& f) { f.PublishableKey = "eyJhbGciOiJIUzI1NiJ9.*$!.c2ln"; }),
                 "*"},
        RuleCase{"TokenPayloadNotJson",
                 With([](Fields& f) { f.PublishableKey = TokenKey("not json"); }), "*"},
        RuleCase{"NoProduct", With([](Fields& f) { f.Product.reset(); }),
                 "Configuración de otro producto: conexión bloqueada."},
        RuleCase{"MissingUrl", With([](Fields& f) { f.Url.reset(); }), "*"},
        RuleCase{"RelativeUrl", With([](Fields& f) { f.Url = "project.example"; }), "*"},
        RuleCase{"MalformedInstance", With([](Fields& f) { f.Instance = "not-a-guid"; }), "*"},
        RuleCase{"MissingInstance", With([](Fields& f) { f.Instance.reset(); }), "*"},
        RuleCase{"NegativePort", With([](Fields& f) { f.Url = "https://project.example:-5/"; }), PortRule},
        RuleCase{"ZeroPort", With([](Fields& f) { f.Url = "https://project.example:0/"; }), PortRule},
        RuleCase{"NegativeZeroPort", With([](Fields& f) { f.Url = "https://project.example:-0/"; }), PortRule},
        RuleCase{"PortAbove65535", With([](Fields& f) { f.Url = "https://project.example:65536/"; }), PortRule},
        RuleCase{"SignedPort", With([](Fields& f) { f.Url = "https://project.example:+80/"; }), PortRule},
        RuleCase{"EmptyPort", With([](Fields& f) { f.Url = "https://project.example:/"; }), PortRule},
        RuleCase{"LeadingZeroPort", With([](Fields& f) { f.Url = "https://project.example:08080/"; }), nullptr},
        RuleCase{"DistributionPort", With([](Fields& f) { f.DistributionUrl = "https://mirror.example:-5/"; }),
                 PortRule},
        RuleCase{"CoordinatorPort", With([](Fields& f) { f.MatchmakerUrl = "https://coordinator.example:0/"; }),
                 PortRule}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(NativeServiceConfig, WritesTheFileFormAndReadsItBack)
{
    NativeServiceConfig settings = NativeServiceConfig::Parse(FileText({}));
    settings.DistributionUrl.reset();
    settings.MatchmakerUrl.reset();
    testing::TempFolder folder;
    // Neither intermediate folder exists yet, so Save has to create the whole chain.
    const std::filesystem::path path = folder / "deep" / "er" / "connection.json";
    settings.Save(path);

    // The comparison is byte for byte: key order, two-space indentation, null for absent addresses
    // and no newline after the closing brace.
    const std::string expected = std::string("{\n") + "  \"product\": \"vokra-spyre-native\",\n" +
                                 "  \"url\": \"https://project.example/\",\n" + "  \"publishableKey\": \"" + Key +
                                 "\",\n" + "  \"instance\": \"" + Instance + "\",\n" +
                                 "  \"distributionUrl\": null,\n" + "  \"matchmakerUrl\": null\n" + "}";
    EXPECT_EQ(Files::ReadAllText(path), expected);
    EXPECT_EQ(Files::ListDirectory(path.parent_path()).size(), 1u) << "a temporary file stayed behind";
    // The nulls must be read back as absent addresses for this to hold. The local root is not part
    // of the file, so both sides also need the same default for it.
    EXPECT_EQ(NativeServiceConfig::Load(path), settings);
}

TEST(NativeServiceConfig, RefusesToSaveInvalidSettings)
{
    testing::TempFolder folder;
    const std::filesystem::path path = folder / "connection.json";
    Files::WriteAllText(path, "earlier");
    NativeServiceConfig settings = NativeServiceConfig::Parse(FileText({}));
    // Assigning a member does not validate it, so Save has to check the settings itself, and must
    // do so before touching the file. The old content read back below proves that order.
    settings.PublishableKey = "sb_secret_0123456789abcdefghijklmnopqrstu";
    EXPECT_THROW(settings.Save(path), InvalidDataError);
    EXPECT_EQ(Files::ReadAllText(path), "earlier");
}

TEST(NativeServiceConfig, CacheRootIsPerInstanceAndLocalRootCounts)
{
    Fields upper;
    // The same identifier as the constant but in upper case. The paths and account expected below
    // are in lower case, so parsing must normalise it; otherwise one instance could end up with
    // two cache folders.
    upper.Instance = "3F2C8A10-5B7E-4D21-9C44-0A1B2C3D4E5F";
    NativeServiceConfig first = NativeServiceConfig::Parse(FileText(upper));
    NativeServiceConfig second = first;
    first.LocalRoot = "/tmp/one";
    second.LocalRoot = "/tmp/two";
    EXPECT_EQ(first.CacheRoot(), std::filesystem::path("/tmp/one/cache") / Instance);
    // The two differ only in their local root, so this shows that equality includes it.
    EXPECT_NE(first, second);
    EXPECT_NE(first.CacheRoot(), second.CacheRoot());
    second.LocalRoot = "/tmp/one";
    EXPECT_EQ(first, second);
    // Equal settings must give equal hashes. Nothing is asserted for unequal ones, since their
    // hashes may collide.
    EXPECT_EQ(first.Hash(), second.Hash());
    // Built from the host and the instance only, so changing the local root leaves the account the
    // same.
    EXPECT_EQ(first.SessionAccount(), std::string("project.example/") + Instance);
}

TEST(NativeServiceConfig, TextFormListsEveryMember)
{
    NativeServiceConfig settings = NativeServiceConfig::Parse(FileText({}));
    settings.LocalRoot = "/work/cache-root";
    // An absent address prints as nothing after its equals sign, but its name stays in the text.
    // CacheRoot is printed too, although it is computed from the local root and the instance.
    settings.MatchmakerUrl.reset();
    EXPECT_EQ(settings.ToString(), std::string("NativeServiceConfig { Url = https://project.example/, PublishableKey = ") +
                                       Key + ", Instance = " + Instance +
                                       ", LocalRoot = /work/cache-root, DistributionUrl = https://mirror.example/, "
                                       "MatchmakerUrl = , CacheRoot = /work/cache-root/cache/" +
                                       Instance + " }");
}

} // namespace
} // namespace kitmoor
