#include "support/Errors.h"
#include "support/Files.h"
#include "tests/fixtures/ChildProcess.h"
#include "tests/fixtures/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kitmoor {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::vector<std::uint8_t> Bytes(std::string_view s)
{
    return {s.begin(), s.end()};
}

std::vector<std::string> Names(const std::vector<fs::path>& paths)
{
    std::vector<std::string> names;
    for (const fs::path& p : paths) names.push_back(p.filename().string());
    return names;
}

std::vector<std::string> FolderContents(const fs::path& folder)
{
    return Names(Files::ListDirectory(folder));
}

template <typename F>
std::string IoErrorMessage(F&& f)
{
    try {
        f();
    } catch (const IoError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no IoError";
    return {};
}

// Leaves no hook behind for the next test.
class AtomicSaveTest : public ::testing::Test {
protected:
    ~AtomicSaveTest() override
    {
        Files::SetAtomicSaveHookForTesting(nullptr);
        Files::SetAtomicSaveSyncForTesting(nullptr);
    }

    testing::TempFolder temp;
};

TEST(FilesText, DropsOneLeadingByteOrderMark)
{
    testing::TempFolder temp;
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB\xBFhola", "hola"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
        {"a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
        {"\xEF\xBB", "\xEF\xBF\xBD"},
        {"se\xF1or", "se\xEF\xBF\xBDor"},
        {"Ñandú", "Ñandú"},
    };
    const fs::path file = temp / "t.txt";
    for (const Case& c : cases) {
        Files::WriteAllBytes(file, Bytes(c.bytes));
        EXPECT_EQ(Files::ReadAllText(file), c.text);
    }
}

TEST(FilesText, WritesWithoutByteOrderMarkAndTruncates)
{
    testing::TempFolder temp;
    const fs::path file = temp / "t.txt";
    Files::WriteAllText(file, "a much longer first text");
    Files::WriteAllText(file, "ñ");
    EXPECT_EQ(Files::ReadAllBytes(file), Bytes("\xC3\xB1"));
}

TEST(FilesBytes, RoundTripsBinaryContentLargerThanOneRead)
{
    testing::TempFolder temp;
    std::vector<std::uint8_t> bytes(200003);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    bytes[0] = 0;
    const fs::path file = temp / "b.bin";
    Files::WriteAllBytes(file, bytes);
    EXPECT_EQ(Files::ReadAllBytes(file), bytes);
}

TEST(FilesBytes, FailuresNameTheFile)
{
    testing::TempFolder temp;
    const fs::path missing = temp / "missing.json";
    EXPECT_THAT(IoErrorMessage([&] { Files::ReadAllBytes(missing); }), HasSubstr(missing.string()));
    EXPECT_THAT(IoErrorMessage([&] { Files::ReadAllText(missing); }), HasSubstr(missing.string()));
    const fs::path nowhere = temp / "no-folder" / "x.json";
    EXPECT_THAT(IoErrorMessage([&] { Files::WriteAllText(nowhere, "x"); }), HasSubstr(nowhere.string()));
    EXPECT_THAT(IoErrorMessage([&] { Files::ReadAllBytes(temp.Path()); }), HasSubstr(temp.Path().string()));
}

TEST_F(AtomicSaveTest, CreatesMissingFoldersAndReplacesLeavingNothingElse)
{
    const fs::path target = temp / "a" / "b" / "doc.json";
    Files::AtomicSave(target, std::string_view("first"));
    EXPECT_EQ(Files::ReadAllText(target), "first");
    Files::AtomicSave(target, Bytes("second, longer"));
    EXPECT_EQ(Files::ReadAllText(target), "second, longer");
    Files::AtomicSave(target, std::string_view());
    EXPECT_TRUE(Files::ReadAllBytes(target).empty());
    EXPECT_EQ(FolderContents(target.parent_path()), std::vector<std::string>{"doc.json"});
}

TEST_F(AtomicSaveTest, WritesAFullTemporaryBesideTheTargetBeforeTheRename)
{
    const fs::path target = temp / "doc.json";
    Files::WriteAllText(target, "old");
    std::vector<fs::path> seen;
    Files::SetAtomicSaveHookForTesting([&](const fs::path& temporary) {
        seen.push_back(temporary);
        EXPECT_EQ(Files::ReadAllText(temporary), "new content");
        EXPECT_EQ(Files::ReadAllText(target), "old");
    });
    for (int i = 0; i < 2; ++i) {
        Files::WriteAllText(target, "old");
        Files::AtomicSave(target, std::string_view("new content"));
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0], seen[1]);
    for (const fs::path& temporary : seen) {
        EXPECT_EQ(temporary.parent_path(), target.parent_path());
        const std::string name = temporary.filename().string();
        ASSERT_EQ(name.size(), std::string("doc.json.").size() + 32 + std::string(".tmp").size()) << name;
        EXPECT_TRUE(name.starts_with("doc.json.") && name.ends_with(".tmp")) << name;
        EXPECT_EQ(name.substr(9, 32).find_first_not_of("0123456789abcdef"), std::string::npos) << name;
    }
    EXPECT_EQ(Files::ReadAllText(target), "new content");
    EXPECT_EQ(FolderContents(temp.Path()), std::vector<std::string>{"doc.json"});
}

TEST_F(AtomicSaveTest, FailureMidwayKeepsTheOldFileAndRemovesTheTemporary)
{
    const std::vector<std::uint8_t> old = {0x00, 0xFF, 0x10, 'o', 'l', 'd'};
    const fs::path target = temp / "doc.json";

    struct Fault {
        const char* name;
        Files::AtomicSaveHook hook;
        bool ourMessage;
    };
    const std::vector<Fault> faults = {
        // The step after the write throws.
        {"Thrown", [](const fs::path&) { throw IoError("injected"); }, false},
        // A folder takes the temporary file's place, so the rename itself fails.
        {"RenameFails",
         [](const fs::path& temporary) {
             fs::remove(temporary);
             fs::create_directory(temporary);
         },
         true},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        Files::WriteAllBytes(target, old);
        Files::SetAtomicSaveHookForTesting(fault.hook);
        const std::string message = IoErrorMessage([&] { Files::AtomicSave(target, std::string_view("new")); });
        if (fault.ourMessage) {
            EXPECT_THAT(message, HasSubstr(target.string()));
        }
        EXPECT_EQ(Files::ReadAllBytes(target), old);
        EXPECT_EQ(FolderContents(temp.Path()), std::vector<std::string>{"doc.json"});
    }
}

TEST_F(AtomicSaveTest, FlushesTheTemporaryFileBeforeTheRename)
{
    const fs::path target = temp / "doc.json";
    Files::WriteAllText(target, "old");
    std::vector<std::string> steps;
    Files::SetAtomicSaveSyncForTesting([&](int fd) {
        steps.push_back("sync");
        const fs::path synced = fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
        EXPECT_EQ(synced.parent_path(), fs::canonical(temp.Path()));
        EXPECT_TRUE(synced.filename().string().ends_with(".tmp")) << synced;
        EXPECT_EQ(Files::ReadAllText(synced), "new content");
        EXPECT_EQ(Files::ReadAllText(target), "old");
        return 0;
    });
    Files::SetAtomicSaveHookForTesting([&](const fs::path&) { steps.push_back("rename next"); });
    Files::AtomicSave(target, std::string_view("new content"));
    EXPECT_EQ(steps, (std::vector<std::string>{"sync", "rename next"}));
    EXPECT_EQ(Files::ReadAllText(target), "new content");
}

TEST_F(AtomicSaveTest, FailedFlushKeepsTheOldFileAndRemovesTheTemporary)
{
    const std::vector<std::uint8_t> old = {0x00, 0xFF, 0x10, 'o', 'l', 'd'};
    const fs::path target = temp / "doc.json";
    Files::WriteAllBytes(target, old);
    Files::SetAtomicSaveSyncForTesting([](int) { return EIO; });
    bool renamedNext = false;
    Files::SetAtomicSaveHookForTesting([&](const fs::path&) { renamedNext = true; });
    const std::string message = IoErrorMessage([&] { Files::AtomicSave(target, std::string_view("new")); });
    EXPECT_THAT(message, HasSubstr(target.string()));
    EXPECT_THAT(message, HasSubstr(std::strerror(EIO)));
    EXPECT_FALSE(renamedNext);
    EXPECT_EQ(Files::ReadAllBytes(target), old);
    EXPECT_EQ(FolderContents(temp.Path()), std::vector<std::string>{"doc.json"});
}

TEST_F(AtomicSaveTest, RefusesAFolderStandingAtTheTarget)
{
    const fs::path target = temp / "doc.json";
    fs::create_directory(target);
    Files::WriteAllText(target / "inner.txt", "kept");
    EXPECT_THAT(IoErrorMessage([&] { Files::AtomicSave(target, std::string_view("new")); }),
                HasSubstr(target.string()));
    EXPECT_EQ(Files::ReadAllText(target / "inner.txt"), "kept");
    EXPECT_EQ(FolderContents(temp.Path()), std::vector<std::string>{"doc.json"});
}

TEST_F(AtomicSaveTest, RefusesAFileStandingWhereTheFolderMustBe)
{
    const fs::path blocker = temp / "catalog";
    Files::WriteAllText(blocker, "a file");
    const fs::path target = blocker / "items" / "doc.json";
    EXPECT_THAT(IoErrorMessage([&] { Files::AtomicSave(target, std::string_view("new")); }),
                HasSubstr(target.string()));
    EXPECT_EQ(Files::ReadAllText(blocker), "a file");
}

// A save stopped between its flush and its rename: it tells the test its temporary file's name,
// then waits until it is let go. The pipes reach a forked saver as well as a thread.
class StoppedSave {
public:
    StoppedSave()
    {
        if (::pipe(reached_) != 0 || ::pipe(release_) != 0) throw std::runtime_error("pipe failed");
    }
    ~StoppedSave()
    {
        for (int fd : {reached_[0], reached_[1], release_[0], release_[1]})
            if (fd >= 0) ::close(fd);
    }
    StoppedSave(const StoppedSave&) = delete;
    StoppedSave& operator=(const StoppedSave&) = delete;

    // In a forked saver first: it lets go by itself when the test process ends.
    void InChild()
    {
        ::close(std::exchange(release_[1], -1));
        ::close(std::exchange(reached_[0], -1));
    }
    // In the saver, from the save's hook.
    void Stop(const fs::path& temporary)
    {
        const std::string name = temporary.string() + "\n";
        if (::write(reached_[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) return;
        char go;
        while (::read(release_[0], &go, 1) < 0 && errno == EINTR) {}
    }
    // The stopped save's temporary file.
    fs::path Stopped()
    {
        std::string name;
        for (char c; ::read(reached_[0], &c, 1) == 1 && c != '\n';) name += c;
        EXPECT_FALSE(name.empty()) << "the saver never stopped";
        return name;
    }
    void Release() { EXPECT_EQ(::write(release_[1], "g", 1), 1); }

private:
    int reached_[2];
    int release_[2];
};

// A save removes the temporary files that saves of the same file left when their process died,
// killed midway or from before locks, and none of a save under way in another process or on
// another thread of this one: those finish as they would have. Nothing that is not a temporary
// file of this file is touched.
TEST_F(AtomicSaveTest, RemovesTheTemporariesOfDeadSavesOfTheFileAndNoneOfASaveUnderWay)
{
    const fs::path target = temp / "doc.json";
    Files::WriteAllText(target, "old");
    const auto stoppedIn = [&](StoppedSave& stop, std::string text) {
        return [&stop, &target, text] {
            stop.InChild();
            Files::SetAtomicSaveHookForTesting([&](const fs::path& temporary) { stop.Stop(temporary); });
            Files::AtomicSave(target, std::string_view(text));
            return std::string("saved");
        };
    };
    StoppedSave killedSave;
    fs::path killed;
    {
        testing::ChildProcess saver(stoppedIn(killedSave, "killed"));
        killed = killedSave.Stopped();
        saver.Kill();
    }
    StoppedSave liveSave;
    testing::ChildProcess live(stoppedIn(liveSave, "live"));
    const fs::path inOtherProcess = liveSave.Stopped();
    StoppedSave threadSave;
    std::atomic<bool> stopOnce = true;
    Files::SetAtomicSaveHookForTesting([&](const fs::path& temporary) {
        if (stopOnce.exchange(false)) threadSave.Stop(temporary);
    });
    std::string threadOutcome = "saved";
    std::thread thread([&] {
        try {
            Files::AtomicSave(target, std::string_view("thread"));
        } catch (const IoError& error) {
            threadOutcome = error.what();
        }
    });
    const struct Joined {
        StoppedSave& save;
        std::thread& thread;
        ~Joined()
        {
            if (!thread.joinable()) return;
            save.Release();
            thread.join();
        }
    } joined{threadSave, thread};
    const fs::path onThread = threadSave.Stopped();

    const std::string digits = "0123456789abcdef0123456789ABCDEF";
    const fs::path unlocked = target.string() + "." + digits + ".tmp";
    Files::WriteAllText(unlocked, "from before locks");
    // Neither this file's temporaries nor a file: kept.
    const std::vector<std::string> others = {"other.json." + digits + ".tmp", "dod.json." + digits + ".tmp",
                                             "doc.json.x." + digits + ".tmp", "doc.json." + digits + "0.tmp",
                                             "doc.json." + digits.substr(1) + "g.tmp", "doc.json." + digits + ".tm"};
    for (const std::string& name : others) Files::WriteAllText(temp / name, name);
    const std::string folderName = "doc.json." + std::string(32, 'f') + ".tmp";
    fs::create_directory(temp / folderName);
    const std::string linkName = "doc.json." + std::string(32, 'e') + ".tmp";
    fs::create_symlink(temp / others[0], temp / linkName);

    Files::AtomicSave(target, std::string_view("mine"));
    EXPECT_EQ(Files::ReadAllText(target), "mine");
    EXPECT_FALSE(fs::exists(killed)) << killed;
    EXPECT_FALSE(fs::exists(unlocked));
    const auto content = [](const fs::path& file) { return fs::exists(file) ? Files::ReadAllText(file) : "(removed)"; };
    EXPECT_EQ(content(inOtherProcess), "live");
    EXPECT_EQ(content(onThread), "thread");

    liveSave.Release();
    EXPECT_EQ(live.Wait(), "saved");
    EXPECT_EQ(content(target), "live");
    threadSave.Release();
    thread.join();
    EXPECT_EQ(threadOutcome, "saved");
    EXPECT_EQ(content(target), "thread");
    std::vector<std::string> kept = others;
    kept.insert(kept.end(), {"doc.json", folderName, linkName});
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(FolderContents(temp.Path()), kept);
}

TEST(FilesListing, SortsByUtf16CodeUnitsAndFiltersByKind)
{
    testing::TempFolder temp;
    // U+FFFF comes after U+1F600 by code units, though its UTF-8 bytes come first.
    for (const char* name : {"b", "a", "B", "_", "aa", "\xC3\xA9", "\xEF\xBF\xBF", "\xF0\x9F\x98\x80", "10", "9"}) {
        Files::WriteAllText(temp / name, name);
    }
    fs::create_directory(temp / "dir");
    fs::create_directory(temp / "Z");
    fs::create_directory_symlink(temp / "dir", temp / "link");
    fs::create_symlink(temp / "nothing", temp / "broken");

    using Names_ = std::vector<std::string>;
    EXPECT_EQ(Names(Files::ListDirectory(temp.Path())),
              (Names_{"10", "9", "B", "Z", "_", "a", "aa", "b", "broken", "dir", "link", "\xC3\xA9", "\xF0\x9F\x98\x80",
                      "\xEF\xBF\xBF"}));
    EXPECT_EQ(Names(Files::ListDirectory(temp.Path(), ListKind::FilesOnly)),
              (Names_{"10", "9", "B", "_", "a", "aa", "b", "broken", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF"}));
    EXPECT_EQ(Names(Files::ListDirectory(temp.Path(), ListKind::FoldersOnly)), (Names_{"Z", "dir", "link"}));
    const std::vector<fs::path> all = Files::ListDirectory(temp.Path());
    EXPECT_EQ(all.front(), temp / "10");
}

TEST(FilesListing, MissingFolderIsAnIoErrorNamingIt)
{
    testing::TempFolder temp;
    const fs::path missing = temp / "gone";
    EXPECT_THAT(IoErrorMessage([&] { Files::ListDirectory(missing); }), HasSubstr(missing.string()));
    EXPECT_TRUE(Files::ListDirectory(temp.Path()).empty());
}

} // namespace
} // namespace kitmoor
