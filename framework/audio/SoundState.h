/*
 * Playback states and channel layouts for the sound classes.
 */
#pragma once

namespace kitmoor {

enum class SoundState { Playing, Paused, Stopped };

// Each value is its channel count; frame-size arithmetic relies on that.
enum class AudioChannels { Mono = 1, Stereo = 2 };

} // namespace kitmoor
