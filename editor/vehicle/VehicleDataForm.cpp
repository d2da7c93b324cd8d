/*
 * Holds a copy of a car's editable values while the author changes them. Open fills the copy;
 * typing, focus moves and the choice of acquisition mode then alter only that copy, and
 * ParsePrices turns the price text into stored values at the end. The acquisition mode steers much
 * of the rest: it decides how the price is read and captioned, and whether conversion to a body
 * sale is offered. Focus and the replaceText flag work together, so that the first key after a
 * move overwrites the field.
 */
#include "editor/vehicle/VehicleDataForm.h"

#include "editor/vehicle/EditorCommerce.h"
#include "editor/vehicle/TypedText.h"
#include "support/Culture.h"
#include "support/Errors.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <algorithm>

namespace kitmoor {

namespace {

constexpr std::string_view Vehicle = "vehicle";

// Printable per UTF-16 unit: C0 controls, DEL and the C1 range are refused, space and the
// no-break space kept. The units of a pair are surrogates, which always pass.
bool Printable(char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    // Adding 1 and dropping bit 7 folds both control ranges below 33: 0x1F gives 32, 0x7F gives 0
    // and 0x9F gives 32, all refused, while space (0x20) and the no-break space (0xA0) both give
    // 33 and pass.
    return c > 0xFFFF || ((c + 1) & ~char32_t{0x80}) >= 33;
}

} // namespace

VehicleDataForm VehicleDataForm::Open(const LocalVehicle& vehicle)
{
    VehicleDataForm form;
    form.formName = vehicle.Name;
    form.formDescription = vehicle.Description;
    form.formRarity = vehicle.Rarity;
    form.formStatus = vehicle.Status;
    form.formAcquisition = CatalogReadiness::Mode(vehicle.Acquisition, vehicle.Price, vehicle.Migration.get());
    // Reads the mode staged just above, not the car's own field, so the text matches the currency
    // the form will show.
    form.formPriceText =
        form.formAcquisition == Money ? EditorCommerce::Price(vehicle.Commerce) : std::to_string(vehicle.Price);
    form.bodyOnly = vehicle.DefaultBodyOffer || vehicle.PurchaseModel == LocalVehicle::BodyOptionsModel;
    return form;
}

bool VehicleDataForm::BodyPrice() const
{
    return CatalogReadiness::SaleCurrency(formAcquisition) && (convertToBody || bodyOnly);
}

// Once the conversion is staged, or when the car already sells its body alone, BodyPrice holds and
// the button is withdrawn.
bool VehicleDataForm::CanConvert() const { return CatalogReadiness::SaleCurrency(formAcquisition) && !BodyPrice(); }

void VehicleDataForm::Type(char32_t character)
{
    // Handled before the focus is looked at, so Tab also leaves the fields that take no text.
    if (character == Tab) return MoveFocus(1);
    std::string* text = nullptr;
    std::size_t limit = 0;
    switch (formFocus) {
    case NameField: text = &formName, limit = NameUnits; break;
    case DescriptionField: text = &formDescription, limit = DescriptionUnits; break;
    case PriceField: text = &formPriceText, limit = PriceUnits; break;
    default: return;
    }
    if (character == Backspace) {
        // Right after a focus move Backspace empties the whole field; later ones remove one code
        // point.
        if (replaceText) text->clear();
        else TypedText::RemoveLast(*text);
        replaceText = false;
        return;
    }
    // Must come before the replacement below: a refused key, such as Escape, then leaves the old
    // text and the flag alone.
    if (!Printable(character)) return;
    if (replaceText) {
        text->clear();
        replaceText = false;
    }
    // A character of two units is refused at 63 of 64, since 63 + 2 = 65, though a one-unit
    // character would still fit.
    if (Text::Length(*text) + TypedText::Units(character) <= limit) TypedText::Append(*text, character);
}

void VehicleDataForm::MoveFocus(int direction)
{
    const int step = direction < 0 ? -1 : 1;
    const auto found = std::find(FocusOrder.begin(), FocusOrder.end(), formFocus);
    int at = found == FocusOrder.end() ? 0 : static_cast<int>(found - FocusOrder.begin());
    // FieldCount is added so that a step back from 0 gives 9 and not a negative index.
    const auto next = [&] { at = (at + step + FieldCount) % FieldCount; };
    next();
    // One extra step is enough, as ConvertField stands only once in the order: forward from
    // ArchiveField the focus lands on CancelField.
    if (FocusOrder[static_cast<std::size_t>(at)] == ConvertField && !CanConvert()) next();
    formFocus = FocusOrder[static_cast<std::size_t>(at)];
    replaceText = true;
}

std::optional<int> VehicleDataForm::FieldAt(Vector2 point) const
{
    for (int field = 0; field < FieldCount; ++field) {
        if (field == ConvertField && !CanConvert()) continue;
        // The rectangles do not overlap, so the order of the search does not affect the answer.
        if (Bounds[static_cast<std::size_t>(field)].Contains(point)) return field;
    }
    return std::nullopt;
}

void VehicleDataForm::ChooseAcquisition(std::string_view mode)
{
    // Choosing the current mode again must not wipe a price already typed.
    if (mode == formAcquisition) return;
    if (mode == Money) formPriceText.clear();
    // assign rather than = "0": g++ 12 warns falsely (-Wrestrict) on the short literal.
    else if (formAcquisition == Money) formPriceText.assign(1, '0');
    formAcquisition = std::string(mode);
    if (mode == Money && formPriceText.empty()) formStatus = std::string(Draft);
}

int VehicleDataForm::RarityRow() const
{
    const auto found = std::find(Rarities.begin(), Rarities.end(), formRarity);
    // An unknown rarity shows as the first row, but the staged value itself stays as it was.
    return found == Rarities.end() ? 0 : static_cast<int>(found - Rarities.begin());
}

int VehicleDataForm::AcquisitionRow() const
{
    const auto& modes = CatalogReadiness::Modes;
    const auto found = std::find(modes.begin(), modes.end(), formAcquisition);
    return found == modes.end() ? 0 : static_cast<int>(found - modes.begin());
}

std::string VehicleDataForm::PriceCaption() const
{
    if (BodyPrice()) return "PRECIO DE LA CARROCERÍA";
    return formAcquisition == Money ? "PRECIO BASE EN USD" : "PRECIO EN ESPYRAS";
}

std::string VehicleDataForm::PriceShown(bool focused) const
{
    const std::string currency = !BodyPrice() ? "" : formAcquisition == Money ? "USD " : "Espyras ";
    return currency + formPriceText + (focused ? "|" : "");
}

std::vector<std::string> VehicleDataForm::DescriptionLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string rest(text);
    while (!rest.empty() && lines.size() < DescriptionLineCount) {
        // Five lines of 81 units hold 405. Even if each line gives up one unit to keep a pair
        // whole, 5 x 80 = 400 still covers the longest description that can be typed; a longer
        // stored one loses its end here.
        std::string line = Text::Truncate(rest, DescriptionLineUnits);
        rest.erase(0, line.size());
        lines.push_back(std::move(line));
    }
    return lines;
}

VehicleDataForm::Prices VehicleDataForm::ParsePrices(std::string_view vehicleId) const
{
    // In dollars the spyres price is 0 and the commerce data carries the amount; in the other
    // modes the commerce data stays empty.
    if (formAcquisition == Money) return {0, EditorCommerce::ParsePrice(vehicleId, Vehicle, formPriceText)};
    const std::optional<std::int32_t> spyres = Numbers::TryParseInt32(formPriceText, Culture::Current());
    if (!spyres) throw InvalidDataError(std::string(SpyresError));
    return {*spyres, std::nullopt};
}

std::vector<UiChoice> VehicleDataForm::SlotRows(std::string_view acquisition, const GarageSelection& equipment,
                                                const CatalogReadiness::Offers& offers,
                                                std::span<const NativeArticle> articles)
{
    std::vector<UiChoice> rows;
    // Slot 0 gets no row.
    for (int slot = 1; slot < static_cast<int>(CatalogReadiness::SlotKinds.size()); ++slot) {
        const std::string& id = equipment.At(slot);
        const std::optional<std::string> issue = CatalogReadiness::AccessoryIssue(acquisition, slot, id, offers, articles);
        const std::string label(CatalogReadiness::SlotLabels[static_cast<std::size_t>(slot)]);
        if (issue) {
            rows.push_back({label + " · revisar", *issue});
            continue;
        }
        const auto offer = offers.find(id);
        // A piece without an issue may still have no entry among the offers; its row then has an
        // empty description.
        rows.push_back({label + " · compatible", offer == offers.end() ? std::string() : offer->second->Description});
    }
    return rows;
}

} // namespace kitmoor
