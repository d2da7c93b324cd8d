#pragma once

#include "support/Errors.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kitmoor {

// Runs a step of an author's command: the failures the author can act on (a refused file,
// document, access, state or argument) come back as their message, anything else passes on.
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
