/*
 * Turns one equipment article into its JSON document and back, and checks it against its rules.
 * Parse builds the article member by member and ends in Validate; Json goes the other way and
 * checks nothing. Validate keeps the rules of the record as a whole and passes parts of it on to
 * the commerce, paint, particle and field-table code, stopping at the first broken rule. Clone
 * chains Json, the compact writer and Parse, so a copy holds what the document form can carry.
 */
#include "shared/catalog/NativeArticle.h"

#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/ItemMembers.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/catalog/NativePaint.h"
#include "shared/catalog/ParticleModel.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "support/Text.h"

#include <algorithm>
#include <array>

namespace kitmoor {

namespace {

constexpr std::string_view Refusal = "Datos del artículo inválidos";

[[noreturn]] void Refuse() { throw InvalidDataError(std::string(Refusal)); }

using M = ItemMembers;

bool IsIdCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; }

// A fallback stands in when the member yields no string, so older or shorter documents still load.
std::string StringOr(const JsonNode& root, std::string_view name, std::string fallback)
{
    return M::OptionalString(root, name).value_or(std::move(fallback));
}

// The reference points into the parsed document, so a caller has to copy or clone what it keeps
// before that document is destroyed.
const JsonNode& Required(const JsonNode& root, std::string_view name, JsonKind kind)
{
    const JsonNode* value = root.Get(name);
    if (!value) Refuse();
    value->RequireKind(kind);
    return *value;
}

// AssetName is called for its check alone and its result is dropped. An asset that is not set
// passes.
void CheckAsset(const std::optional<std::string>& name)
{
    if (name) LocalCatalogStore::AssetName(*name);
}

// The kind is that of the whole article, because a layer of shape 6 is admitted under some kinds
// and refused under others.
void CheckLayer(const JsonNode* layer, std::string_view kind)
{
    ArticleKinds::ValidateFields(layer, ArticleKinds::EmitterFields());
    ParticleModel::ValidateLayer(layer, kind);
}

} // namespace

// A new article does not pass Validate yet: its Id starts out empty, while the rules ask for the
// prefix "article-".
NativeArticle::NativeArticle()
    : Model(ArticleKinds::Defaults(ArticleKinds::ModelFields())),
      Audio(ArticleKinds::Defaults(ArticleKinds::AudioFields())),
      Entry(JsonNode::Object()),
      Links(JsonNode::Object()),
      Emitters(JsonNode::Array())
{
}

NativeArticle::~NativeArticle() = default;

// NativeMatchContent hashes the compact text of this document, so adding or renaming a member
// here, or writing a value in another form, changes the online fingerprint.
JsonPtr NativeArticle::Json() const
{
    JsonPtr root = JsonNode::Object();
    root->Set("schema", Schema);
    root->Set("acquisition", Acquisition);
    root->Set("commerce", Commerce ? CatalogCommerce::Json(*Commerce) : JsonPtr());
    root->Set("presentationReview", M::OptionalText(PresentationReview));
    root->Set("id", M::OptionalText(Id));
    root->Set("kind", M::OptionalText(Kind));
    root->Set("name", M::OptionalText(Name));
    root->Set("description", Description);
    root->Set("rarity", Rarity);
    root->Set("status", Status);
    root->Set("price", Price);
    root->Set("version", Version);
    root->Set("mesh", M::OptionalText(Mesh));
    root->Set("source", M::OptionalText(Source));
    root->Set("sound", M::OptionalText(Sound));
    root->Set("thumbnail", M::OptionalText(Thumbnail));
    root->Set("textures", M::StringArray(Textures));
    root->Set("model", JsonNode::Clone(Model.get()));
    root->Set("audio", JsonNode::Clone(Audio.get()));
    root->Set("entry", JsonNode::Clone(Entry.get()));
    root->Set("links", JsonNode::Clone(Links.get()));
    root->Set("emitters", JsonNode::Clone(Emitters.get()));
    root->Set("migration", JsonNode::Clone(Migration.get()));
    root->Set("originals", M::StringArray(Originals));
    return root;
}

NativeArticle NativeArticle::Parse(std::string_view text)
{
    const JsonPtr document = JsonReader::Parse(text);
    // Text that is just a JSON null parses to a null pointer, which must be caught before the
    // dereference below.
    if (!document) throw InvalidOperationError("The JSON node is a null, not an object.");
    document->RequireKind(JsonKind::Object);
    const JsonNode& root = *document;
    const JsonNode* schema = root.Get("schema");
    // IsString is asked before GetString, so a schema of the wrong kind is reported as an unknown
    // format like a wrong name.
    if (!schema || !schema->IsString() || schema->GetString() != Schema) throw InvalidDataError("Formato de artículo desconocido");

    NativeArticle article;
    article.Commerce = CatalogCommerce::Parse(root.Get("commerce"));
    article.Acquisition = StringOr(root, "acquisition", "auto");
    article.PresentationReview = M::OptionalString(root, "presentationReview");
    article.Id = M::OptionalString(root, "id");
    article.Kind = M::OptionalString(root, "kind");
    article.Name = M::OptionalString(root, "name");
    article.Description = StringOr(root, "description", "");
    article.Rarity = StringOr(root, "rarity", "comun");
    article.Status = StringOr(root, "status", "draft");
    article.Price = M::OptionalInt32(root, "price", Refusal).value_or(0);
    const std::optional<std::int32_t> version = M::OptionalInt32(root, "version", Refusal);
    // The price falls back to 0, but a document without a version is refused.
    if (!version) Refuse();
    article.Version = *version;
    article.Mesh = M::OptionalString(root, "mesh");
    article.Source = M::OptionalString(root, "source");
    article.Sound = M::OptionalString(root, "sound");
    article.Thumbnail = M::OptionalString(root, "thumbnail");
    article.Textures = M::Strings(Required(root, "textures", JsonKind::Array));
    // The subtrees are cloned because the document that owns the originals is a local of this
    // method.
    article.Model = Required(root, "model", JsonKind::Object).Clone();
    article.Audio = Required(root, "audio", JsonKind::Object).Clone();
    article.Entry = Required(root, "entry", JsonKind::Object).Clone();
    article.Links = Required(root, "links", JsonKind::Object).Clone();
    article.Emitters = Required(root, "emitters", JsonKind::Array).Clone();
    article.Migration = nullptr;
    if (const JsonNode* migration = root.Get("migration")) {
        migration->RequireKind(JsonKind::Object);
        article.Migration = migration->Clone();
    }
    article.Originals.clear();
    // Unlike the textures, the originals may be left out; the list then stays empty.
    if (const JsonNode* originals = root.Get("originals")) {
        originals->RequireKind(JsonKind::Array);
        article.Originals = M::Strings(*originals);
    }
    // Runs last, since some rules compare several members, such as the price with the commerce
    // data.
    article.Validate();
    return article;
}

// The order of the checks decides which message comes out when several rules are broken. Id and
// Kind must be checked first, because later steps dereference them.
void NativeArticle::Validate() const
{
    // The limit of 80 includes the 8 characters of the prefix. "article-wheel-7" passes;
    // "article-wheel_7" fails on the underscore.
    if (!Id || !Id->starts_with("article-") || Id->size() > 80 || !std::all_of(Id->begin(), Id->end(), IsIdCharacter))
        Refuse();
    if (!Kind || !M::OneOf(ArticleKinds::Kinds, *Kind)) Refuse();
    if (!Name || Text::IsNullOrWhiteSpace(*Name) || Text::Length(*Name) > 64) Refuse();
    // Both ends of the price range are allowed: 0 and 1000000 pass, -1 and 1000001 do not.
    if (Text::Length(Description) > 400 || Version < 0 || Price < 0 || Price > 1000000) Refuse();
    if (!M::OneOf(M::Rarities, Rarity) || !M::OneOf(M::Statuses, Status)) Refuse();

    CatalogReadiness::ValidateAcquisition(Acquisition);

    // A finish can sit in the model as flat members and in the entry as an object, and both are
    // checked. FromModel does not validate, so that call is made here; Parse validates by itself
    // and its result is not needed.
    if (const std::optional<NativePaint> paint = NativePaint::FromModel(Model.get())) NativePaint::Validate(*paint);
    NativePaint::Parse(Entry ? Entry->Get("nativePaint") : nullptr);

    // The last argument is true for a "ready" article only, so the commerce rules can tell it from
    // other statuses.
    CatalogCommerce::Validate(*Id, *Kind, Acquisition, Price, Commerce, Status == "ready");

    for (const std::string& name : Originals) LocalCatalogStore::AssetName(name);
    for (const std::string& name : Textures) LocalCatalogStore::AssetName(name);
    CheckAsset(Mesh);
    CheckAsset(Source);
    CheckAsset(Sound);
    CheckAsset(Thumbnail);

    ArticleKinds::ValidateFields(Model.get(), ArticleKinds::ModelFields());
    ArticleKinds::ValidateFields(Audio.get(), ArticleKinds::AudioFields());

    // Eight emitters pass, a ninth is refused. Null Emitters or Links are let through here,
    // although Parse demands both members.
    if (Emitters) {
        if (Emitters->Count() > MaxEmitters) throw InvalidDataError("Máximo ocho emisores");
        for (const JsonPtr& emitter : Emitters->Items()) CheckLayer(emitter.get(), *Kind);
    }
    // Design layers obey the same layer rules as emitters. A design that is no object, or
    // nativeLayers that is no array, is skipped and not refused.
    if (const JsonNode* design = Entry ? Entry->Get("design") : nullptr; design && design->IsObject()) {
        const JsonNode* layers = design->Get("nativeLayers");
        if (layers && layers->IsArray())
            for (const JsonPtr& layer : layers->Items()) CheckLayer(layer.get(), *Kind);
    }

    if (Links) {
        const auto refuse = [] { return InvalidDataError("Vínculos inválidos"); };
        if (Links->Count() > MaxLinks) throw refuse();
        for (const JsonMember& link : Links->Members()) {
            // The null test has to precede the GetString below. The limit of 80 there equals the
            // longest Id an article may have.
            if (Text::Length(link.Name) > 30 || !link.Value) throw refuse();
            if (Text::Length(link.Value->GetString()) > 80) throw refuse();
        }
    }
}

// Costs a full write, parse and validation. The copy shares no subtree with this article, so
// either can be edited without touching the other.
NativeArticle NativeArticle::Clone() const
{
    const JsonPtr document = Json();
    return Parse(JsonWriter::Compact(document.get()));
}

} // namespace kitmoor
