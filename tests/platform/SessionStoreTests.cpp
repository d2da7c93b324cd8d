/*
 * Checks that a session store keeps one secret per service and account, first through a contract
 * run on both the in-memory and the Secret Service store, then through tests of the latter's
 * items, locks and error messages. Tests that need a key ring are skipped when none is reachable,
 * and a watchdog ends the process if one stops answering. secret-tool and raw libsecret calls act
 * as the other client that seeds or inspects items. For checks across processes the program starts
 * itself again with a variable set, which makes a static initialiser run the child's half and exit
 * before any test.
 */
#include "platform/InMemorySessionStore.h"
#include "platform/SecretServiceSessionStore.h"
#include "support/Cancellation.h"
#include "support/Errors.h"
#include "support/Guid.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace kitmoor {
namespace {

// Set by RunChildProcess and looked for by ChildMode; its mere presence turns this program into
// the child.
constexpr const char* ChildVariable = "KITMOOR_KEYRING_CHILD";
// Stops right before the code, which varies with the failure, so the test can check the text on
// either side of it.
constexpr const char* FailurePrefix = "No se pudo acceder al llavero del sistema (código ";

struct ProcessResult {
    // Stays -1 when the program could not be started, and is -1 too when a signal ended it.
    int ExitCode = -1;
    std::string Output;
};

// Runs a program under a time-out, feeding it text and collecting what it prints.
ProcessResult RunProgram(std::vector<std::string> args, const std::vector<std::string>& extraEnvironment = {},
                         const std::string& input = {}, bool quiet = false)
{
    // The timeout program ends a child that hangs, which closes its end of the pipe and lets the
    // read loop below finish.
    args.insert(args.begin(), {"timeout", "60"});
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must not change from here until the
    // spawn; the same holds for environment below.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The extra entries go before the inherited ones because getenv, as glibc has it, returns the
    // first match. That is how a test replaces a variable that is already set, such as the bus
    // address.
    std::vector<std::string> environment(extraEnvironment);
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Runs after the two dup2 actions, so the child keeps only the copies on its standard streams.
    // If it kept the write end of its own input, it would never see that input end.
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends. As long as it held fromChild[1] itself, the read loop
    // would wait for an end of output that never comes.
    close(toChild[0]);
    close(fromChild[1]);
    ProcessResult result;
    if (spawned == 0) {
        // The input is written whole before any output is read, so it has to be short enough for
        // the pipe's buffer; a longer one could leave both sides waiting for each other.
        if (!input.empty() && write(toChild[1], input.data(), input.size()) < 0) result.Output = "<write failed>";
        // Closing marks the end of input, which a program that reads its secret from there waits
        // for. It is needed with empty input too.
        close(toChild[1]);
        char buffer[4096];
        // The output is drained before the wait: a child that filled the pipe would block on
        // writing and never exit.
        for (ssize_t count; (count = read(fromChild[0], buffer, sizeof buffer)) > 0;) result.Output.append(buffer, count);
        int status = 0;
        waitpid(pid, &status, 0);
        result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        close(toChild[1]);
    }
    close(fromChild[0]);
    return result;
}

std::string SelfPath()
{
    std::vector<char> path(4096);
    // readlink adds no closing zero, so the string is built from the returned length. A failure
    // gives an empty path.
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return length > 0 ? std::string(path.data(), static_cast<std::size_t>(length)) : std::string();
}

// The half of a cross-process check that runs in a second process of this test program.
int RunChild(const std::string& mode)
{
    // The exit code tells the parent where a check stopped: 0 is success, 2 an unknown mode or a
    // missing variable, 3 a secret that differs, 4 one that outlived its deletion, 5 a read that
    // should have failed and did not, and 6 an unexpected exception.
    const char* service = std::getenv("KITMOOR_KEYRING_SERVICE");
    const char* account = std::getenv("KITMOOR_KEYRING_ACCOUNT");
    const char* expected = std::getenv("KITMOOR_KEYRING_EXPECT");
    try {
        if (mode == "read-delete" && service && account && expected) {
            SecretServiceSessionStore store(service, account, "unused");
            if (store.Read() != std::optional<std::string>(expected)) return 3;
            store.Delete();
            return store.Read().has_value() ? 4 : 0;
        }
        if (mode == "unreachable") {
            SecretServiceSessionStore store("com.velisork.vokraspyre.test.unreachable", "nobody", "unused");
            try {
                store.Read();
            } catch (const IoError& error) {
                // Printed without a line break, since the parent compares the output from its
                // first character.
                std::printf("%s", error.what());
                return 0;
            }
            return 5;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 6;
    }
    return 2;
}

// A second process of this program runs one half of a check and exits before any test starts.
[[maybe_unused]] const int ChildMode = [] {
    // Runs while the statics are set up, before main and thus before gtest starts. ChildVariable
    // is constexpr, so it is ready by then.
    if (const char* mode = std::getenv(ChildVariable)) {
        const int code = RunChild(mode);
        // _Exit writes out no stream buffers, and standard output into a pipe is buffered in full:
        // without the flush the parent would get no message.
        std::fflush(stdout);
        std::_Exit(code);
    }
    return 0;
}();

ProcessResult RunChildProcess(const std::string& mode, const std::vector<std::string>& environment)
{
    std::vector<std::string> variables{std::string(ChildVariable) + "=" + mode};
    variables.insert(variables.end(), environment.begin(), environment.end());
    return RunProgram({SelfPath()}, variables);
}

// Reachable means a session bus is named and someone owns the Secret Service name on it; no
// bus is ever started or auto-launched from here.
bool SecretServiceReachable()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Asking for the session bus with no address set can make GIO launch one, so the answer is
    // given before that call.
    if (!address || !*address) return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // This question goes to the bus itself and does not start the owner of the name: a key ring
    // that is installed but not running counts as unreachable. The call gives up after 5000 ms.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        &error);
    bool owned = false;
    if (reply) {
        // The "b" format writes a gboolean, which is as wide as an int, so a bool must not be
        // passed in its place.
        gboolean value = FALSE;
        g_variant_get(reply, "(b)", &value);
        owned = value;
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    // g_bus_get_sync hands out a reference to one connection shared by the process; this drops our
    // reference, not the others'.
    g_object_unref(bus);
    return owned;
}

// A key ring that stops answering must fail the run, never hang it.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit](std::stop_token stop) {
              std::unique_lock lock(mutex_);
              // The predicate is always false, so the wait ends by the time limit or by a stop
              // request and the branch is always entered; the test inside tells the two apart.
              // Destroying the jthread requests the stop, which wakes the wait at once, so a quick
              // test loses no time here.
              if (!done_.wait_for(lock, stop, limit, [] { return false; })) {
                  if (stop.stop_requested()) return;
                  std::fprintf(stderr, "The key ring did not answer within %lld s.\n",
                               static_cast<long long>(limit.count()));
                  // The stuck call sits on another thread and cannot be interrupted from here, so
                  // the whole process is ended, without destructors that might wait for it.
                  std::_Exit(1);
              }
          })
    {
    }

private:
    // The thread is declared last on purpose: it starts when the mutex and the condition variable
    // exist, and is joined before they are destroyed.
    std::mutex mutex_;
    std::condition_variable_any done_;
    std::jthread thread_;
};

std::string TestService()
{
    // A new name at each call keeps tests that run side by side, or items left by an aborted run,
    // from meeting in one key ring.
    return "com.velisork.vokraspyre.test." + Guid::NewGuid().ToString("N");
}

std::string Repeat(std::string_view unit, std::size_t count)
{
    std::string text;
    text.reserve(unit.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += unit;
    return text;
}

// ---- The contract every store keeps ----

struct StoreKind {
    const char* Name;
    bool NeedsKeyRing;
    // Gets a fresh service name for each test; the in-memory kind ignores it, since its contents
    // live and die with the object.
    std::function<std::unique_ptr<ISessionStore>(const std::string& service)> Make;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const StoreKind& kind, std::ostream* out) { *out << kind.Name; }

class SessionStoreContract : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp at once and leaves store_ null. TearDown still runs after a
        // skip, hence its check.
        if (GetParam().NeedsKeyRing && !SecretServiceReachable())
            GTEST_SKIP() << "No Secret Service on a session bus (DBUS_SESSION_BUS_ADDRESS unset or no key ring).";
        store_ = GetParam().Make(TestService());
    }

    void TearDown() override
    {
        if (store_) store_->Delete();
    }

    // Starts with the fixture, so each test has its own 60 s. Being declared before store_, it is
    // destroyed after it and still watches the store's own clean-up.
    Watchdog watchdog_{std::chrono::seconds(60)};
    std::unique_ptr<ISessionStore> store_;
};

TEST_P(SessionStoreContract, ReadsNothingAndDeletesNothingWhenEmpty)
{
    EXPECT_EQ(store_->Read(), std::nullopt);
    // Deleting an item that is not there counts as success, and so does doing it again; TearDown
    // relies on this after tests that delete their own item.
    EXPECT_NO_THROW(store_->Delete());
    EXPECT_NO_THROW(store_->Delete());
}

TEST_P(SessionStoreContract, WriteReplacesAndDeleteRemoves)
{
    store_->Write("marigold-clover");
    EXPECT_EQ(store_->Read(), "marigold-clover");
    store_->Write("marigold-tumbling");
    EXPECT_EQ(store_->Read(), "marigold-tumbling");
    store_->Delete();
    EXPECT_EQ(store_->Read(), std::nullopt);
}

TEST_P(SessionStoreContract, LimitsCountUtf16CodeUnits)
{
    struct Case {
        std::string Secret;
        bool Accepted;
    };
    // The cases lie on both sides of 32,768 code units: 16,384 emoji at two units each make
    // exactly 32,768, and one more letter makes 32,769. Text that is empty or only blanks is
    // refused as well, Unicode blanks included.
    const Case cases[] = {
        {Repeat("a", 32768), true},
        {Repeat("a", 32769), false},
        // Two UTF-8 bytes, one code unit each: 65,536 bytes is still within the limits.
        {Repeat("é", 32768), true},
        {Repeat("é", 32769), false},
        // A character outside the basic plane is two code units.
        {Repeat("😀", 16384), true},
        {Repeat("😀", 16384) + "a", false},
        {"", false},
        {"   \t\n", false},
        {"\xE3\x80\x80", false}, // ideographic space
    };
    // Gives every refused write something to damage: the old secret must still be there
    // afterwards.
    store_->Write("kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length in bytes " << c.Secret.size());
        if (c.Accepted) {
            store_->Write(c.Secret);
            const std::optional<std::string> read = store_->Read();
            // Compared inside EXPECT_TRUE so that a failure does not print two texts of up to
            // 65,536 bytes.
            EXPECT_TRUE(read && *read == c.Secret) << "read back differs";
            // Puts the marker back, so that a later refused case finds it again.
            store_->Write("kept");
        } else {
            try {
                store_->Write(c.Secret);
                ADD_FAILURE() << "accepted";
            } catch (const InvalidArgumentError& error) {
                EXPECT_STREQ(error.what(), "Sesión inválida");
            }
            EXPECT_EQ(store_->Read(), "kept") << "a refused write touched the item";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SessionStoreContract,
    ::testing::Values(
        StoreKind{"InMemory", false, [](const std::string&) { return std::make_unique<InMemorySessionStore>(); }},
        StoreKind{"SecretService", true,
                  [](const std::string& service) {
                      return std::make_unique<SecretServiceSessionStore>(service, "backend.invalid/instance",
                                                                         SecretServiceSessionStore::EditorLabel);
                  }}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- The Secret Service store itself ----

class SecretServiceStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!SecretServiceReachable())
            GTEST_SKIP() << "No Secret Service on a session bus (DBUS_SESSION_BUS_ADDRESS unset or no key ring).";
        // Set only when the skip above did not return; TearDown reads it to know whether there can
        // be anything to clear.
        reachable_ = true;
    }

    void TearDown() override
    {
        if (!reachable_) return;
        // Matches on the service alone, so items stored under any account go too. Only names
        // handed out by NewService are listed here.
        for (const std::string& service : services_) RunProgram({"secret-tool", "clear", "service", service});
    }

    std::string NewService()
    {
        services_.push_back(TestService());
        return services_.back();
    }

    static ProcessResult Lookup(const std::string& service, const std::string& account)
    {
        // The secret comes back as the output. When no item matches, the exit code is not zero.
        return RunProgram({"secret-tool", "lookup", "service", service, "account", account});
    }

    static ProcessResult StoreWithTool(const std::string& service, const std::string& account,
                                       const std::string& label, const std::string& value)
    {
        // secret-tool reads the secret from its standard input, not from an argument, so it is
        // passed as input text.
        return RunProgram({"secret-tool", "store", "--label=" + label, "service", service, "account", account}, {}, value);
    }

    // Any bytes at all, which secret-tool cannot store past its own limit.
    static bool StoreRaw(const std::string& service, const std::string& account, const std::string& bytes)
    {
        // The flag leaves the schema's name out of matching, so that service and account alone
        // identify an item. libsecret reads the attribute list up to the entry with a null name.
        static const SecretSchema schema = {
            "org.example.Raw", SECRET_SCHEMA_DONT_MATCH_NAME,
            {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
             {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
            0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        };
        // The length is passed explicitly: zero bytes then make an empty value, and the data needs
        // no closing zero.
        SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
        GError* error = nullptr;
        // The attributes follow as name and value pairs, and the null pointer at the end is what
        // stops libsecret from reading further arguments.
        const gboolean stored = secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, "raw", value,
                                                                  nullptr, &error, "service", service.c_str(),
                                                                  "account", account.c_str(), nullptr);
        secret_value_unref(value);
        g_clear_error(&error);
        return stored;
    }

    // The item's path below its collection, as secret-tool lists it ("/<id>").
    static std::string ItemOf(const std::string& service, const std::string& account)
    {
        const std::string output = RunProgram({"secret-tool", "search", "service", service, "account", account}, {}, {}, true).Output;
        // Output that starts with "[/42]" gives "/42": the bracket is found at 4, so three
        // characters are taken from position 1. Without a match the result is empty, which callers
        // have to check.
        if (!output.starts_with("[") || output.find(']') == std::string::npos) return {};
        return output.substr(1, output.find(']') - 1);
    }

    static std::string LabelOf(const std::string& service, const std::string& account)
    {
        const std::string output = RunProgram({"secret-tool", "search", "service", service, "account", account}, {}, {}, true).Output;
        // "label = " is 8 characters long, so the label starts 8 after the match and runs to the
        // end of that line. With several items only the first one's label is returned.
        const std::size_t start = output.find("label = ");
        if (start == std::string::npos) return {};
        const std::size_t end = output.find('\n', start);
        return output.substr(start + 8, end - start - 8);
    }

    // Longer than the 60 s that RunProgram allows, so a single stuck tool is ended by its own
    // time-out and reported as a failed check before this ends the run.
    Watchdog watchdog_{std::chrono::seconds(90)};
    bool reachable_ = false;
    std::vector<std::string> services_;
};

TEST_F(SecretServiceStore, AnotherProcessReadsAndDeletesWhatThisOneWrote)
{
    const std::string service = NewService();
    SecretServiceSessionStore store(service, "synthetic-session-test", SecretServiceSessionStore::EditorLabel);
    store.Write("marigold-clover");
    store.Write("marigold-tumbling");

    EXPECT_EQ(Lookup(service, "synthetic-session-test").Output, "marigold-tumbling");
    // The child reports 0 only if it read the second secret, deleted it and then found nothing.
    const ProcessResult child = RunChildProcess(
        "read-delete", {"KITMOOR_KEYRING_SERVICE=" + service, "KITMOOR_KEYRING_ACCOUNT=synthetic-session-test",
                        "KITMOOR_KEYRING_EXPECT=marigold-tumbling"});
    EXPECT_EQ(child.ExitCode, 0);
    // This store object wrote the secret itself, so the empty answer shows that Read asks the key
    // ring and does not answer from memory.
    EXPECT_EQ(store.Read(), std::nullopt);
    EXPECT_NE(Lookup(service, "synthetic-session-test").ExitCode, 0);
}

TEST_F(SecretServiceStore, ReadsWhatAnotherClientStored)
{
    const std::string service = NewService();
    ASSERT_EQ(StoreWithTool(service, "acct", "stored elsewhere", "from-another-client").ExitCode, 0);
    SecretServiceSessionStore store(service, "acct", "unused");
    EXPECT_EQ(store.Read(), "from-another-client");
}

TEST_F(SecretServiceStore, LabelIsSetAtCreationAndKeptOnReplace)
{
    const std::string created = NewService();
    SecretServiceSessionStore fresh(created, "acct", SecretServiceSessionStore::GameLabel);
    fresh.Write("first");
    EXPECT_EQ(LabelOf(created, "acct"), SecretServiceSessionStore::GameLabel);

    const std::string existing = NewService();
    ASSERT_EQ(StoreWithTool(existing, "acct", "an earlier label", "old").ExitCode, 0);
    SecretServiceSessionStore store(existing, "acct", SecretServiceSessionStore::EditorLabel);
    // Replacing changes the secret only. The label given to this store is for items it creates, so
    // a name the user sees in the key ring stays put.
    store.Write("new");
    EXPECT_EQ(store.Read(), "new");
    EXPECT_EQ(LabelOf(existing, "acct"), "an earlier label");
}

TEST_F(SecretServiceStore, ProgramsAndInstancesKeepSeparateItems)
{
    // Real service names: these are the editor's and the game's items, for accounts no deployment uses.
    const std::string suffix = Guid::NewGuid().ToString("D");
    const std::string first = "backend.kitmoor.invalid/" + suffix;
    const std::string second = "other.kitmoor.invalid/" + suffix;
    // The editor and the game differ in service for the same account, the two instances in account
    // for the same service; either difference alone has to keep the items apart.
    auto editor = SecretServiceSessionStore::ForEditor(first);
    auto game = SecretServiceSessionStore::ForGame(first);
    auto otherInstance = SecretServiceSessionStore::ForEditor(second);
    EXPECT_EQ(editor.Service(), "com.velisork.vokraspyre.kitmoor.session");
    EXPECT_EQ(game.Service(), "com.velisork.vokraspyre.game.session");
    EXPECT_EQ(editor.Label(), "Vokra Spyre · Sesión de Kitmoor");
    EXPECT_EQ(game.Label(), "Vokra Spyre · Sesión del juego");

    editor.Write("editor-token");
    game.Write("game-token");
    otherInstance.Write("other-token");
    EXPECT_EQ(editor.Read(), "editor-token");
    EXPECT_EQ(game.Read(), "game-token");
    EXPECT_EQ(otherInstance.Read(), "other-token");

    editor.Delete();
    EXPECT_EQ(editor.Read(), std::nullopt);
    EXPECT_EQ(game.Read(), "game-token");
    EXPECT_EQ(otherInstance.Read(), "other-token");
    // Deleted one by one through the stores. These services are not in services_, because clearing
    // them by service name would take the items of every other account along.
    game.Delete();
    otherInstance.Delete();
}

TEST_F(SecretServiceStore, StoredDataOutsideItsLimitsIsInvalid)
{
    struct Case {
        std::size_t Bytes;
        bool Valid;
    };
    // Reading is limited by bytes, not code units: 65,536 letters are accepted here although Write
    // refuses more than 32,768 of them. The limit has to be this wide because 32,768 letters of
    // two bytes each take 65,536.
    const Case cases[] = {{0, false}, {1, true}, {65536, true}, {65537, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored bytes " << c.Bytes);
        const std::string service = NewService();
        const std::string stored(c.Bytes, 'x');
        ASSERT_TRUE(StoreRaw(service, "acct", stored));
        SecretServiceSessionStore store(service, "acct", "label");
        if (c.Valid) {
            const std::optional<std::string> read = store.Read();
            EXPECT_TRUE(read && *read == stored);
            continue;
        }
        try {
            store.Read();
            ADD_FAILURE() << "read as a session";
        } catch (const IoError& error) {
            EXPECT_STREQ(error.what(), "La sesión guardada no es válida.");
        }
    }
}

TEST_F(SecretServiceStore, EmptyValueFromAnotherClientIsInvalid)
{
    const std::string service = NewService();
    // Input is empty, so RunProgram writes nothing and just closes the pipe, and the tool stores a
    // value of no bytes.
    ASSERT_EQ(StoreWithTool(service, "acct", "label", "").ExitCode, 0);
    SecretServiceSessionStore store(service, "acct", "label");
    try {
        store.Read();
        ADD_FAILURE() << "an empty item read as a session";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.what(), "La sesión guardada no es válida.");
    }
}

TEST_F(SecretServiceStore, TheItemNamesTheAccountWhoseTokenItHolds)
{
    const std::string service = NewService();
    SecretServiceSessionStore store(service, "acct", SecretServiceSessionStore::EditorLabel);
    struct Step {
        const char* Secret;
        // Written with that account; none for a plain write.
        std::optional<std::string> Account;
    };
    // The order matters, as each step overwrites the item of the one before. The plain write of
    // "third" must drop user-1, or a new token would be credited to the old account; the last step
    // returns to an account used earlier.
    const Step steps[] = {{"first", "user-1"}, {"second", "user-1"}, {"third", std::nullopt}, {"fourth", "user-2"},
                          {"fifth", "user-1"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Secret);
        if (step.Account) store.WriteOwned(step.Secret, *step.Account);
        else store.Write(step.Secret);
        EXPECT_EQ(store.Read(), step.Secret);
        EXPECT_EQ(store.OwnerOf(step.Secret), step.Account);
        // The account belongs to one secret: asking with a different one gives none even while the
        // item names an account.
        EXPECT_EQ(store.OwnerOf("first-but-not-stored"), std::nullopt);
        // Still one item, found by service and account alone.
        const std::string listed = RunProgram({"secret-tool", "search", "--all", "service", service, "account", "acct"},
                                              {}, {}, true).Output;
        std::size_t items = 0;
        // Each listed item has one label line, so counting those counts the items. A second item
        // would mean that the account had become part of what identifies it.
        for (std::size_t at = listed.find("label = "); at != std::string::npos; at = listed.find("label = ", at + 1))
            ++items;
        EXPECT_EQ(items, 1u) << listed;
    }
}

// The items the key ring creates and deletes, as it announces them on the bus: other programs'
// items too, as tests beside this one share the key ring.
class ItemEvents {
public:
    struct Announced {
        std::vector<std::string> Created;
        std::vector<std::string> Deleted;
    };

    ItemEvents()
    {
        GError* error = nullptr;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        g_clear_error(&error);
        // Sender, member and path are left open here, and Note sorts the signals. GIO queues the
        // callback on the main context of the thread that subscribed, so it runs on this thread
        // when that context is iterated, as Since does, and needs no lock.
        if (bus_)
            subscription_ = g_dbus_connection_signal_subscribe(
                bus_, nullptr, "org.freedesktop.Secret.Collection", nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member, GVariant* parameters,
                   gpointer self) { static_cast<ItemEvents*>(self)->Note(member, parameters); },
                this, nullptr);
    }
    ~ItemEvents()
    {
        if (!bus_) return;
        // The subscription holds a bare pointer to this object, so it has to end before the object
        // does.
        g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        g_object_unref(bus_);
    }
    // A copy would unsubscribe the same subscription a second time, and signals would still go to
    // the first object's address.
    ItemEvents(const ItemEvents&) = delete;
    ItemEvents& operator=(const ItemEvents&) = delete;

    // What was announced since the last call. A call to the key ring answers after every signal it
    // sent before, so those have all arrived once it returns.
    Announced Since()
    {
        GError* error = nullptr;
        // Ping changes nothing in the key ring; only the arrival of its answer matters.
        GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                      "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (reply) g_variant_unref(reply);
        g_clear_error(&error);
        // The signals have arrived but are still queued: each pass hands some to Note, and FALSE
        // makes the loop end when none is left instead of waiting.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        // Hands over the lists and leaves empty ones, so the next call reports only what came
        // later.
        return std::exchange(announced_, {});
    }

private:
    void Note(std::string_view member, GVariant* parameters)
    {
        // Other signals of this interface may carry something else, and reading them as one object
        // path would be an error.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(o)"))) return;
        const gchar* item = nullptr;
        // The & borrows the string from parameters without copying; emplace_back then makes the
        // copy that outlives the signal.
        g_variant_get(parameters, "(&o)", &item);
        if (member == "ItemCreated") announced_.Created.emplace_back(item);
        if (member == "ItemDeleted") announced_.Deleted.emplace_back(item);
    }

    GDBusConnection* bus_ = nullptr;
    guint subscription_ = 0;
    Announced announced_;
};

// Whether one of the announced items is the one secret-tool lists as "[/<id>]".
bool Names(const std::vector<std::string>& items, const std::string& listed)
{
    // The bus gives full paths and secret-tool only their end. The leading slash in the listed
    // part keeps "/42" from matching an item whose path ends in "/142".
    return std::any_of(items.begin(), items.end(), [&](const std::string& item) { return item.ends_with(listed); });
}

TEST_F(SecretServiceStore, AWriteForAnotherAccountChangesTheItemInPlace)
{
    struct Case {
        const char* Name;
        // Another client's item that names no account, as an earlier version of this store wrote it.
        bool EarlierItem;
        // Written with that account first; none for a plain write.
        std::optional<std::string> Before;
        std::optional<std::string> After;
    };
    const Case cases[] = {
        {"an earlier version's item, then an account", true, std::nullopt, "user-1"},
        {"another account's item", false, "user-2", "user-1"},
        {"an account's item, then a plain write", false, "user-1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string service = NewService();
        SecretServiceSessionStore store(service, "acct", SecretServiceSessionStore::EditorLabel);
        // Subscribed before the first write, so that the creation of the item is among the events.
        ItemEvents events;
        if (c.EarlierItem) ASSERT_EQ(StoreWithTool(service, "acct", "an earlier label", "old-token").ExitCode, 0);
        else if (c.Before) store.WriteOwned("old-token", *c.Before);
        const std::string item = ItemOf(service, "acct");
        // An empty path would end every announced path, and the checks with Names would then say
        // nothing.
        ASSERT_FALSE(item.empty());
        // The events see items made: the first write's among them.
        ASSERT_TRUE(Names(events.Since().Created, item)) << item;
        // Taken after the first write and compared after the second: whichever label the item had,
        // the change of account must leave it alone.
        const std::string label = LabelOf(service, "acct");

        if (c.After) store.WriteOwned("new-token", *c.After);
        else store.Write("new-token");
        // Never deleted and made anew: a process that dies in between, or reads meanwhile, finds the item.
        EXPECT_FALSE(Names(events.Since().Deleted, item)) << item;
        // The same path means the same item: one that was deleted and made again could get a new
        // path.
        EXPECT_EQ(ItemOf(service, "acct"), item);
        EXPECT_EQ(store.Read(), "new-token");
        EXPECT_EQ(store.OwnerOf("new-token"), c.After);
        EXPECT_EQ(LabelOf(service, "acct"), label);
        const std::string listed = RunProgram({"secret-tool", "search", "--all", "service", service, "account", "acct"},
                                              {}, {}, true).Output;
        // The first and the last label line are the same one only if a single item is listed.
        EXPECT_EQ(listed.find("label = "), listed.rfind("label = ")) << "more than one item";
    }
}

// A folder of the test's own, removed at the end.
struct LockFolder {
    LockFolder()
    {
        // mkdtemp writes the chosen letters over the X's in place, so it needs a buffer of its own
        // that may be changed.
        std::string name = (std::filesystem::temp_directory_path() / "kitmoor-lock-XXXXXX").string();
        Path = ::mkdtemp(name.data());
    }
    ~LockFolder() { std::filesystem::remove_all(Path); }
    std::filesystem::path Path;
};

TEST(SecretServiceStoreLock, IsKeyedByServiceAndBackendAndExcludesUntilReleased)
{
    const LockFolder folder;
    // The last argument is the folder for lock files. Nothing here creates "locks", so taking a
    // lock has to.
    const auto store = [&](const std::string& service, const std::string& account) {
        return SecretServiceSessionStore(service, account, SecretServiceSessionStore::EditorLabel, folder.Path / "locks");
    };
    const SecretServiceSessionStore editor = store(SecretServiceSessionStore::EditorService, "127.0.0.1/instance-a");
    const SecretServiceSessionStore sameItem = store(SecretServiceSessionStore::EditorService, "127.0.0.1/instance-a");
    const SecretServiceSessionStore otherInstance = store(SecretServiceSessionStore::EditorService, "127.0.0.1/instance-b");
    const SecretServiceSessionStore game = store(SecretServiceSessionStore::GameService, "127.0.0.1/instance-a");
    EXPECT_EQ(editor.LockPath().parent_path(), folder.Path / "locks");
    EXPECT_EQ(editor.LockPath(), sameItem.LockPath());
    EXPECT_NE(editor.LockPath(), otherInstance.LockPath());
    EXPECT_NE(editor.LockPath(), game.LockPath());
    // The account holds a slash, which must not get into the file name, where it would point into
    // a subfolder.
    EXPECT_EQ(editor.LockPath().filename().string().find('/'), std::string::npos);

    SecretServiceSessionStore holder = editor;
    SecretServiceSessionStore waiter = sameItem;
    SecretServiceSessionStore other = otherInstance;
    std::unique_ptr<FileLock> held = holder.Hold(std::chrono::milliseconds(0), {});
    ASSERT_TRUE(held);
    // A wait of zero means a single try. Holder and waiter live in one process, so the lock has to
    // exclude there too; a classic POSIX record lock belongs to the process and would let this
    // second Hold through.
    EXPECT_THROW(waiter.Hold(std::chrono::milliseconds(0), {}), FileBusyError);
    // Another instance has another lock file. The lock returned here is a temporary, released at
    // the end of the statement.
    EXPECT_TRUE(other.Hold(std::chrono::milliseconds(0), {}));
    CancellationSource cancelled;
    cancelled.Cancel();
    // With the longest possible wait and a token cancelled beforehand, Hold must give up at once;
    // if it looked at the time alone, the test would hang.
    EXPECT_THROW(waiter.Hold(std::chrono::milliseconds::max(), cancelled.Token()), OperationCanceled);

    // A program started while the lock is held holds nothing of it.
    pid_t child = -1;
    char sleep[] = "sleep";
    char seconds[] = "30";
    char* argv[] = {sleep, seconds, nullptr};
    // No file actions are given, so the child inherits every descriptor that is not marked
    // close-on-exec. The lock's must be among the marked ones.
    ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
    std::error_code error;
    // Each entry is a link to a file the child has open. The error code keeps a missing folder
    // from throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd", error))
        EXPECT_NE(std::filesystem::read_symlink(entry.path(), error), editor.LockPath());
    // Released while the child is still running: if it had inherited the descriptor, the lock
    // could live on there and the next Hold would fail.
    held.reset();
    bool free = false;
    try {
        free = waiter.Hold(std::chrono::milliseconds(0), {}) != nullptr;
    } catch (const FileBusyError&) {
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(free) << "the lock outlived its holder, or went to the child";
}

TEST(SecretServiceStoreLock, WithoutTheVariableTheUsersOwnRuntimeFolderIsUsed)
{
    const LockFolder folder;
    const std::filesystem::path own = folder.Path / "own";
    const std::filesystem::path shared = folder.Path / "shared";
    const std::filesystem::path file = folder.Path / "file";
    std::filesystem::create_directory(own);
    std::filesystem::permissions(own, std::filesystem::perms::owner_all);
    std::filesystem::create_directory(shared);
    // Set explicitly, because the umask takes rights away from a folder when it is created.
    std::filesystem::permissions(shared, std::filesystem::perms::all);
    std::FILE* made = std::fopen(file.c_str(), "w");
    ASSERT_TRUE(made);
    std::fclose(made);
    struct Case {
        const char* Variable;
        std::filesystem::path PerUser;
        std::optional<std::filesystem::path> Chosen;
    };
    const std::string absolute = (folder.Path / "set").string();
    // An absolute variable wins, even though its folder was never created. Unset, relative or
    // empty, it gives way to the user's own folder, which is used only if it is a real folder that
    // is not open to others; otherwise there is no answer.
    const Case cases[] = {
        {absolute.c_str(), own, absolute},
        {nullptr, own, own},
        {"relative/run", own, own},
        {"", own, own},
        {nullptr, shared, std::nullopt},
        {nullptr, file, std::nullopt},
        {nullptr, folder.Path / "missing", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.Variable ? c.Variable : "unset") << ", " << c.PerUser);
        EXPECT_EQ(SecretServiceSessionStore::RuntimeFolder(c.Variable, c.PerUser), c.Chosen);
    }
}

TEST(SecretServiceStoreLock, AnOverLongNameIsHashedAndStillLocks)
{
    const LockFolder folder;
    const auto store = [&](const std::string& account) {
        return SecretServiceSessionStore(SecretServiceSessionStore::EditorService, account,
                                         SecretServiceSessionStore::EditorLabel, folder.Path);
    };
    // With "/instance-a" the account comes to 261 characters, more than the 255 bytes that Linux
    // file systems commonly allow in a name, even before the service is added.
    const std::string host(250, 'h');
    SecretServiceSessionStore first = store(host + "/instance-a");
    SecretServiceSessionStore again = store(host + "/instance-a");
    const SecretServiceSessionStore other = store(host + "/instance-b");
    const SecretServiceSessionStore shortName = store("127.0.0.1/instance-a");
    EXPECT_LE(first.LockPath().filename().string().size(), SecretServiceSessionStore::MaxLockNameLength);
    EXPECT_EQ(first.LockPath().filename().string().size(), other.LockPath().filename().string().size());
    // The two accounts differ in their last letter only, so simply cutting the name short would
    // give both the same lock.
    EXPECT_NE(first.LockPath(), other.LockPath());
    // A short name stays readable: service, @, account with its slash turned into an underscore,
    // and the ending.
    EXPECT_EQ(shortName.LockPath().filename(), "com.velisork.vokraspyre.kitmoor.session@127.0.0.1_instance-a.lock");

    std::unique_ptr<FileLock> held = first.Hold(std::chrono::milliseconds(0), {});
    ASSERT_TRUE(held);
    // Two stores built apart from the same long account meet at the same file, so the hash depends
    // on nothing but the names.
    EXPECT_THROW(again.Hold(std::chrono::milliseconds(0), {}), FileBusyError);
}

TEST(SecretServiceStoreFailure, UnreachableKeyRingNamesItsCode)
{
    Watchdog watchdog(std::chrono::seconds(90));
    // Needs a process of its own, as GIO shares one session bus connection per process and an
    // earlier test may have opened it here. The address leads nowhere, and the empty DISPLAY
    // leaves no X display through which another bus could be found.
    const ProcessResult child = RunChildProcess(
        "unreachable", {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kitmoor-bus", "DISPLAY="});
    // The child ends with 0 only after it caught an IoError, so from here on its output is that
    // error's message.
    ASSERT_EQ(child.ExitCode, 0) << child.Output;
    // Searching backwards from position 0 matches at the very start or not at all; together with
    // the next check it leaves only the code itself open.
    EXPECT_EQ(child.Output.rfind(FailurePrefix, 0), 0u) << child.Output;
    EXPECT_NE(child.Output.find("). Desbloquealo y volvé a intentar."), std::string::npos) << child.Output;
}

} // namespace
} // namespace kitmoor
