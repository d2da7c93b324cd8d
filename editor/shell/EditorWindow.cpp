/*
 * Opens a resizable window and, on each draw, clears a logical-size surface to one dark colour and
 * presents it, using the surface and sprite batch that LoadContent creates.
 */
#include "editor/shell/EditorWindow.h"

#include "editor/Version.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/SpriteBatch.h"
#include "shared/render/RenderSurface.h"

#include <string>

namespace kitmoor {

EditorWindow::EditorWindow() : graphics_(*this)
{
    graphics_.PreferredBackBufferWidth = RenderSurface::LogicalWidth;
    graphics_.PreferredBackBufferHeight = RenderSurface::LogicalHeight;
    Window().Title(std::string("Vokra Spyre · Kitmoor ") + ProductVersion);
    Window().AllowUserResizing(true);
    IsMouseVisible(true);
}

// Defaulted here rather than in the header, which only forward-declares SpriteBatch and
// RenderSurface: the unique_ptr members need the complete types to delete them.
EditorWindow::~EditorWindow() = default;

void EditorWindow::LoadContent()
{
    spriteBatch_ = std::make_unique<SpriteBatch>(GraphicsDevice());
    surface_ = std::make_unique<RenderSurface>(GraphicsDevice(), Window());
}

void EditorWindow::UnloadContent()
{
    surface_.reset();
    spriteBatch_.reset();
}

void EditorWindow::Draw(const GameTime&)
{
    surface_->Begin(1, 4);
    GraphicsDevice().Clear(Color(18, 22, 28));
    surface_->Present(*spriteBatch_, Color::Black);
}

} // namespace kitmoor
