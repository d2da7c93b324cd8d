#pragma once

#include "editor/promotions/PromotionFixture.h"
#include "editor/shell/CatalogEditorGame.h"
#include "services/NativeServiceClient.h"
#include "services/fake/FakeService.h"
#include "services/fake/PromotionHttpFixture.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "support/Guid.h"
#include "tests/editor_promotions/WorkspaceSamples.h"

#include <memory>

namespace kitmoor::testing {

// A simulated service that keeps the shared catalog and the promotions (one shop card), and a client
// signed in to it.
struct SignedInService {
    std::shared_ptr<PromotionFixture> Promotions = std::make_shared<PromotionFixture>();
    std::shared_ptr<PromotionHttpFixture> Http;
    std::shared_ptr<NativeServiceClient> Client;

    // The window's cloud panel replaced by one over the signed-in client.
    void Install(CatalogEditorGame& game)
    {
        const Guid instance = Guid::NewGuid();
        Promotions->CurrentDocument = DocumentOf({PlainShop()});
        Http = std::make_shared<PromotionHttpFixture>(instance, Promotions);
        Client = std::make_shared<NativeServiceClient>(FakeService::Settings(instance), Http->Transport());
        Client->SignIn("autora@kitmoor.test", "pw", false);
        EditorContext& c = game.Context();
        if (c.cloudPanel) c.cloudPanel->Dispose();
        c.cloudPanel =
            std::make_unique<NativeCloudPanel>(true, c.carModel->LocalStore().DirectoryPath(), nullptr, Client, false);
        c.serviceClient = Client;
    }
};

} // namespace kitmoor::testing
