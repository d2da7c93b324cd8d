/*
 * Sets up a temporary catalog and garage for the article tests and supplies the inputs they
 * import. Open gives a workspace on the catalog folder, and Store reaches the same folder
 * directly, so a test can place an asset and then point the article at it. Glb builds meshes of an
 * exact part and triangle count, which lets tests sit right on a limit or one past it.
 */
#pragma once

#include "editor/article/ArticleWorkspace.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Files.h"
#include "support/JsonWriter.h"
#include "tests/editor_vehicle/MeshParts.h"
#include "tests/fixtures/CatalogMeshWriter.h"
#include "tests/fixtures/GarageTest.h"
#include "tests/fixtures/GlbWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kitmoor::testing {

// An article workspace over a temporary local catalog and the small shipped garage, whose wheels
// and tombstone have box meshes.
class ArticleWorkspaceTest : public GarageTest {
protected:
    // The base fixture is built first, so the garage folder is there to receive the meshes. The
    // box is 0.2 wide in X and reaches 0.3 in Y and Z.
    ArticleWorkspaceTest()
    {
        for (const char* mesh : {"wheel-a", "wheel-b", "tomb-a", "cannon-a"})
            CatalogMeshWriter::Write(garage.Garage() / (std::string(mesh) + ".mesh"),
                                     {BoxMesh({-0.1f, -0.3f, -0.3f}, {0.1f, 0.3f, 0.3f})});
    }

    std::filesystem::path Root() const { return folder / "catalog"; }
    ArticleWorkspace Open() const { return ArticleWorkspace(Root(), garage.Garage()); }
    LocalCatalogStore Store() const { return LocalCatalogStore(Root()); }

    static std::string Text(const NativeArticle& article) { return JsonWriter::Compact(article.Json().get()); }
    // Dereferences Current, so an article must be open.
    static std::string Text(const ArticleWorkspace& workspace) { return Text(*workspace.Current()); }

    std::size_t AssetCount() const
    {
        // With an error code, a missing assets folder counts as 0 files and does not throw.
        std::error_code error;
        std::size_t count = 0;
        for (auto it = std::filesystem::directory_iterator(Root() / "assets", error);
             !error && it != std::filesystem::directory_iterator(); ++it)
            ++count;
        return count;
    }

    // Replaces the article's mesh by the parts, stored by content.
    void UseMesh(ArticleWorkspace& workspace, const std::vector<CatalogMeshWriter::Part>& parts) const
    {
        // The file is stored before the edit, so the article never names an asset that is not
        // there.
        const std::string name = Store().Put(CatalogMeshWriter::File(parts), ".mesh");
        workspace.Edit([&](NativeArticle& article) { article.Mesh = name; }, true);
    }

    // Makes the drafts folder a plain file, so every draft write fails.
    void BreakDrafts() const
    {
        // Whatever is at this path has to go first, since a file cannot be written where a folder
        // stands.
        std::filesystem::remove_all(Root() / "article-drafts");
        Files::WriteAllText(Root() / "article-drafts", "not a folder");
    }

    // A GLB of `parts` meshes of `triangles` separate triangles each, one node per mesh.
    static std::vector<std::uint8_t> Glb(int parts, int triangles)
    {
        GlbModel model;
        for (int part = 0; part < parts; ++part) {
            std::vector<float> positions;
            std::vector<std::uint16_t> indices;
            for (int t = 0; t < triangles; ++t) {
                // Shifts each triangle by 0.001 and each part by 1, so none coincide: triangle 3
                // of part 1 starts at x = 1.003.
                const float x = static_cast<float>(t) * 0.001f + static_cast<float>(part);
                for (float value : {x, 0.0f, 0.0f, x + 1.0f, 0.0f, 0.5f, x, 1.0f, 1.0f}) positions.push_back(value);
                // No corners are shared, so triangle t uses indices 3t to 3t + 2. They are 16 bits
                // wide, which holds up to 21845 triangles a part; 2001 triangles end at index
                // 6002.
                for (int corner = 0; corner < 3; ++corner)
                    indices.push_back(static_cast<std::uint16_t>(t * 3 + corner));
            }
            const int mesh = model.Mesh(model.Floats(positions, "VEC3"), model.Indices(indices));
            JsonPtr node = JsonNode::Object();
            node->Set("mesh", std::int32_t{mesh});
            model.Scene(model.Node(std::move(node)));
        }
        return model.Bytes();
    }

    // The content is GLB whatever extension the name has, which lets a test vary the name alone.
    std::filesystem::path WriteGlb(const std::string& name, int parts, int triangles) const
    {
        const std::filesystem::path path = folder / name;
        Files::WriteAllBytes(path, Glb(parts, triangles));
        return path;
    }
};

} // namespace kitmoor::testing
