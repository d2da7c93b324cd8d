#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace kitmoor {

// A multicast event: handlers run in the order they were added.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    // Returns a token for Remove.
    int Add(Handler handler)
    {
        handlers_.emplace_back(++lastToken_, std::move(handler));
        return lastToken_;
    }
    int operator+=(Handler handler) { return Add(std::move(handler)); }

    void Remove(int token)
    {
        std::erase_if(handlers_, [token](const auto& entry) { return entry.first == token; });
    }

    void Invoke(Args... args) const
    {
        // A copy, so a handler may add or remove handlers.
        const auto handlers = handlers_;
        for (const auto& entry : handlers) entry.second(args...);
    }

    bool Empty() const { return handlers_.empty(); }

private:
    std::vector<std::pair<int, Handler>> handlers_;
    int lastToken_ = 0;
};

} // namespace kitmoor
