/*
 * Opens the default OpenAL device with one context, shares it among its holders and closes both
 * when the last holder lets go.
 */
#include "framework/audio/AudioDevice.h"

#include "support/Errors.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <mutex>
#include <string>

namespace kitmoor {

namespace {

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

std::weak_ptr<AudioDevice>& Shared()
{
    // Weak, so this record alone does not keep the device open.
    static std::weak_ptr<AudioDevice> device;
    return device;
}

} // namespace

std::shared_ptr<AudioDevice> AudioDevice::Acquire()
{
    std::lock_guard guard(Lock());
    if (auto open = Shared().lock()) return open;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (device == nullptr) throw NoAudioHardwareError("No audio hardware is available.");
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (context == nullptr || alcMakeContextCurrent(context) == ALC_FALSE) {
        // The context may exist without having become current, so it is destroyed before its
        // device is closed.
        if (context != nullptr) alcDestroyContext(context);
        alcCloseDevice(device);
        throw NoAudioHardwareError("The audio device could not be initialised.");
    }
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<AudioDevice> open(new AudioDevice(device, context));
    Shared() = open;
    return open;
}

AudioDevice::~AudioDevice()
{
    // OpenAL wants the context released before it is destroyed, and destroyed before the device
    // closes.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
    alcCloseDevice(static_cast<ALCdevice*>(device_));
}

void AudioDevice::Check(const char* operation)
{
    // Reading the error also clears it, so an error left by an earlier unchecked call is reported
    // under this operation's name.
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        throw InvalidOperationError(std::string("Audio operation failed: ") + operation + " (OpenAL error " +
                                    std::to_string(error) + ").");
}

} // namespace kitmoor
