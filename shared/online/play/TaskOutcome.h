#pragma once

#include "support/Errors.h"
#include "support/Tasks.h"

#include <optional>
#include <string>

namespace kitmoor {

// How an ended task of the online client went, read without letting its error out.
template <class T>
bool Failed(const Task<T>& task)
{
    return task.IsFaulted() || task.IsCanceled();
}

// The message of an ended task's invalid-data failure; none for success or any other failure.
template <class T>
std::optional<std::string> InvalidDataOf(const Task<T>& task)
{
    try {
        task.Result();
    } catch (const InvalidDataError& error) {
        return error.what();
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace kitmoor
