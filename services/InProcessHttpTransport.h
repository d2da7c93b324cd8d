#pragma once

#include "services/HttpTransport.h"

#include <functional>

namespace kitmoor {

// Hands each request to a function in this process, whatever host it names: nothing is resolved,
// no socket is opened and nothing reaches the network.
class InProcessHttpTransport final : public HttpTransport {
public:
    using Handler = std::function<HttpResponse(const HttpRequest& request, const CancellationToken& cancel)>;

    explicit InProcessHttpTransport(Handler handler);

    HttpResponse Send(HttpRequest request, const CancellationToken& cancel) override;

    // A reply with the body in memory and its length declared.
    static HttpResponse Reply(int status, std::string body = {}, HttpHeaders headers = {});
    static HttpResponse JsonReply(int status, std::string json);

private:
    Handler handler_;
};

} // namespace kitmoor
