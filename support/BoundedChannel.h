#pragma once

#include "support/Cancellation.h"
#include "support/Errors.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace kitmoor {

// A first-in first-out queue holding at most Capacity items, for any number of writers and
// readers. Complete ends the writing; readers still get what was queued before it.
template <class T>
class BoundedChannel {
public:
    explicit BoundedChannel(std::size_t capacity) : capacity_(capacity)
    {
        if (capacity == 0) throw InvalidArgumentError("A bounded channel needs room for at least one item.");
    }
    BoundedChannel(const BoundedChannel&) = delete;
    BoundedChannel& operator=(const BoundedChannel&) = delete;

    // False, dropping the item, when the channel is full or complete.
    bool TryWrite(T item)
    {
        {
            std::lock_guard lock(mutex_);
            if (completed_ || items_.size() == capacity_) return false;
            items_.push_back(std::move(item));
        }
        readable_.notify_one();
        return true;
    }

    // Waits for room. OperationCanceled when the token is cancelled first; InvalidOperationError
    // when the channel is or becomes complete.
    void Write(T item, const CancellationToken& token = {})
    {
        {
            std::unique_lock lock(mutex_);
            token.ThrowIfCancellationRequested();
            if (!writable_.wait(lock, token.StopToken(), [&] { return completed_ || items_.size() < capacity_; }))
                throw OperationCanceled(token.IsTimedOut());
            if (completed_) throw InvalidOperationError("The channel no longer takes items.");
            items_.push_back(std::move(item));
        }
        readable_.notify_one();
    }

    std::optional<T> TryRead()
    {
        std::optional<T> item;
        {
            std::lock_guard lock(mutex_);
            if (items_.empty()) return item;
            item.emplace(std::move(items_.front()));
            items_.pop_front();
        }
        writable_.notify_one();
        return item;
    }

    // Waits for an item; nothing once the channel is complete and empty. OperationCanceled when
    // the token is cancelled first.
    std::optional<T> Read(const CancellationToken& token = {})
    {
        std::optional<T> item;
        {
            std::unique_lock lock(mutex_);
            token.ThrowIfCancellationRequested();
            if (!readable_.wait(lock, token.StopToken(), [&] { return completed_ || !items_.empty(); }))
                throw OperationCanceled(token.IsTimedOut());
            if (items_.empty()) return item;
            item.emplace(std::move(items_.front()));
            items_.pop_front();
        }
        writable_.notify_one();
        return item;
    }

    // Further writes fail; waiting writers and readers wake. Calling it again does nothing.
    void Complete()
    {
        {
            std::lock_guard lock(mutex_);
            completed_ = true;
        }
        readable_.notify_all();
        writable_.notify_all();
    }

    std::size_t Count() const
    {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable_any readable_;
    std::condition_variable_any writable_;
    std::deque<T> items_;
    bool completed_ = false;
};

} // namespace kitmoor
