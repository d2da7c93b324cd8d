#pragma once

#include "support/Errors.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kitmoor {

// Runs a step of a screen: the failures the author can act on (input/output, invalid data, refused
// access) come back as their message, and so do misuse errors (invalid operation or argument) when
// asked; anything else reaches the caller.
template <class Step>
std::optional<std::string> Refusal(const Step& step, bool misuse = true)
{
    try {
        step();
        return std::nullopt;
    } catch (const IoError& error) {
        return error.what();
    } catch (const InvalidDataError& error) {
        return error.what();
    } catch (const std::filesystem::filesystem_error& error) {
        return error.what();
    } catch (const InvalidOperationError& error) {
        if (!misuse) throw;
        return error.what();
    } catch (const InvalidArgumentError& error) {
        if (!misuse) throw;
        return error.what();
    }
}

// Runs a step at a screen's edge: every error of the project, and a failing file system, comes back
// as its message.
template <class Step>
std::optional<std::string> Failure(const Step& step)
{
    try {
        step();
        return std::nullopt;
    } catch (const KitmoorError& error) {
        return error.what();
    } catch (const std::filesystem::filesystem_error& error) {
        return error.what();
    }
}

} // namespace kitmoor
