#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/ModalFilePicker.h"
#include "framework/graphics/GraphicsDevice.h"
#include "platform/NativeFilePicker.h"

namespace kitmoor {

IFilePicker& CatalogEditorGame::FilePicker()
{
    if (!filePanels_) {
        auto panels = [this]() -> IFilePicker& {
            if (!context_.filePicker) context_.filePicker = std::make_unique<NativeFilePicker>();
            context_.filePicker->Owner(Window().NativeHandle());
            return *context_.filePicker;
        };
        filePanels_ = std::make_unique<ModalFilePicker>(
            panels, ModalFilePicker::Window{[this] { BeginFilePanel(); }, [this] { KeepWindowDrawn(); },
                                            [this] { EndFilePanel(); }});
    }
    return *filePanels_;
}

int CatalogEditorGame::FilePanelRounds() const { return filePanels_ ? filePanels_->Rounds() : 0; }

void CatalogEditorGame::BeginFilePanel()
{
    if (!context_.surface) return;
    NativeWindowInput& input = context_.surface->WindowInput();
    input.Suspend();
    // The panel takes the keyboard and the pointer: what is held now may be let go there.
    input.ForgetHeld();
}

void CatalogEditorGame::KeepWindowDrawn()
{
    Game::PumpWindowEvents();
    EditorContext& c = context_;
    // Before the first frame was drawn there is nothing to show again.
    if (!c.surface || !c.surface->UiTarget() || !c.spriteBatch || !HasGraphicsDevice()) return;
    c.surface->Present(*c.spriteBatch, Color::Black);
    GraphicsDevice().Present();
}

void CatalogEditorGame::EndFilePanel()
{
    // The frame stood still while the panel was open; it does not catch up on that time.
    ResetElapsedTime();
    // Keys work at once, whatever the desktop did with the focus when the panel closed.
    Window().Activate();
}

} // namespace kitmoor
