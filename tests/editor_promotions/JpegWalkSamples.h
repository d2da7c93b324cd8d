#pragma once

#include "tests/fixtures/ImageSamples.h"

namespace kitmoor::testing {

// JPEGs whose first SOF0 segment is too short for a frame header: a walk that stops at the first
// frame marker reads its sizes from the bytes after it.
inline ImageSamples::Bytes ShortFrameBeforeAGoodOne()
{
    ImageSamples::Bytes bytes = {0xFF, 0xD8};
    ImageSamples::Segment(bytes, 0xE0, ImageSamples::JfifHeader());
    // Length 4: too short for a frame header, so its height and width lie in the next segment.
    ImageSamples::Segment(bytes, 0xC0, {0x08, 0x01});
    ImageSamples::Segment(bytes, 0xC0, ImageSamples::Frame(640, 480));
    ImageSamples::Scan(bytes);
    return bytes;
}

inline ImageSamples::Bytes ShortFrameAtTheEndAfterFill()
{
    ImageSamples::Bytes bytes = {0xFF, 0xD8};
    bytes.insert(bytes.end(), 20, 0xFF);
    bytes.insert(bytes.end(), {0xC0, 0x00, 0x04, 0x08, 0x01});
    return bytes;
}

} // namespace kitmoor::testing
