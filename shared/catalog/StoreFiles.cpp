#include "shared/catalog/StoreFiles.h"

#include "support/Files.h"
#include "support/JsonWriter.h"

#include <system_error>

namespace kitmoor {

std::vector<std::filesystem::path> StoreFiles::JsonFiles(const std::filesystem::path& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return {};
    std::vector<std::filesystem::path> files;
    for (std::filesystem::path& entry : Files::ListDirectory(folder, ListKind::FilesOnly))
        if (entry.filename().native().ends_with(".json")) files.push_back(std::move(entry));
    return files;
}

std::string StoreFiles::IdOf(const std::filesystem::path& file)
{
    std::string name = file.filename().native();
    name.resize(name.size() - std::string_view(".json").size());
    return name;
}

void StoreFiles::DeleteIfExists(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error) throw IoError("Could not delete the file \"" + path.string() + "\": " + error.message() + ".");
}

std::string StoreFiles::DocumentText(const JsonNode* document) { return JsonWriter::Indented(document); }

} // namespace kitmoor
