#pragma once

#include "network/WireProtocolErrors.h"
#include "support/Errors.h"

#include <string>

namespace kitmoor::testing {

// How a codec call ended: "" when it returned, else the failure kind and, for invalid data, its
// text ("InvalidData: Packet too large", "EndOfData", "InvalidUtf8", "JsonSyntax").
template <typename F>
std::string WireOutcome(F&& call)
{
    try {
        call();
    } catch (const InvalidDataError& error) {
        return std::string("InvalidData: ") + error.what();
    } catch (const EndOfDataError&) {
        return "EndOfData";
    } catch (const InvalidUtf8Error&) {
        return "InvalidUtf8";
    } catch (const JsonSyntaxError&) {
        return "JsonSyntax";
    }
    return "";
}

} // namespace kitmoor::testing
