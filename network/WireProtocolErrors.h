#pragma once

#include "support/Errors.h"

namespace kitmoor {

// The three ways a binary packet can be broken besides its own invalid-data texts. They are kept
// apart from InvalidDataError on purpose: the connection resyncs on every kind, but only a text
// message that does not parse ends the connection, and the lobby shows only invalid data.

// The packet ended inside a field.
class EndOfDataError : public KitmoorError {
public:
    EndOfDataError() : KitmoorError("Unable to read beyond the end of the stream.") {}
};

// Bytes that are not strict UTF-8 where text is expected.
class InvalidUtf8Error : public KitmoorError {
public:
    InvalidUtf8Error() : KitmoorError("Invalid UTF-8 text.") {}
};

// JSON text that does not parse; carries the reader's sentence.
class JsonSyntaxError : public KitmoorError {
public:
    using KitmoorError::KitmoorError;
};

} // namespace kitmoor
