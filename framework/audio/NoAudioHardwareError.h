#pragma once

#include "support/Errors.h"

namespace kitmoor {

// No output device could be opened: the machine has no sound card, or none the library can drive.
class NoAudioHardwareError : public KitmoorError {
public:
    using KitmoorError::KitmoorError;
};

} // namespace kitmoor
