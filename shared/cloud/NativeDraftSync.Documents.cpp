/*
 * Converts between stored or shared drafts and the two typed forms, car and article. The schema
 * member alone picks the form, and through it the parser, the file list and the folders. Documents
 * gathers both kinds of local document under their ids, ParseDocument checks a server row and
 * normalises its document, and Files names the assets a document needs.
 */
#include "shared/cloud/NativeDraftSync.h"

#include "services/NativeServiceClient.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/NativeArticle.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <system_error>
#include <unordered_set>

namespace kitmoor {

namespace {

// Anything without the car schema is treated as an article, also when the schema is missing or not
// a string.
bool IsCar(const JsonNode& document)
{
    const JsonNode* schema = document.Get("schema");
    return schema && schema->IsString() && schema->GetString() == LocalVehicle::Schema;
}

// The result points into the given node and is valid only as long as that node. Null covers a
// non-object, a missing id and an id that is not a string.
const std::string* IdOf(const JsonNode* object)
{
    const JsonNode* id = object && object->IsObject() ? object->Get("id") : nullptr;
    return id && id->IsString() ? &id->GetString() : nullptr;
}

// The server gives whole numbers back with a zero fraction ("499.00"); readers that want an
// integer, such as a money amount, take them in their plain form again. Member order stays.
JsonPtr PlainWholeNumbers(const JsonNode* node)
{
    if (!node) return nullptr;
    if (node->IsObject()) {
        JsonPtr object = JsonNode::Object();
        for (const JsonMember& member : node->Members()) object->Set(member.Name, PlainWholeNumbers(member.Value.get()));
        return object;
    }
    if (node->IsArray()) {
        JsonPtr array = JsonNode::Array();
        for (const JsonPtr& element : node->Items()) array->Push(PlainWholeNumbers(element.get()));
        return array;
    }
    if (node->IsNumber()) {
        const std::string text = node->NumberText();
        const std::size_t point = text.find('.');
        // Cuts the text only if nothing but zeros follows the point: "499.00" becomes "499", while
        // "499.50" and "1.0e2" stay as they are. Working on the text avoids rounding a long number
        // through a double.
        if (point != std::string::npos && point > 0 && text.find_first_not_of('0', point + 1) == std::string::npos)
            return JsonNode::NumberFromText(text.substr(0, point));
    }
    return node->Clone();
}

// Names in first-seen order, each once.
class NameList {
public:
    void Add(const std::string& name)
    {
        if (seen_.insert(name).second) names_.push_back(name);
    }
    // Skips an absent or empty name; the overload for plain strings adds whatever it is given.
    void Add(const std::optional<std::string>& name)
    {
        if (name && !name->empty()) Add(*name);
    }
    void AddAll(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) Add(name);
    }
    // Call this last: the names are handed over but the set of seen ones stays, so a name added
    // again afterwards would be dropped.
    std::vector<std::string> Take() { return std::move(names_); }

private:
    std::vector<std::string> names_;
    std::unordered_set<std::string> seen_;
};

// Turns the throwing check into a yes or no. Only InvalidDataError counts as no; other exceptions
// pass through.
bool IsAssetName(const std::string& name)
{
    try {
        LocalCatalogStore::AssetName(name);
        return true;
    } catch (const InvalidDataError&) {
        return false;
    }
}

std::vector<std::string> CarFiles(const LocalVehicle& car, const LocalCatalogStore& store)
{
    // The public references first, as the release manifest takes them.
    NameList names;
    names.AddAll(NativeCatalogSync::References(car));
    if (car.Originals) names.AddAll(*car.Originals);
    // The source model travels only when this machine has it.
    if (car.SourceHash) {
        const std::string source = *car.SourceHash + ".glb";
        std::error_code error;
        // The name is checked before the store is asked for its path. As the file must exist here,
        // the same car can give a longer list on one machine than on another.
        if (IsAssetName(source) && std::filesystem::is_regular_file(store.Asset(source), error)) names.Add(source);
    }
    return names.Take();
}

std::vector<std::string> ArticleFiles(const NativeArticle& article)
{
    NameList names;
    names.AddAll(NativeCatalogSync::References(article));
    names.AddAll(article.Originals);
    names.Add(article.Source);
    names.Add(article.Sound);
    return names.Take();
}

} // namespace

void NativeDraftSync::DocumentMap::Set(const std::string& id, JsonPtr document)
{
    // The index offered is the one a new entry would get. For a known id emplace keeps the old
    // index and the document is replaced in place: setting a, b, a leaves a at 0 with its second
    // document and b at 1.
    const auto [found, added] = positions_.emplace(id, documents_.size());
    if (added) documents_.emplace_back(id, std::move(document));
    else documents_[found->second].second = std::move(document);
}

// Null for an unknown id. The map keeps the document, so the pointer must not be used after the
// map is gone or the entry replaced.
const JsonNode* NativeDraftSync::DocumentMap::Find(std::string_view id) const
{
    const auto found = positions_.find(std::string(id));
    return found == positions_.end() ? nullptr : documents_[found->second].second.get();
}

NativeDraftSync::DocumentMap NativeDraftSync::Documents(const Root& root)
{
    const LocalCatalogStore cars(root);
    const ArticleStore articles(cars);
    DocumentMap documents;
    // Cars go in before articles, so an article with the same id as a car would replace it.
    for (const LocalVehicle& car : cars.Load(true)) documents.Set(car.Id, car.Json());
    for (const NativeArticle& article : articles.Load(true)) documents.Set(article.Id.value_or(""), article.Json());
    return documents;
}

std::vector<std::string> NativeDraftSync::Files(const JsonNode& document, const LocalCatalogStore& store)
{
    // The typed parsers take text, so the document is written out and parsed again.
    const std::string text = JsonWriter::Compact(&document);
    if (IsCar(document)) return CarFiles(LocalVehicle::Parse(text), store);
    return ArticleFiles(NativeArticle::Parse(text));
}

JsonPtr NativeDraftSync::ParseDocument(const JsonNode& row)
{
    // The id names local files later: it must be a plain draft id on both sides.
    const std::string* rowId = IdOf(&row);
    const JsonNode* document = row.IsObject() ? row.Get("document") : nullptr;
    const std::string* documentId = IdOf(document);
    // Both ids must be present, equal and valid. A row "a" holding a document "b" is refused,
    // since the document would otherwise be installed under another draft's file name.
    if (!rowId || !documentId || *rowId != *documentId || !NativeServiceClient::IsDraftId(*rowId))
        throw InvalidDataError("ID de borrador inválido");
    // Has to precede the typed parse, so that a price sent as "499.00" reaches it as "499".
    const JsonPtr plain = PlainWholeNumbers(document);
    const std::string text = JsonWriter::Compact(plain.get());
    if (IsCar(*document)) return LocalVehicle::Parse(text).Json();
    // Going through the typed form and back gives the document the same shape as the local ones
    // from Documents, which makes the two comparable.
    return NativeArticle::Parse(text).Json();
}

// Install writes to this folder and deletes from DraftFolder. The names are repeated in
// BackupFolders, so a change to either method has to be made there as well.
std::string_view NativeDraftSync::Folder(const JsonNode& document)
{
    return IsCar(document) ? "items" : "articles";
}

std::string_view NativeDraftSync::DraftFolder(const JsonNode& document)
{
    return IsCar(document) ? "drafts" : "article-drafts";
}

} // namespace kitmoor
