/*
 * Lists the acquisition modes a category may take and converts US dollar text to integer cents and
 * back. Typed text is trimmed, read by Cents and wrapped by ParsePrice in a commerce record that
 * the catalog then validates. ChangeMode and SetPrice write to the article they are given: under
 * the money mode both hold its own price at 0 and turn it into a draft while it has no commerce
 * record. SetPrice goes by the acquisition already on the article, so a change of mode has to come
 * before the new price.
 */
#include "editor/vehicle/EditorCommerce.h"

#include "shared/catalog/CatalogReadiness.h"
#include "support/Culture.h"
#include "support/Errors.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <algorithm>
#include <cstdint>

namespace kitmoor {

namespace {

constexpr std::string_view Money = "money";
constexpr std::int64_t MaxCents = 1'000'000;
constexpr const char* PriceFormatMessage =
    "Ingresá USD entre 0,01 y 10.000,00, con hasta dos decimales y sin separadores de miles.";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsEquipment(std::string_view category)
{
    const auto& kinds = CatalogReadiness::SlotKinds;
    return std::find(kinds.begin(), kinds.end(), category) != kinds.end();
}

// Cents of "digits, then optionally '.' or ',' and one or two digits", or none for any other text
// or a value above the limit; the digits are summed as integers so no rounding can creep in.
std::optional<std::int64_t> Cents(std::string_view text)
{
    std::size_t at = 0;
    std::int64_t whole = 0;
    while (at < text.size() && IsDigit(text[at])) {
        // Capping at MaxCents keeps the product from overflowing however many digits are typed. A
        // capped value becomes 100,000,000 cents and fails the limit test below.
        whole = std::min<std::int64_t>(whole * 10 + (text[at] - '0'), MaxCents);
        ++at;
    }
    // No leading digit means refusal, so "-5" and ",50" both stop here.
    if (at == 0) return std::nullopt;
    std::int64_t cents = whole * 100;
    if (at < text.size()) {
        if (text[at] != '.' && text[at] != ',') return std::nullopt;
        const std::string_view fraction = text.substr(at + 1);
        // The empty test comes first so that fraction[0] exists below. "12," is refused, and so is
        // "1.234", which keeps a thousands separator from being read as decimals.
        if (fraction.empty() || fraction.size() > 2 || !std::all_of(fraction.begin(), fraction.end(), IsDigit))
            return std::nullopt;
        // A lone digit counts as tenths: "12,5" gives 1200 + 50 = 1250, while "12,05" gives 1205.
        cents += (fraction[0] - '0') * 10 + (fraction.size() == 2 ? fraction[1] - '0' : 0);
    }
    if (cents > MaxCents) return std::nullopt;
    return cents;
}

} // namespace

std::vector<std::string_view> EditorCommerce::Modes(std::string_view category)
{
    std::vector<std::string_view> modes(CatalogReadiness::Modes.begin(), CatalogReadiness::Modes.end());
    if (!IsEquipment(category)) std::erase(modes, Money);
    return modes;
}

std::string EditorCommerce::Price(const std::optional<CatalogCommerce>& commerce)
{
    if (!commerce) return {};
    const Culture& culture = Culture::EsAr();
    const std::int64_t amount = commerce->Amount;
    // The remainder of a negative number is negative in C++, so the sign is taken off before the
    // split and put back in front: -1205 becomes 12 and 5, and the 5 is padded to "05".
    const std::int64_t magnitude = amount < 0 ? -amount : amount;
    const std::int64_t fraction = magnitude % 100;
    return (amount < 0 ? culture.NegativeSign : std::string()) + std::to_string(magnitude / 100) +
           culture.DecimalSeparator + (fraction < 10 ? "0" : "") + std::to_string(fraction);
}

std::optional<CatalogCommerce> EditorCommerce::ParsePrice(std::string_view id, std::string_view category,
                                                          std::string_view text)
{
    const std::string trimmed = Text::Trim(text);
    if (trimmed.empty()) return std::nullopt;
    const std::optional<std::int64_t> cents = Cents(trimmed);
    if (!cents) throw InvalidDataError(PriceFormatMessage);
    // The narrowing cast loses nothing, because Cents returns no more than 1,000,000.
    CatalogCommerce commerce(std::string(id), static_cast<std::int32_t>(*cents), "USD");
    CatalogCommerce::Validate(id, category, Money, 0, commerce, true);
    return commerce;
}

void EditorCommerce::ChangeMode(NativeArticle& article, std::string_view mode)
{
    const std::vector<std::string_view> modes = Modes(article.Kind.value_or(""));
    // Checked before any write, so a refused mode leaves the article as it was.
    if (std::find(modes.begin(), modes.end(), mode) == modes.end())
        throw InvalidDataError("Esta categoría no admite esa adquisición.");
    // Choosing money again keeps the price already set; any other change drops the record, so an
    // old dollar price does not come back after a detour through another mode.
    if (!(article.Acquisition == Money && mode == Money)) article.Commerce.reset();
    article.Acquisition = std::string(mode);
    if (mode == Money) {
        article.Price = 0;
        if (!article.Commerce) article.Status = "draft";
    }
}

void EditorCommerce::SetPrice(NativeArticle& article, std::string_view text)
{
    if (article.Acquisition != Money) {
        const std::optional<std::int32_t> price = Numbers::TryParseInt32(text, Culture::Current());
        if (!price) throw InvalidDataError("Precio inválido en espyras");
        article.Price = *price;
        return;
    }
    // Parsing throws before the first write, so a refused text leaves the old price in place.
    // Blank text does get through: it clears the record and makes the article a draft. A valid
    // price does not lift that status again.
    std::optional<CatalogCommerce> commerce = ParsePrice(article.Id.value_or(""), article.Kind.value_or(""), text);
    article.Price = 0;
    if (!commerce) article.Status = "draft";
    article.Commerce = std::move(commerce);
}

} // namespace kitmoor
