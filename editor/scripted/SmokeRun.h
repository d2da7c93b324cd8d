#pragma once

#include "shared/render/MenuInput.h"

#include <filesystem>
#include <string_view>

namespace kitmoor {

class CatalogEditorGame;
class GraphicsDeviceManager;
struct FormState;
struct ScriptedState;

// What the main editor scenario's steps reach beyond the editor's public operations, handed in by
// its driver.
struct SmokeAccess {
    CatalogEditorGame& Game;
    ScriptedState& State;
    GraphicsDeviceManager& Graphics;
    FormState& Form;
    float& Opacity;
    bool& OpacityDrag;
    // The workspace folder a second car workspace opens over.
    std::filesystem::path Workspace;
};

// The main editor scenario's shared pieces: its failure tag, its click and its second half.
struct SmokeRun {
    static constexpr std::string_view Tag = "EDITOR_GPU";

    // Nothing when the condition holds, else an IoError "EDITOR_GPU: <message>".
    static void Check(bool condition, std::string_view message);
    // A click on the control. Outside the catalog home an inspector field (400 to 422) is first
    // scrolled into view and aimed at on its number box; another inspector control is scrolled
    // into view and aimed at on its rectangle.
    static MenuInput Click(CatalogEditorGame& game, int id);
    // Steps 36 to 57 and 141: the return from the drive to the end of the run.
    static MenuInput Return(SmokeAccess& access, int step);
};

} // namespace kitmoor
