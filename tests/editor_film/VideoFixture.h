/*
 * Supplies the fixture and helpers for tests that export a film to a video file. SetUp builds a
 * workspace, views, a renderer and a session on the test's graphics device; Film then loads a
 * project into the session, and Export joins the session, an encoder path and the output path in
 * one video object. A test drives that object with Run or RenderUntil, which call Render again and
 * again on the test's own thread. FakeEncoder swaps the real program for a shell script, and
 * WorkFolders shows what an export has left beside its output.
 */
#pragma once

#include "editor/film/CinemaSession.h"
#include "editor/film/CinemaVideo.h"
#include "editor/film/CinemaViewFactory.h"
#include "platform/ChildProcess.h"
#include "shared/render/PrimitiveRenderer.h"
#include "support/Files.h"
#include "tests/editor_film/StageFixture.h"
#include "tests/fixtures/GraphicsTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace kitmoor::testing {

using namespace std::chrono_literals;

// Polls until the condition holds or the deadline passes.
template <class Condition>
bool Within(std::chrono::milliseconds limit, Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts, and a limit of zero still tests it once.
    return condition();
}

// What a shell command prints; the tests' own way to ask ffprobe.
inline std::string CommandOutput(const std::string& command)
{
    // Stays empty when the pipe cannot be opened. The exit status is dropped, so a failed command
    // shows up just as missing text.
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
        ::pclose(pipe);
    }
    return text;
}

// The export over a real device and the stage of the shipped content, into a temporary folder.
class VideoTest : public GraphicsTest {
protected:
    static constexpr int Width = 320;
    static constexpr int Height = 180;

    static void SetUpTestSuite() { kitmoor::ChildProcess::IgnoreBrokenPipes(); }

    void SetUp() override
    {
        GraphicsTest::SetUp();
        // A skip in the base leaves the pointers below null, which is why TearDown tests them
        // before use.
        if (IsSkipped()) return;
        CatalogData::SetDefaultPathForTesting(ShippedRuntime());
        workspace = std::make_unique<EditorWorkspace>(folder / "workspace", true);
        views = std::make_unique<DeviceCinemaViews>(Device());
        primitives = std::make_unique<PrimitiveRenderer>(Device());
        stage = std::make_unique<CinemaSession>(*views, FilmCompose(*workspace), workspace->Catalog().Default());
        std::filesystem::create_directories(out);
    }

    void TearDown() override
    {
        // Tears down in the reverse order of SetUp: the session was built from the views and the
        // workspace, so it goes before them.
        if (stage) stage->Dispose();
        stage.reset();
        if (primitives) primitives->Dispose();
        primitives.reset();
        views.reset();
        workspace.reset();
        // Clears the process-wide path, so later tests do not inherit the shipped content.
        CatalogData::SetDefaultPathForTesting(std::nullopt);
        GraphicsTest::TearDown();
    }

    // One moving actor of `frames` ticks, with optional slow-motion segments.
    void Film(int frames, std::vector<CinemaTime> times = {})
    {
        CinemaProject project;
        project.Map = "living";
        CinemaActor actor(workspace->Catalog().Default());
        actor.Frames = StageTake(frames, Vector3(-3.0f, 0.0f, 6.0f));
        project.Actors.push_back(std::move(actor));
        project.Times = std::move(times);
        stage->Load(project);
    }

    std::unique_ptr<CinemaVideo> Export(const std::filesystem::path& ffmpeg = "/usr/bin/ffmpeg")
    {
        return std::make_unique<CinemaVideo>(Device(), *stage, ffmpeg, output, Width, Height);
    }

    // Renders until complete; false past the deadline.
    bool Run(CinemaVideo& video, std::chrono::seconds limit = 120s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!video.Complete()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            video.Render(*primitives);
            std::this_thread::sleep_for(200us);
        }
        return true;
    }

    // Renders until the condition holds.
    template <class Condition>
    bool RenderUntil(CinemaVideo& video, Condition condition, std::chrono::milliseconds limit = 60s)
    {
        // Rendering is part of the polled condition, so the video advances once per check,
        // including the final one past the deadline.
        return Within(limit, [&] {
            video.Render(*primitives);
            return condition();
        });
    }

    std::vector<std::filesystem::path> WorkFolders() const
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(out))
            if (entry.path().filename().string().starts_with(".cinema-")) found.push_back(entry.path());
        return found;
    }

    bool CleanedUp() const
    {
        return Within(20s, [&] { return WorkFolders().empty(); });
    }

    // A fake ffmpeg in its own folder, found through an injected PATH.
    std::filesystem::path FakeEncoder(const std::string& body)
    {
        // The counter gives bin0, bin1 and so on, so a second fake in one test does not replace
        // the first.
        const std::filesystem::path bin = folder / ("bin" + std::to_string(fakes++));
        std::filesystem::create_directories(bin);
        Files::WriteAllText(bin / "ffmpeg", "#!/bin/sh\n" + body + "\n");
        ::chmod((bin / "ffmpeg").c_str(), 0755);
        const std::vector<std::filesystem::path> none;
        return CinemaVideo::FindEncoder(bin.string(), none);
    }

    void Original() { Files::WriteAllText(output, "original"); }
    std::string OutputText() const { return Files::ReadAllText(output); }

    TempFolder folder;
    // Members are initialised in declaration order: out needs folder, and output needs out, so
    // these three must keep their order.
    std::filesystem::path out = folder / "out";
    std::filesystem::path output = out / "film.mp4";
    std::unique_ptr<EditorWorkspace> workspace;
    std::unique_ptr<DeviceCinemaViews> views;
    std::unique_ptr<PrimitiveRenderer> primitives;
    std::unique_ptr<CinemaSession> stage;
    int fakes = 0;
};

} // namespace kitmoor::testing
