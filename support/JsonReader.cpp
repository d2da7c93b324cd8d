#include "support/JsonReader.h"

#include "support/Errors.h"
#include "support/JsonNumberText.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace kitmoor {

namespace {

constexpr unsigned ParseFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;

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
    for (std::size_t i = 0; i + 1 < length; ++i)
        if (static_cast<unsigned char>(text[i]) == 0xED && static_cast<unsigned char>(text[i + 1]) >= 0xA0) return true;
    return false;
}

} // namespace

class JsonTreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonTreeBuilder> {
public:
    JsonTreeBuilder(const rapidjson::MemoryStream& stream, const std::unordered_map<std::size_t, std::string>& originals)
        : stream_(stream), originals_(originals)
    {
    }

    JsonPtr TakeRoot() { return std::move(root_); }
    const std::string& Failure() const { return failure_; }

    bool Null() { return Place(JsonPtr()); }
    bool Bool(bool value) { return Place(JsonNode::Boolean(value)); }

    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        if (!originals_.empty()) {
            const auto found = originals_.find(stream_.Tell() - length);
            if (found != originals_.end()) return Place(JsonNode::NumberFromText(found->second));
        }
        JsonNode::NumberData number;
        number.Width = JsonNumberWidth::Text;
        number.Text.assign(text, length);
        number.I64 = 0;
        return Place(JsonPtr(new JsonNode(JsonNode::Data(std::move(number)))));
    }

    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        if (HasEscapedLoneSurrogate(text, length)) return Fail("a string holds an unpaired surrogate escape");
        return Place(JsonNode::String(std::string(text, length)));
    }

    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (HasEscapedLoneSurrogate(text, length)) return Fail("a member name holds an unpaired surrogate escape");
        key_.assign(text, length);
        if (stack_.back()->IndexOf(key_) >= 0) return Fail("the member name \"" + key_ + "\" appears twice in one object");
        return true;
    }

    bool StartObject() { return Open(JsonNode::Object()); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(JsonNode::Array()); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

private:
    bool Fail(std::string failure)
    {
        failure_ = std::move(failure);
        return false;
    }

    bool Place(JsonPtr node)
    {
        if (stack_.empty()) {
            root_ = std::move(node);
            return true;
        }
        JsonNode* parent = stack_.back();
        if (parent->IsObject()) parent->AppendMember(std::move(key_), std::move(node));
        else std::get<JsonNode::ArrayData>(parent->data_).Items.push_back(std::move(node));
        return true;
    }

    bool Open(JsonPtr node)
    {
        if (stack_.size() >= static_cast<std::size_t>(JsonReader::MaxDepth))
            return Fail("nesting is deeper than " + std::to_string(JsonReader::MaxDepth) + " levels");
        JsonNode* raw = node.get();
        Place(std::move(node));
        stack_.push_back(raw);
        return true;
    }

    bool Close()
    {
        stack_.pop_back();
        return true;
    }

    const rapidjson::MemoryStream& stream_;
    const std::unordered_map<std::size_t, std::string>& originals_;
    std::vector<JsonNode*> stack_;
    std::string key_;
    JsonPtr root_;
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
bool TryParse(std::string_view text, const std::unordered_map<std::size_t, std::string>& originals, std::size_t bom, bool firstAttempt,
              JsonPtr& result)
{
    rapidjson::MemoryStream stream(text.data(), text.size());
    JsonTreeBuilder builder(stream, originals);
    rapidjson::Reader reader;
    const rapidjson::ParseResult outcome = reader.Parse<ParseFlags>(stream, builder);
    if (outcome.IsError()) {
        if (outcome.Code() == rapidjson::kParseErrorNumberTooBig && firstAttempt) return false;
        const std::size_t offset = outcome.Offset() + bom;
        if (outcome.Code() == rapidjson::kParseErrorTermination && !builder.Failure().empty()) Refuse(offset, builder.Failure());
        Refuse(offset, Lowered(rapidjson::GetParseError_En(outcome.Code())));
    }
    // The stream reads a NUL byte as its end, so the reader may stop early.
    if (stream.Tell() != text.size()) Refuse(stream.Tell() + bom, "unexpected content after the document");
    result = builder.TakeRoot();
    return true;
}

} // namespace

JsonPtr JsonReader::Parse(std::string_view text)
{
    std::size_t bom = 0;
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
        bom = 3;
    }
    const std::unordered_map<std::size_t, std::string> none;
    JsonPtr result;
    if (TryParse(text, none, bom, true, result)) return result;
    std::string blanked(text);
    const auto originals = BlankHugeNumbers(blanked);
    TryParse(blanked, originals, bom, false, result);
    return result;
}

} // namespace kitmoor
