/*
 * Sends HTTPS requests with libcurl, one Exchange per request. Send starts the Exchange, drives it
 * on the calling thread until the headers are in, then hands it to a CurlBodyStream whose reads
 * drive the rest. There is no background thread: a transfer moves on only while a caller is inside
 * AwaitHeaders or Read. During those calls curl's callbacks fill the header and body buffers and
 * set the flags that the loops test, so one Exchange must not be driven by two threads at once.
 */
#include "services/CurlHttpTransport.h"

#include "services/TrustedCertificates.h"

#include "support/Errors.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stop_token>

namespace kitmoor {

namespace {

// The body waits here until read; past this much the transfer pauses.
constexpr std::size_t PauseThreshold = 65536;
// Upper bound of a single wait, not a time-out: the caller's loop simply drives again.
constexpr int PollMilliseconds = 1000;

std::string Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Header lines arrive with their line ending, which is dropped here along with the blanks.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return std::string(text);
}

// One request in flight: its own multi handle, so the reader's thread drives it and a
// cancellation can wake the wait.
class Exchange {
public:
    Exchange() : multi_(curl_multi_init()), easy_(curl_easy_init())
    {
        if (!multi_ || !easy_) {
            // The destructor does not run when a constructor throws, so whichever handle was made
            // is freed here.
            Release();
            throw std::bad_alloc();
        }
        // Throw reads an empty text as curl having left no message.
        errorText_[0] = '\0';
    }

    ~Exchange() { Release(); }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    void Start(HttpRequest request, const CurlHttpTransport::Options& options)
    {
        // Kept as a member because curl does not copy CURLOPT_POSTFIELDS: the bytes must stay in
        // place until the transfer ends. Other string options are copied, so url below may be a
        // local.
        content_ = std::move(request.Content);
        const std::string url = request.Target.AbsoluteUri();
        Set(CURLOPT_URL, url.c_str());
        Set(CURLOPT_PROTOCOLS_STR, "https");
        Set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
        Set(CURLOPT_FOLLOWLOCATION, 0L);
        Set(CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 demands that the certificate names the host of the URL.
        Set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (options.CaFile) {
            const std::string file = options.CaFile->string();
            Set(CURLOPT_CAINFO, file.c_str());
            // Without this, a built-in certificate directory could still add to what the file
            // trusts.
            Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        }
        if (!options.ConnectTo.empty()) {
            for (const std::string& entry : options.ConnectTo) Append(connectTo_, entry);
            Set(CURLOPT_CONNECT_TO, connectTo_);
            // An empty proxy also overrides the proxy environment variables, so the connection
            // goes straight to the listed address.
            Set(CURLOPT_PROXY, "");
        }
        // Transfers run on whatever thread calls, where curl's use of signals for time-outs would
        // be unsafe.
        Set(CURLOPT_NOSIGNAL, 1L);
        Set(CURLOPT_ERRORBUFFER, errorText_);
        // Loopback never goes through a proxy.
        if (request.Target.IsLoopback()) Set(CURLOPT_PROXY, "");

        const std::string& method = request.Method;
        // A GET that carries content falls through to the last branch and is sent as a custom verb
        // with a body.
        if (method == "GET" && !content_) {
            Set(CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            // Tells curl that no body follows, whatever length the reply declares.
            Set(CURLOPT_NOBODY, 1L);
        } else {
            // POSTFIELDS already makes the request a POST, so only other verbs need naming. A
            // DELETE without content sets just the verb.
            if (method != "POST") Set(CURLOPT_CUSTOMREQUEST, method.c_str());
            if (content_ || method == "POST" || method == "PUT" || method == "PATCH") {
                // These verbs send an empty body rather than none, so the request states a length
                // of 0.
                if (!content_) content_.emplace();
                // With an explicit size, zero bytes inside the content do not end it early.
                Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(content_->size()));
                Set(CURLOPT_POSTFIELDS, content_->data());
            }
        }

        // curl's own defaults would add fields nobody asked for.
        for (const auto& [name, value] : request.Headers.All()) Append(name + ": " + value);
        // To curl, a name with nothing after the colon means leaving that field out.
        if (!request.Headers.Contains("Accept")) Append("Accept:");
        if (!request.Headers.Contains("Expect")) Append("Expect:");
        if (content_ && !request.Headers.Contains("Content-Type")) Append("Content-Type:");
        // curl keeps the pointer rather than a copy, so the list is freed only in Release, after
        // the easy handle.
        Set(CURLOPT_HTTPHEADER, headerList_);

        Set(CURLOPT_HEADERFUNCTION, &Exchange::OnHeader);
        // curl holds this address from now on, so an Exchange must stay where it was created.
        Set(CURLOPT_HEADERDATA, this);
        Set(CURLOPT_WRITEFUNCTION, &Exchange::OnBody);
        Set(CURLOPT_WRITEDATA, this);

        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) throw HttpRequestError("libcurl could not start the request.");
        added_ = true;
    }

    // Drives the transfer until the status and headers are in.
    HttpResponse AwaitHeaders(const CancellationToken& cancel)
    {
        while (!headersDone_ && !finished_) Drive(cancel, true);
        // A transfer that fails in the same round that brought the headers also throws here, not
        // at the first read.
        if (finished_ && result_ != CURLE_OK) Throw();
        HttpResponse response;
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        response.Status = static_cast<int>(status);
        response.Headers = std::move(headers_);
        curl_off_t length = -1;
        // curl reports -1 when the length is unknown; ContentLength then stays empty.
        if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            response.ContentLength = static_cast<std::uint64_t>(length);
        return response;
    }

    std::size_t Read(std::span<std::uint8_t> buffer, const CancellationToken& cancel)
    {
        // Here 0 only means there was no room; for a non-empty buffer it means the end of the
        // body.
        if (buffer.empty()) return 0;
        for (;;) {
            // Waiting bytes are handed out before the result is looked at, so what arrived ahead
            // of a failure still reaches the reader.
            if (offset_ < body_.size()) {
                const std::size_t count = std::min(buffer.size(), body_.size() - offset_);
                std::memcpy(buffer.data(), body_.data() + offset_, count);
                offset_ += count;
                if (offset_ == body_.size()) {
                    body_.clear();
                    offset_ = 0;
                }
                return count;
            }
            if (finished_) {
                if (result_ != CURLE_OK) Throw();
                return 0;
            }
            if (paused_) {
                // Unpausing hands the held chunk to OnBody before it returns.
                paused_ = false;
                curl_easy_pause(easy_, CURLPAUSE_CONT);
                continue;
            }
            Drive(cancel, false);
        }
    }

private:
    template <class T>
    void Set(CURLoption option, T value)
    {
        if (curl_easy_setopt(easy_, option, value) != CURLE_OK)
            throw HttpRequestError("libcurl refused a request option.");
    }

    void Append(const std::string& line) { Append(headerList_, line); }

    static void Append(curl_slist*& list, const std::string& line)
    {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) throw std::bad_alloc();
        list = grown;
    }

    // One round: let curl work, collect a finished result, then wait for the network if the caller
    // still lacks what it needs. forHeaders chooses whether that is the headers, or body bytes or
    // a pause.
    void Drive(const CancellationToken& cancel, bool forHeaders)
    {
        // A cancellation from another thread ends the poll at once.
        std::stop_callback wake(cancel.StopToken(), [this] { curl_multi_wakeup(multi_); });
        // Checked after the callback is registered, so a cancellation is either seen here or wakes
        // the poll below.
        cancel.ThrowIfCancellationRequested();
        int running = 0;
        if (curl_multi_perform(multi_, &running) != CURLM_OK) throw HttpRequestError("libcurl failed to drive the request.");
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                finished_ = true;
                result_ = message->data.result;
            }
        }
        // Waiting now, with data already at hand, could hold the caller back for the whole poll
        // interval.
        if (finished_ || (forHeaders ? headersDone_ : offset_ < body_.size() || paused_)) return;
        cancel.ThrowIfCancellationRequested();
        if (curl_multi_poll(multi_, nullptr, 0, PollMilliseconds, nullptr) != CURLM_OK)
            throw HttpRequestError("libcurl failed to wait for the network.");
    }

    [[noreturn]] void Throw() const
    {
        // The error buffer is more specific than the general text for the code, which serves as
        // fallback.
        std::string detail = errorText_[0] ? std::string(errorText_) : std::string(curl_easy_strerror(result_));
        throw HttpRequestError("HTTP request failed: " + Trimmed(detail));
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto* exchange = static_cast<Exchange*>(self);
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            // Each status line opens a new block; only the final one's fields are kept.
            exchange->headers_ = HttpHeaders();
        } else if (line == "\r\n" || line == "\n") {
            long status = 0;
            curl_easy_getinfo(exchange->easy_, CURLINFO_RESPONSE_CODE, &status);
            // Interim replies such as 100 also end with an empty line; waiting goes on until a
            // status of 200 or more.
            if (status >= 200) exchange->headersDone_ = true;
        } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            exchange->headers_.Add(Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
        }
        // Any other count would make curl abort the transfer.
        return size * count;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto* exchange = static_cast<Exchange*>(self);
        exchange->headersDone_ = true;
        const std::size_t length = size * count;
        // Unread bytes are measured before the chunk is added, and a chunk is taken whole: with
        // 65535 waiting, one of 16384 brings the buffer to 81919, and the next one pauses. curl
        // keeps a refused chunk and delivers it again after the unpause.
        if (exchange->body_.size() - exchange->offset_ >= PauseThreshold) {
            exchange->paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        exchange->body_.insert(exchange->body_.end(), data, data + length);
        return length;
    }

    void Release()
    {
        // The easy handle must leave the multi handle before either is cleaned up, and the lists
        // go last because the easy handle refers to them.
        if (added_) curl_multi_remove_handle(multi_, easy_);
        added_ = false;
        if (easy_) curl_easy_cleanup(easy_);
        if (multi_) curl_multi_cleanup(multi_);
        if (headerList_) curl_slist_free_all(headerList_);
        if (connectTo_) curl_slist_free_all(connectTo_);
        connectTo_ = nullptr;
        easy_ = nullptr;
        multi_ = nullptr;
        headerList_ = nullptr;
    }

    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    curl_slist* connectTo_ = nullptr;
    bool added_ = false;
    char errorText_[CURL_ERROR_SIZE];
    std::optional<std::string> content_;
    HttpHeaders headers_;
    bool headersDone_ = false;
    bool finished_ = false;
    bool paused_ = false;
    CURLcode result_ = CURLE_OK;
    std::vector<std::uint8_t> body_;
    std::size_t offset_ = 0;
};

class CurlBodyStream final : public HttpBodyStream {
public:
    explicit CurlBodyStream(std::unique_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}
    std::size_t Read(std::span<std::uint8_t> buffer, const CancellationToken& cancel) override
    {
        return exchange_->Read(buffer, cancel);
    }

private:
    // Sole owner: destroying the stream ends the transfer, even in the middle of a body.
    std::unique_ptr<Exchange> exchange_;
};

} // namespace

void CurlHttpTransport::GlobalInit()
{
    static std::once_flag once;
    // If the start fails and throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw HttpRequestError("libcurl could not start.");
    });
}

CurlHttpTransport::CurlHttpTransport() : CurlHttpTransport(Options{}) {}

std::shared_ptr<CurlHttpTransport> CurlHttpTransport::Trusted()
{
    Options options;
    options.CaFile = TrustedCertificates::CaFile();
    return std::make_shared<CurlHttpTransport>(std::move(options));
}

CurlHttpTransport::CurlHttpTransport(Options options) : options_(std::move(options))
{
    GlobalInit();
}

HttpResponse CurlHttpTransport::Send(HttpRequest request, const CancellationToken& cancel)
{
    cancel.ThrowIfCancellationRequested();
    auto exchange = std::make_unique<Exchange>();
    exchange->Start(std::move(request), options_);
    HttpResponse response = exchange->AwaitHeaders(cancel);
    // Set for replies without a body too; their first read returns 0.
    response.Body = std::make_unique<CurlBodyStream>(std::move(exchange));
    return response;
}

} // namespace kitmoor
