#pragma once

#include "support/Errors.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kitmoor {

// Runs a step of a screen: the failures the author can act on come back as their message,
// anything else reaches the caller.
template <class Step>
std::optional<std::string> Refusal(const Step& step)
{
    try {
        step();
        return std::nullopt;
    } catch (const IoError& error) {
        return error.what();
    } catch (const InvalidDataError& error) {
        return error.what();
    } catch (const InvalidOperationError& error) {
        return error.what();
    } catch (const InvalidArgumentError& error) {
        return error.what();
    } catch (const std::filesystem::filesystem_error& error) {
        return error.what();
    }
}

} // namespace kitmoor
