/*
 * Turns a binary mesh file into a list of parts in one forward pass. Read checks the four-byte
 * mark and the part count, then ReadPart takes each part's name, material and vertices from a
 * MeshInput, which hands out bytes from a fixed buffer and refills it as needed. Counts are
 * checked against limits before memory is reserved for them, and floats are refused unless finite.
 * The bytes consumed must in the end match the file's length exactly.
 */
#include "shared/catalog/CatalogMeshReader.h"

#include "support/Errors.h"
#include "support/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace kitmoor {

namespace {

[[noreturn]] void Refuse(const char* message) { throw InvalidDataError(message); }

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, int error)
{
    throw IoError(std::string(what) + " \"" + path.string() + "\": " + std::strerror(error) + ".");
}

// Sequential reads through one small buffer; the file is never seeked, and it is closed on every
// path out of the reader.
class MeshInput {
public:
    explicit MeshInput(const std::filesystem::path& path) : path_(path)
    {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) Fail("Could not open the file", path, errno);
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            // Saved first because close may change errno. The file is closed by hand since the
            // destructor does not run for an object whose constructor throws.
            const int error = errno;
            ::close(fd_);
            Fail("Could not read the file", path, error);
        }
        length_ = static_cast<std::int64_t>(info.st_size);
    }
    ~MeshInput() { ::close(fd_); }
    MeshInput(const MeshInput&) = delete;
    MeshInput& operator=(const MeshInput&) = delete;

    std::int64_t Length() const { return length_; }
    std::int64_t Position() const { return position_; }
    std::int64_t Remaining() const { return length_ - position_; }

    // The next `count` bytes (at most the buffer's size), or fewer when the file ends first.
    std::string_view Peek(std::size_t count)
    {
        // The view points into the buffer and holds only until the next refill. Nothing is
        // consumed, so the same bytes can still be skipped or taken.
        if (end_ - start_ < count) Fill(count);
        const std::size_t available = end_ - start_;
        return {buffer_ + start_, available < count ? available : count};
    }

    // Makes no check of its own: the caller must know that this many bytes are already in the
    // buffer.
    void Skip(std::size_t count)
    {
        start_ += count;
        position_ += static_cast<std::int64_t>(count);
    }

    // Exactly `count` bytes, else the end-of-file failure.
    const char* Take(std::size_t count)
    {
        // The pointer returned is good until the next call that refills, so callers decode or copy
        // before reading on. Count must not exceed BufferSize; the largest request here is a
        // texture name of 256 bytes.
        if (end_ - start_ < count) {
            Fill(count);
            if (end_ - start_ < count) throw IoError("Unable to read beyond the end of the stream.");
        }
        const char* bytes = buffer_ + start_;
        Skip(count);
        return bytes;
    }

    std::int32_t Int32() { return static_cast<std::int32_t>(Word(Take(4))); }

    float Float() { return Finite(std::bit_cast<float>(Word(Take(4)))); }

    static std::uint32_t Word(const char* bytes)
    {
        // Plain char may be signed, and a byte of 0x80 or more would then spread its sign over the
        // upper bits. The bytes 01 02 00 00 give 513.
        const auto* b = reinterpret_cast<const unsigned char*>(bytes);
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }

    static float Finite(float value)
    {
        if (!std::isfinite(value)) Refuse("Non-finite mesh value");
        return value;
    }

    static constexpr std::size_t BufferSize = 4096;

private:
    // Moves what is left to the front and reads until `count` bytes are held or the file ends.
    void Fill(std::size_t count)
    {
        // With 16 unread bytes at the end of the buffer and 48 wanted, the 16 move to the front
        // and up to 4080 more are read after them. The two ranges can overlap, hence memmove.
        if (start_ > 0) {
            std::memmove(buffer_, buffer_ + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        // A read may return fewer bytes than asked for or be interrupted by a signal, so it
        // repeats until enough is held. At the end of the file it returns quietly and leaves the
        // shortage to the caller.
        while (end_ < count) {
            const ssize_t n = ::read(fd_, buffer_ + end_, BufferSize - end_);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("Could not read the file", path_, errno);
            }
            if (n == 0) return;
            end_ += static_cast<std::size_t>(n);
        }
    }

    // A reference, so the path must outlive this object; Read keeps both for the length of one
    // call.
    const std::filesystem::path& path_;
    int fd_ = -1;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
    char buffer_[BufferSize];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

std::string DecodeName(const char* bytes, std::size_t length)
{
    const std::string_view name(bytes, length);
    // Ill-formed bytes become U+FFFD, as a UTF-8 decoder does.
    if (Text::IsValidUtf8(name)) return std::string(name);
    return Text::ToUtf8(Text::ToUtf16(name));
}

CatalogVertex ReadVertex(MeshInput& input)
{
    const char* bytes = input.Take(static_cast<std::size_t>(CatalogMeshReader::FileVertexBytes));
    float values[12];
    // Twelve floats of four bytes make up the 48 bytes of a vertex.
    for (int i = 0; i < 12; ++i) values[i] = MeshInput::Finite(std::bit_cast<float>(MeshInput::Word(bytes + 4 * i)));
    CatalogVertex vertex;
    vertex.Position = {values[0], values[1], values[2]};
    vertex.Normal = {values[3], values[4], values[5]};
    vertex.TextureCoordinate = {values[6], values[7]};
    vertex.Color = Color(values[8], values[9], values[10], values[11]);
    return vertex;
}

CatalogMeshPart ReadPart(MeshInput& input)
{
    const std::int32_t nameLength = input.Int32();
    // A negative length would become a huge size in the cast below. Zero is allowed and gives an
    // untextured part.
    if (nameLength < 0 || nameLength > CatalogMeshReader::MaxTextureNameBytes) Refuse("Invalid texture filename");
    std::string texture = DecodeName(input.Take(static_cast<std::size_t>(nameLength)), static_cast<std::size_t>(nameLength));

    // One statement for each value fixes the order of the reads, which would be open if they were
    // arguments of a single call.
    const float red = input.Float();
    const float green = input.Float();
    const float blue = input.Float();
    const float alpha = input.Float();
    const float roughness = input.Float();
    const float metalness = input.Float();
    // Only the value 1 means lit; other values are taken as unlit and not refused.
    const bool lit = input.Int32() == 1;

    const std::int32_t count = input.Int32();
    // Counts such as 3 or 6 pass, while 0 and 4 are refused, so each part holds at least one whole
    // triangle.
    if (count < 3 || count > CatalogMeshReader::MaxVertices || count % 3 != 0) Refuse("Invalid triangle data");
    // Checked before the array is allocated, so a damaged count cannot ask for memory.
    if (input.Remaining() < CatalogMeshReader::FileVertexBytes * count) Refuse("Invalid triangle data");

    std::vector<CatalogVertex> vertices(static_cast<std::size_t>(count));
    for (CatalogVertex& vertex : vertices) vertex = ReadVertex(input);
    return CatalogMeshPart(std::move(texture), {red, green, blue}, alpha, roughness, metalness, lit, std::move(vertices));
}

} // namespace

std::vector<CatalogMeshPart> CatalogMeshReader::Read(const std::filesystem::path& path)
{
    MeshInput input(path);

    const std::string_view magic = input.Peek(4);
    // Peek gives a shorter view for a file under four bytes, so an empty file is refused as a
    // wrong format and not as an early end. A match proves that four bytes are held, which Skip
    // relies on.
    if (magic != "VSM1") Refuse("Unsupported mesh format");
    input.Skip(4);

    const std::int32_t partCount = input.Int32();
    if (partCount < 1 || partCount > MaxParts) Refuse("Invalid mesh part count");

    std::vector<CatalogMeshPart> parts;
    parts.reserve(static_cast<std::size_t>(partCount));
    for (std::int32_t i = 0; i < partCount; ++i) parts.push_back(ReadPart(input));

    // Bytes left over after the last part mean that the counts and the content disagree.
    if (input.Position() != input.Length()) Refuse("Unexpected mesh trailing data");
    return parts;
}

} // namespace kitmoor
