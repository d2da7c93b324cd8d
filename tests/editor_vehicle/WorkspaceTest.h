#pragma once

#include "editor/vehicle/EditorWorkspace.h"
#include "framework/graphics/ImageCodec.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Files.h"
#include "tests/editor_vehicle/MeshParts.h"
#include "tests/fixtures/CatalogMeshWriter.h"
#include "tests/fixtures/GarageTest.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kitmoor::testing {

// A workspace folder over the small shipped garage, whose cars stand on the floor: bodies from
// y = 0 to 0.8, wheels reaching 0.3 below their hubs, which sit higher. Local cars are written by
// the test before the workspace opens.
class WorkspaceTest : public GarageTest {
protected:
    using Parts = std::vector<CatalogMeshWriter::Part>;

    WorkspaceTest()
    {
        for (const char* car : {"car-a", "car-b", "car-fit"}) Body(car, StandingBody());
        for (const char* wheel : {"wheel-a", "wheel-b", "fit-a", "fit-a-rear", "fit-b", "fit-b-rear", "wheel-rear"})
            CatalogMeshWriter::Write(garage.Garage() / (std::string(wheel) + ".mesh"),
                                     {BoxMesh({-0.1f, -0.3f, -0.3f}, {0.1f, 0.3f, 0.3f})});
        // The bodies' texture, so that a window can draw the cars.
        const std::uint8_t grey[16] = {150, 150, 150, 255, 150, 150, 150, 255, 150, 150, 150, 255, 150, 150, 150, 255};
        Files::WriteAllBytes(garage.Garage() / "paint.png", ImageCodec::EncodePng(grey, 2, 2));
    }

    static Parts StandingBody(float bottom = 0.0f)
    {
        return {BoxMesh({-0.9f, bottom, -2.0f}, {0.9f, bottom + 0.8f, 2.0f}, "paint.png")};
    }

    // Replaces a shipped car's body mesh.
    void Body(const std::string& car, const Parts& parts) const
    {
        CatalogMeshWriter::Write(garage.Garage() / (car + "-body.mesh"), parts);
    }

    std::filesystem::path Workspace() const { return folder / "workspace"; }
    LocalCatalogStore Store() const { return LocalCatalogStore(Workspace() / "catalog"); }
    EditorWorkspace Open() const { return EditorWorkspace(Workspace(), true, garage.Garage()); }

    // A saved local car with that body; change it before writing through the returned record.
    LocalVehicle WriteLocal(const std::string& id, const Parts& body) const
    {
        const LocalCatalogStore store = Store();
        LocalVehicle vehicle = Local(id);
        vehicle.Mesh = store.Put(CatalogMeshWriter::File(body), ".mesh");
        vehicle.Version = 1;
        store.Write(store.ItemPath(id, "items"), vehicle);
        return vehicle;
    }

    static float Value(const EditorWorkspace& workspace, int parameter)
    {
        return workspace.Document().Current().Value(parameter);
    }
};

} // namespace kitmoor::testing
