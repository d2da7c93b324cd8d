// The session steps the panel relies on: where the stored secret is read, and which notice an
// acceptance leaves.
#include "tests/cloud/NativeCloudPanelFixture.h"

#include "support/JsonWriter.h"

#include <thread>

namespace kitmoor {
namespace {

using testing::FakeBackend;
using testing::RequestGate;

// A key ring that notes the thread of every read, and may hold a read until released.
class WatchedStore final : public ISessionStore {
public:
    // Returns no secret, so a restore through this store finds nothing to renew. The thread id is
    // noted before any hold, which makes a blocked read count as well.
    std::optional<std::string> Read() override
    {
        {
            std::lock_guard lock(mutex_);
            readers_.push_back(std::this_thread::get_id());
        }
        // The lock is already released here, so Readers can be called while a read is held.
        if (Hold) Gate.Hold(release_.Token());
        return std::nullopt;
    }
    void Write(std::string_view) override {}
    void Delete() override {}

    std::vector<std::thread::id> Readers() const
    {
        std::lock_guard lock(mutex_);
        return readers_;
    }
    // Works once for good: a cancelled source stays cancelled, so later holds on its token do not
    // block either.
    void Release() { release_.Cancel(); }

    // A plain bool without the lock, so set it before a client starts reading.
    bool Hold = false;
    RequestGate Gate;

private:
    mutable std::mutex mutex_;
    std::vector<std::thread::id> readers_;
    CancellationSource release_;
};

TEST(NativeCloudPanelSession, TheStoredSecretIsReadOffTheCallersThread)
{
    auto store = std::make_shared<WatchedStore>();
    auto service = std::make_shared<FakeService>(Guid::NewGuid());
    NativeServiceClient client(FakeService::Settings(service->Instance), service->Transport(), store);
    EXPECT_FALSE(client.RestoreSession());
    ASSERT_EQ(store->Readers().size(), 1u);
    // RestoreSession is called on the test's thread, so a different id shows that the read was
    // moved to another one.
    EXPECT_NE(store->Readers()[0], std::this_thread::get_id());
    // Without a stored secret there is nothing to send to the service.
    EXPECT_TRUE(service->Requests.Snapshot().empty());
}

TEST(NativeCloudPanelSession, ARestoreWaitingOnTheKeyRingWakesOnCancellation)
{
    auto store = std::make_shared<WatchedStore>();
    store->Hold = true;
    auto service = std::make_shared<FakeService>(Guid::NewGuid());
    NativeServiceClient client(FakeService::Settings(service->Instance), service->Transport(), store);
    CancellationSource cancel;
    // RestoreSession blocks the test's thread, so the cancellation has to come from a second one.
    // It waits for the gate so that it strikes during the read, not before it.
    std::thread canceller([&] {
        store->Gate.WaitReached();
        cancel.Cancel();
    });
    // The read is still held when this throws, because Release comes later: cancelling ends the
    // caller's wait, not the read itself.
    EXPECT_THROW(client.RestoreSession(cancel.Token()), OperationCanceled);
    canceller.join();
    store->Release();
    // Lets the held read leave the gate before the test ends.
    ASSERT_TRUE(store->Gate.WaitLeft());
    EXPECT_TRUE(service->Requests.Snapshot().empty());
}

TEST(NativeCloudPanelSession, ARefusedRememberDoesNotKeepAnEarlierNotice)
{
    FakeBackend backend;
    // The plain service grants no refresh token: remembering fails and leaves a notice.
    backend.Client->SignIn("autora@kitmoor.test", "clave", true);
    ASSERT_TRUE(backend.Client->SessionNotice());

    // A refresh token no store may keep fails the acceptance itself.
    backend.Service->Intercept = [](const HttpRequest& request,
                                    const CancellationToken&) -> std::optional<HttpResponse> {
        // Other requests fall through to the fake's usual answers.
        if (!request.Target.PathAndQuery().starts_with("/auth/v1/token")) return std::nullopt;
        JsonPtr user = JsonNode::Object();
        user->Set("id", "otra-cuenta");
        JsonPtr reply = JsonNode::Object();
        reply->Set("access_token", "access-2");
        // One character above the limit, the smallest length that has to be refused.
        reply->Set("refresh_token", std::string(ISessionStore::MaxSecretLength + 1, 'r'));
        reply->Set("user", std::move(user));
        return InProcessHttpTransport::JsonReply(200, JsonWriter::Compact(reply.get()));
    };
    EXPECT_THROW(backend.Client->SignIn("autora@kitmoor.test", "clave", true), InvalidArgumentError);
    EXPECT_EQ(backend.Client->SessionNotice(), std::nullopt);
    // The refused reply named "otra-cuenta"; the client still has the user of the first sign-in.
    EXPECT_EQ(backend.Client->UserId(), backend.Service->UserId);
}

} // namespace
} // namespace kitmoor
