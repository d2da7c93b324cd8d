/*
 * Turns each request for a file into one run of a desktop dialog program and reads the chosen path
 * from its standard output. Body and Save locate the tool, ask StartFolder where to open, build
 * arguments in that tool's own syntax and hand them to Run, which blocks until the child ends. Run
 * then stores the chosen file's folder in folders_ under the panel's key, where StartFolder finds
 * it on the next call. No lock guards folders_ or owner_, so calls on one picker must not overlap.
 */
#include "platform/NativeFilePicker.h"

#include "platform/ChildProcess.h"
#include "platform/TransientPanels.h"
#include "support/Errors.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>

namespace kitmoor {

namespace {

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 characters pass
// through untouched.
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

// Skips blank lines and drops a closing carriage return: "\n  \nBad option\r\n" gives "Bad
// option". All-blank text gives an empty string, which Run takes as no message.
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

// The user's home: HOME when it names a folder, else the password database's entry.
std::filesystem::path Home()
{
    std::error_code error;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/' && std::filesystem::is_directory(home, error))
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir == '/')
        return entry->pw_dir;
    return "/";
}

} // namespace

NativeFilePicker::NativeFilePicker(std::optional<std::string> searchPath) : searchPath_(std::move(searchPath)) {}

// "GLB" is lowered first and gives "*.glb", then "*.GLB"; "public.image" gives six patterns.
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
    // start steps past each colon: in "/usr/bin:/bin" the entries begin at 0 and 9, then start
    // becomes 14, past the size of 13, which ends the loop.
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

std::optional<NativeFilePicker::Tool> NativeFilePicker::Installed() const
{
    std::string path;
    // A given search path replaces PATH even when empty; with neither, path stays empty and Find
    // returns nothing.
    if (searchPath_) path = *searchPath_;
    else if (const char* variable = std::getenv("PATH")) path = variable;
    if (std::optional<std::filesystem::path> zenity = Find(path, "zenity")) return Tool{*zenity, true};
    if (std::optional<std::filesystem::path> kdialog = Find(path, "kdialog")) return Tool{*kdialog, false};
    return std::nullopt;
}

NativeFilePicker::Tool NativeFilePicker::Locate() const
{
    if (std::optional<Tool> tool = Installed()) return *tool;
    throw InvalidOperationError(NoPicker);
}

std::optional<std::filesystem::path> NativeFilePicker::Program() const
{
    if (std::optional<Tool> tool = Installed()) return tool->Program;
    return std::nullopt;
}

std::filesystem::path NativeFilePicker::StartFolder(const std::string& panel) const
{
    std::error_code error;
    // A remembered folder that has since been removed is passed over for the home folder.
    if (const auto last = folders_.find(panel); last != folders_.end() && std::filesystem::is_directory(last->second, error))
        return last->second;
    return Home();
}

std::optional<std::string> NativeFilePicker::Body(std::string_view fileType)
{
    const Tool tool = Locate();
    const std::string panel = "open:" + std::string(fileType);
    // A trailing slash opens the folder itself rather than choosing it.
    const std::string folder = (StartFolder(panel) / "").string();
    const std::vector<std::string> patterns = Patterns(fileType);
    const std::string label = fileType == "public.image" ? "png, jpg, jpeg" : Lower(fileType);
    if (tool.Zenity) {
        // zenity takes the label before the bar, "glb | *.glb *.GLB"; kdialog below takes it
        // after, "*.glb *.GLB|glb".
        const std::string filter = "--file-filter=" + label + " | " + Joined(patterns);
        return Run(tool, Attached({"--file-selection", "--filename=" + folder, filter}), panel);
    }
    return Run(tool, {"--getopenfilename", folder, Joined(patterns) + "|" + label}, panel);
}

std::optional<std::string> NativeFilePicker::Save(std::string_view suggestedName)
{
    const Tool tool = Locate();
    // The key holds the suggested name, so panels for different names remember separate folders.
    const std::string panel = "save:" + std::string(suggestedName);
    const std::string path = (StartFolder(panel) / std::string(suggestedName)).string();
    if (tool.Zenity)
        return Run(tool, Attached({"--file-selection", "--save", "--confirm-overwrite", "--filename=" + path}), panel);
    return Run(tool, {"--getsavefilename", path}, panel);
}

std::vector<std::string> NativeFilePicker::Attached(std::vector<std::string> arguments) const
{
    if (owner_ == 0) return arguments;
    // Goes in after the first argument, which must exist: with owner 77 the list starts
    // --file-selection, --modal, --attach=77.
    arguments.insert(arguments.begin() + 1, {"--modal", "--attach=" + std::to_string(owner_)});
    return arguments;
}

std::optional<std::string> NativeFilePicker::Run(const Tool& tool, const std::vector<std::string>& arguments,
                                                 const std::string& panel)
{
    // Declared outside the try so the child outlives it; on a later throw its destructor kills the
    // group if still running and reaps it.
    std::optional<ChildProcess> child;
    try {
        child.emplace(tool.Program, arguments, false, true);
    } catch (const IoError& error) {
        throw IoError(std::string("No se pudo abrir el selector de archivos: ") + error.what());
    }
    if (owner_ != 0 && tool.Zenity) {
        // zenity's file panel takes --attach and leaves its window without a parent: the hint is
        // set here, looked for until the panel shows (a panel not shown in that time is left as it is).
        TransientPanels owner(owner_);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // HasExited is asked first, so a panel closed early ends the loop; otherwise it tries
        // about every 5 ms until Attach succeeds or ten seconds pass.
        while (!child->HasExited() && !owner.Attach(child->Id()) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const ChildExit exit = child->Wait();
    std::string out = child->OutputText();
    const std::string name = tool.Program.filename().string();
    // Must come before the Succeeded test, which would turn a cancelled panel, exit code 1, into
    // an error.
    if (exit.Signal == 0 && exit.Code == 1) return std::nullopt;
    if (!exit.Succeeded()) {
        const std::string line = FirstLine(child->ErrorText());
        if (!line.empty()) throw IoError(name + ": " + line);
        if (exit.Signal != 0) throw IoError(name + " terminó por la señal " + std::to_string(exit.Signal) + ".");
        throw IoError(name + " terminó con el código " + std::to_string(exit.Code) + ".");
    }
    // Removes just one line end: "/tmp/m/a.glb\n" becomes "/tmp/m/a.glb", and a lone newline
    // becomes empty and counts as no choice.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    if (!out.empty() && out.back() == '\r') out.pop_back();
    if (out.empty()) return std::nullopt;
    const std::filesystem::path chosen(out);
    // After "/tmp/m/a.glb" the panel next opens in "/tmp/m"; a relative answer is still returned
    // but leaves the remembered folder alone.
    if (chosen.is_absolute() && chosen.has_parent_path()) folders_[panel] = chosen.parent_path();
    return out;
}

} // namespace kitmoor
