#pragma once

#include "core/Vehicle.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "framework/graphics/SpriteBatch.h"
#include "framework/graphics/Texture2D.h"
#include "framework/input/KeyboardState.h"
#include "framework/input/MouseState.h"
#include "platform/IFilePicker.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "shared/render/CatalogRenderer.h"
#include "shared/render/GameAudio.h"
#include "shared/render/GameInput.h"
#include "shared/render/GarageThumbnails.h"
#include "shared/render/MenuInput.h"
#include "shared/render/MenuInputReader.h"
#include "shared/render/PrimitiveRenderer.h"
#include "shared/render/RenderSurface.h"
#include "shared/ui/NativeChoiceDialog.h"
#include "shared/ui/NativeUi.h"
#include "support/StampedNotice.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

class NativeServiceClient;

// What content loading builds and every screen uses, and the frame's input record.
struct EditorContext {
    // Every screen's scene: render quality 2 with 4× multisampling.
    static constexpr int RenderQuality = 2;
    static constexpr int Multisamples = 4;

    std::unique_ptr<EditorWorkspace> carModel;
    std::unique_ptr<SpriteBatch> spriteBatch;
    // One opaque white pixel.
    std::unique_ptr<Texture2D> pixel;
    std::unique_ptr<NativeUi> ui;
    // Owns the window input and the precise wheel.
    std::unique_ptr<RenderSurface> surface;
    std::unique_ptr<PrimitiveRenderer> primitives;
    std::unique_ptr<GarageThumbnails> thumbnails;
    // Nothing in scripted runs, previews and capture mode.
    std::unique_ptr<NativeCloudPanel> cloudPanel;
    // Shared with the panel, which owns it; nothing when there are no connection settings.
    std::shared_ptr<NativeServiceClient> serviceClient;
    NativeChoiceDialog choiceDialog;
    // The open and save panels, made on first use.
    std::unique_ptr<IFilePicker> filePicker;
    MenuInputReader menuReader;

    // The preview light of every 3D screen: the game's own ("JUEGO") or the neutral studio light.
    bool gameLight = true;
    // The rig a preview starts its renderer with: the garage's under the game light and for any
    // picture of the catalog, else none, the studio light.
    std::optional<std::string_view> PreviewLight(bool thumbnail = false) const
    {
        if (gameLight || thumbnail) return GarageThumbnails::Lighting;
        return std::nullopt;
    }
    // The selected car's preview, rebuilt whole on a composition change. The renderer draws
    // previewData, which a calibration edit updates in place.
    std::shared_ptr<CatalogData> previewData;
    std::unique_ptr<CatalogRenderer> previewRenderer;
    Vehicle previewVehicle;
    std::unique_ptr<GameAudio> previewAudio;
    // The test drive's controls; each rebuild takes the author's mouse preferences.
    GameInput driveInput;

    // This frame's input and the previous frame's device states, for edges.
    MenuInput input;
    KeyboardState keyboard;
    KeyboardState previousKeyboard;
    MouseState mouse;
    MouseState previousMouse;
    float wheelDelta = 0.0f;
    float dt = 0.0f;

    int focusId = 100;
    // The editor's one-line notice of the catalog home, shared by the screens.
    StampedNotice notice;
    // A dropped or start-up GLB not yet imported.
    std::optional<std::string> pendingImport;
    // Written at the end of the next drawn frame.
    std::optional<std::string> pendingCapture;

    bool Pressed(Keys key) const { return keyboard.IsKeyDown(key) && previousKeyboard.IsKeyUp(key); }
};

} // namespace kitmoor
