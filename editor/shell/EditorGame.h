#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kitmoor {

// The properties the entry sets on the game object from the command line, before the loop starts
// so that content loading already sees them. A flag is set when its option is present; a value is
// the option's value.
struct ScriptedCheckProperties {
    bool ColliderFitSmoke = false;
    bool ParticleTextureSmoke = false;
    std::optional<std::string> ParticleTextureGlb;
    bool ParticleModelSmoke = false;
    bool CinemaSmoke = false;
    bool CaptureCatalog = false;
    std::optional<std::string> CaptureKinds;
    std::optional<std::string> AcceptedReview;
    bool LightingSmoke = false;
    bool TransparencySmoke = false;
    bool PaintSmoke = false;
    bool ReadinessSmoke = false;
    bool ExpandingEffectSmoke = false;
    bool ParticleLayerSmoke = false;
    bool AudioLoopSmoke = false;
    bool ShowroomSmoke = false;
    bool ArticleDriveSmoke = false;
    bool CommerceSmoke = false;
    bool PromotionsSmoke = false;
    // Every per-feature scenario runs behind the navigation driver.
    bool NavigationSmoke = false;
    bool ArchiveSmoke = false;
    std::optional<std::string> ImportAtStartup;
    bool ImportSmoke = false;
    bool ArticleSmoke = false;
    bool CloudSmoke = false;
    bool CloudAtStartup = false;
    bool MigrationPreview = false;
    bool AuthoringPreview = false;
    // The normal editor, which closes once the file appears and the catalog was refreshed after
    // it, saying whether it is still signed in.
    std::optional<std::string> SessionWatch;

    bool operator==(const ScriptedCheckProperties&) const = default;
};

// What the window mode builds the game object with.
struct EditorStart {
    // Nothing: the car model's default workspace.
    std::optional<std::filesystem::path> WorkspaceFolder;
    std::optional<std::string> CapturePath;
    bool ScriptedRun = false;
    ScriptedCheckProperties Properties;
};

// The editor's game object as the entry sees it: built, run, then disposed by destruction.
class EditorGame {
public:
    virtual ~EditorGame() = default;
    // The framework loop; errors of Update and Draw leave it.
    virtual void Run() = 0;
};

using EditorGameFactory = std::function<std::unique_ptr<EditorGame>(const EditorStart&)>;

} // namespace kitmoor
