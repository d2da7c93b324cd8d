/*
 * Lets tests set up and inspect a client's private session directly, without running a sign-in.
 * Session fields are read and written under the client's own session lock, so the helpers can be
 * called from a reply function or another thread while a request is running. The transfer delay is
 * assigned without that lock and should be set before transfers start.
 */
#pragma once

#include "services/NativeServiceClient.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace kitmoor {

// Reads and puts session state the way the client's own operations would.
class NativeServiceClientTestAccess {
public:
    static void SetSession(NativeServiceClient& client, std::string accessToken, std::string userId)
    {
        std::lock_guard lock(client.sessionLock_);
        client.session_.AccessToken = std::move(accessToken);
        client.session_.UserId = std::move(userId);
        client.session_.RefreshToken = "refresh-token";
        client.session_.Remember = false;
        // An hour ahead, so the token does not count as expired during a test.
        client.session_.Expiry = std::chrono::system_clock::now() + std::chrono::hours(1);
    }

    // As a sign-in with remember leaves it: the refresh token is the one the store keeps.
    static void SetRemembered(NativeServiceClient& client, std::string accessToken, std::string userId)
    {
        // SetSession takes the session lock itself and must return before it is taken here;
        // holding it across the call would lock it twice.
        SetSession(client, std::move(accessToken), std::move(userId));
        std::lock_guard lock(client.sessionLock_);
        client.session_.Remember = true;
        // Needs a client built with a store. Session and store then hold the same refresh token.
        client.store_->Write(*client.session_.RefreshToken);
    }

    static std::optional<std::string> AccessToken(NativeServiceClient& client)
    {
        std::lock_guard lock(client.sessionLock_);
        return client.session_.AccessToken;
    }

    static std::optional<std::string> RefreshToken(NativeServiceClient& client)
    {
        std::lock_guard lock(client.sessionLock_);
        return client.session_.RefreshToken;
    }

    static std::chrono::system_clock::time_point Expiry(NativeServiceClient& client)
    {
        std::lock_guard lock(client.sessionLock_);
        return client.session_.Expiry;
    }

    // Replaces the pause between transfer attempts.
    static void SetTransferDelay(NativeServiceClient& client,
                                 std::function<void(std::chrono::steady_clock::duration, const CancellationToken&)> delay)
    {
        client.transferDelay_ = std::move(delay);
    }

    static bool Remember(NativeServiceClient& client)
    {
        std::lock_guard lock(client.sessionLock_);
        return client.session_.Remember;
    }
};

} // namespace kitmoor
