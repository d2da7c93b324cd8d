#include "framework/graphics/ImageCodec.h"

#include "framework/graphics/InflatedSize.h"
#include "framework/graphics/Texture2D.h"
#include "support/Errors.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

// Both libraries report failures by longjmp. Each reader and writer below keeps what must survive a
// jump in a state object it reaches through an unchanging pointer, and holds no C++ objects in the
// frames a jump crosses.

namespace kitmoor {

namespace {

constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct PngState {
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
    std::size_t Position = 0;
    std::string Error;
    int MaxSide = 0;
    int Width = 0;
    int Height = 0;
    bool TooLarge = false;
    // Four for RGBA; one for a grey image kept as it is stored.
    int Channels = 4;
    std::vector<std::uint8_t> Rgba;
    std::vector<png_bytep> Rows;
    std::vector<std::uint8_t> Output;
    // The image data of a file that splits it over several chunks, joined.
    std::vector<std::uint8_t> Joined;
};

void PngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    state->Error = message != nullptr ? message : "unknown error";
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t count)
{
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (count > state->Size - state->Position) png_error(png, "unexpected end of the image data");
    std::memcpy(out, state->Data + state->Position, count);
    state->Position += count;
}

void PngWrite(png_structp png, png_bytep data, png_size_t count)
{
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    state->Output.insert(state->Output.end(), data, data + count);
}

void PngFlush(png_structp) {}

std::uint32_t Big32(const std::uint8_t* at)
{
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

// Calls `take` with each chunk of the compressed image data, the first run of IDAT chunks as the
// reader takes them; a chunk cut by the end of the file gives what is there.
template <class Take>
void ForEachImageDataChunk(const PngState& state, Take take)
{
    bool inData = false;
    for (std::size_t at = sizeof PngSignature; state.Size - at >= 8;) {
        const std::uint32_t length = Big32(state.Data + at);
        const bool data = std::memcmp(state.Data + at + 4, "IDAT", 4) == 0;
        if (!data && inData) break;
        inData = data;
        const std::size_t start = at + 8;
        const std::size_t present = std::min<std::size_t>(length, state.Size - start);
        if (data) take(std::span<const std::uint8_t>(state.Data + start, present));
        if (present < length || state.Size - start - length < 4) break;
        at = start + length + 4;
    }
}

// Counting what the data inflates to costs about what inflating it does for each code read, so it
// pays only where the rows would take far more than the data: there, data that ends early is
// refused for the price of its own bytes. Below, a file cut short costs no more to refuse than
// decoding a whole one of its size.
constexpr std::uint64_t CountedInflation = 32;

// Whether the image data, inflated, certainly gives fewer bytes than the rows need.
bool PngDataEndsEarly(PngState* state, std::uint64_t needed)
{
    std::size_t compressed = 0;
    int chunks = 0;
    std::span<const std::uint8_t> data;
    ForEachImageDataChunk(*state, [&](std::span<const std::uint8_t> chunk) {
        compressed += chunk.size();
        if (chunks++ == 0) data = chunk;
    });
    if (needed / CountedInflation <= compressed) return false;
    if (chunks > 1) {
        ForEachImageDataChunk(*state, [&](std::span<const std::uint8_t> chunk) {
            state->Joined.insert(state->Joined.end(), chunk.begin(), chunk.end());
        });
        data = state->Joined;
    }
    return InflatedSize::Reaches(data, needed) == false;
}

// The inflated bytes the rows take, a filter byte each, over the seven passes of an interlaced image.
std::uint64_t PngImageDataBytes(png_structp png, png_infop info)
{
    const std::uint32_t width = png_get_image_width(png, info);
    const std::uint32_t height = png_get_image_height(png, info);
    const unsigned pixelBits = static_cast<unsigned>(png_get_bit_depth(png, info)) * png_get_channels(png, info);
    const auto rowBytes = [&](std::uint64_t columns) { return (columns * pixelBits + 7) / 8 + 1; };
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) return rowBytes(width) * height;
    std::uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const std::uint64_t columns = PNG_PASS_COLS(width, pass);
        const std::uint64_t rows = PNG_PASS_ROWS(height, pass);
        if (columns != 0 && rows != 0) total += rowBytes(columns) * rows;
    }
    return total;
}

bool ReadPng(PngState* state)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, PngError, PngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, state, PngRead);
    png_read_info(png, info);
    // The header is checked, but not the image data's checksum, which the game framework's loader
    // never reads: pictures whose writer got it wrong still open, and data that is really broken
    // still fails to inflate.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    state->Width = static_cast<int>(png_get_image_width(png, info));
    state->Height = static_cast<int>(png_get_image_height(png, info));
    if (state->Width > state->MaxSide || state->Height > state->MaxSide) {
        state->TooLarge = true;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (state->Channels == 1 && (colorType != PNG_COLOR_TYPE_GRAY || transparency))
        png_error(png, "the image is not plain grey");
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (state->Channels == 4) {
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
        if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    // Deflate packs at most 1032 bytes into one, so a file shorter than that share of its rows is
    // cut short: refused before the pixels are allocated.
    const std::size_t sourceRow = png_get_rowbytes(png, info);
    if (sourceRow > 0 && state->Size < (sourceRow - 1) * static_cast<std::size_t>(state->Height) / 1032)
        png_error(png, "the image data is shorter than its size needs");
    if (PngDataEndsEarly(state, PngImageDataBytes(png, info))) png_error(png, "the image data ends before its last row");
    const bool interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(state->Width) * static_cast<std::size_t>(state->Channels);
    if (png_get_rowbytes(png, info) != stride) png_error(png, "unsupported pixel layout");
    const std::size_t total = stride * static_cast<std::size_t>(state->Height);
    if (interlaced) {
        // Every pass revisits every row: the whole image is needed at once.
        state->Rgba.resize(total);
        state->Rows.resize(static_cast<std::size_t>(state->Height));
        for (std::size_t y = 0; y < state->Rows.size(); ++y) state->Rows[y] = state->Rgba.data() + y * stride;
        png_read_image(png, state->Rows.data());
    } else {
        // Rows are kept as they arrive, so data that ends early fails before the whole image is paid for.
        for (std::size_t y = 0; y < static_cast<std::size_t>(state->Height); ++y) {
            if ((y + 1) * stride > state->Rgba.size())
                state->Rgba.resize(std::min(total, std::max(2 * state->Rgba.size(), 64 * stride)));
            png_read_row(png, state->Rgba.data() + y * stride, nullptr);
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool WritePng(PngState* state, const std::uint8_t* pixels)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, PngError, PngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, state, PngWrite, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(state->Width), static_cast<png_uint_32>(state->Height), 8,
                 state->Channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(state->Width) * static_cast<std::size_t>(state->Channels);
    for (int y = 0; y < state->Height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Far above the ten or so scans of a real progressive file; every scan is another pass over the
// whole image.
constexpr int MaxJpegScans = 100;

struct JpegState {
    // First, so that the library's pointer to it is a pointer to the state.
    jpeg_error_mgr Manager{};
    jpeg_progress_mgr Progress{};
    std::jmp_buf Jump{};
    // While rows are still owed, data that runs out is a cut file rather than a missing end marker.
    bool Decoding = false;
    char Message[JMSG_LENGTH_MAX] = {};
    int MaxSide = 0;
    int Width = 0;
    int Height = 0;
    bool TooLarge = false;
    std::vector<std::uint8_t> Rgba;
    unsigned char* Output = nullptr;
    unsigned long OutputSize = 0;
};

void JpegErrorExit(j_common_ptr info)
{
    // The manager is the state's first member.
    auto* state = reinterpret_cast<JpegState*>(info->err);
    (*info->err->format_message)(info, state->Message);
    std::longjmp(state->Jump, 1);
}

void JpegSilence(j_common_ptr) {}

[[noreturn]] void JpegFail(j_common_ptr info, const char* message)
{
    auto* state = reinterpret_cast<JpegState*>(info->err);
    std::snprintf(state->Message, sizeof state->Message, "%s", message);
    std::longjmp(state->Jump, 1);
}

// Warnings are silent, but for the end of the data before the last row: the library would fill
// the rest with grey.
void JpegWarning(j_common_ptr info, int level)
{
    const auto* state = reinterpret_cast<const JpegState*>(info->err);
    if (level < 0 && state->Decoding && info->err->msg_code == JWRN_JPEG_EOF) JpegFail(info, "the image data ends early");
}

void JpegProgress(j_common_ptr info)
{
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MaxJpegScans)
        JpegFail(info, "the image has more scans than a real file");
}

// The scans the file holds before its end marker, walked over its markers as the library reads
// them: segments by their length, entropy-coded data up to the next marker that is not a restart.
// Counting stops past `enough`. None where the walk meets what the library would not read on.
std::optional<int> JpegScans(const std::uint8_t* data, std::size_t size, int enough)
{
    int scans = 0;
    for (std::size_t at = 2; at < size;) {
        // Bytes between segments are skipped up to the next marker, and so are fill bytes.
        while (at < size && data[at] != 0xFF) ++at;
        while (at < size && data[at] == 0xFF) ++at;
        if (at >= size) break;
        const std::uint8_t marker = data[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9) break;
        if (marker < 0xC0 || marker == 0xD8) return std::nullopt;
        if (size - at < 2) break;
        const std::size_t length = static_cast<std::size_t>(data[at]) << 8 | data[at + 1];
        if (length < 2) return std::nullopt;
        at += length;
        if (marker != 0xDA) continue;
        if (++scans > enough) break;
        // Entropy-coded data: a data byte 0xFF is followed by 0x00, and restarts stay inside the scan.
        while (at + 1 < size) {
            const void* mark = std::memchr(data + at, 0xFF, size - at - 1);
            if (mark == nullptr) return scans;
            at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - data);
            const std::uint8_t next = data[at + 1];
            if (next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) break;
            ++at;
        }
    }
    return scans;
}

// Every block of a component costs at least a bit of Huffman code; arithmetic coding has no such
// floor.
bool ShorterThanItsSizeNeeds(const jpeg_decompress_struct& info, std::size_t size)
{
    if (info.arith_code || info.num_components <= 0) return false;
    std::size_t fewest = SIZE_MAX;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        fewest = std::min(fewest, static_cast<std::size_t>(component.width_in_blocks) * component.height_in_blocks);
    }
    return size < fewest / 8;
}

bool ReadJpeg(JpegState* state, const std::uint8_t* data, std::size_t size)
{
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&state->Manager);
    state->Manager.error_exit = JpegErrorExit;
    state->Manager.output_message = JpegSilence;
    state->Manager.emit_message = JpegWarning;
    state->Progress.progress_monitor = JpegProgress;
    if (setjmp(state->Jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &state->Progress;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    state->Width = static_cast<int>(info.image_width);
    state->Height = static_cast<int>(info.image_height);
    if (state->Width > state->MaxSide || state->Height > state->MaxSide) {
        state->TooLarge = true;
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (ShorterThanItsSizeNeeds(info, size)) JpegFail(reinterpret_cast<j_common_ptr>(&info), "the image data is shorter than its size needs");
    // Each scan is another pass over the image: too many are refused before the first is decoded.
    if (const std::optional<int> scans = JpegScans(data, size, MaxJpegScans); scans && *scans > MaxJpegScans)
        JpegFail(reinterpret_cast<j_common_ptr>(&info), "the image has more scans than a real file");
    info.out_color_space = JCS_EXT_RGBA;
    state->Decoding = true;
    jpeg_start_decompress(&info);
    const std::size_t stride = static_cast<std::size_t>(info.output_width) * 4;
    const std::size_t total = stride * info.output_height;
    // Rows are kept as they arrive, so data that ends early fails before the whole image is paid for.
    while (info.output_scanline < info.output_height) {
        const std::size_t at = static_cast<std::size_t>(info.output_scanline) * stride;
        if (at + stride > state->Rgba.size()) state->Rgba.resize(std::min(total, std::max(2 * state->Rgba.size(), 64 * stride)));
        JSAMPROW row = state->Rgba.data() + at;
        jpeg_read_scanlines(&info, &row, 1);
    }
    state->Decoding = false;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool WriteJpeg(JpegState* state, const std::uint8_t* rgba, int quality)
{
    jpeg_compress_struct info{};
    info.err = jpeg_std_error(&state->Manager);
    state->Manager.error_exit = JpegErrorExit;
    state->Manager.output_message = JpegSilence;
    if (setjmp(state->Jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &state->Output, &state->OutputSize);
    info.image_width = static_cast<JDIMENSION>(state->Width);
    info.image_height = static_cast<JDIMENSION>(state->Height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(state->Width) * 4;
    while (info.next_scanline < info.image_height) {
        auto row = const_cast<JSAMPROW>(rgba + static_cast<std::size_t>(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

void CheckSize(int width, int height)
{
    if (width <= 0 || height <= 0) throw InvalidArgumentError("An image needs a positive width and height.");
}

} // namespace

ImageCodec::GreyImage ImageCodec::DecodeGrey(std::span<const std::uint8_t> bytes, int maxSide)
{
    if (bytes.size() < sizeof(PngSignature) || std::memcmp(bytes.data(), PngSignature, sizeof(PngSignature)) != 0)
        throw InvalidDataError("The image is not a PNG.");
    PngState state;
    state.Data = bytes.data();
    state.Size = bytes.size();
    state.MaxSide = maxSide;
    state.Channels = 1;
    if (!ReadPng(&state)) {
        if (state.TooLarge) throw ImageTooLargeError(state.Width, state.Height, maxSide);
        throw InvalidDataError("Could not decode the PNG image: " + state.Error + ".");
    }
    return {state.Width, state.Height, std::move(state.Rgba)};
}

std::vector<std::uint8_t> ImageCodec::EncodeGreyPng(const std::uint8_t* grey, int width, int height)
{
    CheckSize(width, height);
    PngState state;
    state.Width = width;
    state.Height = height;
    state.Channels = 1;
    if (!WritePng(&state, grey)) throw IoError("Could not encode the PNG image: " + state.Error + ".");
    return std::move(state.Output);
}

ImageCodec::Image ImageCodec::Decode(std::span<const std::uint8_t> bytes, int maxSide)
{
    Image image;
    if (bytes.size() >= sizeof(PngSignature) && std::memcmp(bytes.data(), PngSignature, sizeof(PngSignature)) == 0) {
        PngState state;
        state.Data = bytes.data();
        state.Size = bytes.size();
        state.MaxSide = maxSide;
        if (!ReadPng(&state)) {
            if (state.TooLarge) throw ImageTooLargeError(state.Width, state.Height, maxSide);
            throw InvalidDataError("Could not decode the PNG image: " + state.Error + ".");
        }
        image.Width = state.Width;
        image.Height = state.Height;
        image.Rgba = std::move(state.Rgba);
        return image;
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        auto state = std::make_unique<JpegState>();
        state->MaxSide = maxSide;
        if (!ReadJpeg(state.get(), bytes.data(), bytes.size())) {
            if (state->TooLarge) throw ImageTooLargeError(state->Width, state->Height, maxSide);
            throw InvalidDataError(std::string("Could not decode the JPEG image: ") + state->Message + ".");
        }
        image.Width = state->Width;
        image.Height = state->Height;
        image.Rgba = std::move(state->Rgba);
        return image;
    }
    throw InvalidDataError("The image is neither PNG nor JPEG.");
}

std::vector<std::uint8_t> ImageCodec::EncodePng(const std::uint8_t* rgba, int width, int height)
{
    CheckSize(width, height);
    PngState state;
    state.Width = width;
    state.Height = height;
    if (!WritePng(&state, rgba)) throw IoError("Could not encode the PNG image: " + state.Error + ".");
    return std::move(state.Output);
}

std::vector<std::uint8_t> ImageCodec::EncodeJpeg(const std::uint8_t* rgba, int width, int height, int quality)
{
    CheckSize(width, height);
    auto state = std::make_unique<JpegState>();
    state->Width = width;
    state->Height = height;
    const bool written = WriteJpeg(state.get(), rgba, quality);
    std::vector<std::uint8_t> output;
    if (written) output.assign(state->Output, state->Output + state->OutputSize);
    std::free(state->Output);
    if (!written) throw IoError(std::string("Could not encode the JPEG image: ") + state->Message + ".");
    return output;
}

} // namespace kitmoor
