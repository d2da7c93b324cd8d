/*
 * Pins the wording the article studio shows for prices, links, templates, the preview bar, reviews
 * and entries, plus the knob position and the option pick. The link and template tests borrow a
 * catalog from the garage fixture; the others call static ArticleStudioTexts functions with plain
 * values, so they need neither a window nor a running game. In the two tests of number formats a
 * CultureScope sets the culture before the first call.
 */
#include "editor/article/ArticleStudioTexts.h"
#include "support/JsonReader.h"
#include "tests/fixtures/CultureScope.h"
#include "tests/fixtures/GarageTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitmoor::testing {

namespace {

using Texts = ArticleStudioTexts;

NativeArticle Linked(std::string_view links)
{
    NativeArticle article;
    article.Kind = "pack";
    article.Links = JsonReader::Parse(links);
    return article;
}

std::vector<std::string> Names(const std::vector<Texts::BarButton>& buttons)
{
    std::vector<std::string> names;
    for (const Texts::BarButton& button : buttons) names.push_back(button.Name);
    return names;
}

} // namespace

TEST(ArticleStudioTexts, PriceLineReadsSpyresUnlessSoldForMoney)
{
    NativeArticle article;
    article.Acquisition = "spyres";
    article.Price = 0;
    EXPECT_EQ(Texts::PriceLabel(article), "PRECIO: 0 ESPYRAS");
    article.Price = 1500;
    EXPECT_EQ(Texts::PriceLabel(article), "PRECIO: 1500 ESPYRAS");
    article.Acquisition = "money";
    // The price of 1500 is still set, yet an article sold for money reads Commerce instead, and
    // while that is unset the line says PENDIENTE. The amount counts hundredths, so 499 becomes
    // 4,99.
    EXPECT_EQ(Texts::PriceLabel(article), "PRECIO BASE EN USD: PENDIENTE");
    article.Commerce = CatalogCommerce("product", 499, "USD");
    EXPECT_EQ(Texts::PriceLabel(article), "PRECIO BASE EN USD: 4,99");
}

class LinkNames : public GarageTest {};

TEST_F(LinkNames, CatalogItemsThenLocalArticlesThenUnavailable)
{
    const GarageCatalog catalog = Catalog();
    // Takes the part of the workspace's lookup by id. An empty answer means that no local article
    // has the id, which leads to NO DISPONIBLE when the catalog has no match either.
    const auto local = [](std::string_view id) -> std::optional<std::string> {
        if (id == "article-local") return "Motor local";
        return std::nullopt;
    };
    const NativeArticle pack = Linked(R"({"wheel": "wheel-b", "engine": "article-local", "cannon": "nope",
                                          "vehicle": "", "nitro": 3})");
    EXPECT_EQ(Texts::LinkedItemName(pack, "wheel", catalog, local), "Rueda B");
    EXPECT_EQ(Texts::LinkedItemName(pack, "engine", catalog, local), "Motor local");
    EXPECT_EQ(Texts::LinkedItemName(pack, "cannon", catalog, local), "NO DISPONIBLE");
    EXPECT_EQ(Texts::LinkedItemName(pack, "vehicle", catalog, local), "PROPIO / NINGUNO");
    EXPECT_EQ(Texts::LinkedItemName(pack, "tombstone", catalog, local), "PROPIO / NINGUNO");
    // A wheel id is no cannon: the slot's own row is asked.
    EXPECT_EQ(Texts::LinkedItemName(Linked(R"({"cannon": "wheel-a"})"), "cannon", catalog, local), "NO DISPONIBLE");
    NativeArticle unlinked;
    // An article may have no links object at all, so the lookup has to test for null before it
    // reads a slot.
    unlinked.Links = nullptr;
    EXPECT_EQ(Texts::LinkedItemName(unlinked, "sound", catalog, local), "PROPIO / NINGUNO");
}

TEST_F(LinkNames, TemplateWrapsOverTheCategoryAndNamesNoneWhenEmpty)
{
    const GarageCatalog catalog = Catalog();
    EXPECT_EQ(Texts::TemplateLabel(catalog, 1, 0), "Base: Rueda A");
    // The template index may run past the category: with two wheels in the row, 3 % 2 = 1 picks
    // the second. A row of -1 has no items to wrap over and gives Ninguna.
    EXPECT_EQ(Texts::TemplateLabel(catalog, 1, 3), "Base: Rueda B");
    EXPECT_EQ(Texts::TemplateLabel(catalog, -1, 0), "Base: Ninguna");
}

// The knob's x runs from 935 to 1104, 169 pixels, by the value's share of the range. The fraction
// is cut off, not rounded: 0.5 gives 935 + 84.5 = 1019.5 and thus 1019.
TEST(ArticleStudioTexts, KnobSpansTheTrack)
{
    struct Case {
        float value, min, max;
        int x;
    };
    for (const Case& c : {Case{0.0f, 0.0f, 1.0f, 935}, Case{1.0f, 0.0f, 1.0f, 1104}, Case{-3.0f, -3.0f, 3.0f, 935},
                          Case{3.0f, -3.0f, 3.0f, 1104}, Case{0.5f, 0.0f, 1.0f, 1019}, Case{511.0f, 0.0f, 511.0f, 1104}})
        EXPECT_EQ(Texts::KnobX(c.value, c.min, c.max), c.x) << c.value << " in " << c.min << ".." << c.max;
}

TEST(ArticleStudioTexts, OptionPastTheLastShowsTheLast)
{
    const std::vector<std::string> options = {"Seno", "Sierra", "Cuadrada"};
    EXPECT_EQ(Texts::OptionShown(options, 0.0f), "Seno");
    // The value is cut to a whole index and held within the list: 1.9 becomes 1, 7 becomes 2, the
    // last entry, and -4 becomes 0.
    EXPECT_EQ(Texts::OptionShown(options, 1.9f), "Sierra");
    EXPECT_EQ(Texts::OptionShown(options, 2.0f), "Cuadrada");
    EXPECT_EQ(Texts::OptionShown(options, 7.0f), "Cuadrada");
    EXPECT_EQ(Texts::OptionShown(options, -0.5f), "Seno");
    EXPECT_EQ(Texts::OptionShown(options, -4.0f), "Seno");
}

TEST(ArticleStudioTexts, NumbersFollowTheCurrentCulture)
{
    const CultureScope culture("es_AR.UTF-8");
    EXPECT_EQ(Texts::SpeedLabel(0.5f), "VELOCIDAD 0,5x");
    EXPECT_EQ(Texts::SpeedLabel(0.25f), "VELOCIDAD 0,25x");
    EXPECT_EQ(Texts::SpeedLabel(1.0f), "VELOCIDAD 1x");
    EXPECT_EQ(Texts::ValueText(0.4567f), "0,457");
    EXPECT_EQ(Texts::BudgetLine(),
              "Presupuesto del efecto: 240 partículas, hasta 64 modelos / 24.000 triángulos. Reducí cantidad o vida.");
    // The field's third, fourth and sixth arguments appear as minimum, maximum and step; the
    // fifth, 0.2, is not part of the line.
    EXPECT_EQ(Texts::RangeLine(ArticleField("size", "TAMAÑO", 0.005f, 2.5f, 0.2f, 0.005f), "m"),
              "Rango 0,005 a 2,5 m · Paso +/-: 0,005");
    EXPECT_EQ(Texts::EngineSpeedLabel(24.0f), "VELOCIDAD: 24");
}

TEST(ArticleStudioTexts, InvariantCultureByDefault)
{
    const CultureScope culture("C");
    EXPECT_EQ(Texts::SpeedLabel(0.5f), "VELOCIDAD 0.5x");
    EXPECT_EQ(Texts::BudgetLine(),
              "Presupuesto del efecto: 240 partículas, hasta 64 modelos / 24,000 triángulos. Reducí cantidad o vida.");
}

TEST(ArticleStudioTexts, PreviewBarByKind)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Names(Texts::PreviewBar({.Kind = "pack"})), V{"frame"});
    // A sound gets play and restart although Animated is not set; the engine and the wheel below
    // get them with Animated. Outside the sound kind, an AudioLabel adds the audio button in these
    // cases. The context button depends on the kind: cannon and wheel have it, the engine does
    // not.
    EXPECT_EQ(Names(Texts::PreviewBar({.Kind = "sound", .AudioLabel = "Sonido"})), (V{"play", "restart"}));
    EXPECT_EQ(Names(Texts::PreviewBar({.Kind = "cannon", .AudioLabel = "Disparo"})), (V{"context", "audio", "frame"}));
    EXPECT_EQ(Names(Texts::PreviewBar({.Kind = "engine", .Animated = true, .AudioLabel = "Sonido"})),
              (V{"play", "restart", "audio", "frame"}));
    EXPECT_EQ(Names(Texts::PreviewBar({.Kind = "wheel", .Animated = true, .AudioLabel = "Derrape"})),
              (V{"play", "restart", "context", "audio", "frame"}));

    const std::vector<Texts::BarButton> wheel =
        Texts::PreviewBar({.Kind = "wheel", .Animated = true, .Playing = true, .Context = true, .AudioLabel = "Derrape"});
    EXPECT_EQ(wheel[0].Label, "PAUSAR");
    EXPECT_EQ(wheel[2].Label, "VER ARTÍCULO");
    EXPECT_EQ(wheel[3].Label, "ESCUCHAR DERRAPE");
    // A button's index depends on what is left out before it: this tombstone is not animated and
    // has no play or restart, so context is at 0 and audio at 1.
    const std::vector<Texts::BarButton> tomb = Texts::PreviewBar(
        {.Kind = "tombstone", .VoicePlaying = true, .AudioLabel = "Aparición"});
    EXPECT_EQ(tomb[0].Label, "VER EN AUTO");
    EXPECT_EQ(tomb[1].Label, "DETENER AUDIO");
    EXPECT_EQ(Texts::PreviewBar({.Kind = "projectile", .Animated = true, .AudioLabel = "Sonido"})[0].Label, "REPRODUCIR");
}

TEST(ArticleStudioTexts, ReviewHintAndToolLabels)
{
    EXPECT_EQ(Texts::ReviewLabel(false, true), "CONFIRMAR REVISIÓN DEL CONTENIDO");
    EXPECT_EQ(Texts::ReviewLabel(false, false), "CONFIRMAR REVISIÓN VISUAL Y DE AUDIO");
    EXPECT_EQ(Texts::ReviewLabel(true, true), "REVISIÓN REGISTRADA · VOLVER A CONFIRMAR");
    EXPECT_EQ(Texts::Hint("sound"), "Vista de la forma de onda del audio");
    EXPECT_EQ(Texts::Hint("wheel"), "Arrastrá: girar · Botón derecho: desplazar · Rueda: zoom");
    // Layer indices count from 0 and are shown from 1, so index 2 reads CAPA 3. With false as the
    // second argument the label names no layer.
    EXPECT_EQ(Texts::ToolLabel("model", true, 2), "GLB DE CAPA 3");
    EXPECT_EQ(Texts::ToolLabel("model", false, 2), "IMPORTAR GLB");
    EXPECT_EQ(Texts::ToolLabel("new", false, 0), "+ NUEVO ARTÍCULO");
    EXPECT_EQ(Texts::SoloLabel(true, 0), "SOLO CAPA 1");
    EXPECT_EQ(Texts::SoloLabel(false, 0), "TODAS LAS CAPAS");
    EXPECT_EQ(Texts::ViewLine(false, 0, 3), "3 / 8 CAPAS");
    EXPECT_EQ(Texts::ViewLine(true, 1, 3), "VISTA: SOLO CAPA 2");
    EXPECT_EQ(Texts::ParticleCount(12), "12 / 240 partículas");
    EXPECT_EQ(Texts::HeaderName(nullptr), "Nuevo artículo");
    EXPECT_EQ(Texts::KindLine("explosion"), "KITMOOR / EXPLOSIONES");
}

TEST(ArticleStudioTexts, EntryTitlesAndDataRows)
{
    EXPECT_EQ(Texts::EntryTitle("name", "auto", std::nullopt), "Nombre del artículo");
    // The price title depends on the acquisition, a field key takes the label passed in, and an
    // unknown key without a label falls back to Valor.
    EXPECT_EQ(Texts::EntryTitle("price", "money", std::nullopt), "Precio base en USD");
    EXPECT_EQ(Texts::EntryTitle("price", "spyres", std::nullopt), "Precio en espyras");
    EXPECT_EQ(Texts::EntryTitle("size", "auto", "TAMAÑO"), "TAMAÑO");
    EXPECT_EQ(Texts::EntryTitle("gone", "auto", std::nullopt), "Valor");

    NativeArticle article;
    EXPECT_EQ(Texts::DescriptionLabel(article), "EDITAR DESCRIPCIÓN");
    EXPECT_EQ(Texts::RarityLabel(article), "COMUN");
    EXPECT_EQ(Texts::StatusLabel(article), "Borrador");
    article.Status = "ready";
    article.Description = "Brilla";
    EXPECT_EQ(Texts::StatusLabel(article), "Incluir al publicar");
    EXPECT_EQ(Texts::DescriptionLabel(article), "Brilla");
}

} // namespace kitmoor::testing
