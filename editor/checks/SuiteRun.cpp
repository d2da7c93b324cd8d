/*
 * Builds one text from a failure, its kind and message first and then a " ---> " line for each
 * nested cause, and writes it to standard error, with pass lines going to standard output.
 */
#include "editor/checks/SuiteRun.h"

#include "support/ErrorKinds.h"

#include <iostream>

namespace kitmoor {

namespace {

void AppendCauses(const std::exception& error, std::string& text)
{
    try {
        // Returns quietly when the error carries no nested exception, which is what ends the
        // recursion.
        std::rethrow_if_nested(error);
    } catch (const std::exception& cause) {
        text += "\n ---> ";
        text += ErrorKinds::Name(cause);
        text += ": ";
        text += cause.what();
        AppendCauses(cause, text);
    } catch (...) {
        text += "\n ---> Exception: unknown failure";
    }
}

} // namespace

std::string SuiteRun::ErrorText(const std::exception& error)
{
    std::string text(ErrorKinds::Name(error));
    text += ": ";
    text += error.what();
    AppendCauses(error, text);
    return text;
}

void SuiteRun::Pass(std::string_view line) { std::cout << line << std::endl; }

void SuiteRun::ReportCurrent()
{
    std::string text;
    try {
        // Needs an exception being handled; without one a bare throw ends the program.
        throw;
    } catch (const std::exception& failure) {
        text = ErrorText(failure);
    } catch (...) {
        text = "Exception: unknown failure";
    }
    // One write, so the whole text stays together.
    std::cerr << text + "\n" << std::flush;
}

} // namespace kitmoor
