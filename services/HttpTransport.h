#pragma once

#include "services/HttpMessages.h"

namespace kitmoor {

// What carries requests: the network (CurlHttpTransport) or a simulated service in the same
// process (InProcessHttpTransport). It follows no redirects and sets no time-out of its own;
// the token bounds every wait.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Returns once the status and headers have arrived. Throws HttpRequestError when no reply
    // came, OperationCanceled when the token stopped the wait.
    virtual HttpResponse Send(HttpRequest request, const CancellationToken& cancel) = 0;
};

} // namespace kitmoor
