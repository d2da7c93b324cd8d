#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kitmoor {

// What a reader of JSON text hears, in document order, with the checks and refusals of
// JsonReader::Parse. Readers that need no tree (hashes, large documents) take the events straight.
class JsonEvents {
public:
    virtual ~JsonEvents() = default;

    // Every refusal is the InvalidDataError Parse gives; an exception from the events goes through
    // as it is.
    static void Read(std::string_view text, JsonEvents& events);

    // The text is read a second time (a number beyond the double range was met): everything heard
    // so far is void.
    virtual void Restart() = 0;
    virtual void Null() = 0;
    virtual void Bool(bool value) = 0;
    // The number's own text, valid JSON.
    virtual void Number(std::string_view text) = 0;
    virtual void String(std::string_view value) = 0;
    // A member name, before its value; false when the innermost open object already has it.
    virtual bool Key(std::string_view name) = 0;
    virtual void StartObject() = 0;
    virtual void EndObject() = 0;
    virtual void StartArray() = 0;
    virtual void EndArray() = 0;
};

namespace detail {

constexpr bool IsPlainByte(unsigned char c)
{
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '&' && c != '\'' && c != '+' && c != '<' && c != '>' && c != '`';
}

constexpr std::array<bool, 256> PlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < 256; ++c) plain[static_cast<std::size_t>(c)] = IsPlainByte(static_cast<unsigned char>(c));
    return plain;
}();

} // namespace detail

// The escaping rule of JsonWriter, for writers that make their own text.
struct JsonEscape {
    // The string quoted and escaped, appended.
    static void AppendString(std::string& out, std::string_view value);
    // Whether the byte is ASCII written as it is, looked up by byte: strings are written a byte at
    // a time.
    static bool IsPlain(unsigned char c) { return detail::PlainBytes[c]; }
};

} // namespace kitmoor
