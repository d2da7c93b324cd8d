/*
 * Runs the content generator as a child process on temporary folders and checks what it writes and
 * how it exits. Generate turns the way the process ended into one integer, and Tree loads a folder
 * into a map so that two outputs can be compared by name and by bytes. The tests cover repeatable
 * output that matches the runtime folder, the replacement of stale files, and refusals that exit
 * with 1 and leave no output folder.
 */
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace kitmoor {
namespace {

const std::filesystem::path Runtime = KITMOOR_AUDIT_RUNTIME_DIR;

// Runs the generator binary itself, without a shell; its exit code.
int Generate(const std::filesystem::path& output, const std::filesystem::path& from = KITMOOR_AUDIT_SOURCES_DIR)
{
    // The argument array needs writable char pointers, so these local strings own the text and
    // must stay alive through the spawn call.
    std::string program = KITMOOR_AUDIT_GENERATOR;
    std::string sources = from.string();
    std::string target = output.string();
    char* arguments[] = {program.data(), sources.data(), target.data(), nullptr};
    pid_t child = 0;
    // A failed spawn gives -1, which cannot be mistaken for an exit code because WEXITSTATUS
    // yields 0 to 255.
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0) return -1;
    int status = 0;
    // A child ended by a signal has no exit code, so a crash also gives -1 and fails the tests
    // that expect a refusal with 1.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Every file below the folder by its relative path.
std::map<std::string, std::vector<std::uint8_t>> Tree(const std::filesystem::path& folder)
{
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Keys are relative and use forward slashes, so trees under different roots can be
        // compared directly.
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).generic_string()] = Files::ReadAllBytes(entry.path());
    }
    return files;
}

TEST(RuntimeContentGenerator, TwoRunsGiveTheSameBytes)
{
    testing::TempFolder first;
    testing::TempFolder second;
    ASSERT_EQ(Generate(first.Path()), 0);
    ASSERT_EQ(Generate(second.Path()), 0);
    const auto a = Tree(first.Path());
    const auto b = Tree(second.Path());
    // Two empty trees would also be equal, so the count must show that content was really written.
    EXPECT_GT(a.size(), 100u);
    ASSERT_EQ(a.size(), b.size());
    std::uintmax_t total = 0;
    for (const auto& [name, bytes] : a) {
        // Equal sizes plus every name of a found in b mean that both runs wrote the same set of
        // names.
        ASSERT_TRUE(b.contains(name)) << name;
        EXPECT_TRUE(bytes == b.at(name)) << name;
        // The build's folder holds what the current sources give.
        EXPECT_TRUE(bytes == Files::ReadAllBytes(Runtime / name)) << name;
        total += bytes.size();
    }
    EXPECT_LT(total, 8u * 1024u * 1024u) << "the shipped content stays small";
}

TEST(RuntimeContentGenerator, ReplacesStaleFilesOfItsFolders)
{
    testing::TempFolder folder;
    std::filesystem::create_directories(folder / "garage");
    std::filesystem::create_directories(folder / "ui");
    Files::WriteAllText(folder / "garage" / "old.mesh", "stale");
    Files::WriteAllText(folder / "ui" / "body.json", "{}");
    ASSERT_EQ(Generate(folder.Path()), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "garage" / "old.mesh"));
    EXPECT_EQ(Files::ReadAllText(folder / "ui" / "body.json"), "{}") << "other generators' folders are left alone";
    // The new document shows that the folder was filled again and not just emptied.
    EXPECT_TRUE(std::filesystem::exists(folder / "garage" / "garage.json"));
}

TEST(RuntimeContentGenerator, RefusesAMissingSourceFolder)
{
    testing::TempFolder folder;
    EXPECT_EQ(Generate(folder / "out", folder / "nowhere"), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}

TEST(RuntimeContentGenerator, RefusesASourceWithoutAMemberItNeeds)
{
    testing::TempFolder folder;
    const std::filesystem::path sources = folder / "sources";
    std::filesystem::create_directories(sources);
    for (const std::filesystem::path& file : Files::ListDirectory(KITMOOR_AUDIT_SOURCES_DIR, ListKind::FilesOnly))
        std::filesystem::copy_file(file, sources / file.filename());
    JsonPtr cars = JsonReader::Parse(Files::ReadAllText(sources / "cars.json"));
    // Only the first car of the copied document loses a member. The assertion makes sure it was
    // there, so the refusal below has the intended cause.
    ASSERT_TRUE(cars->At(0)->Remove("wheelbase"));
    Files::WriteAllText(sources / "cars.json", JsonWriter::Indented(cars.get()));
    EXPECT_EQ(Generate(folder / "out", sources), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}

} // namespace
} // namespace kitmoor
