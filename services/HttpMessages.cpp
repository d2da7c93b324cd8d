/*
 * Keeps header fields in the order they were added, matching names without regard to ASCII case,
 * and serves a body from memory.
 */
#include "services/HttpMessages.h"

#include <algorithm>
#include <cstring>

namespace kitmoor {

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

// Fields of the same name are kept side by side; Get returns the first.
void HttpHeaders::Add(std::string name, std::string value)
{
    fields_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::Set(std::string name, std::string value)
{
    // Drops every field of that name, and must run before the name is moved from.
    Remove(name);
    Add(std::move(name), std::move(value));
}

void HttpHeaders::Remove(std::string_view name)
{
    std::erase_if(fields_, [&](const auto& field) { return SameName(field.first, name); });
}

std::optional<std::string> HttpHeaders::Get(std::string_view name) const
{
    for (const auto& [key, value] : fields_)
        if (SameName(key, name)) return value;
    return std::nullopt;
}

std::size_t MemoryBodyStream::Read(std::span<std::uint8_t> buffer, const CancellationToken& cancel)
{
    cancel.ThrowIfCancellationRequested();
    const std::size_t count = std::min(buffer.size(), bytes_.size() - offset_);
    // Skipped at the end of the body, where the pointers may be null; the caller then gets 0.
    if (count > 0) std::memcpy(buffer.data(), bytes_.data() + offset_, count);
    offset_ += count;
    return count;
}

} // namespace kitmoor
