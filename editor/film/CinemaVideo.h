#pragma once

#include "framework/math/Color.h"
#include "support/Cancellation.h"
#include "support/Tasks.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class ChildProcess;
class CinemaAudio;
class CinemaSession;
class GraphicsDevice;
class PixelReadback;
class PrimitiveRenderer;
class RenderTarget2D;

// The film as an MP4: each frame drawn off screen, read back and piped raw into a first ffmpeg that
// encodes H.264; the offline mix writes a WAV beside it; a second ffmpeg muxes both with AAC sound,
// and the result replaces the output only when everything succeeded. The game thread constructs it
// and calls Render, Complete and Dispose; the writer, Finish and the clean-up run on the task pool.
// Drawing runs ahead of the encoder by a few frames: read-backs land in pixel-pack buffers while the
// next frame is drawn, and one writer sends the frames in order from a fixed pool of byte buffers.
class CinemaVideo {
public:
    static constexpr std::string_view NotInstalled =
        "Para exportar MP4 instalá FFmpeg en este equipo. Podés grabar, editar y guardar proyectos sin FFmpeg.";
    static constexpr std::string_view CannotStart = "No se pudo iniciar FFmpeg.";
    static constexpr std::string_view PipeBroken = "FFmpeg dejó de recibir fotogramas.";
    static constexpr std::string_view Cancelled = "Cancelado.";

    // The first existing regular file among the fixed places, then each absolute PATH entry joined
    // with "ffmpeg"; empty and relative entries are skipped, so the working folder never supplies it.
    static std::filesystem::path FindEncoder();
    static std::filesystem::path FindEncoder(std::optional<std::string_view> path,
                                             std::span<const std::filesystem::path> fixed);
    static const std::vector<std::filesystem::path>& FixedEncoderPaths();

    // Runs the program directly, one argument per element; "No se pudo iniciar FFmpeg." when it
    // cannot be started.
    static std::unique_ptr<ChildProcess> Start(const std::filesystem::path& program,
                                               const std::vector<std::string>& arguments, bool redirectInput);

    // The first pass's arguments for frames of width × height into videoPath.
    static std::vector<std::string> EncoderArguments(int width, int height, const std::filesystem::path& videoPath);

    // An invalid project fails before any folder exists; a later failure removes the folder.
    CinemaVideo(GraphicsDevice& device, CinemaSession& stage, const std::filesystem::path& ffmpeg,
                const std::filesystem::path& output, int width, int height);
    ~CinemaVideo();
    CinemaVideo(const CinemaVideo&) = delete;
    CinemaVideo& operator=(const CinemaVideo&) = delete;

    // Frames drawn ahead of the encoder, at most: read-back buffers plus byte buffers.
    static int FramesInFlight(int width, int height);

    // At most one frame per call; nothing while every buffer holds a frame not yet written.
    void Render(PrimitiveRenderer& primitives);
    // Cancels, kills the ffmpeg processes and leaves the clean-up to a worker; returns at once.
    void Dispose();
    // The worker's clean-up once disposed, so whoever leaves last can wait for it; none before.
    const Task<void>& Cleanup() const { return cleanup_; }

    // An error is set, or the final step has ended.
    bool Complete() const;
    // Only once the finished file has been moved onto the output.
    bool Succeeded() const;
    std::string Error() const;
    std::string Progress() const;
    // "12.3 / 45.0 s · 739 fotogramas", numbers in the current culture.
    static std::string Progress(double clock, double duration, std::int32_t frames);

    // The film time after the last frame handed to the encoder, and how many frames were.
    double Clock() const;
    std::int32_t Frames() const;
    const std::filesystem::path& WorkFolder() const;
    const std::filesystem::path& EncoderPath() const { return encoderPath_; }

private:
    struct State;
    static void Finish(const std::shared_ptr<State>& state);
    static void WriteFrames(const std::shared_ptr<State>& state, const CancellationToken& token);
    // Moves landed read-backs to the writer while byte buffers are free; with wait, the first one
    // is waited for. False when none could be moved.
    bool HandOver(bool wait);

    GraphicsDevice& device_;
    CinemaSession& session_;
    std::filesystem::path encoderPath_;
    int width_;
    int height_;
    std::shared_ptr<State> state_;
    std::unique_ptr<RenderTarget2D> surface_;
    std::unique_ptr<PixelReadback> readback_;
    // The clock after each frame still in a read-back buffer, oldest first.
    std::vector<double> readbackClocks_;
    std::unique_ptr<CinemaAudio> audio_;
    Task<void> writer_;
    Task<void> final_;
    Task<void> cleanup_;
    // The film time of the next frame to draw, and the frames drawn; the encoder may be behind.
    double clock_ = 0.0;
    std::int32_t frames_ = 0;
    bool disposed_ = false;
};

} // namespace kitmoor
