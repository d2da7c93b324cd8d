#pragma once

#include "editor/film/CinemaPanel.h"
#include "tests/cloud/NativeCloudPanelFixture.h"
#include "tests/editor_film/StageFixture.h"
#include "tests/fixtures/CultureScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor::testing {

// The studio panel over a headless stage, with every command word it sends.
class PanelTest : public StageTest {
protected:
    using Control = CinemaPanel::Control;

    CinemaPanel& Panel()
    {
        if (!panel) panel = CinemaPanel::Create(Stage(), workspace->Catalog(), [this](const std::string& word) {
            commands.push_back(word);
            if (onCommand) onCommand(word);
        });
        return *panel;
    }

    // Loads the project and makes a new panel over it, as the host does.
    CinemaPanel& Open(CinemaProject project)
    {
        Stage().Load(std::move(project));
        panel.reset();
        commands.clear();
        return Panel();
    }

    const Control* Find(int id)
    {
        controls = Panel().Controls();
        const auto found = std::find_if(controls.begin(), controls.end(), [id](const Control& c) { return c.Id == id; });
        return found == controls.end() ? nullptr : &*found;
    }
    bool Enabled(int id)
    {
        const Control* control = Find(id);
        return control != nullptr && control->Enabled;
    }
    std::string Label(int id)
    {
        const Control* control = Find(id);
        return control == nullptr ? std::string("<none>") : control->Label;
    }
    std::vector<int> Ids()
    {
        std::vector<int> ids;
        for (const Control& control : Panel().Controls()) ids.push_back(control.Id);
        return ids;
    }

    void Type(std::u16string_view text)
    {
        for (char16_t c : text) Panel().Text(c);
    }
    std::string Entry() const { return kitmoor::Text::ToUtf8(panel->Entry); }

    std::vector<RecordingCanvas::Call> Draw()
    {
        RecordingCanvas canvas;
        Panel().Draw(canvas);
        return canvas.Calls;
    }

    // A take of `frames` ticks with the given cue kinds at the given frames.
    static std::vector<CinemaFrame> CueTake(int frames, const std::vector<std::pair<int, FeedbackKind>>& cues)
    {
        std::vector<CinemaFrame> take;
        for (int i = 0; i < frames; ++i) {
            std::vector<CinemaCue> here;
            for (const auto& [at, kind] : cues)
                if (at == i) here.push_back({kind, {}, 1.0f});
            take.push_back(StageFrame(i, {0.0f, 0.0f, 4.0f}, {}, std::move(here)));
        }
        return take;
    }

    std::shared_ptr<CinemaPanel> panel;
    std::vector<Control> controls;
    std::vector<std::string> commands;
    std::function<void(const std::string&)> onCommand;
};

// The film of the picture checks: a 4 s take with a marked cue at frame 60, a segment from 1 to 2 s
// and a shot at 2 s keyed at 3 s.
inline CinemaProject PictureFilm(CinemaProject project)
{
    std::vector<CinemaFrame> take;
    for (int i = 0; i < 241; ++i) {
        std::vector<CinemaCue> cues;
        if (i == 60) cues.push_back({FeedbackKind::Fire, {}, 1.0f});
        take.push_back(StageFrame(i, {0.0f, 0.0f, 4.0f}, {}, std::move(cues)));
    }
    project.Actors[0].Frames = std::move(take);
    CinemaTime time;
    time.Start = 1;
    time.End = 2;
    project.Times.push_back(time);
    CinemaCamera camera;
    camera.Actor = project.Actors[0].Id;
    camera.At = 2;
    CinemaKey key;
    key.At = 3;
    camera.Keys.push_back(key);
    project.Cameras.push_back(camera);
    return project;
}

} // namespace kitmoor::testing
