/*
 * Exports the film to an MP4 at a fixed step of film time, not in real time. Render draws one
 * frame and starts its read-back, HandOver moves landed read-backs into byte buffers on a queue,
 * and WriteFrames pipes that queue to the encoder. The buffers circulate between the free list and
 * the queue, so a slow encoder stalls drawing instead of filling memory. Once the last frame is
 * written, Render starts Finish, which muxes in the sound and renames the result onto the output.
 * The tasks share State and never the CinemaVideo object, and a failure reaches callers as State's
 * error text.
 */
#include "editor/film/CinemaVideo.h"

#include "editor/film/CinemaAudio.h"
#include "editor/film/CinemaSession.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/PixelReadback.h"
#include "framework/graphics/RenderTarget2D.h"
#include "platform/ChildProcess.h"
#include "shared/render/MapArtRenderer.h"
#include "support/Culture.h"
#include "support/Errors.h"
#include "support/Guid.h"
#include "support/Numbers.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>

namespace kitmoor {

// Held by shared_ptr in every task, so the clean-up can still use it after the CinemaVideo has
// been destroyed.
struct CinemaVideo::State {
    // Guards the processes' pointers, the error and the success flag.
    mutable std::mutex Mutex;
    // The writer and Finish fetch the raw pointer under Mutex but use it outside. That holds
    // because after construction only the clean-up takes the process away, once both tasks have
    // ended.
    std::unique_ptr<ChildProcess> Encoder;
    std::unique_ptr<ChildProcess> Muxer;
    CancellationSource Cancel;
    std::filesystem::path EncoderPath;
    std::filesystem::path WorkFolder;
    std::filesystem::path VideoPath;
    std::filesystem::path AudioPath;
    std::filesystem::path Output;
    std::string Error;
    bool Succeeded = false;

    // The writer's side, under Mutex too: frames waiting in order, the byte buffers free for the
    // game thread, what was handed to the encoder, and the first failed write.
    struct Frame {
        std::shared_ptr<std::vector<std::uint8_t>> Bytes;
        double Clock = 0.0;
    };
    std::condition_variable Changed;
    std::deque<Frame> Queue;
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> FreeBuffers;
    // True while a frame taken off Queue is still being written. An empty Queue alone does not
    // mean that the encoder has everything.
    bool Writing = false;
    // Makes the writer return even if frames are still queued, so a normal ending sets it only
    // after the queue has drained.
    bool Closing = false;
    // Counted when a frame leaves the queue, before its write, so a frame whose write fails is
    // included.
    std::int32_t Sent = 0;
    double SentClock = 0.0;
    // Set on the writer's thread and rethrown by Render, which turns it into Error.
    std::exception_ptr WriteFailure;

    // Keeps the first failure, since later ones are often its consequences. An empty message is
    // replaced because Complete reads an empty Error as no error at all.
    void Fail(const std::string& message)
    {
        std::lock_guard lock(Mutex);
        if (Error.empty()) Error = message.empty() ? std::string("Error desconocido.") : message;
    }

    void KillAll()
    {
        std::lock_guard lock(Mutex);
        if (Encoder) Encoder->KillGroup();
        if (Muxer) Muxer->KillGroup();
    }
};

namespace {

// Must agree with the "-r 60" in EncoderArguments: raw frames carry no times, so a different step
// would make the picture run faster or slower than the sound.
constexpr double FrameStep = 1.0 / 60.0;
constexpr float Aspect = 16.0f / 9.0f;
// Two read-backs let the next frame be drawn while the last one lands.
constexpr int ReadbackSlots = 2;
// Frames in flight stay within this, but three are always allowed (a 4K frame is 33 MB).
constexpr std::size_t InFlightBytes = 100'000'000;

// The process's own text, else what its end says.
std::string FailureText(const std::string& errorText, const ChildExit& exit)
{
    // Trailing line ends are cut first, so a text of only "\n" counts as empty and the exit
    // decides: signal 9 gives "FFmpeg se detuvo por la señal 9."
    std::string text = errorText;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (!text.empty()) return text;
    if (exit.Signal != 0) return "FFmpeg se detuvo por la señal " + std::to_string(exit.Signal) + ".";
    return "FFmpeg terminó con el código " + std::to_string(exit.Code) + ".";
}

void RemoveFolder(const std::filesystem::path& folder)
{
    // remove_all never follows a symbolic link inside: the link goes, its target stays.
    std::error_code ignored;
    // The error_code overload does not throw for file errors, so the constructor's catch block can
    // still rethrow the original failure. What cannot be deleted stays on disk.
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

const std::vector<std::filesystem::path>& CinemaVideo::FixedEncoderPaths()
{
    static const std::vector<std::filesystem::path> paths{"/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg"};
    return paths;
}

std::filesystem::path CinemaVideo::FindEncoder()
{
    const char* path = std::getenv("PATH");
    // An unset PATH becomes nullopt and skips the search. An empty PATH is searched as one empty
    // entry, which is rejected.
    return FindEncoder(path != nullptr ? std::optional<std::string_view>(path) : std::nullopt, FixedEncoderPaths());
}

std::filesystem::path CinemaVideo::FindEncoder(std::optional<std::string_view> path,
                                               std::span<const std::filesystem::path> fixed)
{
    const auto usable = [](const std::filesystem::path& candidate) {
        std::error_code error;
        // With the error_code overload, an unreadable or missing place counts as not found and the
        // search goes on.
        return std::filesystem::is_regular_file(candidate, error);
    };
    for (const std::filesystem::path& candidate : fixed)
        if (usable(candidate)) return candidate;
    std::string_view rest = path.value_or("");
    // A present path never changes, so the loop ends by returning or by the break after the last
    // entry. For "/opt/bin::tools:/usr/games" it tries /opt/bin/ffmpeg, skips the empty entry and
    // "tools", then tries /usr/games/ffmpeg.
    while (path) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path entry(std::string(rest.substr(0, colon)));
        // An empty or relative entry would name ./ffmpeg in whatever folder the editor runs from.
        if (!entry.empty() && entry.is_absolute() && usable(entry / "ffmpeg")) return entry / "ffmpeg";
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    throw IoError(std::string(NotInstalled));
}

std::unique_ptr<ChildProcess> CinemaVideo::Start(const std::filesystem::path& program,
                                                 const std::vector<std::string>& arguments, bool redirectInput)
{
    // Both failures become one message fit to show the user. Other exception types pass through
    // unchanged.
    try {
        return std::make_unique<ChildProcess>(program, arguments, redirectInput);
    } catch (const IoError&) {
        throw IoError(std::string(CannotStart));
    } catch (const InvalidArgumentError&) {
        throw IoError(std::string(CannotStart));
    }
}

std::vector<std::string> CinemaVideo::EncoderArguments(int width, int height, const std::filesystem::path& videoPath)
{
    // The options before "-i" describe the raw input, which has no header, so size, pixel format
    // and rate must match the bytes written. "pipe:0" is standard input, which is why the encoder
    // is started with redirected input. The second "-pix_fmt" belongs to the output, and yuv420p
    // needs an even width and height.
    return {"-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
            std::to_string(width) + "x" + std::to_string(height), "-r", "60", "-i", "pipe:0", "-an", "-c:v",
            "libx264", "-preset", "fast", "-crf", "18", "-pix_fmt", "yuv420p", videoPath.string()};
}

CinemaVideo::CinemaVideo(GraphicsDevice& device, CinemaSession& stage, const std::filesystem::path& ffmpeg,
                         const std::filesystem::path& output, int width, int height)
    : device_(device), session_(stage), encoderPath_(ffmpeg), width_(width), height_(height),
      state_(std::make_shared<State>())
{
    session_.Project.Validate();
    if (width <= 0 || height <= 0) throw InvalidArgumentError("The video size must be positive.");

    State& state = *state_;
    state.EncoderPath = ffmpeg;
    state.Output = std::filesystem::absolute(output);
    // Beside the output, so both are on the same file system and the final rename replaces the
    // file in one step without copying.
    state.WorkFolder = state.Output.parent_path() / (".cinema-" + Guid::NewGuid().ToString("N"));
    std::error_code created;
    // create_directory returns false without an error when the folder already exists. That is
    // refused too, because the clean-up deletes the whole folder.
    if (!std::filesystem::create_directory(state.WorkFolder, created) || created)
        throw IoError("No se pudo crear la carpeta temporal " + state.WorkFolder.string() + ": " +
                      (created ? created.message() : std::string("ya existe")));
    state.VideoPath = state.WorkFolder / "video.mp4";
    state.AudioPath = state.WorkFolder / "audio.wav";

    try {
        surface_ = std::make_unique<RenderTarget2D>(device_, width, height, false, SurfaceFormat::Color,
                                                    DepthFormat::Depth24, 0, RenderTargetUsage::DiscardContents);
        readback_ = std::make_unique<PixelReadback>(device_, width, height, ReadbackSlots);
        // Starts at ReadbackSlots because the read-back's own slots count as frames in flight. At
        // 1920 × 1080 the limit is 4, so two byte buffers are made; at 3840 × 2160 it is 3, so
        // one.
        for (int i = ReadbackSlots; i < FramesInFlight(width, height); ++i)
            state.FreeBuffers.push_back(std::make_shared<std::vector<std::uint8_t>>(readback_->FrameBytes()));
        audio_ = std::make_unique<CinemaAudio>(session_, state.AudioPath);
        std::unique_ptr<ChildProcess> encoder = Start(ffmpeg, EncoderArguments(width, height, state.VideoPath), true);
        {
            std::lock_guard lock(state.Mutex);
            state.Encoder = std::move(encoder);
        }
        session_.Stop();
        session_.FreeCamera = false;
        session_.Seek(0.0, false, 0.0);
        // Last, so nothing after it can fail and leave the writer waiting.
        writer_ = Tasks::Run([state = state_](const CancellationToken& token) { WriteFrames(state, token); },
                             state_->Cancel.Token());
    } catch (...) {
        // A constructor that throws never gets its destructor run, so Dispose will not remove the
        // folder and it has to happen here. The audio and the encoder are released first because
        // their files are inside it.
        readback_.reset();
        surface_.reset();
        try {
            if (audio_) audio_->Dispose();
        } catch (...) {
            // The folder goes below either way.
        }
        audio_.reset();
        {
            std::lock_guard lock(state.Mutex);
            state.Encoder.reset();
        }
        RemoveFolder(state.WorkFolder);
        throw;
    }
}

CinemaVideo::~CinemaVideo() { Dispose(); }

const std::filesystem::path& CinemaVideo::WorkFolder() const { return state_->WorkFolder; }

bool CinemaVideo::Complete() const
{
    {
        std::lock_guard lock(state_->Mutex);
        if (!state_->Error.empty()) return true;
    }
    // Render assigns final_ on the same game thread that calls this, so it needs no lock.
    return final_.IsValid() && final_.IsCompleted();
}

bool CinemaVideo::Succeeded() const
{
    std::lock_guard lock(state_->Mutex);
    return state_->Succeeded;
}

std::string CinemaVideo::Error() const
{
    std::lock_guard lock(state_->Mutex);
    return state_->Error;
}

// Clock and Frames lock separately, so the writer may take a frame between them and the two
// numbers can be slightly apart. Only the text shows it.
std::string CinemaVideo::Progress() const { return Progress(Clock(), session_.Project.Duration(), Frames()); }

std::string CinemaVideo::Progress(double clock, double duration, std::int32_t frames)
{
    const Culture& culture = Culture::Current();
    return Numbers::Format(clock, "0.0", culture) + " / " + Numbers::Format(duration, "0.0", culture) + " s · " +
           std::to_string(frames) + " fotogramas";
}

int CinemaVideo::FramesInFlight(int width, int height)
{
    const std::size_t frame =
        static_cast<std::size_t>(std::max(width, 1)) * static_cast<std::size_t>(std::max(height, 1)) * 4;
    // The result is 3 or 4. A 1920 × 1080 frame takes 8,294,400 bytes, so 12 would fit and the
    // clamp gives 4; a 7680 × 4320 frame exceeds the budget alone, so 0 is raised to 3.
    return std::clamp(static_cast<int>(InFlightBytes / frame), ReadbackSlots + 1, ReadbackSlots + 2);
}

double CinemaVideo::Clock() const
{
    std::lock_guard lock(state_->Mutex);
    return state_->SentClock;
}

std::int32_t CinemaVideo::Frames() const
{
    std::lock_guard lock(state_->Mutex);
    return state_->Sent;
}

bool CinemaVideo::HandOver(bool wait)
{
    bool moved = false;
    while (readback_->Pending() > 0) {
        std::shared_ptr<std::vector<std::uint8_t>> bytes;
        {
            std::lock_guard lock(state_->Mutex);
            // Without a free buffer even a waiting call gives up. Only the writer returns buffers,
            // and the game thread must not block on the encoder here.
            if (state_->FreeBuffers.empty()) break;
            // With wait, the first pass skips the Ready test and lets Take wait for the oldest
            // read-back. Later passes take only what has already landed.
            if (!(wait && !moved) && !readback_->Ready()) break;
            bytes = std::move(state_->FreeBuffers.back());
            state_->FreeBuffers.pop_back();
        }
        try {
            // The read-back gives rows top first, as ffmpeg expects them.
            readback_->Take(*bytes);
        } catch (...) {
            std::lock_guard lock(state_->Mutex);
            // The buffer goes back so that the pool keeps its size after a failed read.
            state_->FreeBuffers.push_back(std::move(bytes));
            throw;
        }
        // readbackClocks_ runs parallel to the pending read-backs, so its front belongs to the
        // frame just taken. It is removed only after Take has succeeded.
        const double clock = readbackClocks_.front();
        readbackClocks_.erase(readbackClocks_.begin());
        {
            std::lock_guard lock(state_->Mutex);
            state_->Queue.push_back({std::move(bytes), clock});
        }
        state_->Changed.notify_all();
        moved = true;
    }
    return moved;
}

void CinemaVideo::Render(PrimitiveRenderer& primitives)
{
    if (disposed_ || Complete() || final_.IsValid()) return;
    try {
        {
            std::lock_guard lock(state_->Mutex);
            if (state_->WriteFailure) std::rethrow_exception(state_->WriteFailure);
        }
        HandOver(false);

        // The frames_ test gives even a film of zero length one frame. The margin accepts a clock
        // that rounding left just short: with a duration of 2.0, 1.999999995 already counts as the
        // end.
        if (frames_ > 0 && clock_ >= session_.Project.Duration() - 1e-8) {
            HandOver(true);
            {
                std::lock_guard lock(state_->Mutex);
                // Draining is spread over several calls, so the game thread never waits for the
                // encoder. Setting Closing before all three are clear would drop frames.
                if (readback_->Pending() > 0 || !state_->Queue.empty() || state_->Writing) return;
                state_->Closing = true;
            }
            state_->Changed.notify_all();
            // The sound file must be closed before Finish starts, because the second ffmpeg reads
            // it.
            audio_->Dispose();
            audio_.reset();
            final_ = Tasks::Run([state = state_](const CancellationToken&) { Finish(state); });
            return;
        }
        // Every buffer holds a frame: nothing is drawn until the oldest read-back can go to the writer.
        if (readback_->Full() && !HandOver(true)) return;

        session_.Seek(clock_, false, 0.0);
        device_.SetRenderTarget(surface_.get());
        device_.Clear(ClearOptions::Target | ClearOptions::DepthBuffer,
                      MapArtRenderer::Background(session_.Project.Map.value_or("practice")), 1.0f, 0);
        try {
            session_.Draw(primitives, Aspect);
        } catch (...) {
            // Unbinds the film's surface on failure too, or the editor's next drawing would land
            // in it.
            device_.SetRenderTarget(nullptr);
            throw;
        }
        device_.SetRenderTarget(nullptr);
        const double next = session_.Project.Advance(clock_, FrameStep);
        readback_->Start(*surface_);
        // Pushed right after Start, so that the list and the pending read-backs keep the same
        // length and order.
        readbackClocks_.push_back(next);

        // The sound gets the same stretch of film time as the picture, which keeps the two in
        // step.
        audio_->Frame(session_, clock_, next);
        clock_ = next;
        ++frames_;
    } catch (const std::exception& failure) {
        // Nothing derived from std::exception reaches the game loop. The stored error makes
        // Complete true, and later calls return at the top.
        state_->Fail(failure.what());
    }
}

void CinemaVideo::WriteFrames(const std::shared_ptr<State>& state, const CancellationToken& token)
{
    ChildProcess* encoder = nullptr;
    {
        std::lock_guard lock(state->Mutex);
        encoder = state->Encoder.get();
    }
    for (;;) {
        State::Frame frame;
        {
            std::unique_lock lock(state->Mutex);
            state->Changed.wait(lock, [&] { return state->Closing || !state->Queue.empty(); });
            if (state->Closing || state->Queue.empty()) return;
            frame = std::move(state->Queue.front());
            state->Queue.pop_front();
            // Set under the same lock as the pop, so Render cannot see an empty queue and an idle
            // writer while a frame is still in hand.
            state->Writing = true;
            ++state->Sent;
            state->SentClock = frame.Clock;
        }
        try {
            // The encoder lives until the clean-up, which waits for the writer.
            if (encoder == nullptr || !encoder->Write(*frame.Bytes, token)) throw IoError(std::string(PipeBroken));
        } catch (...) {
            std::lock_guard lock(state->Mutex);
            state->WriteFailure = std::current_exception();
            state->Writing = false;
            return;
        }
        std::lock_guard lock(state->Mutex);
        state->Writing = false;
        state->FreeBuffers.push_back(std::move(frame.Bytes));
    }
}

void CinemaVideo::Finish(const std::shared_ptr<State>& state)
{
    const CancellationToken token = state->Cancel.Token();
    try {
        ChildProcess* encoder = nullptr;
        {
            std::lock_guard lock(state->Mutex);
            encoder = state->Encoder.get();
        }
        // End of input tells ffmpeg that the film is over; without it the wait below would not
        // end. Render starts Finish only with the writer idle, so no write is cut off.
        encoder->CloseInput();
        const ChildExit encoded = encoder->Wait(token);
        const std::string encoderText = encoder->ErrorText();
        if (!encoded.Succeeded()) throw IoError(FailureText(encoderText, encoded));

        // Muxed inside the work folder, so a failure leaves an older output file untouched. The
        // video stream is copied as it is and only the sound is encoded.
        const std::filesystem::path complete = state->WorkFolder / "complete.mp4";
        const std::vector<std::string> arguments{"-hide_banner", "-loglevel", "error", "-y", "-i",
                                                 state->VideoPath.string(), "-i", state->AudioPath.string(),
                                                 "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", "-shortest",
                                                 "-movflags", "+faststart", complete.string()};
        ChildProcess* muxer = nullptr;
        {
            // Started under the lock after a last check, so Dispose either kills it or cancelled first.
            std::lock_guard lock(state->Mutex);
            token.ThrowIfCancellationRequested();
            state->Muxer = Start(state->EncoderPath, arguments, false);
            muxer = state->Muxer.get();
        }
        const ChildExit muxed = muxer->Wait(token);
        if (!muxed.Succeeded()) throw IoError(FailureText(muxer->ErrorText(), muxed));
        // The last point where a cancellation still spares the output. After the rename the export
        // counts as done.
        token.ThrowIfCancellationRequested();
        std::filesystem::rename(complete, state->Output);
        std::lock_guard lock(state->Mutex);
        state->Succeeded = true;
    } catch (const OperationCanceled&) {
        state->Fail(std::string(Cancelled));
    } catch (const std::exception& failure) {
        // A process killed by the cancellation fails with its signal: the cancellation is the cause.
        state->Fail(token.IsCancellationRequested() ? std::string(Cancelled) : std::string(failure.what()));
    }
}

void CinemaVideo::Dispose()
{
    if (disposed_) return;
    disposed_ = true;
    // Cancelling comes before killing: a muxer already stored is killed, and one not yet started
    // is stopped by its token check. Killing the encoder also frees a writer blocked on the pipe.
    state_->Cancel.Cancel();
    state_->KillAll();
    {
        std::lock_guard lock(state_->Mutex);
        // Changed under Mutex, so the writer cannot miss the wake-up between testing its condition
        // and going to sleep.
        state_->Closing = true;
        state_->Queue.clear();
    }
    state_->Changed.notify_all();
    try {
        if (audio_) audio_->Dispose();
    } catch (...) {
        // The folder and the file in it go with the clean-up.
    }
    audio_.reset();
    // Graphics objects are released here on the game thread, not in the pool task below.
    readback_.reset();
    surface_.reset();

    // Captures copies of the tasks and the state, never this, so the object may be destroyed at
    // once.
    cleanup_ = Tasks::Run([state = state_, writer = writer_, final = final_](const CancellationToken&) {
        try {
            if (writer.IsValid()) writer.Wait();
            if (final.IsValid()) final.Wait();
        } catch (...) {
            // Waits without a token end only when the task has.
        }
        std::unique_ptr<ChildProcess> encoder;
        std::unique_ptr<ChildProcess> muxer;
        {
            std::lock_guard lock(state->Mutex);
            encoder = std::move(state->Encoder);
            muxer = std::move(state->Muxer);
        }
        // The processes go before the folder, so neither is still writing there while it is
        // deleted.
        encoder.reset();
        muxer.reset();
        RemoveFolder(state->WorkFolder);
    });
}

} // namespace kitmoor
