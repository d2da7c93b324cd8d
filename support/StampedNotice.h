#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kitmoor {

// A one-line notice that remembers when it was last set, so that where two notices share one line
// the newer one shows, and a screen's line tells whether it changed since a moment. Copies keep the
// stamp of what they copy; setting or clearing takes a new one. One notice is set by one thread at a
// time; the stamps of all of them come from one sequence, whichever thread sets them.
class StampedNotice {
public:
    StampedNotice() = default;
    explicit StampedNotice(std::string text) { *this = std::move(text); }

    StampedNotice& operator=(std::string text)
    {
        text_ = std::move(text);
        stamp_ = Next();
        return *this;
    }
    StampedNotice& operator=(const char* text) { return *this = std::string(text); }
    StampedNotice& operator=(std::string_view text) { return *this = std::string(text); }

    void clear() { *this = std::string(); }
    bool empty() const { return text_.empty(); }
    const std::string& Text() const { return text_; }
    operator const std::string&() const { return text_; }
    bool operator==(std::string_view text) const { return text_ == text; }
    // Writes the text, so that a stream (a failed check's message among them) reads a notice.
    template <class Stream>
    friend Stream& operator<<(Stream& out, const StampedNotice& notice)
    {
        out << notice.text_;
        return out;
    }

    // Set after the other one.
    bool NewerThan(const StampedNotice& other) const { return stamp_ > other.stamp_; }

    // An empty notice stamped now: a moment that any notice set later is newer than.
    static StampedNotice Mark()
    {
        StampedNotice mark;
        mark.clear();
        return mark;
    }

private:
    static std::uint64_t Next()
    {
        static std::atomic<std::uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    std::string text_;
    std::uint64_t stamp_ = 0;
};

} // namespace kitmoor
