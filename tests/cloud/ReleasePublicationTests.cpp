/*
 * Drives NativeCatalogSync::Publish against a fake service and checks which steps run, in what
 * order, and what is left behind when one fails. Each test saves ready cars locally, prepares a
 * publication, may alter it or wrap the service's Intercept hook, and then publishes. Outcomes are
 * read from the service's request log, head number and stored objects, and from progress texts.
 * Tests that expect an empty log clear it just before publishing, because preparing also takes the
 * client.
 */
#include "tests/cloud/ReleaseTransferFixture.h"

#include "support/Files.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// Both counts read the service's request log, so they start again from zero whenever a test clears
// Requests. The upload route is also spelled out in IsAssetUpload, and the two have to change
// together.
class ReleasePublication : public ReleaseTransferTest {
protected:
    std::size_t Uploads() const { return Requested("/storage/v1/object/vs-native-assets/"); }
    std::size_t PublishCalls() const { return Requested("/vs_native_publish"); }
};

TEST_F(ReleasePublication, APublicationWithIssuesFailsWithItsFirstIssueAndSendsNothing)
{
    SaveReadyCars(1);
    NativePublication publication = Prepared();
    // Two issues are set, but the expected message ends after the first, so "otra" must not appear
    // in it.
    publication.Issues = {"Coupé: guardá los cambios locales antes de publicar", "otra"};
    service().Requests.Clear();

    EXPECT_EQ(MessageOf<InvalidDataError>([&] { NativeCatalogSync::Publish(client(), publication); }),
              "Resolvé la revisión del catálogo antes de publicar: Coupé: guardá los cambios locales antes de publicar");
    EXPECT_TRUE(service().Requests.Snapshot().empty());
}

TEST_F(ReleasePublication, AManifestOfAnotherInstanceIsRefusedBeforeAnyRequest)
{
    SaveReadyCars(1);
    NativePublication publication = Prepared();
    JsonPtr foreign = publication.Manifest->Clone();
    // A fresh GUID differs from the service's own instance. It goes into a clone, which then
    // replaces the manifest.
    foreign->Set("instance", Guid::NewGuid().ToString("D"));
    publication.Manifest = std::move(foreign);
    service().Requests.Clear();

    EXPECT_THROW(NativeCatalogSync::Publish(client(), publication), InvalidDataError);
    EXPECT_TRUE(service().Requests.Snapshot().empty());
}

TEST_F(ReleasePublication, NineLocalAssetsAreAllTransferredAtMostFourAtATime)
{
    SaveReadyCars(4);
    const NativePublication publication = Prepared();
    // Four cars with a mesh and a paint each give 4 × 2 = 8 files, and the one thumbnail they
    // share makes nine.
    ASSERT_EQ(publication.LocalAssets.size(), 9u);
    // Holding each upload for 20 ms makes transfers overlap long enough to be counted. The hook
    // points at the probe, so the probe has to outlive the publish call.
    const InFlightProbe probe(service(), IsAssetUpload, std::chrono::milliseconds(20));
    ProgressLog progress;

    NativeCatalogSync::Publish(client(), publication, progress.Sink());

    EXPECT_LE(probe.Peak(), 4);
    // The lower bound shows that uploads really overlap. It stays below the limit of four because
    // the exact peak depends on thread scheduling.
    EXPECT_GE(probe.Peak(), 2);
    EXPECT_EQ(Uploads(), 9u);
    EXPECT_EQ(PublishCalls(), 1u);
    EXPECT_EQ(service().Head, 1);
    EXPECT_EQ(JsonWriter::Compact(service().PublishedManifest.get()), JsonWriter::Compact(publication.Manifest.get()));
    const std::vector<std::string> texts = progress.Texts();
    EXPECT_EQ(texts.front(), "Verificando 9 recursos en Supabase y R2\u2026");
    EXPECT_TRUE(progress.Has("Recursos verificados en origen y distribución: 9/9"));
    EXPECT_EQ(texts.back(), "Confirmando la publicación en Supabase\u2026");
    for (const auto& [name, path] : publication.LocalAssets)
        EXPECT_EQ(service().Objects.Find("vs-native-assets/" + name), Files::ReadAllBytes(path)) << name;
}

TEST_F(ReleasePublication, WithoutLocalAssetsItAnnouncesNoneAndGoesOn)
{
    SaveReadyCars(1);
    NativePublication publication = Prepared();
    // Only the upload list is emptied; the manifest still describes the same car and its files.
    publication.LocalAssets.clear();
    // The files are in storage from an earlier release.
    NativeCatalogSync::Publish(client(), Prepared());
    service().Requests.Clear();
    // This publication was prepared before the other one moved the head to 1. Taking the current
    // head as the expected one lets the second publish go through and bring it to 2.
    publication.Expected = service().Head;
    ProgressLog progress;

    NativeCatalogSync::Publish(client(), publication, progress.Sink());

    EXPECT_EQ(progress.Texts(), (std::vector<std::string>{
                                    "Verificando 0 recursos en Supabase y R2\u2026",
                                    "Verificando que los borradores compartidos no hayan cambiado\u2026",
                                    "Confirmando la publicación en Supabase\u2026",
                                }));
    EXPECT_EQ(Uploads(), 0u);
    EXPECT_EQ(service().Head, 2);
}

TEST_F(ReleasePublication, AFolderPublicationSkipsTheDraftListing)
{
    SaveReadyCars(1);
    const NativePublication publication = Prepared();
    // Without draft revisions there is nothing to compare, so the step is still announced but no
    // listing is requested.
    ASSERT_FALSE(publication.DraftRevisions);
    ProgressLog progress;

    NativeCatalogSync::Publish(client(), publication, progress.Sink());

    EXPECT_TRUE(progress.Has("Verificando que los borradores compartidos no hayan cambiado\u2026"));
    EXPECT_EQ(Requested("/rest/v1/vs_native_drafts"), 0u);
    EXPECT_EQ(PublishCalls(), 1u);
}

TEST_F(ReleasePublication, UnchangedDraftsPassTheCheck)
{
    SaveReadyCars(1);
    Share("car-0", 3, *Local("car-0"));
    NativePublication publication = Prepared();
    // The shared draft and the expected revision are both 3, and a single listing settles it.
    publication.DraftRevisions = std::map<std::string, std::int64_t>{{"car-0", 3}};

    NativeCatalogSync::Publish(client(), publication);

    EXPECT_EQ(Requested("/rest/v1/vs_native_drafts"), 1u);
    EXPECT_EQ(service().Head, 1);
}

TEST_F(ReleasePublication, AMovedOrDeletedDraftStopsBeforeThePublishCall)
{
    const std::string changed = "Cambió un borrador compartido durante la revisión. Prepará la publicación nuevamente.";
    SaveReadyCars(1);
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "moved");
        // The draft is shared at revision 4 while the publication expects 3, which covers the
        // moved case. The second pass removes the draft, and a missing one must give the same
        // message.
        Share("car-0", 4, *Local("car-0"));
        if (deleted) service().Drafts.erase("car-0");
        NativePublication publication = Prepared();
        publication.DraftRevisions = std::map<std::string, std::int64_t>{{"car-0", 3}};
        // Clearing here makes the publish count below belong to this pass alone.
        service().Requests.Clear();

        EXPECT_EQ(MessageOf<IoError>([&] { NativeCatalogSync::Publish(client(), publication); }), changed);
        EXPECT_EQ(PublishCalls(), 0u);
        EXPECT_EQ(service().Head, 0);
    }
}

TEST_F(ReleasePublication, ANetworkFailureNamesTheStep)
{
    struct Case {
        const char* Label;
        std::function<bool(const HttpRequest&)> Fails;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {"instance check",
         [](const HttpRequest& request) { return request.Target.PathAndQuery().ends_with("/vs_native_info"); },
         "Verificación de conexión: conexión interrumpida. Volvé a comprobar para reintentar."},
        {"uploads", IsAssetUpload, "Transferencia de archivos: conexión interrumpida. Volvé a comprobar para reintentar."},
        {"publish call",
         [](const HttpRequest& request) { return request.Target.PathAndQuery().ends_with("/vs_native_publish"); },
         "Se perdió la respuesta de publicación. Volvé a comprobar para consultar si se completó."},
    };
    SaveReadyCars(1);
    const NativePublication publication = Prepared();
    // The hook is saved once, outside the loop, so each case wraps the original. Wrapping the
    // previous case's hook would keep the earlier failure active and stop the later steps from
    // being reached.
    const FakeService::InterceptHook inner = service().Intercept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        service().Intercept = [&](const HttpRequest& request, const CancellationToken& cancel) -> std::optional<HttpResponse> {
            // Thrown before the inner hook runs, so the service never handles the request. For the
            // publish call the client can't tell this from a lost reply, hence the message that
            // asks to check whether it completed.
            if (c.Fails(request)) throw HttpRequestError("HTTP request failed: Couldn't connect to server");
            return inner(request, cancel);
        };
        try {
            NativeCatalogSync::Publish(client(), publication);
            ADD_FAILURE() << "no failure";
        } catch (const IoError& failure) {
            EXPECT_EQ(std::string(failure.what()), c.Message);
            // The original stays as the cause.
            const auto* nested = dynamic_cast<const std::nested_exception*>(&failure);
            ASSERT_NE(nested, nullptr);
            EXPECT_NE(nested->nested_ptr(), nullptr);
        }
    }
    EXPECT_EQ(service().Head, 0);
}

TEST_F(ReleasePublication, ATimeOutOfThePublishCallMayHaveCommitted)
{
    SaveReadyCars(1);
    const NativePublication publication = Prepared();
    // The replacement client gives up after 200 ms. It is a new object, so the test signs in again
    // before using it.
    backend.Client = std::make_unique<NativeServiceClient>(client().Settings(), service().Transport(), backend.Store,
                                                           backend.Clock, std::chrono::milliseconds(200));
    client().SignIn("autora@kitmoor.test", "pw", false);
    const FakeService::InterceptHook inner = service().Intercept;
    service().Intercept = [&](const HttpRequest& request, const CancellationToken& cancel) -> std::optional<HttpResponse> {
        // The wait ends through the request's token long before the hour is over, so the timeout
        // is what the client sees.
        if (request.Target.PathAndQuery().ends_with("/vs_native_publish")) Tasks::Delay(std::chrono::hours(1), cancel);
        return inner(request, cancel);
    };

    EXPECT_EQ(MessageOf<IoError>([&] { NativeCatalogSync::Publish(client(), publication); }),
              "Se perdió la respuesta de publicación. Volvé a comprobar para consultar si se completó.");
    // One call means the publish was not repeated after the timeout, when its outcome is unknown.
    EXPECT_EQ(PublishCalls(), 1u);
}

TEST_F(ReleasePublication, TheCallersCancellationStaysACancellation)
{
    SaveReadyCars(4);
    const NativePublication publication = Prepared();
    CancellationSource source;
    const FakeService::InterceptHook inner = service().Intercept;
    service().Intercept = [&](const HttpRequest& request, const CancellationToken& cancel) -> std::optional<HttpResponse> {
        if (IsAssetUpload(request)) {
            // Cancelling from inside an upload guarantees that transfers are under way. The delay
            // then waits on the request's token, so the test would hang if the caller's
            // cancellation did not reach it.
            source.Cancel();
            Tasks::Delay(std::chrono::hours(1), cancel);
        }
        return inner(request, cancel);
    };

    try {
        NativeCatalogSync::Publish(client(), publication, {}, source.Token());
        ADD_FAILURE() << "no failure";
    } catch (const OperationCanceled& canceled) {
        // Tells the caller's own cancellation from an expired deadline, which uses the same
        // exception type.
        EXPECT_FALSE(canceled.TimedOut());
    }
    EXPECT_EQ(PublishCalls(), 0u);
    EXPECT_EQ(service().Head, 0);
}

} // namespace
} // namespace kitmoor::testing
