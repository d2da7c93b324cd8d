/*
 * Checks that AppData::Folder() uses XDG_CONFIG_HOME when it holds an absolute path and otherwise
 * falls back to .config in the home folder.
 */
#include "support/AppData.h"

#include "tests/fixtures/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kitmoor {
namespace {

using testing::ScopedEnvironment;

TEST(AppDataTest, PrefersAnAbsoluteXdgConfigHome)
{
    struct Case {
        const char* xdg;
        std::filesystem::path expected;
    };
    // A relative or empty value is treated like an unset one: "relative/config" gives
    // /home/someone/.config.
    const Case cases[] = {
        {"/srv/config", "/srv/config"},
        {"relative/config", "/home/someone/.config"},
        {"", "/home/someone/.config"},
        {nullptr, "/home/someone/.config"},
    };
    const ScopedEnvironment home("HOME", "/home/someone");
    for (const Case& c : cases) {
        const ScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdg);
        // Null stands for an unset variable and must not be streamed as a C string.
        EXPECT_EQ(AppData::Folder(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(AppDataTest, WithoutHomeUsesTheAccountsHomeFolder)
{
    const ScopedEnvironment home("HOME", nullptr);
    const ScopedEnvironment xdg("XDG_CONFIG_HOME", nullptr);
    const passwd* entry = ::getpwuid(::getuid());
    // getpwuid returns null when the user has no account entry, so this must stop the test before
    // pw_dir is read.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(AppData::Folder(), std::filesystem::path(entry->pw_dir) / ".config");
}

} // namespace
} // namespace kitmoor
