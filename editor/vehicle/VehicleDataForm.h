#pragma once

#include "framework/math/Rectangle.h"
#include "framework/math/Vector2.h"
#include "shared/catalog/CatalogCommerce.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/GarageSelection.h"
#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/NativeArticle.h"
#include "shared/ui/UiChoice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// The staged values of a local car's data form ("DATOS DEL AUTO") and its rules. Nothing here
// touches the car: the screen hands the parsed values to the workspace only when the author
// applies them, so closing the form drops every staged change.
struct VehicleDataForm {
    enum Field : int {
        NameField = 0,
        DescriptionField = 1,
        PriceField = 2,
        RarityField = 3,
        StatusField = 4,
        AcquisitionField = 5,
        ArchiveField = 6,
        CancelField = 7,
        ApplyField = 8,
        ConvertField = 9,
    };
    static constexpr int FieldCount = 10;
    static constexpr std::array<int, FieldCount> FocusOrder{NameField,  DescriptionField, RarityField,
                                                            StatusField, AcquisitionField, PriceField,
                                                            ArchiveField, ConvertField,    CancelField,
                                                            ApplyField};
    // By field, in the 1280 x 800 layout.
    static constexpr std::array<Rectangle, FieldCount> Bounds{
        Rectangle{350, 245, 580, 48}, Rectangle{350, 327, 580, 90}, Rectangle{746, 453, 184, 43},
        Rectangle{350, 453, 184, 43}, Rectangle{548, 453, 184, 43}, Rectangle{350, 504, 580, 33},
        Rectangle{350, 548, 220, 43}, Rectangle{350, 614, 220, 47}, Rectangle{660, 614, 270, 47},
        Rectangle{584, 548, 346, 43}};

    // Limits of the typed texts, in UTF-16 code units.
    static constexpr std::size_t NameUnits = 64;
    static constexpr std::size_t DescriptionUnits = 400;
    static constexpr std::size_t PriceUnits = 32;
    static constexpr std::size_t DescriptionLineUnits = 81;
    static constexpr std::size_t DescriptionLineCount = 5;

    static constexpr char32_t Backspace = 8;
    static constexpr char32_t Tab = 9;

    static constexpr std::array<std::string_view, 4> Rarities{"comun", "raro", "epico", "legendario"};
    static constexpr std::array<std::string_view, 4> RarityLabels{"Común", "Raro", "Épico", "Legendario"};
    static constexpr std::string_view Draft = "draft";
    static constexpr std::string_view Ready = "ready";
    static constexpr std::string_view Money = "money";
    static constexpr std::string_view SpyresError = "Ingresá un precio válido en espyras.";

    int formFocus = NameField;
    // The next typed character replaces the whole text of the focused field.
    bool replaceText = true;
    std::string formName;
    std::string formDescription;
    std::string formPriceText;
    std::string formRarity = "comun";
    std::string formStatus = "draft";
    std::string formAcquisition = "spyres";
    bool convertToBody = false;
    std::string formError;
    // The car's document already prices the body alone (a default body offer or the body-options
    // purchase model).
    bool bodyOnly = false;

    // The values of the car's document, focus on the name.
    static VehicleDataForm Open(const LocalVehicle& vehicle);

    bool BodyPrice() const;
    bool CanConvert() const;

    // A typed character: Tab moves on, Backspace erases, other characters go to the focused text
    // field (name, description or price) when they are printable and fit whole.
    void Type(char32_t character);
    // Along the focus order, wrapping; the conversion button is skipped while it is not offered.
    void MoveFocus(int direction);
    // The field under the point; the conversion button only while it is offered.
    std::optional<int> FieldAt(Vector2 point) const;

    // A new acquisition mode: dollars start from an empty price and a draft, leaving dollars
    // starts from 0 spyres.
    void ChooseAcquisition(std::string_view mode);
    // The position of the staged value among its choices; 0 when it is not one of them.
    int RarityRow() const;
    int StatusRow() const { return formStatus == Draft ? 0 : 1; }
    int AcquisitionRow() const;

    std::string PriceCaption() const;
    // The price box's text: the currency when the body alone is priced, then the typed text.
    std::string PriceShown(bool focused) const;
    // Text cut into lines of 81 code units, at most five, never inside a surrogate pair.
    static std::vector<std::string> DescriptionLines(std::string_view text);

    struct Prices {
        std::int32_t Spyres = 0;
        std::optional<CatalogCommerce> Commerce;
    };
    // The typed price as the car stores it: dollars through the editor's price rules, else a
    // whole number of spyres in the current culture. A refusal is an InvalidDataError with the
    // author's sentence.
    Prices ParsePrices(std::string_view vehicleId) const;

    // The seven equipment rows of the conversion preview, wheel to engine: whether each factory
    // piece can be offered as an accessory of a body sold this way, and why not.
    static std::vector<UiChoice> SlotRows(std::string_view acquisition, const GarageSelection& equipment,
                                          const CatalogReadiness::Offers& offers,
                                          std::span<const NativeArticle> articles);
};

} // namespace kitmoor
