/*
 * Lists, names, deletes and locks the files of a folder-based document store. A failed deletion or
 * folder creation throws, while listing a missing folder and sweeping leftovers give up quietly. A
 * store lock makes the folder before its lock file is opened.
 */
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
    // The name must end in ".json", as those from JsonFiles do: "car.json" has 8 characters and
    // keeps 3. A name under five characters would wrap the unsigned subtraction.
    name.resize(name.size() - std::string_view(".json").size());
    return name;
}

void StoreFiles::DeleteIfExists(const std::filesystem::path& path)
{
    std::error_code error;
    // Removing a missing file returns false without setting the error, so absence counts as
    // success.
    std::filesystem::remove(path, error);
    if (error) throw IoError("Could not delete the file \"" + path.string() + "\": " + error.message() + ".");
}

std::string StoreFiles::DocumentText(const JsonNode* document) { return JsonWriter::Indented(document); }

void StoreFiles::RemoveLeftoverTemporaries(const std::filesystem::path& folder, std::string_view prefix,
                                           std::chrono::seconds age)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) return;
        const std::string name = entries->path().filename().native();
        if (name.starts_with(prefix) && Files::IsAtomicTemporary(name)) Files::RemoveAbandonedTemporary(entries->path(), age);
    }
}

namespace {

// The lock file beside a stored file, with its folder made first so the lock can be created.
std::filesystem::path LockPathFor(const std::filesystem::path& file)
{
    std::error_code folderError;
    // A bare file name has no parent, and there is then no folder to make.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), folderError);
    if (folderError)
        throw IoError("Could not create the folder \"" + file.parent_path().string() + "\": " + folderError.message() + ".");
    std::filesystem::path path = file;
    // Appends to the file name itself: "car.json" gives "car.json.lock", which JsonFiles passes
    // over because of its ending.
    path += ".lock";
    return path;
}

} // namespace

StoreLock::StoreLock(const std::filesystem::path& file, std::chrono::milliseconds patience)
    : lock_(LockPathFor(file), patience)
{
}

} // namespace kitmoor
