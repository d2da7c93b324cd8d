#pragma once

// The film document's text written and read without a tree of the takes: what CinemaProject.cpp
// shares with CinemaDocumentReader.cpp and CinemaDocumentWriter.cpp, for no other caller.
#include "editor/film/CinemaProject.h"
#include "support/JsonEvents.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace kitmoor {

// What the reader made of one bulk array (an actor's frames, a shot's keys): the elements up to the
// first one that fails, and that element's fault.
template <class Record>
struct CinemaBulk {
    std::vector<Record> Items;
    std::exception_ptr Fault;

    // The elements where the tree reader would have read them, failing as it would.
    std::vector<Record> Take()
    {
        if (Fault) std::rethrow_exception(Fault);
        return std::move(Items);
    }
};

// The tree readers of one bulk element, for an element not in the writer's form.
CinemaFrame ReadCinemaFrame(const JsonNode* node);
CinemaKey ReadCinemaKey(const JsonNode* node, const CinemaKey& blank);

// The events of a whole document: the tree of its small parts and the bulk arrays beside it.
class CinemaDocumentEvents : public JsonEvents {
public:
    static std::unique_ptr<CinemaDocumentEvents> Make();

    // The whole text heard where it is in the writer's compact form, the takes' frames and the
    // shots' keys read straight from their bytes; false, with everything heard void, where
    // anything in it is in another form, which is then for JsonEvents::Read. The text has no byte
    // order mark.
    bool ReadWriterForm(std::string_view text);

    virtual JsonPtr TakeRoot() = 0;
    // The frames of element i of "actors", the keys of element i of "cameras", when that element
    // is an object whose member is an array; asked for in ascending order.
    virtual CinemaBulk<CinemaFrame>* Frames(std::size_t actor) = 0;
    virtual CinemaBulk<CinemaKey>* Keys(std::size_t camera) = 0;

protected:
    // Where the elements of the array the last StartArray opened go when it is an actor's
    // "frames" or a shot's "keys", else null.
    virtual std::vector<CinemaFrame>* OpenedFrames() = 0;
    virtual std::vector<CinemaKey>* OpenedKeys() = 0;
};

// A large scratch buffer of anonymous memory, in huge pages where the system gives them: a text of
// hundreds of megabytes read would otherwise be touched in page-sized faults, which cost more than
// reading it. Save's buffers take small pages: where memory is fragmented (just after a large file
// was written, say) the kernel stops to compact it for each huge page, which costs more than the
// faults. They are mapped from a few pages up, so that they grow where they lie, without a copy, as
// long as their text turns out to be: room is taken as the text needs it, not for the longest text
// the records could make. Small sizes come from the heap.
class CinemaScratchBuffer {
public:
    enum class Pages { Huge, Small };

    explicit CinemaScratchBuffer(std::size_t size, Pages pages = Pages::Huge);
    ~CinemaScratchBuffer();
    CinemaScratchBuffer(const CinemaScratchBuffer&) = delete;
    CinemaScratchBuffer& operator=(const CinemaScratchBuffer&) = delete;

    char* Data() const { return data_; }
    std::size_t Size() const { return size_; }

    // Made `size` bytes long, its first `used` kept: a mapped buffer is remapped, its pages kept
    // where they are; one on the heap is copied, onto a mapping once it is that long.
    // std::bad_alloc when the system has no more.
    void Grow(std::size_t used, std::size_t size);
    // A mapped buffer gives back its pages past the first `used` bytes.
    void Fit(std::size_t used);

private:
    static constexpr std::size_t HugePage = 2 * 1024 * 1024;
    static constexpr std::size_t SmallMapped = 256 * 1024;
    char* data_ = nullptr;
    std::size_t size_;
    Pages pages_;
    bool mapped_ = false;
};

// A document's bytes. A large regular file is read into a scratch buffer; anything out of the
// ordinary (a failure, a file that changes while it is read) is left to the files helper, which
// reads it or fails as it always does.
class CinemaDocumentBytes {
public:
    explicit CinemaDocumentBytes(const std::filesystem::path& path);

    std::string_view Bytes() const { return bytes_; }

private:
    bool TryLarge(const std::filesystem::path& path);

    std::unique_ptr<CinemaScratchBuffer> large_;
    std::vector<std::uint8_t> small_;
    std::string_view bytes_;
};

// Save's file: the project validated, refused as Validate refuses it, and the compact text of Json()
// made straight from the records, saved atomically.
void WriteCinemaDocument(const CinemaProject& project, const std::filesystem::path& path);

} // namespace kitmoor
