#pragma once

#include "services/CurlHttpTransport.h"
#include "services/HttpClient.h"
#include "tests/fixtures/TempFolder.h"
#include "tests/fixtures/TestCertificates.h"

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace kitmoor {

// An HTTPS double on 127.0.0.1 with a certificate for one name; clients reach it under that name
// on port 443 through the transport's connect-to map, so TLS checks the certificate as in play.
class LoopbackHttps {
public:
    explicit LoopbackHttps(std::string host)
        : host_(std::move(host)), certificate_(MakeCertificate(folder_.Path(), "server", "DNS:" + host_)),
          server_(certificate_.Cert.c_str(), certificate_.Key.c_str())
    {
    }

    ~LoopbackHttps()
    {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    // Add the routes first.
    httplib::SSLServer& Server() { return server_; }
    void Start()
    {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }

    // A client trusting the server's certificate, or another made for the same name.
    std::shared_ptr<HttpClient> Client(std::chrono::seconds timeout, bool trusted = true)
    {
        CurlHttpTransport::Options options;
        options.CaFile = trusted ? certificate_.Cert : MakeCertificate(folder_.Path(), "stranger", "DNS:" + host_).Cert;
        options.ConnectTo = {host_ + ":443:127.0.0.1:" + std::to_string(port_)};
        return std::make_shared<HttpClient>(std::make_shared<CurlHttpTransport>(options), timeout);
    }

private:
    std::string host_;
    testing::TempFolder folder_;
    Certificate certificate_;
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
};

} // namespace kitmoor
