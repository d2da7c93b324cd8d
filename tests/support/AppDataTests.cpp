#include "support/AppData.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kitmoor {
namespace {

// Sets or clears one environment variable and puts the old value back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(AppDataTest, PrefersAnAbsoluteXdgConfigHome)
{
    struct Case {
        const char* xdg;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"/srv/config", "/srv/config"},
        {"relative/config", "/home/someone/.config"},
        {"", "/home/someone/.config"},
        {nullptr, "/home/someone/.config"},
    };
    const ScopedEnv home("HOME", "/home/someone");
    for (const Case& c : cases) {
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(AppData::Folder(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(AppDataTest, WithoutHomeUsesTheAccountsHomeFolder)
{
    const ScopedEnv home("HOME", nullptr);
    const ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(AppData::Folder(), std::filesystem::path(entry->pw_dir) / ".config");
}

} // namespace
} // namespace kitmoor
