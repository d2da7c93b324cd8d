#pragma once

#include "shared/cloud/NativeCloudPanel.h"
#include "tests/cloud/NativeCloudPanelFixture.h"
#include "tests/cloud/NativeDraftSyncRefreshFixture.h"
#include "tests/cloud/ReleaseManifestFixture.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace kitmoor::testing {

// The editor's panel over a temporary local catalog and the simulated backend, signed in.
class EditorPanelTest : public SharedDraftTest {
protected:
    void SetUp() override
    {
        SharedDraftTest::SetUp();
        PanelClient->SignIn("autora@kitmoor.test", "pw", false);
        service().Requests.Clear();
        Panel = std::make_unique<NativeCloudPanel>(true, root, nullptr, PanelClient, false, nullptr, Busy.Function());
    }

    // Polls until the operation was collected.
    void Settle()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Panel->Busy() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Panel->Poll();
        }
        ASSERT_FALSE(Panel->Busy()) << "the operation did not end";
    }

    RecordingCanvas Draw()
    {
        RecordingCanvas canvas;
        Panel->Draw(canvas);
        return canvas;
    }

    // The saved car renamed in place, as the editor saves it.
    void Rename(const std::string& id, const std::string& name)
    {
        LocalVehicle car = LocalVehicle::Parse(JsonWriter::Compact(Local(id).get()));
        car.Name = name;
        store.Save(car, Png);
    }

    // A saved car acknowledged at 3 and edited locally, whose shared draft, renamed, is at the revision:
    // kept local work at 3, a conflict above.
    void EditedCar(const std::string& id, std::int64_t shared)
    {
        SavedCar(id);
        Acknowledge(id, 3);
        JsonPtr renamed = Local(id);
        renamed->Set("name", "Compartido");
        Share(id, shared, *renamed);
        Rename(id, "Mío " + id);
    }

    // A shared wheel marked ready whose files only the backend has; without a thumbnail when asked.
    void ShareWheel(const std::string& id, std::int64_t revision, const std::string& name, bool thumbnail = true)
    {
        NativeArticle wheel = ReadyArticle(id, name, "wheel");
        wheel.Thumbnail.reset();
        if (thumbnail) wheel.Thumbnail = Remote("thumbnail of " + id, ".png");
        wheel.Textures = {Remote("texture of " + id, ".png")};
        JsonPtr document = wheel.Json();
        JsonPtr assets = JsonNode::Array();
        for (const std::string& file : NativeDraftSync::Files(*document, store)) assets->Push(file);
        JsonPtr row = JsonNode::Object();
        row->Set("id", id);
        row->Set("revision", revision);
        row->Set("document", std::move(document));
        row->Set("assets", std::move(assets));
        service().Drafts[id] = std::move(row);
    }

    ShippedGarageScope Shipped;
    SteppedClock Busy;
    std::shared_ptr<NativeServiceClient> PanelClient = std::make_shared<NativeServiceClient>(
        FakeService::Settings(backend.Instance, std::nullopt, false), backend.Service->Transport(), nullptr,
        backend.Clock);
    std::unique_ptr<NativeCloudPanel> Panel;
};

} // namespace kitmoor::testing
