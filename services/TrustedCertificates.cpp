/*
 * Reads one environment variable and proves that the file it names opens and holds data before
 * handing back its path.
 */
#include "services/TrustedCertificates.h"

#include "support/Errors.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace kitmoor {

std::optional<std::filesystem::path> TrustedCertificates::CaFile()
{
    const char* value = std::getenv(Variable);
    if (!value || !*value) return std::nullopt;
    const std::filesystem::path file(value);
    std::error_code error;
    std::ifstream stream;
    if (std::filesystem::is_regular_file(file, error)) stream.open(file, std::ios::binary);
    // The peek reads one byte ahead, so an empty file fails here as well as a missing one.
    if (!stream.is_open() || stream.peek() == std::ifstream::traits_type::eof())
        throw IoError(std::string("No se puede leer el archivo de certificados de ") + Variable + ": " + file.string());
    return file;
}

} // namespace kitmoor
