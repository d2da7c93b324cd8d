#pragma once

#include "support/Errors.h"

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace kitmoor {

// A suite's expectation: a false condition raises the suite's kind of error with its prefix and
// the label ("IMPORT_TEST: " + label as an IoError).
//     constexpr SuiteCheck<IoError> Check{"IMPORT_TEST: "};
//     Check(parts.size() == 2, "mesh roundtrip");
template <class Failure>
class SuiteCheck {
public:
    constexpr explicit SuiteCheck(std::string_view prefix) : prefix_(prefix) {}

    void operator()(bool condition, std::string_view label) const
    {
        if (!condition) throw Failure(std::string(prefix_) + std::string(label));
    }

private:
    std::string_view prefix_;
};

// An operation that must be refused: a failure of an accepted kind is the expected outcome and is
// swallowed; any other failure passes through; a normal return raises the suite's text, the
// prefix and the label ("IMPORT_TEST accepted " + label), or a bare text without a label.
//     constexpr SuiteReject<IoError, InvalidDataError> Reject{"IMPORT_TEST accepted "};
//     Reject([&] { GlbImporter::Read(path); }, "cyclic nodes");
template <class Failure, class... Accepted>
class SuiteReject {
    static_assert(sizeof...(Accepted) > 0, "a refusal accepts at least one kind of failure");

public:
    constexpr explicit SuiteReject(std::string_view text) : text_(text) {}

    template <class Action>
    void operator()(Action&& action, std::string_view label = {}) const
    {
        try {
            std::forward<Action>(action)();
        } catch (const std::exception& failure) {
            if ((... || (dynamic_cast<const Accepted*>(&failure) != nullptr))) return;
            throw;
        }
        throw Failure(std::string(text_) + std::string(label));
    }

private:
    std::string_view text_;
};

} // namespace kitmoor
