#include "tests/editor_commands/KitmoorProcess.h"

#include "support/Files.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kitmoor::testing {

KitmoorRun RunKitmoor(const std::vector<std::string>& arguments)
{
    const TempFolder outputs;
    const std::string out = (outputs / "stdout").string();
    const std::string err = (outputs / "stderr").string();
    std::string program = KITMOOR_EXECUTABLE;
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    KitmoorRun run;
    if (spawned != 0) {
        ADD_FAILURE() << "could not start " << program;
        return run;
    }
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) run.Status = WEXITSTATUS(status);
    else ADD_FAILURE() << program << " did not exit normally";
    run.Out = Files::ReadAllText(out);
    run.Err = Files::ReadAllText(err);
    return run;
}

} // namespace kitmoor::testing
