#pragma once

#include "editor/shell/CommandLine.h"
#include "editor/shell/EditorGame.h"
#include "support/Tasks.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kitmoor {

// A row whose callee has not been built into this executable.
struct NotBuilt {};
using SyncRunner = std::function<int(const CommandLine&)>;
// Awaited: the entry waits on the task and returns its result.
using AwaitedRunner = std::function<Task<int>(const CommandLine&)>;
using Runner = std::variant<NotBuilt, SyncRunner, AwaitedRunner>;

// A value the callee cannot run without; its absence is command-line misuse.
struct RequiredValue {
    std::string_view Option;
    std::string_view Message;
};

// One command-line mode that runs instead of the window: present when any of its words is.
struct ProgramOption {
    std::vector<std::string_view> Words;
    Runner Run;
    // Tested in order before the runner.
    std::vector<RequiredValue> Required = {};
};

// A word of the window mode and whether this build carries what it needs.
struct WindowWord {
    std::string_view Word;
    // A scripted check: it needs a capture path and runs in a temporary workspace.
    bool Scripted = false;
    bool Built = false;
};

struct ProgramTable {
    // The connection commands first, then the self-checks, live checks and catalog commands.
    std::vector<ProgramOption> Options;
    std::vector<WindowWord> WindowWords;
    EditorGameFactory NewGame;
};

// The executable's entry: a connection command, a self-check, a live check, a catalog command, or
// the editor window, decided from the arguments alone; the result is the exit status. Misuse
// raises InvalidArgumentError, and nothing here catches: the process entry reports it.
struct Program {
    static int Main(const std::vector<std::string>& arguments);
    // Over another table (tests).
    static int Main(const std::vector<std::string>& arguments, const ProgramTable& table);

    static const ProgramTable& Table();

    // The game object's properties from the window mode's options.
    static ScriptedCheckProperties ReadProperties(const CommandLine& line);

    // The report of "--audit-catalog": the value of "--report", else "vokra-catalog-review.json" in
    // the temporary folder.
    static std::filesystem::path AuditReport(const CommandLine& line);

private:
    static int RunWindow(const CommandLine& line, const ProgramTable& table);
};

} // namespace kitmoor
