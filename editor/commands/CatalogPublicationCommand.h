#pragma once

#include "shared/cloud/NativeCatalogSync.h"

#include <atomic>
#include <filesystem>
#include <iosfwd>
#include <mutex>
#include <string>

namespace kitmoor {

// "--publish-reviewed-catalog": publishes a reviewed local catalog folder as the author who last
// signed in to the editor on this computer, without the window.
struct CatalogPublicationCommand {
    // Prints every twentieth report as one whole line; the others are dropped. Reports may come
    // from several threads at once.
    class PublicationProgress {
    public:
        static constexpr int Every = 20;

        explicit PublicationProgress(std::ostream& out);
        PublicationProgress();

        void Report(const std::string& text);
        // A sink for the publication; it refers to this object, which must outlive it.
        NativeCatalogSync::Progress Sink();

    private:
        std::ostream& out_;
        std::mutex mutex_;
        std::atomic<long long> count_{0};
    };

    // 0 once the backend holds the new release; otherwise one "CATALOG_PUBLISH_ERROR: " line on
    // standard error and 1. A folder that is missing, is no folder or holds none of a local catalog
    // store's folders is refused before anything is sent.
    static int Run(const std::filesystem::path& folder);
};

} // namespace kitmoor
