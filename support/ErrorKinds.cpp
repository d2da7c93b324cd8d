/*
 * Finds an exception's report name by trying the rows of a table in order, each with a
 * dynamic_cast test. KitmoorError also matches its subclasses, so its row must stay below theirs.
 */
#include "support/ErrorKinds.h"

#include "support/Errors.h"

#include <filesystem>

namespace kitmoor {

namespace {

template <typename T>
bool Is(const std::exception& error)
{
    return dynamic_cast<const T*>(&error) != nullptr;
}

struct KindRow {
    std::string_view Name;
    bool (*Matches)(const std::exception&);
};

// Most derived first: the first row that matches names the kind.
constexpr KindRow Kinds[] = {
    {"InvalidDataError", Is<InvalidDataError>},
    {"IoError", Is<IoError>},
    {"InvalidOperationError", Is<InvalidOperationError>},
    {"InvalidArgumentError", Is<InvalidArgumentError>},
    {"HttpRequestError", Is<HttpRequestError>},
    {"OperationCanceled", Is<OperationCanceled>},
    {"NoAudioHardwareError", Is<NoAudioHardwareError>},
    {"KitmoorError", Is<KitmoorError>},
    {"IoError", Is<std::filesystem::filesystem_error>},
};

} // namespace

std::string_view ErrorKinds::Name(const std::exception& error)
{
    // A subclass without a row of its own takes its base's: FileBusyError reads as "IoError".
    for (const KindRow& row : Kinds)
        if (row.Matches(error)) return row.Name;
    return "Exception";
}

} // namespace kitmoor
