#pragma once

#include "platform/IFilePicker.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// The desktop's file panels through zenity, or kdialog when zenity is absent. The tool runs as a
// child process with an argument list, never through a shell, so a file name reaches it verbatim.
// Cancelling gives nothing; a tool that fails is an IoError with its first error line; with
// neither tool installed every call is an InvalidOperationError with NoPicker. Each panel opens in
// the folder of the last file chosen in it, else in the home folder, never in the working folder.
// Given an owner, a zenity panel is its modal panel, transient for it.
class NativeFilePicker : public IFilePicker {
public:
    static constexpr const char* NoPicker = "No hay un selector de archivos disponible: instalá zenity o kdialog.";

    // The tools are looked up in searchPath, or in PATH as it is at each call.
    explicit NativeFilePicker(std::optional<std::string> searchPath = std::nullopt);

    std::optional<std::string> Body(std::string_view fileType) override;
    std::optional<std::string> Save(std::string_view suggestedName) override;
    void Owner(std::uint64_t window) override { owner_ = window; }

    // The tool the panels run: zenity, else kdialog; nothing when neither is installed.
    std::optional<std::filesystem::path> Program() const;
    // The folder a panel opens in: an open panel is named by its type, a save panel by its name.
    std::filesystem::path StartFolder(const std::string& panel) const;

    // The file-name patterns of a type: the extension in lower and upper case; "public.image" is
    // the PNG and JPEG extensions.
    static std::vector<std::string> Patterns(std::string_view fileType);
    // The first absolute entry of the search path holding an executable of that name.
    static std::optional<std::filesystem::path> Find(std::string_view searchPath, std::string_view program);

private:
    struct Tool {
        std::filesystem::path Program;
        bool Zenity = true;
    };

    std::optional<Tool> Installed() const;
    Tool Locate() const;
    // Runs the tool to its end: its path on exit 0, nothing on exit 1; a chosen file's folder is
    // where the panel opens next time.
    std::optional<std::string> Run(const Tool& tool, const std::vector<std::string>& arguments, const std::string& panel);

    // zenity's arguments that tie its panel to the owner: none without one.
    std::vector<std::string> Attached(std::vector<std::string> arguments) const;

    std::optional<std::string> searchPath_;
    std::uint64_t owner_ = 0;
    std::map<std::string, std::filesystem::path> folders_;
};

} // namespace kitmoor
