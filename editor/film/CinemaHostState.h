#pragma once

#include "editor/film/CinemaPanel.h"
#include "editor/film/CinemaSession.h"
#include "editor/film/CinemaVideo.h"
#include "editor/film/CinemaViewFactory.h"
#include "editor/shell/FilmHost.h"
#include "framework/input/GamePadState.h"
#include "framework/input/KeyboardState.h"
#include "framework/input/MouseState.h"
#include "shared/render/GameInput.h"
#include "support/StampedNotice.h"
#include "support/Tasks.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class CatalogEditorGame;

// The film studio's host: one stage for the life of the window, its current panel and at most one
// running export, with the studio's own input memory.
struct CinemaHostState {
    static constexpr std::string_view RecoveryFolder = "cinema";
    static constexpr std::string_view RecoveryName = "recovery.json";
    static constexpr std::string_view Recovered = "Se recuperó tu último proyecto local.";
    static constexpr std::string_view Exporting = "Exportando video con audio\u2026 Esc para cancelar.";
    static constexpr std::string_view ExportCancelled = "Exportación cancelada. El archivo anterior se conserva.";
    static constexpr std::string_view NoRecovery = "Todavía no hay una recuperación local.";
    static constexpr double RecoveryPeriod = 10.0;

    // The stage's renderers; made with the stage.
    std::unique_ptr<DeviceCinemaViews> views;
    // None until the studio is first opened (or after the stage was disposed and cleared).
    std::unique_ptr<CinemaSession> Cinema;
    std::shared_ptr<CinemaPanel> panel;
    std::unique_ptr<CinemaVideo> CinemaExport;
    std::filesystem::path exportPath;
    std::optional<std::string> DroppedFile;
    double LastRecovery = 0.0;
    // The recovery file found at the first opening could be neither copied aside nor read: until
    // a copy succeeds nothing writes over it, so the last project is not lost.
    bool recoveryUnread = false;
    // When the studio last opened, after the notice it opened with.
    StampedNotice opened;
    // The selector's composition; the shell's own when none was handed in.
    FilmHost::Compose compose;
    // Tests replace it.
    std::function<std::filesystem::path()> findEncoder = [] { return CinemaVideo::FindEncoder(); };
    // Clean-ups of disposed exports that may still run; unloading waits for them.
    std::vector<Task<void>> cleanups;

    GameInput driveInput;
    KeyboardState previousKeyboard;
    MouseState previousMouse;
    GamePadState previousPad;
    std::int64_t frames = 0;

    // Disposes the export and keeps its clean-up to wait for.
    void ForgetExport()
    {
        if (!CinemaExport) return;
        CinemaExport->Dispose();
        Keep(*CinemaExport);
        CinemaExport.reset();
    }
    void Keep(const CinemaVideo& video)
    {
        std::erase_if(cleanups, [](const Task<void>& task) { return task.IsCompleted(); });
        if (video.Cleanup().IsValid()) cleanups.push_back(video.Cleanup());
    }
};

// The host the studio selector reaches through its seam.
class CinemaFilmHost final : public FilmHost {
public:
    explicit CinemaFilmHost(CatalogEditorGame& game) : game_(game) {}

    void OpenCinema(Compose compose) override;
    void RecoverCinema() override;
    bool PanelStatus(const std::string& message) override;

private:
    CatalogEditorGame& game_;
};

} // namespace kitmoor
