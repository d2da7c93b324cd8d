#pragma once

#include <memory>

namespace kitmoor {

// The process's one OpenAL device and current context, open while anything holds it.
class AudioDevice {
public:
    // The open device, opened on first use; NoAudioHardwareError when no device opens.
    static std::shared_ptr<AudioDevice> Acquire();
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Throws InvalidOperationError naming the operation when OpenAL reports an error.
    static void Check(const char* operation);

private:
    AudioDevice(void* device, void* context) : device_(device), context_(context) {}

    void* device_;
    void* context_;
};

} // namespace kitmoor
