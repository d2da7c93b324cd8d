#include "editor/Version.h"
#include "framework/game/Game.h"
#include "framework/game/GraphicsDeviceManager.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/SpriteBatch.h"
#include "shared/render/RenderSurface.h"

#include <exception>
#include <iostream>
#include <memory>
#include <string>

namespace kitmoor {
namespace {

// The editor's window until its screens land: the render surface, cleared, scaled to the window.
class EditorWindow : public Game {
public:
    EditorWindow() : graphics_(*this)
    {
        graphics_.PreferredBackBufferWidth = RenderSurface::LogicalWidth;
        graphics_.PreferredBackBufferHeight = RenderSurface::LogicalHeight;
        Window().Title(std::string("Vokra Spyre · Kitmoor ") + ProductVersion);
        Window().AllowUserResizing(true);
        IsMouseVisible(true);
    }

protected:
    void LoadContent() override
    {
        spriteBatch_ = std::make_unique<SpriteBatch>(GraphicsDevice());
        surface_ = std::make_unique<RenderSurface>(GraphicsDevice(), Window());
    }

    void UnloadContent() override
    {
        surface_.reset();
        spriteBatch_.reset();
    }

    void Draw(const GameTime&) override
    {
        surface_->Begin(1, 4);
        GraphicsDevice().Clear(Color(18, 22, 28));
        surface_->Present(*spriteBatch_, Color::Black);
    }

private:
    GraphicsDeviceManager graphics_;
    std::unique_ptr<SpriteBatch> spriteBatch_;
    std::unique_ptr<RenderSurface> surface_;
};

} // namespace
} // namespace kitmoor

int main()
{
    try {
        std::cout << "Vokra Spyre · Kitmoor " << kitmoor::ProductVersion << std::endl;
        kitmoor::EditorWindow window;
        window.Run();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
}
