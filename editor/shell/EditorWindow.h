#pragma once

#include "editor/shell/EditorGame.h"
#include "framework/game/Game.h"
#include "framework/game/GraphicsDeviceManager.h"

#include <memory>

namespace kitmoor {

class RenderSurface;
class SpriteBatch;

// The editor's window until its screens land: the render surface, cleared, scaled to the window.
class EditorWindow : public Game, public EditorGame {
public:
    EditorWindow();
    ~EditorWindow() override;

    void Run() override { Game::Run(); }

protected:
    void LoadContent() override;
    void UnloadContent() override;
    void Draw(const GameTime& gameTime) override;

private:
    GraphicsDeviceManager graphics_;
    std::unique_ptr<SpriteBatch> spriteBatch_;
    std::unique_ptr<RenderSurface> surface_;
};

} // namespace kitmoor
