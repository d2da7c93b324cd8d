#include "platform/NativeFilePicker.h"

#include "support/Errors.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

extern char** environ;

namespace kitmoor {

namespace {

std::string Lower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

std::string Upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

std::string Joined(const std::vector<std::string>& parts)
{
    std::string result;
    for (const std::string& part : parts) result += (result.empty() ? "" : " ") + part;
    return result;
}

// Both ends of a pipe, closed on every way out.
struct Pipe {
    int Read = -1;
    int Write = -1;

    Pipe()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw IoError(std::string("No se pudo abrir el selector de archivos: ") + std::strerror(errno));
        Read = ends[0];
        Write = ends[1];
    }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void CloseRead()
    {
        if (Read >= 0) close(Read);
        Read = -1;
    }
    void CloseWrite()
    {
        if (Write >= 0) close(Write);
        Write = -1;
    }
};

// Reads both pipes to their ends together, so a tool that writes much to one never blocks.
void Drain(Pipe& output, Pipe& errors, std::string& out, std::string& err)
{
    char buffer[4096];
    while (output.Read >= 0 || errors.Read >= 0) {
        pollfd fds[2] = {{output.Read, POLLIN, 0}, {errors.Read, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0) (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(count));
            else if (count == 0 || errno != EINTR) (i == 0 ? output : errors).CloseRead();
        }
    }
}

std::string FirstLine(const std::string& text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos) return line;
        start = end + 1;
    }
    return {};
}

} // namespace

NativeFilePicker::NativeFilePicker(std::optional<std::string> searchPath) : searchPath_(std::move(searchPath)) {}

std::vector<std::string> NativeFilePicker::Patterns(std::string_view fileType)
{
    std::vector<std::string> extensions;
    if (fileType == "public.image") extensions = {"png", "jpg", "jpeg"};
    else extensions = {Lower(fileType)};
    std::vector<std::string> patterns;
    for (const std::string& extension : extensions) {
        patterns.push_back("*." + extension);
        patterns.push_back("*." + Upper(extension));
    }
    return patterns;
}

std::optional<std::filesystem::path> NativeFilePicker::Find(std::string_view searchPath, std::string_view program)
{
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string_view::npos) end = searchPath.size();
        const std::filesystem::path folder(searchPath.substr(start, end - start));
        start = end + 1;
        // An empty or relative entry names the current folder or one under it: never looked in.
        if (folder.empty() || !folder.is_absolute()) continue;
        const std::filesystem::path candidate = folder / program;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

NativeFilePicker::Tool NativeFilePicker::Locate() const
{
    std::string path;
    if (searchPath_) path = *searchPath_;
    else if (const char* variable = std::getenv("PATH")) path = variable;
    if (std::optional<std::filesystem::path> zenity = Find(path, "zenity")) return {*zenity, true};
    if (std::optional<std::filesystem::path> kdialog = Find(path, "kdialog")) return {*kdialog, false};
    throw InvalidOperationError(NoPicker);
}

std::optional<std::string> NativeFilePicker::Body(std::string_view fileType)
{
    const Tool tool = Locate();
    const std::vector<std::string> patterns = Patterns(fileType);
    const std::string label = fileType == "public.image" ? "png, jpg, jpeg" : Lower(fileType);
    if (tool.Zenity)
        return Run(tool, {"--file-selection", "--file-filter=" + label + " | " + Joined(patterns)});
    return Run(tool, {"--getopenfilename", ".", Joined(patterns) + "|" + label});
}

std::optional<std::string> NativeFilePicker::Save(std::string_view suggestedName)
{
    const Tool tool = Locate();
    const std::string name(suggestedName);
    if (tool.Zenity) return Run(tool, {"--file-selection", "--save", "--confirm-overwrite", "--filename=" + name});
    return Run(tool, {"--getsavefilename", name});
}

std::optional<std::string> NativeFilePicker::Run(const Tool& tool, const std::vector<std::string>& arguments)
{
    const std::string program = tool.Program.string();
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    Pipe output;
    Pipe errors;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.Write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.Write, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw IoError("No se pudo abrir el selector de archivos: " + std::string(std::strerror(spawned)));
    output.CloseWrite();
    errors.CloseWrite();
    std::string out;
    std::string err;
    Drain(output, errors, out, err);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string name = tool.Program.filename().string();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string line = FirstLine(err);
        if (!line.empty()) throw IoError(name + ": " + line);
        if (WIFSIGNALED(status))
            throw IoError(name + " terminó por la señal " + std::to_string(WTERMSIG(status)) + ".");
        throw IoError(name + " terminó con el código " + std::to_string(WEXITSTATUS(status)) + ".");
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    if (!out.empty() && out.back() == '\r') out.pop_back();
    if (out.empty()) return std::nullopt;
    return out;
}

} // namespace kitmoor
