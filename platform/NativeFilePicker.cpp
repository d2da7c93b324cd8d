#include "platform/NativeFilePicker.h"

#include "platform/ChildProcess.h"
#include "support/Errors.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <utility>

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
    std::optional<ChildProcess> child;
    try {
        child.emplace(tool.Program, arguments, false, true);
    } catch (const IoError& error) {
        throw IoError(std::string("No se pudo abrir el selector de archivos: ") + error.what());
    }
    const ChildExit exit = child->Wait();
    std::string out = child->OutputText();
    const std::string name = tool.Program.filename().string();
    if (exit.Signal == 0 && exit.Code == 1) return std::nullopt;
    if (!exit.Succeeded()) {
        const std::string line = FirstLine(child->ErrorText());
        if (!line.empty()) throw IoError(name + ": " + line);
        if (exit.Signal != 0) throw IoError(name + " terminó por la señal " + std::to_string(exit.Signal) + ".");
        throw IoError(name + " terminó con el código " + std::to_string(exit.Code) + ".");
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    if (!out.empty() && out.back() == '\r') out.pop_back();
    if (out.empty()) return std::nullopt;
    return out;
}

} // namespace kitmoor
