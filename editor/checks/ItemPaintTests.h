#pragma once

#include "services/HttpTransport.h"
#include "support/Guid.h"

#include <string_view>

namespace kitmoor {

// "--item-paint-test": the paint finish of the four mesh categories through editing, saving,
// reloading, the game's catalog and a publication prepared against a backend that only reads.
struct ItemPaintTests {
    // 0 after its pass line; 1 with the failure's whole text on standard error.
    static int Run();
    // An IoError "ITEM_PAINT: " + label when the condition is false.
    static void Check(bool condition, std::string_view label);

    // Answers the two reads a publication's preparation makes, the service info and the release
    // listing; any other request fails the suite.
    class ReadOnlyService final : public HttpTransport {
    public:
        explicit ReadOnlyService(Guid instance) : Instance(instance) {}
        HttpResponse Send(HttpRequest request, const CancellationToken& cancel) override;

        Guid Instance;
    };
};

} // namespace kitmoor
