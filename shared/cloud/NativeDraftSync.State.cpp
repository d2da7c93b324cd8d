/*
 * Keeps the record of which revision and content of each document the backend last acknowledged,
 * and answers whether a local document still equals it. Operations collect their edits in
 * StateChanges; SaveState then takes the lock, reads the file again, applies them and writes it
 * back, so edits by other operations survive. Two hashes serve the comparison: Hash covers the
 * exact compact text, ContentHash the canonical content without bookkeeping. LocalSyncStatus
 * applies the same comparison to the whole catalog, hashing the stored text first to avoid writing
 * documents again.
 */
#include "shared/cloud/NativeDraftSync.h"

#include "services/NativeServiceClient.h"
#include "shared/catalog/CanonicalJson.h"
#include "shared/catalog/StoredDocuments.h"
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
    // Get gives a null pointer both for a missing member and for a JSON null, so the two cases
    // cannot differ here.
    return document.Get(key) == nullptr;
}

// Bookkeeping does not count as content.
bool IsBookkeeping(std::string_view name, bool isNull) { return name == "version" || (name == "commerce" && isNull); }

std::optional<std::string> TextMember(const JsonNode* object, std::string_view key)
{
    const JsonNode* node = object ? object->Get(key) : nullptr;
    // A member of another kind reads as absent, so a malformed hash makes a document look
    // unacknowledged instead of failing.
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
    // The null pointer is the mark for removal that ApplyTo looks for.
    changes_.emplace_back(std::move(id), nullptr);
}

void NativeDraftSync::StateChanges::ApplyTo(JsonNode& state) const
{
    for (const auto& [id, entry] : changes_) {
        // Changes run in order, so the last one for an id wins. The entry is cloned because the
        // state tree takes ownership and this object keeps its own.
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
    // Empty is returned just when the file is known to be missing. If the query itself fails,
    // reading goes on and reports the error; an empty state would make all documents look
    // unacknowledged.
    if (!std::filesystem::exists(path, error) && !error) return JsonNode::Object();
    JsonPtr state = JsonReader::Parse(kitmoor::Files::ReadAllText(path));
    // A root of JSON null parses to a null pointer, which has to be caught before RequireKind is
    // called on it.
    if (!state) throw InvalidOperationError("The sync state \"" + path.string() + "\" is not a JSON object.");
    state->RequireKind(JsonKind::Object);
    return state;
}

void NativeDraftSync::SaveState(const std::filesystem::path& path, const JsonNode& node)
{
    kitmoor::Files::AtomicSave(path, JsonWriter::Compact(&node), kitmoor::Files::TemporarySweep::WholeFolder);
}

void NativeDraftSync::SaveState(const std::filesystem::path& path, const StateChanges& changes)
{
    std::error_code error;
    // The lock file lives in this folder too, so it has to exist before the lock is taken. No
    // error is raised at this point.
    std::filesystem::create_directories(path.parent_path(), error);
    std::filesystem::path lockPath = path;
    lockPath += ".lock";
    // Held only for one read and one write, so waiting for it is short.
    const FileLock lock(lockPath, FileLock::Mode::Wait);
    // Read under the lock, so it includes what other operations have just written. A damaged file
    // throws here, before the write, and stays as it is.
    const JsonPtr state = State(path);
    changes.ApplyTo(*state);
    SaveState(path, *state);
}

std::string NativeDraftSync::Hash(const JsonNode* node)
{
    // Member order and number spelling count here: the same content written in another order gives
    // another hash.
    return Sha256::Hash(JsonWriter::Compact(node));
}

std::string NativeDraftSync::ContentHash(const JsonNode& document)
{
    document.RequireKind(JsonKind::Object);
    return CanonicalJson::Hash(&document, IsBookkeeping);
}

std::string NativeDraftSync::ContentHashOfJson(std::string_view text)
{
    std::string hash = CanonicalJson::HashOfJson(text, IsBookkeeping);
    // The text is valid JSON now, so its first byte past the white space tells the root's kind.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Cannot come up empty, since the hash above has refused text without a value. A byte order
    // mark is dropped first, or its first byte would be taken for a number.
    const std::size_t first = text.find_first_not_of(" \t\n\r");
    // Each wrong kind builds a small node and lets RequireKind refuse it, which gives the same
    // error as ContentHash on the parsed tree. Null has no node to ask, so it throws by hand; what
    // remains can only be a number.
    switch (text[first]) {
    case '{': return hash;
    case '[': JsonNode::Array()->RequireKind(JsonKind::Object); break;
    case '"': JsonNode::String("")->RequireKind(JsonKind::Object); break;
    case 't': case 'f': JsonNode::Boolean(false)->RequireKind(JsonKind::Object); break;
    case 'n': throw InvalidOperationError("The JSON node is a null, not an object.");
    default: JsonNode::Number(0)->RequireKind(JsonKind::Object); break;
    }
    return hash;
}

bool NativeDraftSync::Matches(const JsonNode* entry, const JsonNode& document)
{
    // When present, this hash has the last word: a document whose version went from 3 to 4 still
    // matches, although its "localHash" no longer does.
    if (const std::optional<std::string> content = TextMember(entry, "contentHash"))
        return *content == ContentHash(document);
    const std::optional<std::string> local = TextMember(entry, "localHash");
    if (!local) return false;
    if (*local == Hash(&document)) return true;
    // Entries written before documents carried a null "commerce" still match.
    if (!AbsentOrNull(document, "commerce")) return false;
    // Example: the hash was taken of {"id":"a"} and the document now reads
    // {"id":"a","commerce":null}. Removing the member from a copy gives the old text back, and the
    // caller's document stays whole.
    JsonPtr copy = document.Clone();
    copy->Remove("commerce");
    return *local == Hash(copy.get());
}

JsonPtr NativeDraftSync::Acknowledged(std::int64_t revision, const JsonNode& document)
{
    JsonPtr entry = JsonNode::Object();
    entry->Set("revision", revision);
    // Pass the document as it is stored locally: this hash includes its version, so the shared
    // form could give another value.
    entry->Set("localHash", Hash(&document));
    entry->Set("contentHash", ContentHash(document));
    return entry;
}

std::int64_t NativeDraftSync::RevisionOf(const JsonNode* entry)
{
    // No entry, an entry that is no object and a missing or null revision all count as 0; a
    // revision of the wrong kind is an error.
    const JsonNode* revision = entry && entry->IsObject() ? entry->Get("revision") : nullptr;
    if (!revision) return 0;
    revision->RequireKind(JsonKind::Number);
    const std::optional<std::int64_t> value = revision->TryGetInt64();
    if (!value) throw InvalidOperationError("The revision is not a 64-bit integer.");
    return *value;
}

namespace {

// Matches of the document its store read: an entry's content hash met by the text as it was read
// is met by the document too, since the entry was made from a written document and the text holds
// the same content; anything else is decided on the document written again.
template <typename Record> bool InSync(const JsonNode* entry, const StoredDocument<Record>& stored)
{
    const std::optional<std::string> content = TextMember(entry, "contentHash");
    // Without either hash the answer is already no, and nothing is hashed.
    if (!content && !TextMember(entry, "localHash")) return false;
    // A match on the stored text settles it cheaply. A mismatch does not, because the record may
    // write itself differently from the text it was read from, so the full comparison follows.
    if (content && NativeDraftSync::ContentHashOfJson(stored.Text) == *content) return true;
    return NativeDraftSync::Matches(entry, *stored.Value.Json());
}

} // namespace

std::map<std::string, bool> NativeDraftSync::LocalSyncStatus(const Root& root, const Guid& instance)
{
    // Read without the lock: saves are atomic, so this sees either the old state or the new one,
    // whole.
    const JsonPtr state = State(StatePath(instance, root));
    const LocalCatalogStore cars(root);
    const ArticleStore articles(cars);
    // As in Documents: cars first, then articles, a later one of an id taking its place.
    std::map<std::string, bool> status;
    for (const StoredDocument<LocalVehicle>& car : StoredDocuments::Cars(cars, true))
        status[car.Value.Id] = InSync(state->Get(car.Value.Id), car);
    for (const StoredDocument<NativeArticle>& article : StoredDocuments::Articles(articles, true)) {
        const std::string id = article.Value.Id.value_or("");
        status[id] = InSync(state->Get(id), article);
    }
    return status;
}

} // namespace kitmoor
