/*
 * Starts the real program for the commands that configure, check, download and publish, and
 * compares exit status, stdout and stderr. A FakeService holds the backend's state, and
 * LoopbackServiceBridge puts it behind HTTPS for the child processes; clients inside the test use
 * its transport directly. Install has to run before the commands that read the saved connection.
 * PublicationProcess adds a session in the key ring, written by the test and read by the child
 * process.
 */
#include "platform/SecretServiceSessionStore.h"
#include "services/NativeServiceClient.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "support/Files.h"
#include "support/JsonWriter.h"
#include "tests/cloud/ReleaseManifestFixture.h"
#include "tests/fixtures/LoopbackServiceBridge.h"
#include "tests/fixtures/ProgramRun.h"
#include "tests/fixtures/TempFolder.h"
#include "tests/services/FakeBackend.h"
#include "tests/stores/StoreSamples.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace kitmoor::testing {
namespace {

// The editor's connection and catalog commands as processes of their own, against a simulated
// backend over loopback HTTPS. Each run has its own home and configuration folder.
class CommandProcess : public ::testing::Test {
protected:
    ProgramResult Kitmoor(const std::vector<std::string>& arguments, bool trusted = true)
    {
        // Trust means naming the bridge's own certificate file; otherwise SSL_CERT_FILE is passed
        // without a value.
        return Kitmoor(arguments, trusted ? std::optional<std::string>(bridge.CaFile().string()) : std::nullopt);
    }

    // Pass the path as a std::string. A string literal would pick the overload above, because a
    // pointer converts to bool more readily than to an optional string.
    ProgramResult Kitmoor(const std::vector<std::string>& arguments, const std::optional<std::string>& caFile)
    {
        // Both folders lie under temp, so the runs of one test share the installed connection and
        // do not touch the one of the user running the tests.
        std::map<std::string, std::optional<std::string>> environment = {
            {"HOME", (temp / "home").string()},
            {"XDG_CONFIG_HOME", (temp / "config").string()},
            {"SSL_CERT_FILE", caFile},
        };
        return RunProgram(KITMOOR_PROGRAM, arguments, environment, temp.Path());
    }

    // A connection file of these settings; the file's path.
    std::filesystem::path ConnectionFile(const NativeServiceConfig& settings)
    {
        // One fixed name, so a later call replaces the file of an earlier one.
        const std::filesystem::path file = temp / "connection.json";
        const JsonPtr json = settings.Json();
        Files::WriteAllText(file, JsonWriter::Indented(json.get()));
        return file;
    }

    std::filesystem::path Installed() const { return temp / "config" / "VokraSpyreNative" / "services" / "connection.json"; }

    void Install()
    {
        // Installs through the command itself, so the tests that build on it start from a
        // connection the program has verified and stored.
        const ProgramResult run = Kitmoor({"--configure-native", ConnectionFile(bridge.Settings()).string()});
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
    }

    std::string Summary(std::int64_t head) const
    {
        return "NATIVE_SERVICE: vokra-spyre-native; instance=" + service->Instance.ToString("D") +
               "; revision=" + std::to_string(head) + "\n";
    }

    // A ready car, its files in the catalog folder.
    LocalVehicle SaveReadyCar(const std::string& id)
    {
        // The id is part of both contents, so two cars share neither mesh nor paint. With the
        // thumbnail stored by Save each car has three assets, the number the publishing tests
        // expect.
        LocalVehicle car = PublishableCar(id, store.Put("mesh of " + id, ".mesh"), {store.Put("paint of " + id, ".png")});
        car.Name = "Coupé " + id;
        car.Thumbnail.reset();
        return store.Save(car, Png);
    }

    std::size_t Uploads() const { return service->Objects.Count(); }

    TempFolder temp;
    // The order of these members matters: the bridge is built from service, and store from
    // catalog, which lies in temp. They are destroyed in reverse, so the bridge goes before the
    // fixture lets go of the service, and the folder goes last.
    std::shared_ptr<FakeService> service = std::make_shared<FakeService>(Guid::NewGuid());
    LoopbackServiceBridge bridge{service};
    std::filesystem::path catalog = temp / "catalog";
    LocalCatalogStore store{catalog};
};

TEST_F(CommandProcess, ConfigureNeedsAFileThatExists)
{
    ProgramResult run = Kitmoor({"--configure-native"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    // A missing argument and a missing file have different messages, but share the prefix and
    // status 1.
    EXPECT_EQ(run.Err, "NATIVE_SERVICE_ERROR: Indicá el archivo de configuración\n");

    run = Kitmoor({"--configure-native", (temp / "missing.json").string()});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "NATIVE_SERVICE_ERROR: No hay configuración nativa. Ver README.md (Connecting to a backend)\n");
    EXPECT_FALSE(std::filesystem::exists(Installed()));
}

TEST_F(CommandProcess, AVerifiedFileIsInstalled)
{
    const std::filesystem::path file = ConnectionFile(bridge.Settings());
    const ProgramResult run = Kitmoor({"--configure-native", file.string()});

    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "Configuración nativa verificada y guardada. No se leyó el .env del juego anterior.\n" + Summary(0));
    EXPECT_EQ(run.Err, "");
    ASSERT_TRUE(std::filesystem::exists(Installed()));
    // Compares the parsed settings and not the text, so the installed file may be formatted
    // differently.
    EXPECT_EQ(NativeServiceConfig::Parse(Files::ReadAllText(Installed())), bridge.Settings());
}

TEST_F(CommandProcess, AFileOfAnotherInstanceIsNotInstalled)
{
    NativeServiceConfig other = bridge.Settings();
    // Address and key stay right and the backend answers; the differing instance alone has to
    // prevent the installation.
    other.Instance = Guid::NewGuid();
    const ProgramResult run = Kitmoor({"--configure-native", ConnectionFile(other).string()});

    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.starts_with("NATIVE_SERVICE_ERROR: ")) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(Installed()));
}

TEST_F(CommandProcess, CheckTrustsOnlyTheNamedCertificates)
{
    Install();
    // Succeeds first with the bridge's certificate, which shows that the failure below comes from
    // the trust setting and not from the connection.
    ProgramResult run = Kitmoor({"--check-native"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, Summary(0));

    // Without the variable the system's certificates are trusted, and they do not know this one.
    run = Kitmoor({"--check-native"}, false);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_TRUE(run.Err.starts_with("NATIVE_SERVICE_ERROR: ")) << run.Err;
}

TEST_F(CommandProcess, AnUnreadableCertificateFileStopsTheClient)
{
    Install();
    const std::string missing = (temp / "missing.pem").string();
    const ProgramResult run = Kitmoor({"--check-native"}, missing);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    // A named file that cannot be read is an error that gives its path; the program does not fall
    // back on the system's certificates.
    EXPECT_EQ(run.Err, "NATIVE_SERVICE_ERROR: No se puede leer el archivo de certificados de SSL_CERT_FILE: " + missing + "\n");
}

TEST_F(CommandProcess, TheBundledSettingsNamePlaceholderHosts)
{
    // A working connection is installed on purpose: the bundled check must fail even so, which
    // shows that it does not use the installed one.
    Install();
    const ProgramResult run = Kitmoor({"--check-bundled-native"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_TRUE(run.Err.starts_with("NATIVE_SERVICE_ERROR: ")) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
}

TEST_F(CommandProcess, DownloadInstallsTheNewestRelease)
{
    Install();
    ProgramResult run = Kitmoor({"--download-native"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // A backend without releases is no error: the command says so, reports revision 0 and exits
    // with 0.
    EXPECT_EQ(run.Out, "El proyecto nativo todavía no tiene publicaciones.\n" + Summary(0));

    // An author publishes from this process.
    {
        const ShippedGarageScope shipped;
        // Uses the service's transport directly, with a configuration folder of its own, so the
        // author's state stays apart from that of the child processes.
        NativeServiceClient author(FakeService::Settings(service->Instance, temp / "author", true), service->Transport());
        author.SignIn("autora@kitmoor.test", "pw", false);
        SaveReadyCar("local-coupe");
        NativeCatalogSync::Publish(author, NativeCatalogSync::Prepare(author, catalog));
    }

    run = Kitmoor({"--download-native"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const std::filesystem::path cache =
        temp / "config" / "VokraSpyreNative" / "services" / "cache" / service->Instance.ToString("D");
    // The folder's name holds the revision, 1, then twelve and eight hexadecimal digits that the
    // test cannot know beforehand, hence a pattern.
    const std::regex expected("Catálogo nativo verificado: " + cache.string() + "/release-1-[0-9a-f]{12}-[0-9a-f]{8}\n" +
                              Summary(1));
    EXPECT_TRUE(std::regex_match(run.Out, expected)) << run.Out;
    const std::string line = run.Out.substr(0, run.Out.find('\n'));
    // The text after the first ": " of the line is the folder; the 2 skips the colon and the
    // space.
    const std::filesystem::path folder = line.substr(line.find(": ") + 2);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "items" / "local-coupe.json"));
}

// The reviewed-catalog command acts through the editor's item in the key ring.
class PublicationProcess : public CommandProcess {
protected:
    void SetUp() override
    {
        // Skipping here leaves out the test body, but TearDown still runs.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "No session bus for the key ring (DBUS_SESSION_BUS_ADDRESS unset).";
        try {
            // A trial read: a bus without a usable key ring shows up as an IoError and skips the
            // test as well.
            keyRing->Read();
        } catch (const IoError& failure) {
            GTEST_SKIP() << "No key ring: " << failure.what();
        }
        // Has to be in place before a test signs in, as the grants it answers are what make a
        // session worth remembering.
        RememberedGrants();
        Install();
    }

    void TearDown() override
    {
        try {
            // Keeps a session from leaking into the next test. The error is swallowed because this
            // also runs after a skip for want of a key ring.
            keyRing->Delete();
        } catch (const IoError&) {
        }
    }

    // The author signed in to the editor, remembered.
    void SignInEditor()
    {
        NativeServiceClient editor(bridge.Settings(), service->Transport(), keyRing);
        editor.SignIn("autora@kitmoor.test", "pw", true);
        // Checks that the session really was stored; otherwise the child process would fail later
        // with a less telling message.
        ASSERT_TRUE(keyRing->Read());
    }

    // Token grants that hand out a refresh token too, so that a session can be remembered; the
    // access token stays the one the simulated mirror accepts.
    void RememberedGrants()
    {
        // Captures a plain pointer because the service owns this function: a shared pointer to
        // itself would keep it alive for good.
        service->Intercept = [raw = service.get()](const HttpRequest& request,
                                                   const CancellationToken&) -> std::optional<HttpResponse> {
            // No value means the request is not intercepted, so requests other than token grants
            // get the service's usual answer.
            if (!IsTokenGrant(request.Target.PathAndQuery())) return std::nullopt;
            JsonPtr user = JsonNode::Object();
            user->Set("id", raw->UserId);
            user->Set("email", "autora@kitmoor.test");
            JsonPtr reply = JsonNode::Object();
            reply->Set("access_token", FakeService::AccessToken);
            reply->Set("refresh_token", "refresh-" + Guid::NewGuid().ToString("N"));
            reply->Set("expires_in", 3600);
            reply->Set("user", std::move(user));
            return InProcessHttpTransport::JsonReply(200, JsonWriter::Compact(reply.get()));
        };
    }

    ProgramResult Publish() { return Kitmoor({"--publish-reviewed-catalog", catalog.string()}); }

    // Saved, then changed in a draft that was not saved.
    void SaveWithUnsavedDraft(const std::string& id)
    {
        LocalVehicle car = SaveReadyCar(id);
        // The changed name is what the refusal prints, which shows that the issue was built from
        // the draft and not from the saved car.
        car.Name += " (cambios)";
        store.Draft(car);
    }

    std::shared_ptr<SecretServiceSessionStore> keyRing = std::make_shared<SecretServiceSessionStore>(
        SecretServiceSessionStore::ForEditor(bridge.Settings().SessionAccount()));
};

TEST_F(PublicationProcess, WithoutAStoredSessionNothingIsUploaded)
{
    SaveReadyCar("local-coupe");
    const ProgramResult run = Publish();
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    // Refused before the line that announces a prepared catalog, as stdout is empty.
    EXPECT_EQ(run.Err, "CATALOG_PUBLISH_ERROR: Iniciá sesión en Kitmoor antes de publicar.\n");
    EXPECT_EQ(Uploads(), 0u);
}

TEST_F(PublicationProcess, AReadyCatalogIsPublished)
{
    SignInEditor();
    SaveReadyCar("local-coupe");
    const ProgramResult run = Publish();

    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // The car's mesh, paint and thumbnail make three assets, prepared on top of revision 0;
    // publishing them yields revision 1.
    EXPECT_TRUE(std::regex_match(run.Out, std::regex("CATALOG_PREPARED: 1 items; 3 assets; base=0\n"
                                                     "CATALOG_PUBLISHED: revision=1; publication=[0-9a-f-]{36}\n")))
        << run.Out;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(service->Head, 1);
    EXPECT_EQ(service->Mirrored.Count(), 3u);
}

TEST_F(PublicationProcess, UnsavedWorkIsRefusedWithOneLinePerIssue)
{
    SignInEditor();
    SaveWithUnsavedDraft("car-a");
    ProgramResult run = Publish();
    EXPECT_EQ(run.ExitCode, 1);
    // The preparation succeeds and is announced; the refusal comes after it and before the first
    // upload.
    EXPECT_EQ(run.Out, "CATALOG_PREPARED: 1 items; 3 assets; base=0\n");
    EXPECT_EQ(run.Err, "CATALOG_PUBLISH_ERROR: Coupé car-a (cambios): guardá los cambios locales antes de publicar\n");

    // The first car's draft is still there, so the second run lists two issues. The prefix stands
    // before the first one alone.
    SaveWithUnsavedDraft("car-b");
    run = Publish();
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "CATALOG_PUBLISH_ERROR: Coupé car-a (cambios): guardá los cambios locales antes de publicar\n"
                       "Coupé car-b (cambios): guardá los cambios locales antes de publicar\n");
    // Holds for both refused runs together: nothing was uploaded and the head did not move.
    EXPECT_EQ(Uploads(), 0u);
    EXPECT_EQ(service->Head, 0);
}

} // namespace
} // namespace kitmoor::testing
