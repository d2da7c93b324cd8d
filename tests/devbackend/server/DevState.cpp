/*
 * Prepares the state folder and then reads and writes the documents in it. The constructor's order
 * matters: the folder must exist before its lock file can, and the lock must be held before
 * leftovers are removed or TLS files and the identity are made. After that, Read and Write share a
 * record of each document's text, which lets Write skip a save that would change nothing. The lock
 * is kept as long as the object lives.
 */
#include "tests/devbackend/server/DevState.h"

#include "services/NativeServiceConfig.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/devbackend/server/DevCredentials.h"
#include "tests/fixtures/TestCertificates.h"

#include <chrono>
#include <regex>

namespace kitmoor {

namespace {

namespace fs = std::filesystem;

constexpr auto AuthorityLifetime = std::chrono::hours(24 * 3650);
constexpr auto ServerLifetime = std::chrono::hours(24 * 825);

void PrivateFolder(const fs::path& folder)
{
    fs::create_directories(folder);
    // Replacing the mode also narrows a folder that already existed with wider permissions, which
    // creating it would leave as it was.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
}

void PrivateFile(const fs::path& file)
{
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
}

} // namespace

DevState::DevState(fs::path folder, std::optional<int> port) : folder_(fs::absolute(std::move(folder)))
{
    PrivateFolder(folder_);
    try {
        lock_ = std::make_unique<FileLock>(folder_ / "server.lock", FileLock::Mode::Fail);
    } catch (const IoError&) {
        throw IoError("Otro kitmoor-devbackend ya usa la carpeta de estado " + folder_.string());
    }
    RemoveTemporaries();
    MakeTls();
    LoadIdentity(port);
}

void DevState::RemoveTemporaries() const
{
    // A server killed while saving leaves its temporary behind: "<file>.<32 hex digits>.tmp". The
    // folder's lock is held, so no other server is writing one now.
    static const std::regex Temporary(R"(.+\.[0-9a-f]{32}\.tmp)");
    const auto sweep = [&](const fs::directory_entry& entry) {
        if (entry.is_regular_file() && std::regex_match(entry.path().filename().string(), Temporary))
            fs::remove(entry.path());
    };
    // The search covers the state folder's own entries and the whole tree under "objects"; the
    // "tls" folder is not swept.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) sweep(entry);
    if (fs::is_directory(folder_ / "objects"))
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_ / "objects")) sweep(entry);
}

void DevState::MakeTls() const
{
    const fs::path tls = folder_ / "tls";
    PrivateFolder(tls);
    // The four files count as one set: if one is missing, the authority is made again along with
    // the server's certificate, and a client that trusted the earlier ca.crt needs the new one.
    if (fs::exists(CaFile()) && fs::exists(tls / "ca.key") && fs::exists(ServerCertificate()) && fs::exists(ServerKey()))
        return;
    // The folder is private before any key is written into it.
    const Certificate authority = MakeAuthority(tls, "ca", AuthorityLifetime);
    PrivateFile(authority.Key);
    const Certificate server =
        MakeLeaf(tls, "server", "IP:127.0.0.1,IP:::1,DNS:localhost", authority, ServerLifetime);
    PrivateFile(server.Key);
}

void DevState::LoadIdentity(std::optional<int> port)
{
    JsonPtr identity = Read("identity");
    if (!identity) {
        identity = JsonNode::Object();
        identity->Set("instance", Guid::NewGuid().ToString("D"));
        identity->Set("publishableKey",
                      std::string(NativeServiceConfig::PublishableKeyPrefix) + "dev" + DevCredentials::NewToken().substr(0, 32));
        identity->Set("port", DefaultPort);
    }
    // A given port is saved with the identity below, so a later start without one keeps using it.
    if (port) identity->Set("port", *port);
    instance_ = Guid::Parse(identity->Get("instance")->GetString());
    publishableKey_ = identity->Get("publishableKey")->GetString();
    port_ = identity->Get("port")->TryGetInt32().value_or(DefaultPort);
    Write("identity", *identity);
}

JsonPtr DevState::Read(std::string_view name) const
{
    const fs::path file = folder_ / (std::string(name) + ".json");
    if (!fs::exists(file)) return nullptr;
    JsonPtr document = JsonReader::Parse(Files::ReadAllText(file));
    if (!document) throw InvalidDataError("El archivo de estado está vacío: " + file.string());
    // What is remembered is the document written out again, not the file's own bytes. A file with
    // the same content but other spacing therefore still counts as unchanged in Write.
    written_.insert_or_assign(std::string(name), JsonWriter::Indented(document.get()));
    return document;
}

void DevState::Write(std::string_view name, const JsonNode& document) const
{
    // Only the files a request changed are written: each save is synced to disk.
    std::string text = JsonWriter::Indented(&document);
    const auto known = written_.find(name);
    if (known != written_.end() && known->second == text) return;
    Files::AtomicSave(folder_ / (std::string(name) + ".json"), text, Files::TemporarySweep::WholeFolder);
    // Remembered only after the save: if that throws, the earlier text stays on record and the
    // next Write of this document tries again.
    written_.insert_or_assign(std::string(name), std::move(text));
}

fs::path DevState::Object(std::string_view bucket, std::string_view name) const
{
    return folder_ / "objects" / std::string(bucket) / std::string(name);
}

} // namespace kitmoor
