// The film document read without a tree of the takes. The small parts of a document (the
// project's own members, actors without their frames, shots without their keys, segments) become a
// tree and are read by the tree readers of CinemaProject.cpp. The bulk arrays (frames, keys) go
// straight into records: an element in the form the writer gives is taken as it comes; any other
// element is built as a tree from its events and read by the tree reader, which takes it or gives
// the exact fault. Faults wait until the whole text has parsed, so a JSON refusal anywhere still
// comes first, and then come out in the tree reader's order.
#include "editor/film/CinemaDocumentText.h"

#include "support/Files.h"
#include "support/JsonNumberText.h"
#include "support/JsonTreeBuilder.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kitmoor {

namespace {

// Smaller files are read whole by the files helper.
constexpr off_t LargeDocument = 4 * 1024 * 1024;

// One value for each call a JSON parser can make, so that an event can be stored in a log and sent
// on later.
enum class Event : std::uint8_t { Null, False, True, Number, String, Key, StartObject, EndObject, StartArray, EndArray };

// EventLog keeps a text piece for exactly these events, and Replay relies on the same test to pair
// pieces with events.
bool CarriesText(Event event) { return event == Event::Number || event == Event::String || event == Event::Key; }

// False only for a member name the innermost open object already has.
bool Forward(JsonEvents& to, Event event, std::string_view text)
{
    switch (event) {
    case Event::Null: to.Null(); break;
    case Event::False: to.Bool(false); break;
    case Event::True: to.Bool(true); break;
    case Event::Number: to.Number(text); break;
    case Event::String: to.String(text); break;
    // The one event that can be refused; the others end in the true below.
    case Event::Key: return to.Key(text);
    case Event::StartObject: to.StartObject(); break;
    case Event::EndObject: to.EndObject(); break;
    case Event::StartArray: to.StartArray(); break;
    case Event::EndArray: to.EndArray(); break;
    }
    return true;
}

// The events of one bulk element taken so far, to build its tree once it leaves the writer's form.
class EventLog {
public:
    // Clearing keeps the capacity, so one log serves element after element without allocating anew
    // each time.
    void Clear()
    {
        events_.clear();
        ends_.clear();
        text_.clear();
    }
    void Add(Event event) { events_.push_back(event); }
    // The text is copied into one shared string and only its end is stored; its start is the end
    // of the piece before it.
    void Add(Event event, std::string_view text)
    {
        events_.push_back(event);
        text_.append(text);
        ends_.push_back(text_.size());
    }
    // Walks events and pieces side by side. After Number "12", StartArray, Number "7" the text is
    // "127" with ends 2 and 3, which gives back "12" and "7", and an empty piece for the array.
    void Replay(JsonEvents& to) const
    {
        std::size_t text = 0;
        std::size_t start = 0;
        for (Event event : events_) {
            std::string_view piece;
            if (CarriesText(event)) {
                piece = std::string_view(text_.data() + start, ends_[text] - start);
                start = ends_[text++];
            }
            Forward(to, event, piece); // names in the writer's form never repeat
        }
    }

private:
    std::vector<Event> events_;
    std::vector<std::size_t> ends_;
    std::string text_;
};

// The numbers of the writer's form, read as the tree reader reads them; anything else (a number
// that does not fit) is left to the tree reader.
bool FloatOf(std::string_view text, float& value)
{
    value = JsonNumberText::ToFloat(text);
    // An infinite result means the number was too large for the type; false then hands the element
    // to the tree reader.
    return !std::isinf(value);
}

bool DoubleOf(std::string_view text, double& value)
{
    value = JsonNumberText::ToDouble(text);
    return !std::isinf(value);
}

bool IntOf(std::string_view text, std::int32_t& value)
{
    // 3.0 and 1e2 may be whole numbers too, but the writer's form has plain digits, so the tree
    // reader judges them.
    if (text.find_first_of(".eE") != std::string_view::npos) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up and fit: 3000000000 is out of range for 32 bits and gives
    // false.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Three numbers of a vector, then the end of its array.
class VectorReader {
public:
    // The target is written number by number, so it must outlive the array, and a refused vector
    // may leave it half filled.
    void Begin(Vector3* target)
    {
        target_ = target;
        count_ = 0;
    }
    bool Number(std::string_view text)
    {
        float value = 0.0f;
        // A fourth number is refused here, and a missing one in End, so both leave the writer's
        // form.
        if (count_ == 3 || !FloatOf(text, value)) return false;
        (count_ == 0 ? target_->X : count_ == 1 ? target_->Y : target_->Z) = value;
        ++count_;
        return true;
    }
    bool End() const { return count_ == 3; }

private:
    Vector3* target_ = nullptr;
    int count_ = 0;
};

// One frame in the writer's form: [[state…], [[id, [p], [v]]…], [[kind, [p], gain]…]].
class FrameReader {
public:
    // Starts a new frame. The scratch arrays keep their capacity from frame to frame, while Take
    // hands out copies.
    void Begin()
    {
        at_ = At::Frame;
        state_.clear();
        shots_.clear();
        cues_.clear();
    }
    // Copies of the scratch arrays, each of its exact size.
    CinemaFrame Take() { return {state_, shots_, cues_}; }

    // Takes a number only where the form has one. The state may already have moved on when false
    // is returned; the reader is then not used again until Begin.
    bool Number(std::string_view text)
    {
        switch (at_) {
        case At::State: {
            float value = 0.0f;
            if (!FloatOf(text, value)) return false;
            state_.push_back(value);
            return true;
        }
        case At::ShotId:
            at_ = At::ShotPosition;
            return IntOf(text, shot_.Id);
        case At::CueKind: {
            std::int32_t kind = 0;
            at_ = At::CuePosition;
            if (!IntOf(text, kind)) return false;
            cue_.Kind = static_cast<FeedbackKind>(kind);
            return true;
        }
        case At::CueGain:
            at_ = At::CueEnd;
            return FloatOf(text, cue_.Gain);
        case At::Vector: return vector_.Number(text);
        default: return false;
        }
    }

    // Each state names what may come next. The frame [[1],[],[]] passes through Frame, StateOpen,
    // State, ShotsOpen, Shots, CuesOpen, Cues, FrameEnd and Done.
    bool StartArray()
    {
        switch (at_) {
        case At::Frame: at_ = At::StateOpen; return true;
        case At::StateOpen: at_ = At::State; return true;
        case At::ShotsOpen: at_ = At::Shots; return true;
        case At::Shots: at_ = At::ShotId; return true;
        case At::ShotPosition: return Vector(&shot_.Position, At::ShotVelocity);
        case At::ShotVelocity: return Vector(&shot_.Velocity, At::ShotEnd);
        case At::CuesOpen: at_ = At::Cues; return true;
        case At::Cues: at_ = At::CueKind; return true;
        case At::CuePosition: return Vector(&cue_.Position, At::CueGain);
        default: return false;
        }
    }

    bool EndArray()
    {
        switch (at_) {
        case At::State: at_ = At::ShotsOpen; return true;
        case At::Shots: at_ = At::CuesOpen; return true;
        // A shot is stored when its own array closes, which can happen only after its id, position
        // and velocity have been read. The scratch shot is then overwritten by the next one.
        case At::ShotEnd:
            shots_.push_back(shot_);
            at_ = At::Shots;
            return true;
        case At::Cues: at_ = At::FrameEnd; return true;
        case At::CueEnd:
            cues_.push_back(cue_);
            at_ = At::Cues;
            return true;
        case At::FrameEnd: at_ = At::Done; return true;
        // Closes a vector and returns to the state that Vector was given, since positions and
        // velocities share this one state.
        case At::Vector:
            if (!vector_.End()) return false;
            at_ = afterVector_;
            return true;
        default: return false;
        }
    }

private:
    enum class At : std::uint8_t {
        Frame, StateOpen, State, ShotsOpen, Shots, ShotId, ShotPosition, ShotVelocity, ShotEnd,
        CuesOpen, Cues, CueKind, CuePosition, CueGain, CueEnd, FrameEnd, Vector, Done,
    };

    // Opens a vector into target and remembers where to go on afterwards. It returns true so that
    // StartArray can pass the result straight on.
    bool Vector(Vector3* target, At after)
    {
        vector_.Begin(target);
        afterVector_ = after;
        at_ = At::Vector;
        return true;
    }

    At at_ = At::Frame;
    At afterVector_ = At::Frame;
    VectorReader vector_;
    std::vector<float> state_;
    std::vector<CinemaProjectile> shots_;
    std::vector<CinemaCue> cues_;
    CinemaProjectile shot_;
    CinemaCue cue_;
};

// One key in the writer's form: {"id": text, "at": number, "easing": text, "pose": [[p], [t], fov]}.
class KeyReader {
public:
    void Begin()
    {
        at_ = At::Open;
        // Take moves the key out, so the next element needs a fresh copy before its fields are
        // assigned.
        key_ = blank_;
    }
    CinemaKey Take() { return std::move(key_); }

    // Accepts the four names in this order only. An object that starts with "at" is valid JSON but
    // leaves the writer's form and goes to the tree reader.
    bool Key(std::string_view name)
    {
        static constexpr std::array<std::string_view, 4> names{"id", "at", "easing", "pose"};
        const At next[] = {At::Id, At::AtValue, At::Easing, At::Pose};
        // In a state that expects no name the index is -1 and the name is refused.
        const int expected = at_ == At::IdName ? 0 : at_ == At::AtName ? 1 : at_ == At::EasingName ? 2 : at_ == At::PoseName ? 3 : -1;
        if (expected < 0 || name != names[static_cast<std::size_t>(expected)]) return false;
        at_ = next[expected];
        return true;
    }
    // Serves both id and easing; no text stands for a JSON null and empties the member.
    bool Text(const std::optional<std::string_view>& text)
    {
        std::optional<std::string>* target = at_ == At::Id ? &key_.Id : at_ == At::Easing ? &key_.Easing : nullptr;
        if (target == nullptr) return false;
        // Assigning into a string that is already there can reuse its storage.
        if (!text) target->reset();
        else if (*target) (*target)->assign(*text);
        else target->emplace(*text);
        at_ = at_ == At::Id ? At::AtName : At::PoseName;
        return true;
    }
    bool Number(std::string_view text)
    {
        switch (at_) {
        case At::AtValue:
            at_ = At::EasingName;
            return DoubleOf(text, key_.At);
        case At::Fov:
            at_ = At::PoseEnd;
            return FloatOf(text, key_.Pose.Fov);
        case At::Vector: return vector_.Number(text);
        default: return false;
        }
    }
    bool StartObject()
    {
        if (at_ != At::Open) return false;
        at_ = At::IdName;
        return true;
    }
    bool EndObject()
    {
        // End is reached only after the pose has closed, so a key that lacks a member is refused
        // here and read as a tree.
        if (at_ != At::End) return false;
        at_ = At::Done;
        return true;
    }
    bool StartArray()
    {
        switch (at_) {
        case At::Pose: at_ = At::PositionOpen; return true;
        case At::PositionOpen: return Vector(&key_.Pose.Position, At::TargetOpen);
        case At::TargetOpen: return Vector(&key_.Pose.Target, At::Fov);
        default: return false;
        }
    }
    bool EndArray()
    {
        // The pose array closes after its field of view; the other arrays that can close here are
        // the two vectors, which need their three numbers.
        if (at_ == At::PoseEnd) {
            at_ = At::End;
            return true;
        }
        if (at_ != At::Vector || !vector_.End()) return false;
        at_ = afterVector_;
        return true;
    }

private:
    enum class At : std::uint8_t {
        Open, IdName, Id, AtName, AtValue, EasingName, Easing, PoseName, Pose, PositionOpen, TargetOpen, Fov,
        PoseEnd, End, Vector, Done,
    };

    bool Vector(Vector3* target, At after)
    {
        vector_.Begin(target);
        afterVector_ = after;
        at_ = At::Vector;
        return true;
    }

    // Copied rather than constructed: a new key draws a new id, which the reader overwrites anyway.
    const CinemaKey blank_;
    CinemaKey key_ = blank_;
    At at_ = At::Open;
    At afterVector_ = At::Open;
    VectorReader vector_;
};

// Routes parser events two ways. Outside a bulk array they build tree_, with roles_ holding one
// entry per open container so that actors and cameras are recognised by where they stand. Inside a
// "frames" or "keys" array, while bulk_ is not Other, they go to Unit, which reads one element at
// a time into records kept by the owner's index.
class ProjectEvents final : public CinemaDocumentEvents {
public:
    JsonPtr TakeRoot() override { return tree_.TakeRoot(); }
    // Owners must be asked for in rising order, because Find's cursor only moves forward; the same
    // holds for Keys.
    CinemaBulk<CinemaFrame>* Frames(std::size_t actor) override { return Find(frames_, framesAsked_, actor); }
    CinemaBulk<CinemaKey>* Keys(std::size_t camera) override { return Find(keys_, keysAsked_, camera); }

    std::vector<CinemaFrame>* OpenedFrames() override
    {
        // Gives the list only while a frames array is open and no element is half read; otherwise
        // null.
        return bulk_ == Role::Actor && unitDepth_ == 0 ? &current_->Items : nullptr;
    }
    std::vector<CinemaKey>* OpenedKeys() override
    {
        return bulk_ == Role::Camera && unitDepth_ == 0 ? &currentKeys_->Items : nullptr;
    }

    void Restart() override
    {
        tree_.Restart();
        roles_.clear();
        frames_.clear();
        keys_.clear();
        // The log, the element readers and slow_ need no reset here, since Unit prepares them at
        // the first event of an element.
        bulk_ = Role::Other;
        unitDepth_ = 0;
    }

    void Null() override
    {
        if (bulk_ != Role::Other) Unit(Event::Null, {});
        else tree_.Null();
    }
    void Bool(bool value) override
    {
        if (bulk_ != Role::Other) Unit(value ? Event::True : Event::False, {});
        else tree_.Bool(value);
    }
    void Number(std::string_view text) override
    {
        if (bulk_ != Role::Other) Unit(Event::Number, text);
        else tree_.Number(text);
    }
    void String(std::string_view value) override
    {
        if (bulk_ != Role::Other) Unit(Event::String, value);
        else tree_.String(value);
    }
    bool Key(std::string_view name) override
    {
        // Passes on whether the name is new in its object, which both the tree and a bulk element
        // can deny.
        if (bulk_ != Role::Other) return Unit(Event::Key, name);
        return tree_.Key(name);
    }
    void StartObject() override
    {
        if (bulk_ != Role::Other) {
            Unit(Event::StartObject, {});
            return;
        }
        // Role and index are taken before the tree opens the object, while its top is still the
        // parent and the pending key still names this member.
        const Role role = Opening(true);
        const JsonNode* parent = tree_.Top();
        // The parent's count before insertion is the place this object will have: the third entry
        // of "actors" gets index 2.
        const std::size_t index = parent != nullptr && parent->IsArray() ? parent->Count() : 0;
        tree_.StartObject();
        roles_.push_back({role, index});
    }
    void EndObject() override
    {
        if (bulk_ != Role::Other) {
            Unit(Event::EndObject, {});
            return;
        }
        tree_.EndObject();
        roles_.pop_back();
    }
    void StartArray() override
    {
        if (bulk_ != Role::Other) {
            Unit(Event::StartArray, {});
            return;
        }
        const Role parent = roles_.empty() ? Role::Other : roles_.back().Kind;
        // Only an array is taken as bulk. A "frames" member that is null or an object goes into
        // the tree like other members.
        if ((parent == Role::Actor && tree_.PendingKey() == "frames") ||
            (parent == Role::Camera && tree_.PendingKey() == "keys")) {
            // The tree keeps an empty array in its place, so the readers see the member as it is.
            const std::size_t owner = roles_.back().Index;
            tree_.Place(JsonNode::Array());
            // No role is pushed for the bulk array, which is why its closing bracket in EndArray
            // pops none.
            bulk_ = parent;
            if (parent == Role::Actor) current_ = &Slot(frames_, owner);
            else currentKeys_ = &Slot(keys_, owner);
            return;
        }
        const Role role = Opening(false);
        tree_.StartArray();
        roles_.push_back({role, 0});
    }
    void EndArray() override
    {
        if (bulk_ != Role::Other) {
            // At depth 0 no element is open, so this bracket closes the bulk array itself and
            // events go to the tree again.
            if (unitDepth_ == 0) bulk_ = Role::Other;
            else Unit(Event::EndArray, {});
            return;
        }
        tree_.EndArray();
        roles_.pop_back();
    }

private:
    enum class Role : std::uint8_t { Other, Root, Actors, Actor, Cameras, Camera };
    struct Open {
        Role Kind;
        std::size_t Index; // of an actor or camera in its array
    };

    // The bulks are kept in the order of their owners, so each is found where the last one was.
    template <class Record>
    static CinemaBulk<Record>* Find(std::vector<std::pair<std::size_t, CinemaBulk<Record>>>& bulks, std::size_t& cursor,
                              std::size_t index)
    {
        while (cursor < bulks.size() && bulks[cursor].first < index) ++cursor;
        // Null means that this owner had no bulk array; an empty array still gives a bulk, with no
        // items.
        return cursor < bulks.size() && bulks[cursor].first == index ? &bulks[cursor].second : nullptr;
    }
    template <class Record>
    static CinemaBulk<Record>& Slot(std::vector<std::pair<std::size_t, CinemaBulk<Record>>>& bulks, std::size_t index)
    {
        // Growing the vector can move earlier bulks. That is why only the newest one is held by
        // pointer, and the pointer is set anew for each array.
        bulks.emplace_back(index, CinemaBulk<Record>{});
        return bulks.back().second;
    }

    // The role of a container about to open, from where it opens.
    Role Opening(bool object) const
    {
        // Only an object at the very top is a project root; a document that is an array gets no
        // roles, so nothing in it is read as bulk.
        if (roles_.empty()) return tree_.Depth() == 0 && object ? Role::Root : Role::Other;
        const Role parent = roles_.back().Kind;
        if (parent == Role::Root && !object && tree_.PendingKey() == "actors") return Role::Actors;
        if (parent == Role::Root && !object && tree_.PendingKey() == "cameras") return Role::Cameras;
        if (parent == Role::Actors && object) return Role::Actor;
        if (parent == Role::Cameras && object) return Role::Camera;
        return Role::Other;
    }
    // One event of a bulk element; false only for a member name the element already has.
    bool Unit(Event event, std::string_view text)
    {
        const bool frames = bulk_ == Role::Actor;
        // Depth 0 before the event is counted means that a new element begins, so whatever the
        // last one left is dropped.
        if (unitDepth_ == 0) {
            log_.Clear();
            slow_ = false;
            if (frames) frame_.Begin();
            else key_.Begin();
        }
        // Counted before the event is read, so the closing bracket brings the depth back to 0 and
        // finishes the element below. The frame [[1],[],[]] runs through 1, 2, 2, 1, 2, 1, 2, 1,
        // 0, and a bare number in the array starts and finishes in one call.
        if (event == Event::StartObject || event == Event::StartArray) ++unitDepth_;
        if (event == Event::EndObject || event == Event::EndArray) --unitDepth_;
        bool unique = true;
        if (!slow_) {
            // Only accepted events are logged, so the log holds exactly what came before the one
            // that is refused.
            if (frames ? TakeFrameEvent(event, text) : TakeKeyEvent(event, text)) {
                if (CarriesText(event)) log_.Add(event, text);
                else log_.Add(event);
            } else {
                // The element has left the writer's form: the tree is caught up from the log, then
                // given the refused event, which the log lacks. The rest of the element goes
                // straight to the tree.
                slow_ = true;
                element_.Restart();
                log_.Replay(element_);
                unique = Forward(element_, event, text);
            }
        } else {
            unique = Forward(element_, event, text);
        }
        if (unitDepth_ == 0) Finish(frames);
        return unique;
    }

    bool TakeFrameEvent(Event event, std::string_view text)
    {
        // A frame in the writer's form has only numbers and arrays; a string, null, boolean or
        // object sends it to the tree reader.
        switch (event) {
        case Event::Number: return frame_.Number(text);
        case Event::StartArray: return frame_.StartArray();
        case Event::EndArray: return frame_.EndArray();
        default: return false;
        }
    }

    // Null and string share Text because id and easing may each be either; a boolean fits nowhere
    // in a key.
    bool TakeKeyEvent(Event event, std::string_view text)
    {
        switch (event) {
        case Event::Null: return key_.Text(std::nullopt);
        case Event::String: return key_.Text(text);
        case Event::Number: return key_.Number(text);
        case Event::Key: return key_.Key(text);
        case Event::StartObject: return key_.StartObject();
        case Event::EndObject: return key_.EndObject();
        case Event::StartArray: return key_.StartArray();
        case Event::EndArray: return key_.EndArray();
        default: return false;
        }
    }

    // Elements after the first fault are parsed but not kept.
    void Finish(bool frames)
    {
        // The reading is passed as a function, so Keep can skip it altogether once the bulk has a
        // fault.
        if (frames) Keep(*current_, [&] { return slow_ ? ReadCinemaFrame(element_.TakeRoot().get()) : frame_.Take(); });
        else Keep(*currentKeys_, [&] { return slow_ ? ReadCinemaKey(element_.TakeRoot().get(), blank_) : key_.Take(); });
    }

    template <class Record, class Read>
    static void Keep(CinemaBulk<Record>& bulk, Read read)
    {
        // The first fault of a bulk stands. Later elements still pass through Unit, so the parser
        // sees the whole text.
        if (bulk.Fault) return;
        try {
            bulk.Items.push_back(read());
        } catch (const std::bad_alloc&) {
            // Running out of memory is no fault of the document, so it is not stored but stops the
            // parse at once.
            throw;
        } catch (...) {
            // Held as an exception pointer, which keeps the original type and message for when it
            // is raised later.
            bulk.Fault = std::current_exception();
        }
    }

    JsonTreeBuilder tree_;
    std::vector<Open> roles_;
    std::vector<std::pair<std::size_t, CinemaBulk<CinemaFrame>>> frames_;
    std::vector<std::pair<std::size_t, CinemaBulk<CinemaKey>>> keys_;
    // Where the last search in frames_ stopped; it makes a pass over all actors one walk along the
    // list.
    std::size_t framesAsked_ = 0;
    std::size_t keysAsked_ = 0;
    Role bulk_ = Role::Other;
    // Means something only while bulk_ is Actor, as currentKeys_ does only while it is Camera.
    CinemaBulk<CinemaFrame>* current_ = nullptr;
    CinemaBulk<CinemaKey>* currentKeys_ = nullptr;
    int unitDepth_ = 0;
    bool slow_ = false;
    EventLog log_;
    // Apart from tree_, so that an element can be built and read while the document's own tree
    // stays open around it.
    JsonTreeBuilder element_;
    FrameReader frame_;
    KeyReader key_;
    const CinemaKey blank_;
};

} // namespace

std::unique_ptr<CinemaDocumentEvents> CinemaDocumentEvents::Make() { return std::make_unique<ProjectEvents>(); }

// bytes_ is a view into whichever buffer was filled, small_ or large_. A file that TryLarge turns
// down, even one it could not open, is read by the files helper instead.
CinemaDocumentBytes::CinemaDocumentBytes(const std::filesystem::path& path)
{
    if (TryLarge(path)) return;
    small_ = Files::ReadAllBytes(path);
    bytes_ = {reinterpret_cast<const char*>(small_.data()), small_.size()};
}

// Returns true only when bytes_ covers the complete file; in the other cases that return, large_
// holds nothing.
bool CinemaDocumentBytes::TryLarge(const std::filesystem::path& path)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    struct stat info {};
    bool whole = false;
    // Only a regular file has a size to plan a buffer by, so a pipe is left to the files helper.
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= LargeDocument) {
        const auto size = static_cast<std::size_t>(info.st_size);
        // One byte more than the size, so a file that grew is seen.
        try {
            large_ = std::make_unique<CinemaScratchBuffer>(size + 1);
        } catch (const std::bad_alloc&) {
            ::close(file);
            throw;
        }
        std::size_t got = 0;
        // One read may return less than was asked for, so reading goes on to the end of the file;
        // a call interrupted by a signal is repeated.
        for (;;) {
            const ssize_t n = ::read(file, large_->Data() + got, size + 1 - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // The end must come exactly at the size first seen. Of 5,000,000 bytes, 5,000,001
                // are asked for: a file that shrank ends early, and a failed read has n below 0.
                whole = n == 0 && got == size;
                break;
            }
            got += static_cast<std::size_t>(n);
            // The extra byte was filled, so the file grew while it was read and this copy is not
            // used.
            if (got > size) break;
        }
        // The view leaves out the spare byte at the end of the buffer.
        if (whole) bytes_ = {large_->Data(), size};
        else large_.reset();
    }
    ::close(file);
    return whole;
}

} // namespace kitmoor
