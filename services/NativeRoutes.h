/*
 * Keeps the service paths in one place as compile-time text that request code uses whole or
 * extends with a name or query. The literals spell out their prefixes instead of being built from
 * them, so a changed prefix must also be changed in each route below it. The four functions join
 * parts without escaping anything, which is left to the caller.
 */
#pragma once

#include <string>
#include <string_view>

namespace kitmoor {

// Every backend route the client relies on. Backend paths are relative to the project URL;
// worker paths to the distribution or coordinator root.
struct NativeRoutes {
    static constexpr std::string_view AuthPrefix = "auth/v1/";
    static constexpr std::string_view RestPrefix = "rest/v1/";
    static constexpr std::string_view ProcedurePrefix = "rest/v1/rpc/";
    static constexpr std::string_view StoragePrefix = "storage/v1/object/";

    // Already carries its query, so it is used whole; adding another with "?" would break it.
    static constexpr std::string_view PasswordGrant = "auth/v1/token?grant_type=password";
    static constexpr std::string_view RefreshGrant = "auth/v1/token?grant_type=refresh_token";
    // Followed by the percent-encoded confirmation address.
    static constexpr std::string_view SignUp = "auth/v1/signup?redirect_to=";
    // scope=local ends this session and leaves the account's other sessions signed in.
    static constexpr std::string_view Logout = "auth/v1/logout?scope=local";

    static constexpr std::string_view Info = "rest/v1/rpc/vs_native_info";
    // Without "rpc/" this is a table, read with a query; SaveDraft below is a procedure, called
    // with a JSON body.
    static constexpr std::string_view Drafts = "rest/v1/vs_native_drafts";
    static constexpr std::string_view SaveDraft = "rest/v1/rpc/vs_native_save_draft";
    static constexpr std::string_view Releases = "rest/v1/vs_native_releases";
    // The newest release: the game reads it before anyone signs in.
    static constexpr std::string_view LatestReleaseQuery = "select=revision,id,manifest&order=revision.desc&limit=1";
    static constexpr std::string_view Publish = "rest/v1/rpc/vs_native_publish";
    static constexpr std::string_view Profiles = "rest/v1/vs_native_profiles";
    static constexpr std::string_view SaveProfile = "rest/v1/rpc/vs_native_save_profile";
    static constexpr std::string_view OnlineAccess = "rest/v1/rpc/vs_native_online_access";
    static constexpr std::string_view PromotionDraft = "rest/v1/vs_native_promotion_draft";
    static constexpr std::string_view PromotionReleases = "rest/v1/vs_native_promotion_releases";
    static constexpr std::string_view SavePromotions = "rest/v1/rpc/vs_native_save_promotions";
    static constexpr std::string_view PublishPromotions = "rest/v1/rpc/vs_native_publish_promotions";
    static constexpr std::string_view MatchResults = "rest/v1/vs_native_match_results";

    static constexpr std::string_view DraftsBucket = "vs-native-drafts";
    static constexpr std::string_view AssetsBucket = "vs-native-assets";
    static constexpr std::string_view PromotionsBucket = "vs-native-promotions";
    // Equal to StoragePrefix, DraftsBucket and a slash; the closing slash lets a file name follow
    // directly.
    static constexpr std::string_view DraftObjects = "storage/v1/object/vs-native-drafts/";
    static constexpr std::string_view AssetObjects = "storage/v1/object/vs-native-assets/";
    static constexpr std::string_view PromotionObjects = "storage/v1/object/vs-native-promotions/";

    // Distribution worker.
    static constexpr std::string_view Health = "health";
    static constexpr std::string_view MirrorAssets = "assets/";
    static constexpr std::string_view SignUpConfirmation = "auth/confirmed";
    // Online coordinator.
    static constexpr std::string_view SteamAuth = "auth/steam";
    static constexpr std::string_view CoordinatorSession = "session";

    // A table route (which holds its "rest/v1/" already), then "?" + query when there is one.
    static std::string Table(std::string_view route, std::string_view query = {});
    // Procedure("vs_native_info") gives the same text as Info.
    static std::string Procedure(std::string_view name);
    // Object(AssetsBucket, "a.png") gives "storage/v1/object/vs-native-assets/a.png", the same as
    // AssetObjects plus the name.
    static std::string Object(std::string_view bucket, std::string_view name);
    // The endpoint may bring its own query: "logout?scope=local" gives Logout.
    static std::string Auth(std::string_view endpoint);
};

} // namespace kitmoor
