#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace kitmoor {

// A one-line notice that remembers when it was last set, so that where two notices share one line
// the newer one shows. Copies keep the stamp of what they copy; setting or clearing takes a new one.
class StampedNotice {
public:
    StampedNotice() = default;

    StampedNotice& operator=(std::string text)
    {
        text_ = std::move(text);
        stamp_ = Next();
        return *this;
    }
    StampedNotice& operator=(const char* text) { return *this = std::string(text); }

    void clear() { *this = std::string(); }
    bool empty() const { return text_.empty(); }
    const std::string& Text() const { return text_; }
    operator const std::string&() const { return text_; }

    // Set after the other one.
    bool NewerThan(const StampedNotice& other) const { return stamp_ > other.stamp_; }

private:
    // Notices are set on the game thread only.
    static std::uint64_t Next()
    {
        static std::uint64_t last = 0;
        return ++last;
    }

    std::string text_;
    std::uint64_t stamp_ = 0;
};

} // namespace kitmoor
