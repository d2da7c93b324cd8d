#include "platform/SecretServiceSessionStore.h"

#include "support/AppData.h"
#include "support/Errors.h"
#include "support/Sha256.h"
#include "support/Text.h"

#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

// Lookups must not depend on the schema name, so an item is found by service and account alone.
const SecretSchema SessionSchema = {
    "com.velisork.vokraspyre.Session",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

[[noreturn]] void Fail(int code)
{
    throw IoError("No se pudo acceder al llavero del sistema (código " + std::to_string(code) +
                  "). Desbloquealo y volvé a intentar.");
}

// Frees the error before throwing, so no path leaks it.
void Check(GError* error)
{
    if (!error) return;
    const int code = error->code;
    g_error_free(error);
    Fail(code);
}

struct Wiper {
    std::vector<char>& buffer;
    ~Wiper() { if (!buffer.empty()) explicit_bzero(buffer.data(), buffer.size()); }
};

struct ObjectRef {
    gpointer object = nullptr;
    ~ObjectRef() { if (object) g_object_unref(object); }
};

struct Attributes {
    GHashTable* table;
    Attributes(const std::string& service, const std::string& account)
        : table(secret_attributes_build(&SessionSchema, "service", service.c_str(), "account", account.c_str(),
                                        nullptr)) {}
    // With the account whose token the item holds, when known.
    Attributes(const std::string& service, const std::string& account, const std::optional<std::string_view>& user)
        : Attributes(service, account)
    {
        if (user) g_hash_table_insert(table, g_strdup("user"), g_strndup(user->data(), user->size()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

std::optional<std::string> UserOf(SecretItem* item)
{
    GHashTable* attributes = secret_item_get_attributes(item);
    const auto* user = static_cast<const gchar*>(g_hash_table_lookup(attributes, "user"));
    std::optional<std::string> found;
    if (user) found = user;
    g_hash_table_unref(attributes);
    return found;
}

// A file name of the characters a host name and an instance id may hold, others as "_".
std::string FileNamePart(std::string_view text)
{
    std::string part(text);
    for (char& c : part)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) c = '_';
    return part;
}

struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
    SecretItem* First() const { return items ? SECRET_ITEM(items->data) : nullptr; }
};

struct Value {
    SecretValue* value = nullptr;
    ~Value() { if (value) secret_value_unref(value); }
};

// The process-wide connection of libsecret, with a session open so secrets travel encrypted.
SecretService* Connect(ObjectRef& holder)
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    Check(error);
    holder.object = service;
    return service;
}

// Locked items are listed but not unlocked: unlocking could open a prompt that nobody answers.
void Find(SecretService* service, const Attributes& attributes, SecretSearchFlags flags, ItemList& found)
{
    GError* error = nullptr;
    found.items = secret_service_search_sync(service, &SessionSchema, attributes.table, flags, nullptr, &error);
    Check(error);
}

// The item of these attributes with its secret loaded, or none; connection and found keep it alive.
SecretItem* FindLoaded(ObjectRef& connection, const Attributes& attributes, ItemList& found)
{
    Find(Connect(connection), attributes, SECRET_SEARCH_LOAD_SECRETS, found);
    return found.First();
}

} // namespace

SecretServiceSessionStore::SecretServiceSessionStore(std::string service, std::string account, std::string label,
                                                     std::optional<std::filesystem::path> lockFolder)
    : service_(std::move(service)), account_(std::move(account)), label_(std::move(label)),
      lockFolder_(std::move(lockFolder))
{
}

SecretServiceSessionStore SecretServiceSessionStore::ForEditor(std::string account)
{
    return SecretServiceSessionStore(EditorService, std::move(account), EditorLabel);
}

SecretServiceSessionStore SecretServiceSessionStore::ForGame(std::string account)
{
    return SecretServiceSessionStore(GameService, std::move(account), GameLabel);
}

std::optional<std::string> SecretServiceSessionStore::Read()
{
    ObjectRef connection;
    const Attributes attributes(service_, account_);
    ItemList found;
    SecretItem* item = FindLoaded(connection, attributes, found);
    if (!item) return std::nullopt;
    if (secret_item_get_locked(item)) Fail(SECRET_ERROR_IS_LOCKED);

    Value secret{secret_item_get_secret(item)};
    if (!secret.value) Fail(SECRET_ERROR_IS_LOCKED);
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret.value, &length);
    if (length == 0 || length > MaxStoredBytes) throw IoError("La sesión guardada no es válida.");

    // The copy is ours to clear; libsecret wipes its own when the value is released.
    std::vector<char> buffer(bytes, bytes + length);
    const Wiper wipeBuffer{buffer};
    const std::string_view text(buffer.data(), buffer.size());
    if (Text::IsValidUtf8(text)) return std::string(text);
    std::u16string decoded = Text::ToUtf16(text);
    std::string result = Text::ToUtf8(decoded);
    explicit_bzero(decoded.data(), decoded.size() * sizeof(char16_t));
    return result;
}

void SecretServiceSessionStore::Write(std::string_view secret)
{
    WriteItem(secret, std::nullopt);
}

void SecretServiceSessionStore::WriteOwned(std::string_view secret, std::string_view account)
{
    WriteItem(secret, account);
}

void SecretServiceSessionStore::WriteItem(std::string_view secret, const std::optional<std::string_view>& user)
{
    CheckSecret(secret);
    ObjectRef connection;
    SecretService* service = Connect(connection);
    const Attributes attributes(service_, account_);

    // libsecret copies the bytes into its own non-swappable memory and wipes them on release.
    Value value{secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain")};

    ItemList found;
    Find(service, attributes, SECRET_SEARCH_NONE, found);
    GError* error = nullptr;
    SecretItem* item = found.First();
    const Attributes owned(service_, account_, user);
    if (!item) {
        secret_service_store_sync(service, &SessionSchema, owned.table, SECRET_COLLECTION_DEFAULT, label_.c_str(),
                                  value.value, nullptr, &error);
        Check(error);
        return;
    }
    if (secret_item_get_locked(item)) Fail(SECRET_ERROR_IS_LOCKED);

    // The item changes in place, never deleted and made anew, so that a process that dies here or
    // reads meanwhile still finds one; and it never names an account whose token it does not hold:
    // another account's name goes before the secret changes, this one's comes after.
    const std::optional<std::string> named = UserOf(item);
    if (named && named != user) {
        secret_item_set_attributes_sync(item, &SessionSchema, attributes.table, nullptr, &error);
        Check(error);
    }
    secret_item_set_secret_sync(item, value.value, nullptr, &error);
    Check(error);
    if (user && named != user) {
        secret_item_set_attributes_sync(item, &SessionSchema, owned.table, nullptr, &error);
        Check(error);
    }
}

std::optional<std::string> SecretServiceSessionStore::OwnerOf(std::string_view secret)
{
    ObjectRef connection;
    const Attributes attributes(service_, account_);
    ItemList found;
    SecretItem* item = FindLoaded(connection, attributes, found);
    if (!item || secret_item_get_locked(item)) return std::nullopt;
    Value stored{secret_item_get_secret(item)};
    if (!stored.value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(stored.value, &length);
    if (std::string_view(bytes, length) != secret) return std::nullopt;
    return UserOf(item);
}

std::optional<std::filesystem::path> SecretServiceSessionStore::RuntimeFolder(const char* variable,
                                                                              const std::filesystem::path& perUser)
{
    if (variable && std::filesystem::path(variable).is_absolute()) return std::filesystem::path(variable);
    // A process started without the variable (sudo -u, cron, ssh) must still meet the others' lock
    // there, but only in a folder nobody else could have made or can write into.
    struct stat status{};
    if (::lstat(perUser.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::nullopt;
    return perUser;
}

std::filesystem::path SecretServiceSessionStore::LockPath() const
{
    std::filesystem::path folder;
    if (lockFolder_) {
        folder = *lockFolder_;
    } else if (const std::optional<std::filesystem::path> runtime = RuntimeFolder(
                   std::getenv("XDG_RUNTIME_DIR"), std::filesystem::path("/run/user") / std::to_string(::getuid()))) {
        folder = *runtime / "VokraSpyreNative";
    } else {
        folder = AppData::Folder() / "VokraSpyreNative" / "services";
    }
    std::string name = FileNamePart(service_) + "@" + FileNamePart(account_) + ".lock";
    // A host name may be longer than a file name may be; the same item still gets the same name.
    if (name.size() > MaxLockNameLength) name = Sha256::Hash(service_ + "\n" + account_) + ".lock";
    return folder / name;
}

std::unique_ptr<FileLock> SecretServiceSessionStore::Hold(std::chrono::milliseconds patience,
                                                          const CancellationToken& cancel)
{
    const std::filesystem::path path = LockPath();
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        throw IoError("No se pudo crear la carpeta \"" + path.parent_path().string() + "\": " + error.message() + ".");
    try {
        return std::make_unique<FileLock>(path, patience, cancel);
    } catch (const FileBusyError&) {
        throw;
    } catch (const IoError&) {
        throw IoError("No se pudo abrir el archivo \"" + path.string() + "\".");
    }
}

void SecretServiceSessionStore::Delete()
{
    ObjectRef connection;
    SecretService* service = Connect(connection);
    const Attributes attributes(service_, account_);
    GError* error = nullptr;
    // False without an error means there was nothing to delete.
    secret_service_clear_sync(service, &SessionSchema, attributes.table, nullptr, &error);
    Check(error);
}

} // namespace kitmoor
