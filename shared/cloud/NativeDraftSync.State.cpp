#include "shared/cloud/NativeDraftSync.h"

#include "services/NativeServiceClient.h"
#include "support/Errors.h"
#include "support/FileLock.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "support/Sha256.h"

#include <system_error>

namespace kitmoor {

namespace {

bool AbsentOrNull(const JsonNode& document, std::string_view key)
{
    return document.Get(key) == nullptr;
}

std::optional<std::string> TextMember(const JsonNode* object, std::string_view key)
{
    const JsonNode* node = object ? object->Get(key) : nullptr;
    if (!node || !node->IsString()) return std::nullopt;
    return node->GetString();
}

} // namespace

void NativeDraftSync::StateChanges::Set(std::string id, JsonPtr entry)
{
    changes_.emplace_back(std::move(id), std::move(entry));
}

void NativeDraftSync::StateChanges::Remove(std::string id)
{
    changes_.emplace_back(std::move(id), nullptr);
}

void NativeDraftSync::StateChanges::ApplyTo(JsonNode& state) const
{
    for (const auto& [id, entry] : changes_) {
        if (entry) state.Set(id, entry->Clone());
        else state.Remove(id);
    }
}

std::filesystem::path NativeDraftSync::StatePath(const Guid& instance, const Root& root)
{
    return LocalCatalogStore(root).DirectoryPath() / "cloud" / (instance.ToString("D") + ".json");
}

std::filesystem::path NativeDraftSync::StatePath(const NativeServiceClient& client, const Root& root)
{
    return StatePath(client.Settings().Instance, root);
}

JsonPtr NativeDraftSync::State(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error) return JsonNode::Object();
    JsonPtr state = JsonReader::Parse(kitmoor::Files::ReadAllText(path));
    if (!state) throw InvalidOperationError("The sync state \"" + path.string() + "\" is not a JSON object.");
    state->RequireKind(JsonKind::Object);
    return state;
}

void NativeDraftSync::SaveState(const std::filesystem::path& path, const JsonNode& node)
{
    kitmoor::Files::AtomicSave(path, JsonWriter::Compact(&node));
}

void NativeDraftSync::SaveState(const std::filesystem::path& path, const StateChanges& changes)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::filesystem::path lockPath = path;
    lockPath += ".lock";
    // Held only for one read and one write, so waiting for it is short.
    const FileLock lock(lockPath, FileLock::Mode::Wait);
    const JsonPtr state = State(path);
    changes.ApplyTo(*state);
    SaveState(path, *state);
}

std::string NativeDraftSync::Hash(const JsonNode* node)
{
    return Sha256::Hash(JsonWriter::Compact(node));
}

std::string NativeDraftSync::ContentHash(const JsonNode& document)
{
    // The canonical form is a fresh tree already, so the bookkeeping goes from it rather than from
    // a copy made first: one deep copy of a large document instead of two.
    JsonPtr canonical = Canonical(&document);
    canonical->Remove("version");
    if (AbsentOrNull(*canonical, "commerce")) canonical->Remove("commerce");
    return Hash(canonical.get());
}

bool NativeDraftSync::Matches(const JsonNode* entry, const JsonNode& document)
{
    if (const std::optional<std::string> content = TextMember(entry, "contentHash"))
        return *content == ContentHash(document);
    const std::optional<std::string> local = TextMember(entry, "localHash");
    if (!local) return false;
    if (*local == Hash(&document)) return true;
    // Entries written before documents carried a null "commerce" still match.
    if (!AbsentOrNull(document, "commerce")) return false;
    JsonPtr copy = document.Clone();
    copy->Remove("commerce");
    return *local == Hash(copy.get());
}

JsonPtr NativeDraftSync::Acknowledged(std::int64_t revision, const JsonNode& document)
{
    JsonPtr entry = JsonNode::Object();
    entry->Set("revision", revision);
    entry->Set("localHash", Hash(&document));
    entry->Set("contentHash", ContentHash(document));
    return entry;
}

std::int64_t NativeDraftSync::RevisionOf(const JsonNode* entry)
{
    const JsonNode* revision = entry && entry->IsObject() ? entry->Get("revision") : nullptr;
    if (!revision) return 0;
    revision->RequireKind(JsonKind::Number);
    const std::optional<std::int64_t> value = revision->TryGetInt64();
    if (!value) throw InvalidOperationError("The revision is not a 64-bit integer.");
    return *value;
}

std::map<std::string, bool> NativeDraftSync::LocalSyncStatus(const Root& root, const Guid& instance)
{
    const JsonPtr state = State(StatePath(instance, root));
    const DocumentMap documents = Documents(root);
    std::map<std::string, bool> status;
    for (const auto& [id, document] : documents.Items()) status[id] = Matches(state->Get(id), *document);
    return status;
}

} // namespace kitmoor
