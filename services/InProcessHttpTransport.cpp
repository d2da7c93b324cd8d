/*
 * Answers requests by calling a function on the caller's thread, so a handler's exception reaches
 * the caller of Send directly. Handlers can build their answers with Reply or JsonReply.
 */
#include "services/InProcessHttpTransport.h"

#include "support/Errors.h"

namespace kitmoor {

InProcessHttpTransport::InProcessHttpTransport(Handler handler) : handler_(std::move(handler))
{
    if (!handler_) throw InvalidArgumentError("An in-process transport needs a handler.");
}

HttpResponse InProcessHttpTransport::Send(HttpRequest request, const CancellationToken& cancel)
{
    cancel.ThrowIfCancellationRequested();
    HttpResponse response = handler_(request, cancel);
    // A handler may leave Body null; the caller then still gets a stream, an empty one.
    if (!response.Body) response.Body = std::make_unique<MemoryBodyStream>(std::string());
    return response;
}

HttpResponse InProcessHttpTransport::Reply(int status, std::string body, HttpHeaders headers)
{
    HttpResponse response;
    response.Status = status;
    response.Headers = std::move(headers);
    // Measured before the next line moves body away.
    response.ContentLength = body.size();
    response.Body = std::make_unique<MemoryBodyStream>(std::move(body));
    return response;
}

HttpResponse InProcessHttpTransport::JsonReply(int status, std::string json)
{
    HttpHeaders headers;
    headers.Add("Content-Type", "application/json; charset=utf-8");
    return Reply(status, std::move(json), std::move(headers));
}

} // namespace kitmoor
