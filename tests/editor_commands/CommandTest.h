#pragma once

#include "shared/catalog/CatalogData.h"
#include "tests/editor_commands/KitmoorProcess.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kitmoor::testing {

// The shipped runtime content as the runtime data folder, and a temporary folder to work in.
class CommandTest : public ::testing::Test {
protected:
    CommandTest() { CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_RUNTIME_CONTENT)); }
    ~CommandTest() override { CatalogData::SetDefaultPathForTesting(std::nullopt); }

    // Runs the call here, with what it printed on both streams.
    template <typename Call>
    static KitmoorRun InProcess(Call&& call)
    {
        KitmoorRun run;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        run.Status = call();
        run.Err = ::testing::internal::GetCapturedStderr();
        run.Out = ::testing::internal::GetCapturedStdout();
        return run;
    }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) lines.push_back(line);
        return lines;
    }

    TempFolder folder;
};

} // namespace kitmoor::testing
