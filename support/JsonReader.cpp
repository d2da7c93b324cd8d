#include "support/JsonReader.h"

#include "support/Errors.h"
#include "support/JsonEvents.h"
#include "support/JsonNumberText.h"
#include "support/JsonTreeBuilder.h"
#include "support/Text.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstring>
#include <string>
#include <unordered_map>

namespace kitmoor {

namespace {

constexpr unsigned ParseFlags = rapidjson::kParseNumbersAsStringsFlag;
// The reader checks UTF-8 a byte at a time; text known to be valid needs no such check, and only
// other text gets it, for the reader's own refusal.
constexpr unsigned CheckedParseFlags = ParseFlags | rapidjson::kParseValidateEncodingFlag;

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// The reader refuses numbers beyond the double range outright, though they are valid JSON (they
// read as infinities). Such a number is blanked to "0" and spaces of the same length, so every
// offset stays put, and its text is put back when the reader hands the stand-in over.
bool BeyondReaderRange(std::string_view number)
{
    std::size_t i = number[0] == '-' ? 1 : 0;
    std::size_t integerDigits = 0;
    while (i < number.size() && number[i] >= '0' && number[i] <= '9') ++i, ++integerDigits;
    if (integerDigits > 300) return true;
    const auto e = number.find_first_of("eE", i);
    if (e == std::string_view::npos || (e + 1 < number.size() && number[e + 1] == '-')) return false;
    long exponent = 0;
    for (std::size_t j = e + 1; j < number.size(); ++j)
        if (number[j] >= '0' && number[j] <= '9' && (exponent = exponent * 10 + (number[j] - '0')) > 300) return true;
    return false;
}

std::unordered_map<std::size_t, std::string> BlankHugeNumbers(std::string& text)
{
    std::unordered_map<std::size_t, std::string> originals;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (!(c == '-' || (c >= '0' && c <= '9'))) continue;
        std::size_t end = i;
        while (end < text.size() && IsNumberChar(text[end])) ++end;
        const std::string_view number(text.data() + i, end - i);
        if (JsonNumberText::IsValid(number) && BeyondReaderRange(number)) {
            originals.emplace(i, std::string(number));
            text.replace(i, end - i, std::string(end - i, ' '));
            text[i] = '0';
        }
        i = end - 1;
    }
    return originals;
}

bool HasEscapedLoneSurrogate(const char* text, std::size_t length)
{
    // Input bytes are checked as UTF-8, so a surrogate can only come from a \u escape.
    const char* end = text + length;
    for (const char* at = text; (at = static_cast<const char*>(std::memchr(at, 0xED, static_cast<std::size_t>(end - at)))); ++at)
        if (at + 1 < end && static_cast<unsigned char>(at[1]) >= 0xA0) return true;
    return false;
}

} // namespace

// RapidJSON's events with the checks it does not make itself, handed on to the reader's events.
class CheckedHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CheckedHandler> {
public:
    CheckedHandler(const rapidjson::MemoryStream& stream, const std::unordered_map<std::size_t, std::string>& originals,
                   JsonEvents& events)
        : stream_(stream), originals_(originals), events_(events)
    {
    }

    const std::string& Failure() const { return failure_; }

    bool Null()
    {
        events_.Null();
        return true;
    }
    bool Bool(bool value)
    {
        events_.Bool(value);
        return true;
    }

    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        if (!originals_.empty()) {
            const auto found = originals_.find(stream_.Tell() - length);
            if (found != originals_.end()) {
                events_.Number(found->second);
                return true;
            }
        }
        events_.Number(std::string_view(text, length));
        return true;
    }

    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        if (HasEscapedLoneSurrogate(text, length)) return Fail("a string holds an unpaired surrogate escape");
        events_.String(std::string_view(text, length));
        return true;
    }

    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (HasEscapedLoneSurrogate(text, length)) return Fail("a member name holds an unpaired surrogate escape");
        const std::string_view name(text, length);
        if (!events_.Key(name)) return Fail("the member name \"" + std::string(name) + "\" appears twice in one object");
        return true;
    }

    bool StartObject() { return Open(&JsonEvents::StartObject); }
    bool EndObject(rapidjson::SizeType) { return Close(&JsonEvents::EndObject); }
    bool StartArray() { return Open(&JsonEvents::StartArray); }
    bool EndArray(rapidjson::SizeType) { return Close(&JsonEvents::EndArray); }

private:
    bool Fail(std::string failure)
    {
        failure_ = std::move(failure);
        return false;
    }

    bool Open(void (JsonEvents::*start)())
    {
        if (depth_ >= JsonReader::MaxDepth) return Fail("nesting is deeper than " + std::to_string(JsonReader::MaxDepth) + " levels");
        ++depth_;
        (events_.*start)();
        return true;
    }

    bool Close(void (JsonEvents::*end)())
    {
        --depth_;
        (events_.*end)();
        return true;
    }

    const rapidjson::MemoryStream& stream_;
    const std::unordered_map<std::size_t, std::string>& originals_;
    JsonEvents& events_;
    int depth_ = 0;
    std::string failure_;
};

namespace {

[[noreturn]] void Refuse(std::size_t offset, const std::string& why)
{
    throw InvalidDataError("Invalid JSON at byte " + std::to_string(offset) + ": " + why + ".");
}

std::string Lowered(const char* message)
{
    std::string text = message;
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// One attempt; false when the reader gave up on a number too large for it and a retry may help.
bool TryRead(std::string_view text, const std::unordered_map<std::size_t, std::string>& originals, std::size_t bom, bool firstAttempt,
             JsonEvents& events)
{
    rapidjson::MemoryStream stream(text.data(), text.size());
    CheckedHandler handler(stream, originals, events);
    rapidjson::Reader reader;
    const rapidjson::ParseResult outcome =
        Text::IsValidUtf8(text) ? reader.Parse<ParseFlags>(stream, handler) : reader.Parse<CheckedParseFlags>(stream, handler);
    if (outcome.IsError()) {
        if (outcome.Code() == rapidjson::kParseErrorNumberTooBig && firstAttempt) return false;
        const std::size_t offset = outcome.Offset() + bom;
        if (outcome.Code() == rapidjson::kParseErrorTermination && !handler.Failure().empty()) Refuse(offset, handler.Failure());
        Refuse(offset, Lowered(rapidjson::GetParseError_En(outcome.Code())));
    }
    // The stream reads a NUL byte as its end, so the reader may stop early.
    if (stream.Tell() != text.size()) Refuse(stream.Tell() + bom, "unexpected content after the document");
    return true;
}

} // namespace

void JsonEvents::Read(std::string_view text, JsonEvents& events)
{
    std::size_t bom = 0;
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
        bom = 3;
    }
    const std::unordered_map<std::size_t, std::string> none;
    if (TryRead(text, none, bom, true, events)) return;
    events.Restart();
    std::string blanked(text);
    const auto originals = BlankHugeNumbers(blanked);
    TryRead(blanked, originals, bom, false, events);
}

JsonPtr JsonReader::Parse(std::string_view text)
{
    JsonTreeBuilder builder;
    JsonEvents::Read(text, builder);
    return builder.TakeRoot();
}

} // namespace kitmoor
