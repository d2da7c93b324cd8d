#pragma once

#include <filesystem>
#include <string_view>

namespace kitmoor {

// A suite's temporary folder, "<temporary folder>/<prefix><GUID N>", removed with everything in it
// however the suite ends. Only that path goes: a link inside it is removed, never followed.
class SuiteFolder {
public:
    enum class Creation { Create, PathOnly };

    // PathOnly leaves the folder for the code under check to create.
    explicit SuiteFolder(std::string_view prefix, Creation creation = Creation::Create);
    ~SuiteFolder();
    SuiteFolder(const SuiteFolder&) = delete;
    SuiteFolder& operator=(const SuiteFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

} // namespace kitmoor
