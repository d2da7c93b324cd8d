#pragma once

#include "shared/catalog/ArticleStore.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/Files.h"
#include "support/Json.h"
#include "tests/fixtures/TempFolder.h"
#include "tests/services/FakeBackend.h"
#include "tests/stores/StoreSamples.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace kitmoor::testing {

// A temporary local catalog beside a simulated backend with a signed-in client.
class DraftSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client().SignIn("autora@kitmoor.test", "pw", false);
        backend.Record();
        service().Requests.Clear();
    }

    NativeServiceClient& client() { return *backend.Client; }
    FakeService& service() { return *backend.Service; }

    // A car saved in "items" whose mesh and texture exist in the store.
    LocalVehicle SavedCar(const std::string& id, const std::string& texture = "texture")
    {
        return store.Save(SampleVehicle(id, store.Put("mesh of " + id, ".mesh"), {store.Put(texture, ".png")}), Png);
    }

    NativeArticle SavedArticle(const std::string& id) { return articles.Save(SampleArticle(id), Png); }

    std::filesystem::path StatePath() { return NativeDraftSync::StatePath(client(), root); }

    // The local document of the id, as the sync reads it.
    JsonPtr Local(const std::string& id)
    {
        const NativeDraftSync::DocumentMap documents = NativeDraftSync::Documents(root);
        const JsonNode* document = documents.Find(id);
        return document ? document->Clone() : nullptr;
    }

    // Every file below the temporary folder with its bytes.
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.Path()))
            if (entry.is_regular_file())
                files[std::filesystem::relative(entry.path(), temp.Path()).string()] = Files::ReadAllText(entry.path());
        return files;
    }

    std::size_t Requested(std::string_view part) const
    {
        return backend.Count([&](std::string_view path) { return path.find(part) != std::string_view::npos; });
    }

    // The body of the last request whose address holds the text.
    std::string LastBody(std::string_view part)
    {
        std::lock_guard lock(backend.SeenMutex);
        for (auto seen = backend.Seen.rbegin(); seen != backend.Seen.rend(); ++seen) {
            const std::size_t end = seen->find('\n');
            if (seen->substr(0, end).find(part) == std::string::npos) continue;
            const std::size_t headers = seen->find('\n', end + 1);
            return seen->substr(end + 1, headers - end - 1);
        }
        return "";
    }

    TempFolder temp;
    std::filesystem::path root = temp / "catalog";
    LocalCatalogStore store{root};
    ArticleStore articles{store};
    FakeBackend backend;
};

} // namespace kitmoor::testing
