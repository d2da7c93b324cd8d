/*
 * Pins down the JSON form of NativeArticle: its defaults, the order and text of what it writes,
 * which members may be missing, and the exact message for each broken rule. Most tests take a
 * fresh article from Sample, change one thing, and pass it through Text, Parse or Validate. Parse
 * both reads and validates, so a document edited as a JSON tree has to satisfy the article rules
 * as well as the format. The rule table relies on Sample being valid and on the order of its
 * emitters, so changing Sample can alter what many cases prove.
 */
#include "shared/catalog/NativeArticle.h"

#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/ParticleModel.h"
#include "support/Errors.h"
#include "support/Json.h"
#include "tests/fixtures/AssetNames.h"

#include <gtest/gtest.h>

#include <functional>

namespace kitmoor {
namespace {

using testing::AssetOf;
// Commerce records in these tests name this same ID as their product, since a record for another
// product is refused. The mixed-case tail also shows that capitals are accepted after the prefix.
const std::string Id = "article-0123456789abcdef0123456789ABCDEF";

// Repeats whole pieces, not bytes. An accented letter takes two bytes in UTF-8, so 64 of them make
// 128 bytes; the limit cases use this to show that lengths are counted in characters.
std::string Repeat(std::string_view piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// Starts from the field defaults so that the layer passes validation, then overrides the shape.
// Shape 6 is the one that carries a particle model; the tests add the model themselves, because a
// layer of shape 6 without one is also accepted.
JsonPtr Emitter(int shape = 0)
{
    JsonPtr emitter = ArticleKinds::Defaults(ArticleKinds::EmitterFields());
    emitter->Set("shape", std::int32_t{shape});
    return emitter;
}

// The digit changes the mesh and the .jpg name, while the .png name is the same for each model.
// Two models with different digits therefore share one texture, which the References test needs to
// show that a repeated name is listed once.
JsonPtr ModelJson(char digit)
{
    return ParticleModel::Json(ParticleModel(AssetOf(digit, ".mesh"), {AssetOf('b', ".png"), AssetOf(digit, ".jpg")}, 10, 1));
}

// A valid nitro with every kind of member filled.
NativeArticle Sample()
{
    NativeArticle article;
    article.Id = Id;
    // A nitro, because the second emitter holds a particle model and the same layer in a wheel is
    // refused.
    article.Kind = "nitro";
    article.Name = "Nitro de prueba";
    // Quotes, an ampersand and angle brackets make the round trip exercise the writer's escaping.
    article.Description = "Llamas \"azules\" & <chispas>";
    article.Rarity = "epico";
    article.Status = "ready";
    article.Acquisition = "spyres";
    article.PresentationReview = "v2:abc";
    article.Price = 250;
    article.Version = 3;
    article.Sound = AssetOf('5', ".wav");
    article.Thumbnail = AssetOf('6', ".png");
    article.Textures = {AssetOf('7', ".png")};
    article.Originals = {AssetOf('8', ".glb")};
    article.Model->Set("studioNote", "libre");
    article.Entry->Set("nativePaint", nullptr);
    // This one link counts towards the limit of sixteen, so the link cases add fifteen or sixteen
    // more, not sixteen or seventeen.
    article.Links->Set("sound", "article-sound");
    article.Emitters->Push(Emitter());
    // The model layer goes in second. Rule cases reach the plain emitter as At(0) and this one as
    // At(1), so the order must stay.
    JsonPtr modelLayer = Emitter(6);
    modelLayer->Set("model", ModelJson('c'));
    article.Emitters->Push(std::move(modelLayer));
    JsonPtr migration = JsonNode::Object();
    migration->Set("starter", false);
    article.Migration = std::move(migration);
    return article;
}

// Writing does not validate, so refused articles can be turned into text too and handed to Parse.
// Comparing such texts also compares member order and the spelling of numbers, which a comparison
// of values would miss.
std::string Text(const NativeArticle& article) { return JsonWriter::Indented(article.Json().get()); }

// The message of the InvalidDataError that Validate throws, or "" when the article passes.
std::string Refusal(const NativeArticle& article)
{
    // Only InvalidDataError becomes a message. Another exception, such as the
    // InvalidOperationError for a link that is not a string, leaves this function and fails the
    // calling test.
    try {
        article.Validate();
        return "";
    } catch (const InvalidDataError& error) {
        return error.what();
    }
}

TEST(NativeArticle, NewArticleHasTheDocumentDefaults)
{
    const NativeArticle article;
    EXPECT_EQ(JsonWriter::Compact(article.Json().get()),
              R"({"schema":"vokra-spyre-article@1","acquisition":"auto","commerce":null,"presentationReview":null,"id":"",)"
              R"("kind":"wheel","name":"Art\u00EDculo nuevo","description":"","rarity":"comun","status":"draft","price":0,)"
              R"("version":0,"mesh":null,"source":null,"sound":null,"thumbnail":null,"textures":[],)"
              R"("model":{"scale":1,"x":0,"y":0,"z":0,"yaw":0,"pitch":0,"roll":0,"red":1,"green":1,"blue":1,)"
              R"("roughness":0.45,"metalness":0.15},)"
              R"("audio":{"volume":0.5,"rate":1,"tone":120,"noise":0.2,"duration":1,"attack":0.01,"decay":2,"wave":0,)"
              R"("idle":1,"speed":0.04,"boost":0.3},)"
              R"("entry":{},"links":{},"emitters":[],"migration":null,"originals":[]})");
    // The defaults alone are not a valid article, because the ID is empty. Setting just the ID, as
    // done next, is enough for the document to be read back.
    try {
        NativeArticle::Parse(Text(article));
        FAIL();
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Datos del artículo inválidos");
    }
    NativeArticle named;
    named.Id = Id;
    EXPECT_EQ(Text(NativeArticle::Parse(Text(named))), Text(named));
}

TEST(NativeArticle, ReadThenWrittenIsByteIdentical)
{
    const std::string text = Text(Sample());
    EXPECT_EQ(Text(NativeArticle::Parse(text)), text);

    // Text written elsewhere keeps its numbers' text and the members no rule names.
    const std::string foreign = R"({"schema":"vokra-spyre-article@1","acquisition":"money",)"
                                R"("commerce":{"schema":"vokra-spyre-commerce@1","productId":")" + Id +
                                R"(","basePrice":{"currency":"USD","amount":1999}},)"
                                R"("presentationReview":null,"id":")" + Id + R"(","kind":"explosion","name":"Boom",)"
                                R"("description":"","rarity":"legendario","status":"ready","price":0,"version":12,)"
                                R"("mesh":null,"source":null,"sound":null,"thumbnail":null,"textures":[],)"
                                R"("model":{"scale":1.50,"extra":[1,{"b":2}]},"audio":{"tone":1.2e2},)"
                                R"("entry":{"design":{"nativeLayers":[{"shape":6.0}],"name":"x"},"nativePaint":null},)"
                                R"("links":{},"emitters":[{"life":0.550,"custom":"y"},null],"migration":null,"originals":[]})";
    // The expected text comes from reading and writing the plain tree, without NativeArticle in
    // between. Number texts such as 1.50, 1.2e2 and 0.550, the unknown members "extra" and
    // "custom" and the null emitter must survive. The top-level members are already in the order
    // the article writes them, otherwise the two texts would differ.
    const JsonPtr tree = JsonReader::Parse(foreign);
    EXPECT_EQ(Text(NativeArticle::Parse(foreign)), JsonWriter::Indented(tree.get()));
    EXPECT_EQ(JsonWriter::Compact(NativeArticle::Parse(foreign).Json().get()), JsonWriter::Compact(tree.get()));
}

TEST(NativeArticle, WritesAllTwentyFourMembersInOrder)
{
    const JsonPtr json = NativeArticle().Json();
    std::vector<std::string> names;
    for (const JsonMember& member : json->Members()) names.push_back(member.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"schema", "acquisition", "commerce", "presentationReview", "id", "kind", "name",
                                               "description", "rarity", "status", "price", "version", "mesh", "source",
                                               "sound", "thumbnail", "textures", "model", "audio", "entry", "links",
                                               "emitters", "migration", "originals"}));
    // Find gives the member itself, so this tells a migration written as null from one that is
    // missing.
    EXPECT_TRUE(json->Find("migration") && !json->Find("migration")->Value);
    EXPECT_EQ(json->Get("price")->NumberWidth(), JsonNumberWidth::Int32);
    EXPECT_EQ(json->Get("version")->NumberWidth(), JsonNumberWidth::Int32);
}

TEST(NativeArticle, JsonCopiesTheSubtrees)
{
    NativeArticle article = Sample();
    const JsonPtr json = article.Json();
    // Both edits come after the tree was taken. It must still show scale 1 and two emitters, which
    // fails if Json shares nodes with the article.
    article.Model->Set("scale", 2.0f);
    article.Emitters->Push(Emitter());
    EXPECT_EQ(json->Get("model")->Get("scale")->GetFloat(), 1.0f);
    EXPECT_EQ(json->Get("emitters")->Count(), 2u);
}

TEST(NativeArticle, MissingMembersReadTheirDefaultsOrFail)
{
    const JsonPtr full = Sample().Json();
    // Removes one member from a clone, so the full tree stays whole for the next call.
    const auto without = [&full](std::string_view name) {
        JsonPtr copy = full->Clone();
        copy->Remove(name);
        return JsonWriter::Compact(copy.get());
    };
    const NativeArticle plain = NativeArticle::Parse(without("description"));
    EXPECT_EQ(plain.Description, "");
    // The sample holds "epico", "ready" and "spyres", all different from the defaults, so these
    // results can only come from the missing member being filled in.
    EXPECT_EQ(NativeArticle::Parse(without("rarity")).Rarity, "comun");
    EXPECT_EQ(NativeArticle::Parse(without("status")).Status, "draft");
    const NativeArticle autoPriced = NativeArticle::Parse(without("acquisition"));
    EXPECT_EQ(autoPriced.Acquisition, "auto");
    EXPECT_EQ(NativeArticle::Parse(without("originals")).Originals, std::vector<std::string>{});
    EXPECT_FALSE(NativeArticle::Parse(without("migration")).Migration);
    EXPECT_FALSE(NativeArticle::Parse(without("sound")).Sound);
    EXPECT_FALSE(NativeArticle::Parse(without("presentationReview")).PresentationReview);
    EXPECT_FALSE(NativeArticle::Parse(without("commerce")).Commerce);

    // Parse validates what it has read, so the removed price is paired with acquisition "free",
    // under which the default price of 0 passes.
    JsonPtr unpriced = full->Clone();
    unpriced->Remove("price");
    unpriced->Set("acquisition", "free");
    EXPECT_EQ(NativeArticle::Parse(JsonWriter::Compact(unpriced.get())).Price, 0);

    // These members have no fallback on reading, even though a newly made article starts with
    // values for several of them.
    for (const char* required : {"version", "textures", "model", "audio", "entry", "links", "emitters", "id", "kind", "name"})
        EXPECT_THROW(NativeArticle::Parse(without(required)), InvalidDataError) << required;

    JsonPtr nulled = full->Clone();
    // A null description or rarity reads as its default, the same as a missing one. Version gets a
    // real number here so that the first read succeeds; the null set further down then shows that
    // version has no such fallback.
    nulled->Set("description", nullptr).Set("rarity", nullptr).Set("version", std::int32_t{4});
    const NativeArticle read = NativeArticle::Parse(JsonWriter::Compact(nulled.get()));
    EXPECT_EQ(read.Description, "");
    EXPECT_EQ(read.Rarity, "comun");
    nulled->Set("version", nullptr);
    EXPECT_THROW(NativeArticle::Parse(JsonWriter::Compact(nulled.get())), InvalidDataError);
}

TEST(NativeArticle, ParseRefusesWrongSchemasAndJsonKinds)
{
    const JsonPtr full = Sample().Json();
    // The value is JSON text, not a C++ string: "5" puts in a number, while a string needs its own
    // quotes, as in R"("250")".
    const auto with = [&full](std::string_view name, const char* value) {
        JsonPtr copy = full->Clone();
        copy->Set(name, JsonReader::Parse(value));
        return JsonWriter::Compact(copy.get());
    };
    // Another version, another letter case, a number and null all end in the same message, so a
    // schema of the wrong JSON kind is reported as an unknown format and not as a wrong kind.
    for (const char* schema : {R"("vokra-spyre-article@2")", R"("Vokra-spyre-article@1")", "1", "null"}) {
        try {
            NativeArticle::Parse(with("schema", schema));
            ADD_FAILURE() << schema;
        } catch (const InvalidDataError& error) {
            EXPECT_STREQ(error.what(), "Formato de artículo desconocido");
        }
    }
    struct Case {
        const char* Member;
        const char* Value;
    };
    // A member of the wrong JSON kind raises InvalidOperationError, while a number that does not
    // fit raises InvalidDataError. Callers can tell the two apart, so the tests keep them
    // separate.
    const Case wrongKinds[] = {{"name", "5"}, {"description", "true"}, {"mesh", "{}"}, {"price", R"("250")"},
                               {"version", "[]"}, {"textures", "{}"}, {"textures", "[1]"}, {"textures", "[null]"},
                               {"model", "[]"}, {"audio", "1"}, {"entry", R"("x")"}, {"links", "[]"},
                               {"emitters", "{}"}, {"originals", "[false]"}, {"migration", "[]"}};
    for (const Case& c : wrongKinds) EXPECT_THROW(NativeArticle::Parse(with(c.Member, c.Value)), InvalidOperationError) << c.Member;
    // 2147483648 is one above the 32-bit maximum and -2147483649 one below the minimum; a zero
    // fraction does not rescue the first. 1.5 and 3.001 have a real fraction. 3e0 equals 3 but is
    // refused for its exponent.
    for (const char* number : {"1.5", "2147483648", "-2147483649", "3.001", "2147483648.00", "3e0"}) {
        EXPECT_THROW(NativeArticle::Parse(with("price", number)), InvalidDataError) << number;
        EXPECT_THROW(NativeArticle::Parse(with("version", number)), InvalidDataError) << number;
    }
    EXPECT_THROW(NativeArticle::Parse(with("commerce", R"({"schema":"vokra-spyre-commerce@1"})")), InvalidDataError);
    EXPECT_THROW(NativeArticle::Parse("{\"schema\":"), InvalidDataError);
    // Well-formed JSON whose root is not an object fails as a wrong kind, unlike the cut-off text
    // above, which fails as invalid data.
    EXPECT_THROW(NativeArticle::Parse("[]"), InvalidOperationError);
    EXPECT_THROW(NativeArticle::Parse("null"), InvalidOperationError);
}

TEST(NativeArticle, WholeNumbersWithAZeroFractionReadAsIntegers)
{
    // A database that keeps the scale of stored numbers gives integers back as 250.00.
    JsonPtr copy = Sample().Json();
    // Parsing the text keeps "250.00" as written, so the article's reader really meets the
    // fraction; setting the integer 250 would not test it. In the same way -0.0 must come out as
    // plain 0.
    copy->Set("price", JsonReader::Parse("250.00"));
    copy->Set("version", JsonReader::Parse("-0.0"));
    const NativeArticle read = NativeArticle::Parse(JsonWriter::Compact(copy.get()));
    EXPECT_EQ(read.Price, 250);
    EXPECT_EQ(read.Version, 0);
}

TEST(NativeArticle, CommerceNullAndMissingReadAsNone)
{
    NativeArticle article = Sample();
    EXPECT_FALSE(NativeArticle::Parse(Text(article)).Commerce);
    EXPECT_NE(Text(article).find("\"commerce\": null"), std::string::npos);
    // Acquisition, price and record change together: a record is refused without acquisition
    // "money", and its product must be the article's own ID.
    article.Acquisition = "money";
    article.Price = 0;
    article.Commerce = CatalogCommerce(Id, 500, "USD");
    const NativeArticle read = NativeArticle::Parse(Text(article));
    EXPECT_EQ(read.Commerce, article.Commerce);
}

// One rule at one limit. Change edits a fresh valid sample, so a refusal can only come from that
// edit, and Expected is compared with the whole message.
struct RuleCase {
    const char* Name;
    std::function<void(NativeArticle&)> Change;
    const char* Expected; // "" when the article stays valid
};

// Shared by the checks on ID, kind, name, description, version, price, rarity and status. A case
// that expects it cannot tell which of them refused, so its edit should break just one.
const char* const Basic = "Datos del artículo inválidos";

const std::vector<RuleCase>& RuleCases()
{
    // Built once, on the first call, and handed out by reference. Limits mostly come in pairs, the
    // last accepted value and the first refused one, such as a description of 400 and of 401
    // characters.
    static const std::vector<RuleCase> cases = {
        {"sample", [](NativeArticle&) {}, ""},
        {"id absent", [](NativeArticle& a) { a.Id.reset(); }, Basic},
        {"id empty", [](NativeArticle& a) { a.Id = ""; }, Basic},
        {"id of 80", [](NativeArticle& a) { a.Id = "article-" + std::string(72, 'x'); }, ""},
        {"id of 81", [](NativeArticle& a) { a.Id = "article-" + std::string(73, 'x'); }, Basic},
        {"id with underscore", [](NativeArticle& a) { a.Id = "article-a_b"; }, Basic},
        {"id with capital prefix", [](NativeArticle& a) { a.Id = "Article-abc"; }, Basic},
        {"id with accent", [](NativeArticle& a) { a.Id = "article-é"; }, Basic},
        {"id capitals digits hyphens", [](NativeArticle& a) { a.Id = "article-ABC-123-XYZ"; }, ""},
        {"kind capitalised", [](NativeArticle& a) { a.Kind = "Nitro"; }, Basic},
        {"kind absent", [](NativeArticle& a) { a.Kind.reset(); }, Basic},
        {"name absent", [](NativeArticle& a) { a.Name.reset(); }, Basic},
        {"name empty", [](NativeArticle& a) { a.Name = ""; }, Basic},
        {"name of blanks", [](NativeArticle& a) { a.Name = "   "; }, Basic},
        {"name of 64", [](NativeArticle& a) { a.Name = Repeat("é", 64); }, ""},
        {"name of 65", [](NativeArticle& a) { a.Name = std::string(65, 'n'); }, Basic},
        {"description of 400", [](NativeArticle& a) { a.Description = Repeat("ñ", 400); }, ""},
        {"description of 401", [](NativeArticle& a) { a.Description = std::string(401, 'd'); }, Basic},
        {"version 0", [](NativeArticle& a) { a.Version = 0; }, ""},
        {"version -1", [](NativeArticle& a) { a.Version = -1; }, Basic},
        {"price 1000000", [](NativeArticle& a) { a.Price = 1000000; }, ""},
        {"price 1000001", [](NativeArticle& a) { a.Price = 1000001; }, Basic},
        {"price -1", [](NativeArticle& a) { a.Price = -1; }, Basic},
        {"rarity legendario", [](NativeArticle& a) { a.Rarity = "legendario"; }, ""},
        {"rarity capitalised", [](NativeArticle& a) { a.Rarity = "Epico"; }, Basic},
        {"status published", [](NativeArticle& a) { a.Status = "published"; }, Basic},
        {"acquisition unknown", [](NativeArticle& a) { a.Acquisition = "bartered"; }, "Adquisición inválida"},
        {"legacy paint out of range",
         [](NativeArticle& a) { a.Model->Set("paintMode", std::int32_t{2}).Set("red", 1.5f); }, "Acabado de pintura inválido."},
        {"legacy paint mode 1.5", [](NativeArticle& a) { a.Model->Set("paintMode", 1.5f); }, "Perfil de pintura inválido."},
        {"legacy paint", [](NativeArticle& a) { a.Model->Set("paintMode", std::int32_t{1}); }, ""},
        {"entry paint short tint",
         [](NativeArticle& a) {
             // The tint has two numbers where the accepted paint in the next case has three.
             a.Entry->Set("nativePaint", JsonReader::Parse(R"({"mode":1,"inheritColor":false,"tint":[1,1],"metalness":0,"roughness":0,"protectedParts":[]})"));
         },
         "Color de pintura inválido."},
        {"entry paint",
         [](NativeArticle& a) {
             a.Entry->Set("nativePaint", JsonReader::Parse(R"({"mode":2,"inheritColor":true,"tint":[1,0.5,0],"metalness":0.3,"roughness":0.6,"protectedParts":[0,3]})"));
         },
         ""},
        {"money for a sound",
         [](NativeArticle& a) {
             a.Kind = "sound";
             // The sample's emitters include a model layer, which is not for every kind. Without
             // them the refusal can only be about selling a sound for money.
             a.Emitters = JsonNode::Array();
             a.Acquisition = "money";
             a.Price = 0;
         },
         "Esta categoría no admite venta por dinero"},
        {"record without money", [](NativeArticle& a) { a.Commerce = CatalogCommerce(Id, 100, "USD"); },
         "El precio en dinero requiere adquisición DINERO"},
        {"ready money without record",
         [](NativeArticle& a) {
             // The sample is "ready", and a ready article sold for money needs its dollar price.
             // The next case differs only in being a draft and passes.
             a.Acquisition = "money";
             a.Price = 0;
         },
         "Indicá un precio en dólares mayor que cero"},
        {"draft money without record",
         [](NativeArticle& a) {
             a.Acquisition = "money";
             a.Price = 0;
             a.Status = "draft";
         },
         ""},
        {"money record of another product",
         [](NativeArticle& a) {
             a.Acquisition = "money";
             a.Price = 0;
             // A good record in itself: only the product differs from the article's ID.
             a.Commerce = CatalogCommerce("article-other", 100, "USD");
         },
         "El identificador comercial debe coincidir con el ID del artículo"},
        {"original not an asset", [](NativeArticle& a) { a.Originals.push_back("model.glb"); }, "Referencia de archivo inválida."},
        {"texture not an asset", [](NativeArticle& a) { a.Textures.push_back("../" + AssetOf('1', ".png")); }, "Referencia de archivo inválida."},
        {"mesh asset", [](NativeArticle& a) { a.Mesh = AssetOf('1', ".mesh"); }, ""},
        {"source not an asset", [](NativeArticle& a) { a.Source = AssetOf('1', ".obj"); }, "Referencia de archivo inválida."},
        {"thumbnail not an asset", [](NativeArticle& a) { a.Thumbnail = ""; }, "Referencia de archivo inválida."},
        {"model scale above", [](NativeArticle& a) { a.Model->Set("scale", 5.0001f); }, "Fuera de rango: ESCALA"},
        {"model scale as text", [](NativeArticle& a) { a.Model->Set("scale", "1"); }, "Número inválido: scale"},
        {"audio tone below", [](NativeArticle& a) { a.Audio->Set("tone", std::int32_t{10}); }, "Fuera de rango: TONO Hz"},
        {"eight emitters",
         [](NativeArticle& a) {
             while (a.Emitters->Count() < 8) a.Emitters->Push(Emitter());
         },
         ""},
        {"nine emitters",
         [](NativeArticle& a) {
             while (a.Emitters->Count() < 9) a.Emitters->Push(Emitter());
         },
         "Máximo ocho emisores"},
        {"emitter life zero", [](NativeArticle& a) { a.Emitters->At(0)->Set("life", std::int32_t{0}); }, "Fuera de rango: VIDA s"},
        {"null emitter", [](NativeArticle& a) { a.Emitters->Push(nullptr); }, ""},
        {"model layer in a wheel",
         [](NativeArticle& a) {
             // Changing the kind is enough, since the second emitter already carries a model.
             a.Kind = "wheel";
         },
         "Los modelos de partículas se admiten en nitros y explosiones."},
        {"model kept on another shape", [](NativeArticle& a) { a.Emitters->At(1)->Set("shape", std::int32_t{2}); },
         "Quitá el modelo al cambiar la forma de esta capa."},
        {"bad particle model", [](NativeArticle& a) { a.Emitters->At(1)->Get("model")->Set("triangles", std::int32_t{0}); },
         "El modelo admite hasta 2000 triángulos y 4 partes/materiales."},
        {"nine design layers",
         [](NativeArticle& a) {
             JsonPtr layers = JsonNode::Array();
             // Nine layers pass here although nine emitters are refused: the limit of eight does
             // not apply to design layers.
             for (int i = 0; i < 9; ++i) layers->Push(Emitter());
             JsonPtr design = JsonNode::Object();
             design->Set("nativeLayers", std::move(layers));
             a.Entry->Set("design", std::move(design));
         },
         ""},
        {"bad design layer",
         [](NativeArticle& a) {
             JsonPtr layers = JsonNode::Array();
             layers->Push(Emitter());
             // The bad layer comes second, so the check has to go beyond the first one. Its shape
             // of 6.5 is reported as out of range, which shows that design layers follow the same
             // field rules as emitters.
             layers->Push(Emitter(6));
             layers->At(1)->Set("shape", 6.5f);
             JsonPtr design = JsonNode::Object();
             design->Set("nativeLayers", std::move(layers));
             a.Entry->Set("design", std::move(design));
         },
         "Fuera de rango: FORMA DE PARTÍCULA"},
        {"design layers not an array",
         [](NativeArticle& a) { a.Entry->Set("design", JsonReader::Parse(R"({"nativeLayers":{"shape":9}})")); }, ""},
        {"sixteen links",
         [](NativeArticle& a) {
             // Runs from 1 to 15; with the sample's "sound" link that makes 16, the most allowed.
             for (int i = 1; i < 16; ++i) a.Links->Set("link" + std::to_string(i), "article-" + std::to_string(i));
         },
         ""},
        {"seventeen links",
         [](NativeArticle& a) {
             // Sixteen more and the sample's own make 17, one too many.
             for (int i = 1; i < 17; ++i) a.Links->Set("link" + std::to_string(i), "article-" + std::to_string(i));
         },
         "Vínculos inválidos"},
        {"link name of 30", [](NativeArticle& a) { a.Links->Set(Repeat("ó", 30), "article-x"); }, ""},
        {"link name of 31", [](NativeArticle& a) { a.Links->Set(std::string(31, 'l'), "article-x"); }, "Vínculos inválidos"},
        {"link value of 80", [](NativeArticle& a) { a.Links->Set("wheel", std::string(80, 'v')); }, ""},
        {"link value of 81", [](NativeArticle& a) { a.Links->Set("wheel", std::string(81, 'v')); }, "Vínculos inválidos"},
        {"link value null", [](NativeArticle& a) { a.Links->Set("wheel", nullptr); }, "Vínculos inválidos"},
    };
    return cases;
}

TEST(NativeArticle, ValidateRulesAtTheirLimits)
{
    for (const RuleCase& c : RuleCases()) {
        // A new sample for each case, because the edits change it in place and would otherwise
        // pile up.
        NativeArticle article = Sample();
        c.Change(article);
        EXPECT_EQ(Refusal(article), c.Expected) << c.Name;
        // Parse must agree with Validate: accepted articles come back with identical text, and
        // refused ones throw when their text is read.
        if (*c.Expected == '\0') EXPECT_EQ(Text(NativeArticle::Parse(Text(article))), Text(article)) << c.Name;
        else EXPECT_THROW(NativeArticle::Parse(Text(article)), InvalidDataError) << c.Name;
    }
}

TEST(NativeArticle, LinkValuesMustBeStrings)
{
    NativeArticle article = Sample();
    // Kept out of the rule table because a number as a link value raises InvalidOperationError,
    // which Refusal does not catch. A null link value, in contrast, is refused with the ordinary
    // links message.
    article.Links->Set("wheel", std::int32_t{5});
    EXPECT_THROW(article.Validate(), InvalidOperationError);
}

TEST(NativeArticle, CloneIsIndependentAndRefusesInvalidArticles)
{
    NativeArticle article = Sample();
    NativeArticle copy = article.Clone();
    EXPECT_EQ(Text(copy), Text(article));
    // The edits go to subtrees, where a shallow copy would still share nodes with the original.
    copy.Model->Set("scale", 2.0f);
    copy.Links->Set("extra", "article-extra");
    EXPECT_EQ(article.Model->Get("scale")->GetFloat(), 1.0f);
    EXPECT_FALSE(article.Links->Contains("extra"));
    // Clone validates too, so an article that breaks a rule cannot be copied, and callers must be
    // ready for the exception.
    article.Name = " ";
    EXPECT_THROW(article.Clone(), InvalidDataError);
}

TEST(NativeArticle, ParticleModelUsesAndReferences)
{
    NativeArticle article = Sample();
    EXPECT_TRUE(ParticleModel::Uses(article));
    // Each model lists its mesh first and then its textures in their own order.
    EXPECT_EQ(ParticleModel::References(article),
              (std::vector<std::string>{AssetOf('c', ".mesh"), AssetOf('b', ".png"), AssetOf('c', ".jpg")}));

    // The same model in a design layer and a second one: each name once, emitters first.
    JsonPtr layers = JsonNode::Array();
    JsonPtr same = Emitter(6);
    same->Set("model", ModelJson('c'));
    layers->Push(std::move(same));
    // Model 'd' has the .png of model 'c', so it adds only its mesh and its .jpg: three names plus
    // two make the five expected below.
    JsonPtr other = Emitter(6);
    other->Set("model", ModelJson('d'));
    layers->Push(std::move(other));
    JsonPtr design = JsonNode::Object();
    design->Set("nativeLayers", std::move(layers));
    article.Entry->Set("design", std::move(design));
    EXPECT_EQ(ParticleModel::References(article), (std::vector<std::string>{AssetOf('c', ".mesh"), AssetOf('b', ".png"), AssetOf('c', ".jpg"),
                                                                          AssetOf('d', ".mesh"), AssetOf('d', ".jpg")}));

    // This article has no ID and would not validate, yet both functions accept it, so they can be
    // called before an article is complete.
    NativeArticle plain;
    EXPECT_FALSE(ParticleModel::Uses(plain));
    EXPECT_TRUE(ParticleModel::References(plain).empty());
    // A layer of shape 6 counts as using a model even when none is attached, so Uses may be true
    // while References is empty.
    plain.Entry->Set("design", JsonReader::Parse(R"({"nativeLayers":[{"shape":6}]})"));
    EXPECT_TRUE(ParticleModel::Uses(plain));
    EXPECT_TRUE(ParticleModel::References(plain).empty());
    // The same layer as a bare object instead of an array is ignored without an error, in line
    // with the rule case that accepts such a design.
    plain.Entry->Set("design", JsonReader::Parse(R"({"nativeLayers":{"shape":6}})"));
    EXPECT_FALSE(ParticleModel::Uses(plain));
}

} // namespace
} // namespace kitmoor
