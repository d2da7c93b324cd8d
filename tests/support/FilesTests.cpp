#include "support/Errors.h"
#include "support/Files.h"
#include "tests/fixtures/ChildProcess.h"
#include "tests/fixtures/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <stdexcept>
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

// Starts with no folder's sweep known, and leaves no hook behind for the next test.
class AtomicSaveTest : public ::testing::Test {
protected:
    AtomicSaveTest() { Files::ForgetSweepsForTesting(); }
    ~AtomicSaveTest() override
    {
        Files::SetAtomicSaveHookForTesting(nullptr);
        Files::SetAtomicSaveSyncForTesting(nullptr);
        Files::SetAtomicSaveLockForTesting(nullptr);
        Files::SetAtomicSaveClockForTesting(nullptr);
        Files::SetAbandonedTemporaryHookForTesting(nullptr);
    }

    // From now on the saves' clock runs this much ahead of the system's.
    void Later(std::chrono::system_clock::duration by) { ClockAt(std::chrono::system_clock::duration(ahead_) + by); }
    // From now on the saves' clock is this far from the system's (behind when negative).
    void ClockAt(std::chrono::system_clock::duration offset)
    {
        ahead_ = offset.count();
        Files::SetAtomicSaveClockForTesting([this] {
            return std::chrono::system_clock::now() + std::chrono::system_clock::duration(ahead_.load());
        });
    }

    testing::TempFolder temp;

private:
    std::atomic<std::chrono::system_clock::rep> ahead_ = 0;
};

// Last written well before any sweep's age.
void MakeOld(const fs::path& file)
{
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

std::string Content(const fs::path& file)
{
    return fs::exists(fs::symlink_status(file)) ? Files::ReadAllText(file) : "(removed)";
}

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
    // In the test process once the saver is forked: a saver that ends before it stops then ends
    // the wait for it too.
    void InParent() { ::close(std::exchange(reached_[1], -1)); }
    // In a saving thread whose save failed before it stopped.
    void Failed() { EXPECT_EQ(::write(reached_[1], "\n", 1), 1); }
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

// A forked saver's work: a save of the text that stops before its rename.
std::function<std::string()> StoppedSaveOf(StoppedSave& stop, const fs::path& target, std::string text)
{
    return [&stop, target, text] {
        stop.InChild();
        Files::SetAtomicSaveHookForTesting([&](const fs::path& temporary) { stop.Stop(temporary); });
        Files::AtomicSave(target, std::string_view(text));
        return std::string("saved");
    };
}

// The temporary file a save of the target left when its process was killed between its flush and
// its rename.
fs::path KilledSave(const fs::path& target)
{
    StoppedSave stop;
    testing::ChildProcess saver(StoppedSaveOf(stop, target, "killed"));
    stop.InParent();
    const fs::path temporary = stop.Stopped();
    saver.Kill();
    return temporary;
}

// A save's sweep of a folder of the project's removes the old temporary files that saves left in
// it when their process died, killed midway or from before locks, and none of a save under way in
// another process or on another thread of this one however old: those finish as they would have.
// Nothing that is not a temporary file is touched, nor a link or a pipe named like one.
TEST_F(AtomicSaveTest, RemovesTheTemporariesOfDeadSavesInTheFolderAndNoneOfASaveUnderWay)
{
    const fs::path target = temp / "doc.json";
    // Saved here first, so that the forked savers start with this process's names.
    Files::AtomicSave(target, std::string_view("old"));
    const fs::path killed = KilledSave(target);
    StoppedSave liveSave;
    testing::ChildProcess live(StoppedSaveOf(liveSave, target, "live"));
    liveSave.InParent();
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
            threadSave.Failed();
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
    // Should the thread's save have failed before its stop, no other save stops instead.
    stopOnce = false;

    const std::string digits = "0123456789abcdef0123456789ABCDEF";
    const fs::path unlocked = target.string() + "." + digits + ".tmp";
    Files::WriteAllText(unlocked, "from before locks");
    // Dead saves' temporaries of the folder's other files.
    const std::vector<std::string> othersTemporaries = {"other.json." + digits + ".tmp", "dod.json." + digits + ".tmp",
                                                        "doc.json.x." + digits + ".tmp"};
    for (const std::string& name : othersTemporaries) Files::WriteAllText(temp / name, name);
    // Not temporary files: kept.
    const std::vector<std::string> others = {"doc.json." + digits + "0.tmp", "doc.json." + digits.substr(1) + "g.tmp",
                                             "doc.json." + digits + ".tm"};
    for (const std::string& name : others) Files::WriteAllText(temp / name, name);
    const std::string folderName = "doc.json." + std::string(32, 'f') + ".tmp";
    fs::create_directory(temp / folderName);
    const std::string linkName = "doc.json." + std::string(32, 'e') + ".tmp";
    fs::create_symlink(temp / others[0], temp / linkName);
    const std::string pipeName = "doc.json." + std::string(32, 'a') + ".tmp";
    ASSERT_EQ(::mkfifo((temp / pipeName).c_str(), 0600), 0) << std::strerror(errno);

    // Everything here is old by then, and the folder due for its next sweep.
    Later(std::chrono::hours(2));
    Files::AtomicSave(target, std::string_view("mine"), Files::TemporarySweep::WholeFolder);
    EXPECT_EQ(Files::ReadAllText(target), "mine");
    EXPECT_FALSE(fs::exists(killed)) << killed;
    EXPECT_FALSE(fs::exists(unlocked));
    for (const std::string& name : othersTemporaries) EXPECT_FALSE(fs::exists(temp / name)) << name;
    EXPECT_EQ(Content(inOtherProcess), "live");
    EXPECT_EQ(Content(onThread), "thread");

    liveSave.Release();
    EXPECT_EQ(live.Wait(), "saved");
    EXPECT_EQ(Content(target), "live");
    threadSave.Release();
    thread.join();
    EXPECT_EQ(threadOutcome, "saved");
    EXPECT_EQ(Content(target), "thread");
    std::vector<std::string> kept = others;
    kept.insert(kept.end(), {"doc.json", folderName, linkName, pipeName});
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(FolderContents(temp.Path()), kept);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(temp / pipeName)));
}

// In a folder of the project's, a dead save's temporary goes at the first save into its folder of
// a later process, and in a process that keeps saving there, at the save after the folder's next
// sweep is due; a save before then does not list the folder again.
TEST_F(AtomicSaveTest, ADeadSavesTemporaryGoesAtALaterProcesssFirstSaveAndAtTheNextSweep)
{
    constexpr Files::TemporarySweep Whole = Files::TemporarySweep::WholeFolder;
    const fs::path laterFolder = temp / "later";
    const fs::path left = KilledSave(laterFolder / "film.json");
    MakeOld(left);
    testing::ChildProcess later([&] {
        Files::AtomicSave(laterFolder / "settings.json", std::string_view("later"), Whole);
        return std::string(fs::exists(left) ? "kept" : "removed");
    });
    EXPECT_EQ(later.Wait(), "removed");

    const fs::path runningFolder = temp / "running";
    Files::AtomicSave(runningFolder / "recovery.json", std::string_view("first"), Whole);
    const fs::path dead = KilledSave(runningFolder / "film.json");
    MakeOld(dead);
    Files::AtomicSave(runningFolder / "recovery.json", std::string_view("second"), Whole);
    EXPECT_TRUE(fs::exists(dead));
    Later(Files::AbandonedTemporaryAge);
    Files::AtomicSave(runningFolder / "recovery.json", std::string_view("third"), Whole);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_EQ(FolderContents(runningFolder), std::vector<std::string>{"recovery.json"});
}

void WrittenAgo(const fs::path& file, std::chrono::minutes ago)
{
    fs::last_write_time(file, fs::file_time_type::clock::now() - ago);
}

// An old unlocked temporary named for the folder's file.
fs::path LeftFor(const fs::path& file)
{
    const fs::path left = file.string() + "." + std::string(32, 'c') + ".tmp";
    Files::WriteAllText(left, "dead save");
    MakeOld(left);
    return left;
}

// A save into a folder of the author's removes only the dead temporaries of the files this
// process saves there, named as its saves name them; other programs' files named like them stay,
// and so do those of a file this process saved only into another folder. A save into a folder of
// the project's removes every one.
TEST_F(AtomicSaveTest, ASaveRemovesOnlyTheTemporariesItsFoldersKindLetsItTake)
{
    const std::string lower = "0123456789abcdef0123456789abcdef";
    const std::string upper = "ABCDEF0123456789ABCDEF0123456789";
    const std::vector<std::string> planted = {
        "notes.txt." + lower + ".tmp",        "download." + upper + ".tmp",
        "toma.cinema.json." + lower + ".tmp", "toma.cinema.json." + upper + ".tmp",
        "earlier.json." + lower + ".tmp",
    };
    struct Case {
        const char* name;
        Files::TemporarySweep sweep;
        // Where the other file was saved earlier, when not there.
        std::string earlierIn;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"AuthorsFolder", Files::TemporarySweep::SavedFiles, "", {planted[0], planted[1], planted[3]}},
        {"AuthorsFolderBesideAnother", Files::TemporarySweep::SavedFiles, "Another",
         {planted[0], planted[1], planted[3], planted[4]}},
        {"ProjectsFolder", Files::TemporarySweep::WholeFolder, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = temp / c.name;
        fs::create_directories(folder);
        // Another file saved earlier in this process, in the sweep that its first save made.
        const fs::path earlier = (c.earlierIn.empty() ? folder : temp / c.earlierIn) / "earlier.json";
        Files::AtomicSave(earlier, std::string_view("earlier"), c.sweep);
        for (const std::string& name : planted) {
            Files::WriteAllText(folder / name, "not this save's");
            WrittenAgo(folder / name, std::chrono::minutes(10));
        }
        Later(Files::AbandonedTemporaryAge);
        Files::AtomicSave(folder / "toma.cinema.json", std::string_view("film"), c.sweep);
        std::vector<std::string> expected = c.kept;
        expected.push_back("toma.cinema.json");
        if (c.earlierIn.empty()) expected.push_back("earlier.json");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FolderContents(folder), expected);
    }
}

// A sweep of a folder of the author's takes the dead temporaries of every file this process saved
// there since the sweep before, however many: an export of 20 files killed while writing the last,
// whose later process saves the 20 again and then the first at minutes 6 and 12, and the last at 13.
TEST_F(AtomicSaveTest, ASweepTakesTheTemporariesOfEveryFileSavedInTheFolderSinceTheSweepBefore)
{
    const fs::path folder = temp / "export";
    std::vector<fs::path> files;
    for (int i = 0; i < 20; ++i) files.push_back(folder / ("f" + std::to_string(i) + ".json"));
    const fs::path dead = KilledSave(files.back());
    MakeOld(dead);
    ClockAt(std::chrono::minutes(0));
    for (const fs::path& file : files) Files::AtomicSave(file, std::string_view("again"));
    ClockAt(std::chrono::minutes(6));
    Files::AtomicSave(files.front(), std::string_view("at 6"));
    ClockAt(std::chrono::minutes(12));
    Files::AtomicSave(files.front(), std::string_view("at 12"));
    ClockAt(std::chrono::minutes(13));
    Files::AtomicSave(files.back(), std::string_view("at 13"));
    EXPECT_FALSE(fs::exists(dead)) << dead;
    std::vector<std::string> expected = Names(files);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderContents(folder), expected);
}

// A dead save's temporary too young for one sweep goes at the next, though its file is not saved
// again in between.
TEST_F(AtomicSaveTest, ATemporaryTooYoungForASweepGoesAtTheNext)
{
    const fs::path often = temp / "a.json";
    const fs::path once = temp / "b.json";
    ClockAt(std::chrono::minutes(0));
    Files::AtomicSave(often, std::string_view("at 0"));
    ClockAt(std::chrono::minutes(1));
    Files::AtomicSave(once, std::string_view("at 1"));
    // Another process's save of it, dead at minute 1.
    const fs::path dead = once.string() + "." + std::string(32, 'd') + ".tmp";
    Files::WriteAllText(dead, "dead save");
    fs::last_write_time(dead, fs::file_time_type::clock::now() + std::chrono::minutes(1));
    ClockAt(std::chrono::seconds(330));
    Files::AtomicSave(often, std::string_view("at 5.5"));
    EXPECT_TRUE(fs::exists(dead));
    ClockAt(std::chrono::minutes(11));
    Files::AtomicSave(often, std::string_view("at 11"));
    EXPECT_FALSE(fs::exists(dead));
}

// The schedule keeps each sweep's time: a folder swept at minute 6 is not listed again at minute
// 7, and is at minute 11; a clock set back makes it due at once.
TEST_F(AtomicSaveTest, TheSweepsScheduleKeepsEachSweepsTimeAndTakesAClockSetBackForDue)
{
    const fs::path target = temp / "doc.json";
    Files::AtomicSave(target, std::string_view("at 0"));
    ClockAt(std::chrono::minutes(6));
    Files::AtomicSave(target, std::string_view("at 6"));
    const fs::path left = LeftFor(target);
    ClockAt(std::chrono::minutes(7));
    Files::AtomicSave(target, std::string_view("at 7"));
    EXPECT_TRUE(fs::exists(left));
    ClockAt(std::chrono::minutes(11));
    Files::AtomicSave(target, std::string_view("at 11"));
    EXPECT_FALSE(fs::exists(left));

    const fs::path again = LeftFor(target);
    ClockAt(std::chrono::minutes(10));
    Files::AtomicSave(target, std::string_view("set back"));
    EXPECT_FALSE(fs::exists(again));
    EXPECT_EQ(FolderContents(temp.Path()), std::vector<std::string>{"doc.json"});
}

// Past its limit the schedule forgets the folder swept longest ago, which its next save sweeps
// again; the others it still knows are not due.
TEST_F(AtomicSaveTest, PastItsFoldersLimitTheScheduleForgetsTheFolderSweptLongestAgo)
{
    std::vector<fs::path> targets;
    for (std::size_t i = 0; i <= Files::SweptFoldersKept; ++i)
        targets.push_back(temp / ("folder-" + std::to_string(i)) / "doc.json");
    for (std::size_t i = 0; i < targets.size(); ++i) {
        ClockAt(std::chrono::seconds(i));
        Files::AtomicSave(targets[i], std::string_view("first"));
    }
    const fs::path oldest = LeftFor(targets[0]);
    const fs::path next = LeftFor(targets[1]);
    ClockAt(std::chrono::minutes(2));
    // The known one first: the forgotten one's save makes room for it again by forgetting another.
    Files::AtomicSave(targets[1], std::string_view("second"));
    Files::AtomicSave(targets[0], std::string_view("second"));
    EXPECT_FALSE(fs::exists(oldest));
    EXPECT_TRUE(fs::exists(next));
}

// A temporary nobody is seen writing may be a live writer's whose lock this process cannot see:
// while it is fresh it stays, and its writer's rename succeeds; once old it goes.
TEST_F(AtomicSaveTest, AnUnlockedTemporaryGoesOnlyOnceItIsOld)
{
    const fs::path target = temp / "doc.json";
    const fs::path fresh = target.string() + "." + std::string(32, 'a') + ".tmp";
    const fs::path old = target.string() + "." + std::string(32, 'b') + ".tmp";
    Files::WriteAllText(fresh, "other writer");
    Files::WriteAllText(old, "dead writer");
    MakeOld(old);
    Files::AtomicSave(target, std::string_view("mine"));
    EXPECT_EQ(Content(fresh), "other writer");
    EXPECT_EQ(Content(old), "(removed)");
    EXPECT_EQ(::rename(fresh.c_str(), target.c_str()), 0) << std::strerror(errno);
    EXPECT_EQ(Files::ReadAllText(target), "other writer");
}

// Where the lock cannot be asked, the age alone decides, in a save's sweep and in a store's; where
// an exclusive lock needs a descriptor open for writing (NFS), the sweep asks with one, so a save
// under way still keeps its temporary.
TEST_F(AtomicSaveTest, TheSweepWorksWhereTheLockCallFails)
{
    struct Case {
        const char* name;
        Files::AtomicSaveLock lock;
        bool heldKept;
    };
    const auto refuse = [](int error) { return [error](int) { return error; }; };
    const std::vector<Case> cases = {
        {"EBADF", refuse(EBADF), false},
        {"ENOLCK", refuse(ENOLCK), false},
        {"WritableOnly",
         [](int fd) {
             if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) return EBADF;
             return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files::SetAtomicSaveLockForTesting(c.lock);
        const fs::path folder = temp / c.name;
        fs::create_directories(folder);
        const fs::path target = folder / "doc.json";
        const auto temporary = [&](char digit) { return fs::path(target.string() + "." + std::string(32, digit) + ".tmp"); };
        const fs::path fresh = temporary('a'), old = temporary('b'), held = temporary('c');
        for (const fs::path& file : {fresh, old, held}) Files::WriteAllText(file, "x");
        MakeOld(old);
        MakeOld(held);
        const int holder = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        const fs::path storeLeft = temp / (std::string(c.name) + ".json." + std::string(32, 'd') + ".tmp");
        Files::WriteAllText(storeLeft, "x");
        fs::last_write_time(storeLeft, fs::file_time_type::clock::now() - std::chrono::hours(2));

        Files::AtomicSave(target, std::string_view("mine"));
        EXPECT_EQ(Files::ReadAllText(target), "mine");
        EXPECT_TRUE(fs::exists(fresh));
        EXPECT_FALSE(fs::exists(old));
        EXPECT_EQ(fs::exists(held), c.heldKept);
        EXPECT_TRUE(Files::RemoveAbandonedTemporary(storeLeft, std::chrono::hours(1)));
        EXPECT_FALSE(fs::exists(storeLeft));
        ::close(holder);
    }
}

// A file put under a temporary's name after the sweep took its lock is not the one it took for a
// dead save's: it stays.
TEST_F(AtomicSaveTest, AFileSwappedInUnderTheSweepStays)
{
    const fs::path target = temp / "doc.json";
    const fs::path left = target.string() + "." + std::string(32, 'a') + ".tmp";
    Files::WriteAllText(left, "dead save");
    MakeOld(left);
    int swaps = 0;
    Files::SetAbandonedTemporaryHookForTesting([&](const fs::path& temporary) {
        ++swaps;
        const fs::path replacement = temp / "replacement";
        Files::WriteAllText(replacement, "new file");
        fs::rename(replacement, temporary);
    });
    Files::AtomicSave(target, std::string_view("mine"));
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(Content(left), "new file");
    EXPECT_EQ(Files::ReadAllText(target), "mine");
}

// A temporary that cannot be created, or whose every new name another process's sweep takes (one
// that holds the lock and cannot remove the file), fails the save with the system's reason and
// leaves no temporary behind.
TEST_F(AtomicSaveTest, ATemporaryThatCannotBeCreatedOrKeptFailsWithItsReasonAndLeavesNone)
{
    struct Case {
        const char* name;
        std::string file;
        Files::AtomicSaveLock lock;
        int error;
    };
    const std::vector<Case> cases = {
        // The name fits, its temporary's (38 bytes more) does not.
        {"NameTooLong", std::string(230, 'n') + ".json", nullptr, ENAMETOOLONG},
        {"EveryNameTaken", "doc.json", [](int) { return EWOULDBLOCK; }, EWOULDBLOCK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = temp / c.name;
        fs::create_directories(folder);
        const fs::path target = folder / c.file;
        Files::WriteAllText(target, "old");
        Files::SetAtomicSaveLockForTesting(c.lock);
        const std::string message = IoErrorMessage([&] { Files::AtomicSave(target, std::string_view("new")); });
        EXPECT_THAT(message, HasSubstr(target.string()));
        EXPECT_THAT(message, HasSubstr(std::strerror(c.error)));
        EXPECT_EQ(Files::ReadAllText(target), "old");
        EXPECT_EQ(FolderContents(folder), std::vector<std::string>{c.file});
    }
}

// The copy of the temporary's descriptor that keeps its lock to the rename stays with the save: a
// program started from another thread meanwhile holds nothing of the saved file once the save is
// over, and the file can be locked at once.
TEST_F(AtomicSaveTest, AProgramStartedDuringTheSaveHoldsNothingOfTheSavedFile)
{
    const fs::path target = temp / "doc.json";
    pid_t child = -1;
    Files::SetAtomicSaveHookForTesting([&](const fs::path&) {
        std::thread starter([&] {
            char program[] = "/bin/sleep";
            char seconds[] = "600";
            char* argv[] = {program, seconds, nullptr};
            const int error = ::posix_spawn(&child, program, nullptr, nullptr, argv, environ);
            EXPECT_EQ(error, 0) << std::strerror(error);
        });
        starter.join();
    });
    const struct Ended {
        pid_t& pid;
        ~Ended()
        {
            if (pid <= 0) return;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } ended{child};
    Files::AtomicSave(target, std::string_view("saved"));
    ASSERT_GT(child, 0);

    struct stat saved {};
    ASSERT_EQ(::stat(target.c_str(), &saved), 0);
    const fs::path descriptors = "/proc/" + std::to_string(child) + "/fd";
    ASSERT_TRUE(fs::is_directory(descriptors));
    for (const fs::directory_entry& entry : fs::directory_iterator(descriptors)) {
        struct stat open {};
        if (::stat(entry.path().c_str(), &open) != 0) continue;
        EXPECT_FALSE(open.st_dev == saved.st_dev && open.st_ino == saved.st_ino)
            << entry.path() << " -> " << fs::read_symlink(entry.path());
    }
    const int file = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    EXPECT_EQ(::flock(file, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    ::close(file);
}

// One byte at a time between a forked child and the test; a wait ends with '\0' once the other
// side has ended.
class Pipe {
public:
    Pipe()
    {
        if (::pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    }
    ~Pipe()
    {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    // Once forked, in the process that sends and in the one that waits.
    void Sends() { ::close(std::exchange(fds_[0], -1)); }
    void Waits() { ::close(std::exchange(fds_[1], -1)); }
    void Send(char c = '!') { EXPECT_EQ(::write(fds_[1], &c, 1), 1); }
    // Ends the other side's waits.
    void Done() { ::close(std::exchange(fds_[1], -1)); }
    char Wait()
    {
        char c = '\0';
        ssize_t got;
        while ((got = ::read(fds_[0], &c, 1)) < 0 && errno == EINTR) {}
        return got == 1 ? c : '\0';
    }

private:
    int fds_[2];
};

// A save stopped between its temporary's creation and its lock, whose temporary looks old (as on
// a file system whose clock is behind), while another process's first save into the folder sweeps
// it: the sweep removes it before the lock, or holds its own lock on it when the save asks. The
// save goes on under a new name and succeeds; the sweep removes the one it took.
TEST_F(AtomicSaveTest, ASaveWhoseNewTemporaryAnotherProcesssSweepTakesGoesOnUnderANewName)
{
    struct Case {
        const char* name;
        bool sweepHoldsTheLock;
    };
    for (const Case c : {Case{"RemovedBeforeTheLock", false}, Case{"LockedByTheSweep", true}}) {
        SCOPED_TRACE(c.name);
        const fs::path folder = temp / c.name;
        fs::create_directories(folder);
        const fs::path target = folder / "doc.json";
        Pipe sweepNow, holding, goOn, swept;
        testing::ChildProcess sweeper([&] {
            sweepNow.Waits();
            goOn.Waits();
            holding.Sends();
            swept.Sends();
            if (sweepNow.Wait() == '\0') return std::string("not asked to sweep");
            bool held = false;
            if (c.sweepHoldsTheLock) {
                Files::SetAbandonedTemporaryHookForTesting([&](const fs::path&) {
                    held = true;
                    holding.Send();
                    goOn.Wait();
                });
            }
            Files::AtomicSave(target, std::string_view("swept"));
            // The test stops waiting should this sweep not have taken the temporary.
            if (!held) holding.Send('n');
            swept.Send();
            return std::string(held || !c.sweepHoldsTheLock ? "saved" : "saved without taking it");
        });
        sweepNow.Sends();
        goOn.Sends();
        holding.Waits();
        swept.Waits();

        std::atomic<bool> first = true;
        bool sweepHeld = false;
        Files::SetAtomicSaveLockForTesting([&](int fd) {
            if (first.exchange(false)) {
                const timespec old = {::time(nullptr) - 3600, 0};
                const timespec times[2] = {{0, UTIME_OMIT}, old};
                EXPECT_EQ(::futimens(fd, times), 0) << std::strerror(errno);
                sweepNow.Send();
                if (c.sweepHoldsTheLock)
                    sweepHeld = holding.Wait() == '!';
                else
                    swept.Wait();
            }
            return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        });
        // The sweep holding its lock finishes before the rename.
        Files::SetAtomicSaveHookForTesting([&](const fs::path&) {
            if (!sweepHeld) return;
            sweepHeld = false;
            goOn.Send();
            swept.Wait();
        });
        std::string outcome = "saved";
        try {
            Files::AtomicSave(target, std::string_view("mine"));
        } catch (const IoError& error) {
            outcome = error.what();
        }
        sweepNow.Done();
        goOn.Done();
        Files::SetAtomicSaveLockForTesting(nullptr);
        Files::SetAtomicSaveHookForTesting(nullptr);
        EXPECT_EQ(outcome, "saved");
        EXPECT_EQ(sweeper.Wait(), "saved");
        EXPECT_EQ(Content(target), "mine");
        EXPECT_EQ(FolderContents(folder), std::vector<std::string>{"doc.json"});
    }
}

// Every copy of the saved file's descriptor lets its lock go when the save returns, also those of
// a program that another thread forked during the save and that has not yet exec'd: the saved
// file can be locked at once.
TEST_F(AtomicSaveTest, EverySavedFileCanBeLockedAtOnceWhileAForkedProgramWaitsToExec)
{
    Pipe release;
    std::vector<pid_t> children;
    const struct Reaped {
        Pipe& release;
        std::vector<pid_t>& children;
        ~Reaped()
        {
            release.Done();
            for (const pid_t child : children) ::waitpid(child, nullptr, 0);
        }
    } reaped{release, children};
    Files::SetAtomicSaveHookForTesting([&](const fs::path&) {
        std::thread forker([&] {
            const pid_t child = ::fork();
            if (child == 0) {
                // Holds a copy of every descriptor of the test until it is let go.
                release.Waits();
                release.Wait();
                ::_exit(0);
            }
            ASSERT_GT(child, 0) << std::strerror(errno);
            children.push_back(child);
        });
        forker.join();
    });
    for (int i = 0; i < 5; ++i) {
        const fs::path target = temp / ("doc-" + std::to_string(i) + ".json");
        Files::AtomicSave(target, std::string_view("saved"));
        const int file = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file, 0);
        EXPECT_EQ(::flock(file, LOCK_EX | LOCK_NB), 0) << target << ": " << std::strerror(errno);
        ::close(file);
    }
    EXPECT_EQ(children.size(), 5u);
}

// Where a temporary can be opened only for reading and the file system refuses the exclusive lock
// on such a descriptor (NFS grants it only to writers), nobody can tell whether a save holds it:
// it stays unless it is older than UnknownLockAge, whatever the age asked. Where it can be opened
// for writing, its lock answers.
TEST_F(AtomicSaveTest, ATemporaryWhoseLockOnlyAWriterCanAskStaysUnlessMuchOlder)
{
    Files::SetAtomicSaveLockForTesting([](int fd) {
        if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) return EBADF;
        return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    });
    struct Case {
        const char* name;
        ::mode_t mode;
        std::chrono::minutes written;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"ReadOnlyTenMinutes", 0444, std::chrono::minutes(10), false},
        {"ReadOnlyFiftyMinutes", 0444, std::chrono::minutes(50), false},
        {"ReadOnlyTwoHours", 0444, std::chrono::minutes(120), true},
        {"WritableTenMinutes", 0644, std::chrono::minutes(10), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = temp / ("doc.json." + std::string(32, 'a') + ".tmp");
        Files::WriteAllText(file, "x");
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        WrittenAgo(file, c.written);
        bool removed = false;
        std::string refused;
        // Without the capabilities that let root open any file for writing, on this thread alone.
        std::thread sweeper([&] {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2]{};
            if (::syscall(SYS_capget, &header, data) != 0) refused = std::strerror(errno);
            data[0].effective = data[1].effective = 0;
            if (::syscall(SYS_capset, &header, data) != 0) refused = std::strerror(errno);
            const int writer = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
            if (writer >= 0 && c.mode == 0444) refused = "opened for writing";
            removed = Files::RemoveAbandonedTemporary(file, Files::AbandonedTemporaryAge);
        });
        sweeper.join();
        ASSERT_EQ(refused, "");
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(fs::exists(file), !c.removed);
        fs::remove(file);
    }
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
