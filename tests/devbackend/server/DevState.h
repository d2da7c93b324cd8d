#pragma once

#include "support/FileLock.h"
#include "support/Guid.h"
#include "support/JsonNode.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

// The state folder of the development backend: held by one server at a time, with the TLS files
// and the identity made at its first start and JSON documents and stored objects kept there.
class DevState {
public:
    static constexpr int DefaultPort = 48480;

    // Creates the folder (mode 0700) and what a first start makes; an IoError when another server
    // holds it. A port given here replaces the kept one.
    DevState(std::filesystem::path folder, std::optional<int> port);

    const std::filesystem::path& Folder() const { return folder_; }
    // The authority the client trusts (SSL_CERT_FILE), and the server's certificate and key.
    std::filesystem::path CaFile() const { return folder_ / "tls" / "ca.crt"; }
    std::filesystem::path ServerCertificate() const { return folder_ / "tls" / "server.crt"; }
    std::filesystem::path ServerKey() const { return folder_ / "tls" / "server.key"; }

    const Guid& Instance() const { return instance_; }
    const std::string& PublishableKey() const { return publishableKey_; }
    int Port() const { return port_; }

    // <folder>/<name>.json, or null when there is none yet.
    JsonPtr Read(std::string_view name) const;
    // Replaces <folder>/<name>.json in one step, unless it already holds that document.
    void Write(std::string_view name, const JsonNode& document) const;
    // <folder>/objects/<bucket>/<name>; the caller checked the name.
    std::filesystem::path Object(std::string_view bucket, std::string_view name) const;

private:
    void RemoveTemporaries() const;
    void MakeTls() const;
    void LoadIdentity(std::optional<int> port);

    std::filesystem::path folder_;
    std::unique_ptr<FileLock> lock_;
    Guid instance_;
    std::string publishableKey_;
    int port_ = DefaultPort;
    // The text each state file holds, as this server last read or wrote it.
    mutable std::map<std::string, std::string, std::less<>> written_;
};

} // namespace kitmoor
