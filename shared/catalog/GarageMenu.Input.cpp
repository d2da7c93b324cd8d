/*
 * Turns one frame of input into focus moves, state changes and the code the owner acts on. Update
 * deals with cancel first, then the direction keys, then the pointer, and a confirm press or a
 * click on a control leads to Activate. Activate works from focus_ alone, so the focus must be
 * settled before it is called.
 */
#include "shared/catalog/GarageMenu.h"

namespace kitmoor {

int GarageMenu::Update(const MenuInput& input)
{
    if (!open_) return 0;
    // While the search text is being edited, these keys just end the edit; otherwise the same
    // cancel press would also ask to close the menu.
    if (editing_ && (input.ConfirmPressed || input.CancelPressed)) {
        editing_ = false;
        return 0;
    }
    if (input.CancelPressed) return RequestClose();

    const bool moved = !editing_ && (input.MoveX != 0 || input.MoveY != 0);
    if (moved) MoveFocus(input.MoveX, input.MoveY);

    bool clicked = false;
    if (input.PointerPosition) {
        const Vector2 pointer = *input.PointerPosition;
        // A resting pointer must not take the focus back from the keys.
        const bool resting = lastPointer_ && Vector2::DistanceSquared(pointer, *lastPointer_) <= 1.0f;
        // A click tests the pointer even when it rests or a key moved the focus in the same frame.
        // A click that hits no control activates nothing.
        if (input.Click || (!moved && !resting)) clicked = PointAt(pointer) && input.Click;
        lastPointer_ = pointer;
    }

    if (!(input.ConfirmPressed && !editing_) && !clicked) return 0;
    // The focus can sit on a control that has since been disabled, such as control 2 once page 0
    // is reached.
    if (!Enabled(focus_)) return 0;
    return Activate();
}

int GarageMenu::Activate()
{
    const int id = focus_;
    // Activating any other control also ends the text edit.
    editing_ = id == 6;

    if (id >= 20 && id <= 25) {
        // Update has already checked Enabled, which for a card id means that CardId has a value.
        ChooseVehicle(*CardId(id - 20, true));
        lastShopSlot_ = 0;
        return 0;
    }
    if (id >= 30 && id <= 33) {
        Current = Current.With(itemSlot_, *CardId(id - 30, false));
        lastShopSlot_ = itemSlot_;
        return 0;
    }
    if (id >= 10 && id <= 16) {
        // Tab 10 is slot 1 and tab 16 is slot 7; slot 0, the car, has no tab.
        itemSlot_ = id - 9;
        lastShopSlot_ = -1;
        Refilter();
        // Must follow Refilter, because the position is looked up in the new slot's cards: index 9
        // opens page 2.
        itemPage_ = PositionOf(itemCards_, Current.At(itemSlot_)) / ItemsPerPage;
        return 0;
    }
    switch (id) {
    case 0: return RequestClose();
    case 1: return 1;
    // The enabled tests keep the pages in range; Refilter clamps them otherwise.
    case 2: --carPage_; return 0;
    case 3: ++carPage_; return 0;
    case 4: --itemPage_; return 0;
    case 5: ++itemPage_; return 0;
    case 7:
        sortDescending_ = !sortDescending_;
        carPage_ = 0;
        Refilter();
        return 0;
    case 8:
        markedOnly_ = !markedOnly_;
        carPage_ = 0;
        Refilter();
        return 0;
    case 9:
        // erase returns 0 when the car was not marked, and then it is inserted. Refilter follows
        // because the marked-cars filter may now drop or admit the car.
        if (!Marked.erase(Current.Vehicle)) Marked.insert(Current.Vehicle);
        Refilter();
        return 3;
    case 17: return 8;
    case 40: return 4;
    case 41: return 5;
    case 42: return 6;
    case 43: return 7;
    case 44: SetShop(false); return 10;
    case 45: SetShop(true); return 10;
    case 46: return 11;
    case 47: return 12;
    case 48: DiscardChanges(); return 0;
    default: return 0;
    }
}

} // namespace kitmoor
