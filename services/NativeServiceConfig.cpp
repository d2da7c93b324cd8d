/*
 * Turns the JSON text of a connection file into checked backend settings, writes them back, and
 * derives the cache folder and session account name from them. Text comes from a named file, the
 * installed copy or the one built into the program, and all three go through Parse, which builds
 * the value and validates it before returning it. Save validates again, because the constructor
 * accepts any values and the fields can be changed afterwards. Equality and hash cover the same
 * six fields, so settings can serve as keys in hashed containers.
 */
#include "services/NativeServiceConfig.h"

#include "services/BundledConnection.h"
#include "support/AppData.h"
#include "support/Base64.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <functional>
#include <system_error>
#include <vector>

namespace kitmoor {

namespace {

// The port is not looked at, so a root on port 8443 passes, while a path such as "/api", a query
// or a user name makes the URL fail.
bool IsHttpsRoot(const Url& url)
{
    return url.Scheme() == "https" && url.UserInfo().empty() && url.AbsolutePath() == "/" && url.Query().empty() &&
           url.Fragment().empty();
}

// Text of a member; anything that is not text reads as empty, which every parser then refuses.
std::string_view Text(const JsonNode& root, std::string_view key)
{
    // The view owns nothing, so callers parse or copy it while root is still alive.
    const JsonNode* node = root.Get(key);
    return node && node->IsString() ? std::string_view(node->GetString()) : std::string_view();
}

Url RequiredUrl(const JsonNode& root, std::string_view key)
{
    return Url::Parse(Text(root, key));
}

std::optional<Url> OptionalUrl(const JsonNode& root, std::string_view key)
{
    // Only an absent member means "no worker". One that is present but not text reads as empty in
    // RequiredUrl and is refused there, so a mistyped entry is not silently dropped.
    if (!root.Get(key)) return std::nullopt;
    return RequiredUrl(root, key);
}

void ValidateLegacyToken(std::string_view key)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Empty parts are kept and the text after the last dot is pushed before the loop ends: "a.b.c"
    // gives three parts, "a.b" two, and "a..c" three with an empty middle.
    for (;;) {
        const std::size_t dot = key.find('.', start);
        parts.push_back(key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() != 3) throw InvalidDataError("Clave pública inválida");

    // Token parts use the URL form of Base64, without padding. The letters are mapped back to the
    // standard alphabet and "=" is added up to a multiple of four: 18 characters get two, 20 get
    // none.
    std::string payload(parts[1]);
    for (char& c : payload) {
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
    }
    while (payload.size() % 4 != 0) payload += '=';
    const std::vector<std::uint8_t> bytes = Base64::Decode(payload);
    const JsonPtr claims = JsonReader::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!claims || !claims->IsObject()) throw InvalidDataError("The key's token payload is not a JSON object.");
    // The role claim tells the public key from a privileged one such as service_role, which has
    // the same three-part shape and the same opening.
    const JsonNode* role = claims->Get("role");
    if (!role || !role->IsString() || role->GetString() != "anon")
        throw InvalidDataError("La aplicación solo admite la clave pública anon.");
}

bool Exists(const std::filesystem::path& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // A missing file or parent folder is an ordinary "no". Other errors, such as denied access,
    // throw; otherwise Load would take an unreadable installed copy for a missing one and quietly
    // use the built-in connection.
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        throw IoError("Cannot read " + path.string() + ": " + error.message());
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::size_t Combine(std::size_t seed, std::size_t value)
{
    // The shifted seed makes the result depend on the order of the calls, so the same two URLs in
    // swapped roles normally hash differently.
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

NativeServiceConfig::NativeServiceConfig(kitmoor::Url url, std::string publishableKey, Guid instance,
                                         std::optional<std::filesystem::path> localRoot,
                                         std::optional<kitmoor::Url> distributionUrl,
                                         std::optional<kitmoor::Url> matchmakerUrl)
    : Url(std::move(url)), PublishableKey(std::move(publishableKey)), Instance(instance),
      LocalRoot(std::move(localRoot)), DistributionUrl(std::move(distributionUrl)),
      MatchmakerUrl(std::move(matchmakerUrl))
{
}

std::filesystem::path NativeServiceConfig::Root()
{
    return AppData::Folder() / "VokraSpyreNative" / "services";
}

std::filesystem::path NativeServiceConfig::CacheRoot() const
{
    return (LocalRoot ? *LocalRoot : Root()) / "cache" / Instance.ToString("D");
}

std::string NativeServiceConfig::SessionAccount() const
{
    // Changing this format would leave sessions stored under the old name unfound.
    return Url.Host() + "/" + Instance.ToString("D");
}

NativeServiceConfig NativeServiceConfig::Parse(std::string_view text)
{
    const JsonPtr root = JsonReader::Parse(text);
    if (!root || !root->IsObject()) throw InvalidDataError("The connection file is not a JSON object.");

    // Checked before any other member, so a file of another product gets this message and not a
    // complaint about its URL or key.
    const JsonNode* product = root->Get("product");
    if (!product || !product->IsString() || product->GetString() != Product)
        throw InvalidDataError("Configuración de otro producto: conexión bloqueada.");

    kitmoor::Url url = RequiredUrl(*root, "url");
    std::string key(Text(*root, "publishableKey"));
    const Guid instance = Guid::Parse(Text(*root, "instance"));
    std::optional<kitmoor::Url> distribution = OptionalUrl(*root, "distributionUrl");
    std::optional<kitmoor::Url> matchmaker = OptionalUrl(*root, "matchmakerUrl");

    NativeServiceConfig settings(std::move(url), std::move(key), instance, std::nullopt, std::move(distribution),
                                 std::move(matchmaker));
    Validate(settings);
    return settings;
}

void NativeServiceConfig::Validate(const NativeServiceConfig& settings)
{
    // The first broken rule decides the message: the workers' URLs, then the project URL and
    // instance, then the key. Absent workers are accepted.
    if (settings.MatchmakerUrl && !IsHttpsRoot(*settings.MatchmakerUrl))
        throw InvalidDataError("Online: usá la URL HTTPS raíz del coordinador nativo.");
    if (settings.DistributionUrl && !IsHttpsRoot(*settings.DistributionUrl))
        throw InvalidDataError("Distribución nativa: usá una URL HTTPS raíz.");
    if (!IsHttpsRoot(settings.Url) || settings.Instance.IsEmpty())
        throw InvalidDataError("Usá la URL HTTPS raíz del proyecto y su ID de instancia nativa.");

    const std::string_view key = settings.PublishableKey;
    // A publishable key is accepted by its prefix alone; only the legacy form has a payload to
    // inspect.
    if (key.starts_with(PublishableKeyPrefix)) return;
    if (!key.starts_with(LegacyTokenPrefix))
        throw InvalidDataError("Usá una clave pública de Supabase. Nunca una clave secret/service_role.");
    ValidateLegacyToken(key);
}

JsonPtr NativeServiceConfig::Json() const
{
    JsonPtr root = JsonNode::Object();
    root->Set("product", Product);
    root->Set("url", Url.AbsoluteUri());
    root->Set("publishableKey", PublishableKey);
    root->Set("instance", Instance.ToString("D"));
    root->Set("distributionUrl", DistributionUrl ? JsonNode::String(DistributionUrl->AbsoluteUri()) : JsonPtr());
    root->Set("matchmakerUrl", MatchmakerUrl ? JsonNode::String(MatchmakerUrl->AbsoluteUri()) : JsonPtr());
    return root;
}

void NativeServiceConfig::Save(const std::optional<std::filesystem::path>& path) const
{
    // Comes before any file work, so refused settings leave the existing file as it was.
    Validate();
    const std::filesystem::path target = std::filesystem::absolute(path ? *path : Root() / FileName);
    const JsonPtr json = Json();
    // A torn file here would block every start, so it is replaced in one step.
    // A file named by the caller may lie in a folder of the author's.
    Files::AtomicSave(target, JsonWriter::Indented(json.get()),
                      path ? Files::TemporarySweep::SavedFiles : Files::TemporarySweep::WholeFolder);
}

std::optional<NativeServiceConfig> NativeServiceConfig::Load(const std::optional<std::filesystem::path>& path)
{
    if (!path) {
        const std::filesystem::path installed = Root() / FileName;
        // The built-in connection stands in only for a missing installed copy. One that exists but
        // does not parse or validate throws.
        if (!Exists(installed)) return LoadBundled();
        return Parse(Files::ReadAllText(installed));
    }
    if (!Exists(*path)) return std::nullopt;
    return Parse(Files::ReadAllText(*path));
}

NativeServiceConfig NativeServiceConfig::LoadInstalled(const std::optional<std::filesystem::path>& path)
{
    // Load returns nothing only for a named file that does not exist, so the fallback below serves
    // that case alone.
    if (std::optional<NativeServiceConfig> settings = Load(path)) return std::move(*settings);
    return LoadBundled();
}

NativeServiceConfig NativeServiceConfig::LoadBundled()
{
    std::string_view text = BundledConnection::Text();
    if (text.empty()) throw InvalidDataError("Falta la conexión pública incluida en la aplicación.");
    // Drops a UTF-8 byte order mark, three bytes that are not part of the JSON.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return Parse(text);
}

std::string NativeServiceConfig::ToString() const
{
    return "NativeServiceConfig { Url = " + Url.ToString() + ", PublishableKey = " + PublishableKey +
           ", Instance = " + Instance.ToString("D") + ", LocalRoot = " + (LocalRoot ? LocalRoot->string() : "") +
           ", DistributionUrl = " + (DistributionUrl ? DistributionUrl->ToString() : "") +
           ", MatchmakerUrl = " + (MatchmakerUrl ? MatchmakerUrl->ToString() : "") +
           ", CacheRoot = " + CacheRoot().string() + " }";
}

bool NativeServiceConfig::operator==(const NativeServiceConfig& other) const
{
    const auto sameRoot = [&] {
        if (LocalRoot.has_value() != other.LocalRoot.has_value()) return false;
        // Compares the spelling, as Hash does. Path equality goes by elements and would call "a/b"
        // and "a//b" equal although their hashes here differ, which breaks hashed containers.
        return !LocalRoot || LocalRoot->native() == other.LocalRoot->native();
    };
    return Url == other.Url && PublishableKey == other.PublishableKey && Instance == other.Instance && sameRoot() &&
           DistributionUrl == other.DistributionUrl && MatchmakerUrl == other.MatchmakerUrl;
}

std::size_t NativeServiceConfig::Hash() const
{
    std::size_t seed = Url.Hash();
    seed = Combine(seed, std::hash<std::string>()(PublishableKey));
    seed = Combine(seed, std::hash<std::string>()(Instance.ToString("N")));
    // An absent value still takes its turn as 0, which keeps the later fields at their own step. A
    // field that operator== ignores must not be added here, or equal settings could hash
    // differently.
    seed = Combine(seed, LocalRoot ? std::hash<std::string>()(LocalRoot->native()) : 0);
    seed = Combine(seed, DistributionUrl ? DistributionUrl->Hash() : 0);
    seed = Combine(seed, MatchmakerUrl ? MatchmakerUrl->Hash() : 0);
    return seed;
}

} // namespace kitmoor
