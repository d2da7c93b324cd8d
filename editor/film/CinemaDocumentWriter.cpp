#include "editor/film/CinemaDocumentText.h"

#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonEvents.h"
#include "support/ParallelFor.h"
#include "support/ShortestDecimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace kitmoor {

namespace {

// The compact text of Json() made straight from the records: the same members in the same order,
// numbers in the round-trip text of the numbers helper, texts escaped by the writer's rule. The
// text goes into a buffer that is never cleared, so only the pages written are touched; each piece
// makes room for its own largest text first, and the buffer grows when that room is not there.
class DocumentWriter {
public:
    static constexpr std::size_t NumberBound = 24; // "-2.2250738585072014E-308"
    static constexpr std::size_t VectorBound = 3 * (NumberBound + 1) + 2;
    static constexpr std::size_t PoseBound = 2 * (VectorBound + 1) + NumberBound + 2;
    // An escape is at most six characters for each byte of the text.
    static std::size_t TextBound(const std::string& text) { return text.size() * 6 + 4; }
    static std::size_t TextBound(const std::optional<std::string>& text) { return text ? TextBound(*text) : 4; }
    static std::size_t FrameBound(const CinemaFrame& frame)
    {
        return 16 + frame.State->size() * (NumberBound + 1) + frame.Shots->size() * (2 * VectorBound + NumberBound + 8) +
               frame.Cues->size() * (VectorBound + 2 * NumberBound + 8);
    }

    static constexpr CinemaScratchBuffer::Pages Pages = CinemaScratchBuffer::Pages::Small;
    // The elements of a take or of a shot's keys written before the rest is reckoned from them.
    static constexpr std::size_t Sample = 32;

    explicit DocumentWriter(std::size_t expected)
        : buffer_(std::max<std::size_t>(expected, 64), Pages), at_(buffer_.Data()), end_(at_ + buffer_.Size())
    {
    }

    std::string_view Written() const { return {buffer_.Data(), Used()}; }
    // The room past the text given back.
    void Fit()
    {
        buffer_.Fit(Used());
        end_ = buffer_.Data() + buffer_.Size();
    }

    // The whole document around the text of its takes' frames and of its shots; Save's buffer starts
    // at this size.
    static std::size_t Bound(const CinemaProject& project, std::span<const std::string_view> frames,
                             std::span<const std::string_view> cameras)
    {
        std::size_t size = 256 + TextBound(project.Name) + TextBound(project.Map);
        for (std::size_t i = 0; i < project.Actors.size(); ++i) {
            const CinemaActor& actor = project.Actors[i];
            size += 128 + TextBound(actor.Id) + TextBound(actor.Name) + frames[i].size();
            for (int slot = 0; slot < 8; ++slot) size += TextBound(actor.Loadout.At(slot)) + 1;
        }
        for (std::string_view camera : cameras) size += camera.size() + 1;
        for (const CinemaTime& time : project.Times)
            size += 128 + 3 * NumberBound + TextBound(time.Id) + TextBound(time.Name);
        return size;
    }

    // A shot as it stands in "cameras", keys included.
    static std::size_t CameraBound(const CinemaCamera& camera)
    {
        std::size_t size = 512 + 12 * (NumberBound + 16) + PoseBound + TextBound(camera.Id) + TextBound(camera.Name) +
                           TextBound(camera.Type) + TextBound(camera.Actor) + TextBound(camera.Transition);
        for (const CinemaKey& key : camera.Keys)
            size += 64 + NumberBound + PoseBound + TextBound(key.Id) + TextBound(key.Easing);
        return size;
    }

    // A take's frames as they stand between its brackets.
    static std::size_t FramesBound(const CinemaActor& actor)
    {
        std::size_t size = 64;
        for (const CinemaFrame& frame : actor.Frames) size += FrameBound(frame) + 1;
        return size;
    }
    void Frames(const CinemaActor& actor)
    {
        const std::size_t start = Used();
        for (std::size_t i = 0; i < actor.Frames.size(); ++i) {
            if (i > 0) Raw(",");
            Frame(actor.Frames[i]);
            if (i + 1 == Sample) Expect(start, Sample, actor.Frames.size());
        }
    }

    // The document, each actor's frames given as the text Frames wrote for it and each shot as the
    // text Camera wrote for it.
    void Project(const CinemaProject& project, std::span<const std::string_view> frames,
                 std::span<const std::string_view> cameras)
    {
        Raw("{\"schema\":");
        Quoted(CinemaProject::Schema);
        Raw(",\"name\":");
        Text(project.Name);
        Raw(",\"map\":");
        Text(project.Map);
        Raw(",\"maxSeconds\":");
        Need(NumberBound);
        Int(project.MaxSeconds);
        Raw(",\"actors\":[");
        for (std::size_t i = 0; i < project.Actors.size(); ++i) {
            if (i > 0) Raw(",");
            Actor(project.Actors[i], frames[i]);
        }
        Raw("],\"cameras\":[");
        for (std::size_t i = 0; i < project.Cameras.size(); ++i) {
            if (i > 0) Raw(",");
            Piece(cameras[i]);
        }
        Raw("],\"times\":[");
        for (std::size_t i = 0; i < project.Times.size(); ++i) {
            if (i > 0) Raw(",");
            Time(project.Times[i]);
        }
        Raw("]}");
    }

    // The pieces Project left room for copied in, on up to threads threads: the copies and the
    // first touch of the document's pages are most of what is left once the pieces are written.
    void CopyPieces(int threads)
    {
        ParallelFor(0, pieces_.size(), threads, [&](std::size_t i) {
            const auto& [at, text] = pieces_[i];
            std::memcpy(buffer_.Data() + at, text.data(), text.size());
        });
    }

    void Camera(const CinemaCamera& camera)
    {
        Raw("{\"id\":");
        Text(camera.Id);
        Raw(",\"name\":");
        Text(camera.Name);
        Raw(",\"type\":");
        Text(camera.Type);
        Raw(",\"actor\":");
        Text(camera.Actor);
        Member(",\"at\":", camera.At);
        Raw(",\"transition\":");
        Text(camera.Transition);
        Member(",\"blend\":", camera.Blend);
        Member(",\"fov\":", camera.Fov);
        Member(",\"distance\":", camera.Distance);
        Member(",\"height\":", camera.Height);
        Member(",\"lateral\":", camera.Lateral);
        Member(",\"lookAhead\":", camera.LookAhead);
        Member(",\"lookHeight\":", camera.LookHeight);
        Member(",\"radius\":", camera.Radius);
        Member(",\"orbitHeight\":", camera.OrbitHeight);
        Member(",\"orbitSpeed\":", camera.OrbitSpeed);
        Member(",\"orbitAngle\":", camera.OrbitAngle);
        Raw(",\"fixed\":");
        Pose(camera.Fixed);
        Raw(",\"keys\":[");
        const std::size_t start = Used();
        for (std::size_t i = 0; i < camera.Keys.size(); ++i) {
            const CinemaKey& key = camera.Keys[i];
            Raw(i > 0 ? ",{\"id\":" : "{\"id\":");
            Text(key.Id);
            Member(",\"at\":", key.At);
            Raw(",\"easing\":");
            Text(key.Easing);
            Raw(",\"pose\":");
            Pose(key.Pose);
            Raw("}");
            if (i + 1 == Sample) Expect(start, Sample, camera.Keys.size());
        }
        Raw("]}");
    }

private:
    std::size_t Used() const { return static_cast<std::size_t>(at_ - buffer_.Data()); }

    // Room for size more bytes; the buffer grows by an eighth at least, so that a text that keeps
    // growing is not copied or remapped at every step.
    void Need(std::size_t size)
    {
        if (static_cast<std::size_t>(end_ - at_) >= size) return;
        Reserve(std::max(Used() + size, buffer_.Size() + buffer_.Size() / 8));
    }
    void Reserve(std::size_t size)
    {
        const std::size_t used = Used();
        buffer_.Grow(used, size);
        at_ = buffer_.Data() + used;
        end_ = buffer_.Data() + buffer_.Size();
    }
    // Room for a list of count elements of which done are written since start, at their length
    // and a sixteenth more: the elements of a list are much alike, and one step of growth costs
    // less than many.
    void Expect(std::size_t start, std::size_t done, std::size_t count)
    {
        const std::size_t rest = (Used() - start) / done * (count - done);
        Reserve(Used() + rest + rest / 16);
    }

    // The writers below write within room made before.
    void Put(char c) { *at_++ = c; }
    void Put(std::string_view text)
    {
        // A copy the compiler cannot turn into a loop that reloads at_ after every byte.
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }

    void Raw(std::string_view text)
    {
        Need(text.size());
        Put(text);
    }
    // Room for a text written apart, filled by CopyPieces.
    void Piece(std::string_view text)
    {
        Need(text.size());
        pieces_.emplace_back(Used(), text);
        at_ += text.size();
    }
    void Quoted(std::string_view text)
    {
        scratch_.clear();
        JsonEscape::AppendString(scratch_, text);
        Raw(scratch_);
    }
    void Text(const std::optional<std::string>& text)
    {
        if (text) Quoted(*text);
        else Raw("null");
    }
    void Int(std::int32_t value) { at_ = std::to_chars(at_, at_ + 11, value).ptr; }
    // Fixed notation unless the point lies beyond the round-trip digits (9 for float32, 17 for
    // double) or more than three places before the first digit; then "1E+09", "1.5E-05".
    template <class Float>
    void Number(Float value)
    {
        constexpr int roundTripDigits = std::is_same_v<Float, float> ? 9 : 17;
        // Integers this small are exact, and no shorter digits read back to them.
        constexpr Float exactIntegers = std::is_same_v<Float, float> ? 16777216.0f : 9007199254740992.0;
        if (!std::isfinite(value)) throw InvalidOperationError("A non-finite number cannot be written as JSON.");
        if (std::signbit(value)) Put('-');
        const Float magnitude = std::fabs(value);
        if (magnitude <= exactIntegers) {
            const auto integer = static_cast<std::int64_t>(magnitude);
            if (static_cast<Float>(integer) == magnitude) {
                at_ = std::to_chars(at_, at_ + 17, integer).ptr;
                return;
            }
        }
        const ShortestDecimal decimal = ShortestDecimal::Of(magnitude);
        using Significand = std::conditional_t<std::is_same_v<Float, float>, std::uint32_t, std::uint64_t>;
        char digits[24];
        const int count = static_cast<int>(
            std::to_chars(digits, digits + sizeof digits, static_cast<Significand>(decimal.Significand)).ptr - digits);
        const int scale = count + decimal.Exponent;
        const int exponent = scale - 1;
        char* out = at_;
        if (scale > std::max(count, roundTripDigits) || scale < -3) {
            *out++ = digits[0];
            if (count > 1) {
                *out++ = '.';
                for (int i = 1; i < count; ++i) *out++ = digits[i];
            }
            *out++ = 'E';
            *out++ = exponent < 0 ? '-' : '+';
            if (std::abs(exponent) < 10) *out++ = '0';
            out = std::to_chars(out, out + 3, std::abs(exponent)).ptr;
        } else if (scale <= 0) {
            *out++ = '0';
            *out++ = '.';
            for (int i = scale; i < 0; ++i) *out++ = '0';
            for (int i = 0; i < count; ++i) *out++ = digits[i];
        } else if (scale < count) {
            out = std::copy(digits, digits + scale, out);
            *out++ = '.';
            out = std::copy(digits + scale, digits + count, out);
        } else {
            out = std::copy(digits, digits + count, out);
            out = std::fill_n(out, scale - count, '0');
        }
        at_ = out;
    }
    void Vec(Vector3 v)
    {
        Put('[');
        Number(v.X);
        Put(',');
        Number(v.Y);
        Put(',');
        Number(v.Z);
        Put(']');
    }
    void Pose(const CinemaPose& pose)
    {
        Need(PoseBound);
        Put('[');
        Vec(pose.Position);
        Put(',');
        Vec(pose.Target);
        Put(',');
        Number(pose.Fov);
        Put(']');
    }
    template <class Float>
    void Member(std::string_view key, Float value)
    {
        Raw(key);
        Need(NumberBound);
        Number(value);
    }

    void Frame(const CinemaFrame& frame)
    {
        Need(FrameBound(frame));
        Put("[[");
        bool first = true;
        for (float value : *frame.State) {
            if (!first) Put(',');
            first = false;
            Number(value);
        }
        Put("],[");
        first = true;
        for (const CinemaProjectile& shot : *frame.Shots) {
            Put(first ? "[" : ",[");
            first = false;
            Int(shot.Id);
            Put(',');
            Vec(shot.Position);
            Put(',');
            Vec(shot.Velocity);
            Put(']');
        }
        Put("],[");
        first = true;
        for (const CinemaCue& cue : *frame.Cues) {
            Put(first ? "[" : ",[");
            first = false;
            Int(static_cast<std::int32_t>(cue.Kind));
            Put(',');
            Vec(cue.Position);
            Put(',');
            Number(cue.Gain);
            Put(']');
        }
        Put("]]");
    }

    void Actor(const CinemaActor& actor, std::string_view frames)
    {
        Raw("{\"id\":");
        Text(actor.Id);
        Raw(",\"name\":");
        Text(actor.Name);
        Raw(actor.Visible ? ",\"visible\":true,\"loadout\":[" : ",\"visible\":false,\"loadout\":[");
        for (int slot = 0; slot < 8; ++slot) {
            if (slot > 0) Raw(",");
            Quoted(actor.Loadout.At(slot));
        }
        Raw("],\"frames\":[");
        Piece(frames);
        Raw("]}");
    }

    void Time(const CinemaTime& time)
    {
        Raw("{\"id\":");
        Text(time.Id);
        Raw(",\"name\":");
        Text(time.Name);
        Member(",\"start\":", time.Start);
        Member(",\"end\":", time.End);
        Member(",\"speed\":", time.Speed);
        Raw("}");
    }

    CinemaScratchBuffer buffer_;
    char* at_;
    char* end_;
    std::string scratch_;
    // Where each piece goes in the buffer, and its text.
    std::vector<std::pair<std::size_t, std::string_view>> pieces_;
};

} // namespace

CinemaScratchBuffer::CinemaScratchBuffer(std::size_t size, Pages pages) : size_(size), pages_(pages)
{
    if (size >= (pages == Pages::Huge ? HugePage : SmallMapped)) {
        void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map != MAP_FAILED) {
            if (pages == Pages::Huge) ::madvise(map, size, MADV_HUGEPAGE);
            data_ = static_cast<char*>(map);
            mapped_ = true;
            return;
        }
        // A buffer that grows must lie where it can grow: on the heap each step would be a copy
        // that needs the old room and the new at once, just when room was found lacking.
        if (pages == Pages::Small) throw std::bad_alloc();
    }
    data_ = new char[size];
}

CinemaScratchBuffer::~CinemaScratchBuffer()
{
    if (mapped_) ::munmap(data_, size_);
    else delete[] data_;
}

void CinemaScratchBuffer::Grow(std::size_t used, std::size_t size)
{
    if (size <= size_) return;
    if (mapped_) {
        void* map = ::mremap(data_, size_, size, MREMAP_MAYMOVE);
        if (map == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<char*>(map);
        size_ = size;
        return;
    }
    CinemaScratchBuffer grown(size, pages_);
    std::copy(data_, data_ + used, grown.data_);
    std::swap(data_, grown.data_);
    std::swap(size_, grown.size_);
    std::swap(mapped_, grown.mapped_);
}

void CinemaScratchBuffer::Fit(std::size_t used)
{
    if (!mapped_ || used >= size_) return;
    const std::size_t size = std::max<std::size_t>(used, 1);
    // In place; were it refused, the pages would only stay mapped a little longer.
    if (::mremap(data_, size_, size, 0) != MAP_FAILED) size_ = size;
}

void WriteCinemaDocument(const CinemaProject& project, const std::filesystem::path& path)
{
    constexpr std::size_t FirstRoom = 64 * 1024;
    // The takes and the shots' keys are nearly all of the text: each is written on a thread of its
    // own, the longest first, then copied in. The project is validated beside them: nothing is
    // saved unless it passes, and its refusal comes first, whatever a writer met.
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const std::size_t takes = project.Actors.size();
    std::vector<std::unique_ptr<DocumentWriter>> pieces(takes + project.Cameras.size());
    std::exception_ptr refusal;
    try {
        ParallelFor(0, pieces.size() + 1, threads, [&](std::size_t index) {
            if (index == 0) {
                try {
                    project.Validate();
                } catch (...) {
                    refusal = std::current_exception();
                }
                return;
            }
            // A piece starts in room for its longest text, up to a few pages, and grows as its text
            // turns out: the longest text of a take is some three times its usual one.
            const std::size_t i = index - 1;
            if (i < takes) {
                const CinemaActor& actor = project.Actors[i];
                pieces[i] = std::make_unique<DocumentWriter>(std::min(DocumentWriter::FramesBound(actor), FirstRoom));
                pieces[i]->Frames(actor);
            } else {
                const CinemaCamera& camera = project.Cameras[i - takes];
                pieces[i] = std::make_unique<DocumentWriter>(std::min(DocumentWriter::CameraBound(camera), FirstRoom));
                pieces[i]->Camera(camera);
            }
            pieces[i]->Fit();
        });
    } catch (...) {
        if (refusal) std::rethrow_exception(refusal);
        throw;
    }
    if (refusal) std::rethrow_exception(refusal);
    std::vector<std::string_view> texts;
    texts.reserve(pieces.size());
    for (const std::unique_ptr<DocumentWriter>& piece : pieces) texts.push_back(piece->Written());
    const std::span<const std::string_view> frames(texts.data(), takes);
    const std::span<const std::string_view> cameras(texts.data() + takes, project.Cameras.size());
    DocumentWriter writer(DocumentWriter::Bound(project, frames, cameras));
    writer.Project(project, frames, cameras);
    writer.CopyPieces(threads);
    Files::AtomicSave(path, writer.Written());
}

} // namespace kitmoor
