#include "editor/checks/SuiteFolder.h"

#include "support/Errors.h"
#include "support/Guid.h"

#include <string>
#include <system_error>

namespace kitmoor {

SuiteFolder::SuiteFolder(std::string_view prefix, Creation creation)
    : path_(std::filesystem::temp_directory_path() / (std::string(prefix) + Guid::NewGuid().ToString("N")))
{
    if (creation == Creation::PathOnly) return;
    std::error_code error;
    if (!std::filesystem::create_directory(path_, error))
        throw IoError("No se pudo crear la carpeta temporal " + path_.string() +
                      (error ? ": " + error.message() : ": ya existe"));
}

SuiteFolder::~SuiteFolder()
{
    // remove_all takes links as they are, so a link to a folder outside loses only itself.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace kitmoor
