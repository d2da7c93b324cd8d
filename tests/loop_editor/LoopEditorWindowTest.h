#pragma once

#include "editor/article/ArticleWorkspace.h"
#include "editor/article/LoopEditor.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/fixtures/WavFixture.h"

#include <filesystem>
#include <memory>
#include <string>

namespace kitmoor::testing {

// The editor window in a scripted run (so it needs neither sign-in nor focus), with the article
// studio open; the loop editor's input is handed to it directly.
class LoopEditorWindowTest : public EditorGameTest {
protected:
    // The small garage's cars get effects the particle system reads: classic designs of its pieces.
    LoopEditorWindowTest()
    {
        for (const JsonPtr& car : garage.Document->Get("vehicles")->Items())
            car->Set("effects", JsonReader::Parse(EffectsOf(car->Get("id")->GetString())));
        garage.Entry("cannons", "cannon-a")
            .Set("effect", JsonReader::Parse(R"({"muzzle":[0,0.2,-0.6],"accent":"#ff8a2a"})"));
        garage.Save();
    }

    static std::string EffectsOf(const std::string& car)
    {
        return R"({"schema":"vokra-spyre-effects@1","release":7,"vehicleId":")" + car + R"(","items":{)"
               R"("projectile":{"id":"proj-a","design":{"accent":"#80c0ff"},"sound":{"file":"travel.wav"}},)"
               R"("nitro":{"id":"nitro-a","design":{"style":"flame","color":"#ff8a2a","accent":"#ffd04a",)"
               R"("spark":"#ffffff"}},)"
               R"("explosion":{"id":"boom-a","design":{"style":"plasma","color":"#ff4020","accent":"#ffe080"}}},)"
               R"("visualScale":1,"cannon":{"muzzle":[0,0.2,-0.6],"accent":"#ff8a2a"}})";
    }

    void SetUp() override
    {
        game = Open(true);
        if (!game) GTEST_SKIP() << "No display to open a window on";
        game->EnterArticleStudio();
    }

    ArticleWorkspace& Articles() { return game->ArticleModel(); }
    const NativeArticle& Current() { return *Articles().Current(); }
    std::string Draft() { return JsonWriter::Compact(Current().Json().get()); }

    // A new article of the kind with a half-second 8 kHz tone imported; the tone carries a LIST
    // chunk before its samples, as recorded files do.
    void NewWithWave(const char* kind, double seconds = 0.5)
    {
        Articles().Create(kind);
        ImportWave(seconds);
    }

    void ImportWave(double seconds = 0.5)
    {
        const std::filesystem::path path = folder / ("tone-" + std::to_string(++waves_) + ".wav");
        Files::WriteAllText(path, ToneWav(seconds, 8000));
        Articles().ImportSound(path);
    }

    // Saves the current article locally, under the name, and returns its id.
    std::string SaveAs(const std::string& name)
    {
        Articles().Edit([&](NativeArticle& article) { article.Name = name; }, true);
        Articles().Save(Articles().Compile(true), {});
        return Current().Id.value_or("");
    }

    static MenuInput Press(Rectangle r)
    {
        return MenuInput(0, 0, false, false, Vector2(r.X + r.Width / 2.0f, r.Y + r.Height / 2.0f), true, true, false);
    }
    static MenuInput Press(float x, float y) { return MenuInput(0, 0, false, false, Vector2(x, y), true, true, false); }
    static MenuInput Hold(float x, float y) { return MenuInput(0, 0, false, false, Vector2(x, y), false, true, false); }
    static MenuInput Confirm() { return MenuInput(0, 0, true, false, std::nullopt, false, false, false); }
    static MenuInput Cancel() { return MenuInput(0, 0, false, true, std::nullopt, false, false, false); }
    static MenuInput Idle() { return MenuInput(); }

    void Input(const MenuInput& input) { game->UpdateLoopEditor(input, KeyboardState()); }
    void Type(const std::string& text)
    {
        for (char c : text) game->LoopText(static_cast<unsigned char>(c));
    }

    // Picks row i of the open choice dialog with a click.
    void Choose(int row)
    {
        NativeChoiceDialog& dialog = game->Context().choiceDialog;
        ASSERT_TRUE(dialog.IsOpen());
        dialog.Update(Press(dialog.Row(row)), 0.0f);
    }

    std::vector<std::string> Rows()
    {
        std::vector<std::string> labels;
        for (const UiChoice& choice : game->Context().choiceDialog.Options()) labels.push_back(choice.Label);
        return labels;
    }

    std::unique_ptr<CatalogEditorGame> game;

private:
    int waves_ = 0;
};

} // namespace kitmoor::testing
