#include "shared/catalog/CanonicalJson.h"

#include "support/Errors.h"
#include "support/JsonEvents.h"
#include "support/JsonReader.h"
#include "support/Sha256.h"
#include "support/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

__extension__ typedef unsigned __int128 UInt128;

constexpr int MaxScale = 28;
constexpr UInt128 MaxCoefficient = (UInt128(1) << 96) - 1;

// A number as sign, significant digits and the exponent P for which the value is 0.digits × 10^P.
// Only the first digits are kept; a rounding decision needs no more than whether any non-zero
// digit follows them.
struct DecimalText {
    static constexpr int Kept = 40;
    bool Negative = false;
    char Digits[Kept];
    int Count = 0;             // kept significant digits, no trailing zeros
    bool MoreNonZero = false;  // a non-zero digit beyond the kept ones
    std::int64_t Exponent = 0;
};

std::optional<DecimalText> Split(std::string_view text)
{
    DecimalText result;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) result.Negative = text[i++] == '-';
    std::int64_t significant = 0; // significant digits seen, kept or not
    std::int64_t integerDigits = 0, leadingFractionZeros = 0;
    bool point = false, any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (significant == 0 && c == '0') {
                if (point) ++leadingFractionZeros;
                continue;
            }
            if (!point) ++integerDigits;
            if (significant < DecimalText::Kept) result.Digits[significant] = c;
            else if (c != '0') result.MoreNonZero = true;
            ++significant;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        if (i >= text.size()) return std::nullopt;
        for (; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;
    result.Count = static_cast<int>(std::min<std::int64_t>(significant, DecimalText::Kept));
    while (result.Count > 0 && result.Digits[result.Count - 1] == '0') --result.Count;
    if (result.Count == 0 && !result.MoreNonZero) return result; // zero
    result.Exponent = (integerDigits > 0 ? integerDigits : -leadingFractionZeros) + exponent;
    return result;
}

// The value times 10^scale, rounded to the nearest integer with ties to even; nullopt when it
// needs more than 96 bits.
std::optional<UInt128> Coefficient(const DecimalText& value, int scale)
{
    const std::int64_t whole = value.Exponent + scale; // digits before the point after scaling
    if (whole > 29) return std::nullopt;
    if (whole < 0) return UInt128(0);
    UInt128 c = 0;
    for (std::int64_t k = 0; k < whole; ++k) c = c * 10 + (k < value.Count ? value.Digits[k] - '0' : 0);
    if (whole < value.Count || (whole == value.Count && value.MoreNonZero)) {
        const char next = whole < value.Count ? value.Digits[whole] : '0';
        const bool more = whole + 1 < value.Count || value.MoreNonZero;
        if (next > '5' || (next == '5' && (more || (c & 1) != 0))) ++c;
    }
    if (c > MaxCoefficient) return std::nullopt;
    return c;
}

std::string ToDigits(UInt128 value)
{
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// Significant digits (no trailing zeros) and P as above, in the general form.
void AppendFormat(std::string& out, bool negative, std::string_view digits, std::int64_t exponent)
{
    if (digits.empty()) {
        out += '0';
        return;
    }
    if (negative) out += '-';
    const auto n = static_cast<std::int64_t>(digits.size());
    if (exponent - 1 <= -5) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits.substr(1));
        }
        out += "E-";
        const std::int64_t e = 1 - exponent;
        if (e < 10) out += '0';
        char buffer[24];
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, e).ptr);
    } else if (exponent <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent), '0');
        out.append(digits);
    } else if (exponent >= n) {
        out.append(digits);
        out.append(static_cast<std::size_t>(exponent - n), '0');
    } else {
        out.append(digits.substr(0, static_cast<std::size_t>(exponent)));
        out += '.';
        out.append(digits.substr(static_cast<std::size_t>(exponent)));
    }
}

// Appends the general form of the nearest decimal; false, appending nothing, when the magnitude is
// beyond it.
bool AppendGeneralForm(std::string& out, std::string_view text)
{
    const auto value = Split(text);
    if (!value) return false;
    if (value->Count == 0 && !value->MoreNonZero) {
        out += '0';
        return true;
    }
    // Exact when the digits need a scale of at most 28 and a coefficient of at most 28 digits.
    const std::int64_t n = value->Count;
    if (!value->MoreNonZero && n - value->Exponent <= MaxScale && std::max(n, value->Exponent) <= 28) {
        AppendFormat(out, value->Negative, std::string_view(value->Digits, static_cast<std::size_t>(n)), value->Exponent);
        return true;
    }
    for (int scale = MaxScale; scale >= 0; --scale) {
        const auto c = Coefficient(*value, scale);
        if (!c) continue;
        if (*c == 0) {
            out += '0';
            return true;
        }
        std::string digits = ToDigits(*c);
        const auto exponent = static_cast<std::int64_t>(digits.size()) - scale;
        while (digits.back() == '0') digits.pop_back();
        AppendFormat(out, value->Negative, digits, exponent);
        return true;
    }
    return false;
}

// Whether the text is its own general form: no exponent, no zero ending a fraction, no zero
// integer without a fraction but "0", fewer than four zeros after "0.", and few enough digits to
// be exact.
bool IsGeneralForm(std::string_view text)
{
    std::size_t i = text.starts_with('-') ? 1 : 0;
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    const std::size_t integer = i - start;
    if (integer == 0 || (integer > 1 && text[start] == '0')) return false;
    if (i == text.size()) return integer <= 28 && (text[start] != '0' || text == "0");
    if (text[i] != '.') return false;
    const std::size_t point = i++;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i != text.size() || i == point + 1 || text.back() == '0' || i - start - 1 > 28) return false;
    if (text[start] != '0') return true;
    const std::size_t nonZero = text.find_first_not_of('0', point + 1);
    return nonZero - point - 1 < 4;
}

void AppendNumber(std::string& out, std::string_view text)
{
    if (IsGeneralForm(text)) out.append(text);
    else if (!AppendGeneralForm(out, text)) out.append(text);
}

// Canonical text as it is made, handed to SHA-256 in pieces when it is hashed.
class Output {
public:
    explicit Output(bool hashed) : hashed_(hashed) {}

    std::string& Text() { return text_; }
    // The text so far is final: a long enough piece goes to the hash.
    void Settle()
    {
        if (hashed_ && text_.size() >= Piece) Spill();
    }
    std::string Finish()
    {
        if (!hashed_) return std::move(text_);
        Spill();
        return sha_.Final();
    }
    bool Hashed() const { return hashed_; }
    // A piece of final text straight to the hash, after what was spilled before.
    void Hash(std::string_view piece) { sha_.Update(piece); }
    // Everything so far is void.
    void Restart()
    {
        text_.clear();
        sha_.FinalBytes();
    }

private:
    static constexpr std::size_t Piece = 256 * 1024;

    void Spill()
    {
        sha_.Update(text_);
        text_.clear();
    }

    bool hashed_;
    std::string text_;
    Sha256 sha_;
};

void WriteTree(Output& output, const JsonNode* node, CanonicalJson::Omit omit)
{
    std::string& out = output.Text();
    if (!node) {
        out += "null";
        return;
    }
    switch (node->Kind()) {
    case JsonKind::Object: {
        std::vector<const JsonMember*> members;
        members.reserve(node->Count());
        for (const auto& member : node->Members())
            if (!omit || !omit(member.Name, member.Value == nullptr)) members.push_back(&member);
        std::sort(members.begin(), members.end(),
                  [](const JsonMember* a, const JsonMember* b) { return Text::LessOrdinal(a->Name, b->Name); });
        out += '{';
        bool first = true;
        for (const auto* member : members) {
            if (!first) out += ',';
            first = false;
            JsonEscape::AppendString(out, member->Name);
            out += ':';
            WriteTree(output, member->Value.get(), nullptr);
            output.Settle();
        }
        out += '}';
        return;
    }
    case JsonKind::Array: {
        out += '[';
        bool first = true;
        for (const auto& item : node->Items()) {
            if (!first) out += ',';
            first = false;
            WriteTree(output, item.get(), nullptr);
            output.Settle();
        }
        out += ']';
        return;
    }
    // A non-finite program number has no text: it fails here as the writer fails on it.
    case JsonKind::Number: AppendNumber(out, node->NumberText()); return;
    case JsonKind::String: JsonEscape::AppendString(out, node->GetString()); return;
    case JsonKind::Boolean: out += node->GetBoolean() ? "true" : "false"; return;
    }
}

// A member name the innermost object already has.
struct SeenTwice {};

// The canonical text from reader events. Members are written as they come and an object's members
// put in order in place when it ends, unless they came in order; text outside every object is
// final as soon as it is written.
class TextForm final : public JsonEvents {
public:
    TextForm(Output& output, CanonicalJson::Omit omit) : output_(output), omit_(omit) {}

    void Restart() override
    {
        output_.Restart();
        frames_.clear();
        members_.clear();
        names_.clear();
        objects_ = 0;
    }
    void Null() override
    {
        BeforeValue();
        output_.Text() += "null";
        AfterValue();
    }
    void Bool(bool value) override
    {
        BeforeValue();
        output_.Text() += value ? "true" : "false";
        AfterValue();
    }
    void Number(std::string_view text) override
    {
        BeforeValue();
        AppendNumber(output_.Text(), text);
        AfterValue();
    }
    void String(std::string_view value) override
    {
        BeforeValue();
        JsonEscape::AppendString(output_.Text(), value);
        AfterValue();
    }
    // A name seen twice is found when its object is put in order.
    bool Key(std::string_view name) override
    {
        Frame& frame = frames_.back();
        std::string& out = output_.Text();
        const bool ascii = IsAscii(name);
        if (frame.Count != 0) {
            out += ',';
            if (frame.Sorted && !Less(members_.back(), ascii, name)) frame.Sorted = false;
        }
        ++frame.Count;
        members_.push_back({names_.size(), name.size(), out.size(), ascii});
        names_.append(name);
        JsonEscape::AppendString(out, name);
        out += ':';
        return true;
    }
    void StartObject() override
    {
        BeforeValue();
        output_.Text() += '{';
        frames_.push_back({true, true, 0, members_.size(), names_.size(), output_.Text().size()});
        ++objects_;
    }
    void EndObject() override
    {
        Frame& frame = frames_.back();
        const bool root = frames_.size() == 1;
        std::string& out = output_.Text();
        if (root && output_.Hashed()) {
            // The root's members go to the hash in order from where they were written, uncopied.
            output_.Hash(std::string_view(out).substr(0, frame.Start));
            InOrder(frame, std::string_view(out).substr(frame.Start), omit_, [this](std::string_view piece) { output_.Hash(piece); });
            out.clear();
        } else if (!frame.Sorted || (root && omit_)) {
            scratch_.assign(out, frame.Start);
            out.resize(frame.Start);
            InOrder(frame, scratch_, root ? omit_ : nullptr, [&out](std::string_view piece) { out.append(piece); });
        }
        out += '}';
        members_.resize(frame.FirstMember);
        names_.resize(frame.FirstName);
        frames_.pop_back();
        --objects_;
        AfterValue();
    }
    void StartArray() override
    {
        BeforeValue();
        output_.Text() += '[';
        frames_.push_back({false, true, 0, 0, 0, 0});
    }
    void EndArray() override
    {
        output_.Text() += ']';
        frames_.pop_back();
        AfterValue();
    }

private:
    struct Member {
        std::size_t Name, NameSize; // in names_
        std::size_t Start;          // of the written member in the text
        bool Ascii;
    };
    struct Frame {
        bool Object;
        bool Sorted;
        std::size_t Count;
        std::size_t FirstMember, FirstName, Start; // objects only; the text starts after the brace
    };

    static bool IsAscii(std::string_view name)
    {
        return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    std::string_view NameOf(const Member& member) const { return std::string_view(names_).substr(member.Name, member.NameSize); }

    // Ordinal order; ASCII names, the most, compare as bytes.
    bool Less(const Member& a, bool ascii, std::string_view name) const
    {
        return a.Ascii && ascii ? NameOf(a) < name : Text::LessOrdinal(NameOf(a), name);
    }

    void BeforeValue()
    {
        if (frames_.empty()) return;
        Frame& frame = frames_.back();
        if (frame.Object) return; // the name wrote what comes before
        if (frame.Count++ != 0) output_.Text() += ',';
    }

    void AfterValue()
    {
        if (objects_ == 0) output_.Settle();
    }

    // The members of the innermost object in order, as pieces of its text (what follows its brace)
    // with the commas between them; the omitted ones left out.
    template <typename Emit> void InOrder(const Frame& frame, std::string_view text, CanonicalJson::Omit omit, Emit emit)
    {
        const std::size_t first = frame.FirstMember;
        order_.resize(members_.size() - first);
        for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = first + i;
        if (!frame.Sorted) {
            std::sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) {
                return Less(members_[a], members_[b].Ascii, NameOf(members_[b]));
            });
            for (std::size_t i = 1; i < order_.size(); ++i)
                if (NameOf(members_[order_[i - 1]]) == NameOf(members_[order_[i]])) throw SeenTwice();
        }
        bool written = false;
        for (const std::size_t index : order_) {
            const std::size_t begin = members_[index].Start - frame.Start;
            const std::size_t end = index + 1 < members_.size() ? members_[index + 1].Start - 1 - frame.Start : text.size();
            const std::string_view piece = text.substr(begin, end - begin);
            // An escaped name holds no colon, so the first one ends it.
            if (omit && omit(NameOf(members_[index]), piece.substr(piece.find(':') + 1) == "null")) continue;
            if (written) emit(",");
            written = true;
            emit(piece);
        }
    }

    Output& output_;
    CanonicalJson::Omit omit_;
    std::vector<Frame> frames_;
    std::vector<Member> members_;
    std::string names_;
    std::size_t objects_ = 0;
    std::string scratch_;
    std::vector<std::size_t> order_;
};

std::string FromJson(std::string_view json, bool hashed, CanonicalJson::Omit omit)
{
    try {
        Output output(hashed);
        output.Text().reserve(json.size());
        TextForm form(output, omit);
        JsonEvents::Read(json, form);
        return output.Finish();
    } catch (const SeenTwice&) {
    } catch (const InvalidDataError&) {
    }
    // The refusal is the reader's, which finds a name seen twice where it stands: as a name
    // seen twice is found late here, another refusal may have come first.
    JsonReader::Parse(json);
    throw InvalidOperationError("The JSON text was refused on one reading and accepted on the other.");
}

} // namespace

JsonPtr CanonicalJson::Form(const JsonNode* node)
{
    if (!node) return nullptr;
    switch (node->Kind()) {
    case JsonKind::Object: {
        std::vector<const JsonMember*> members;
        members.reserve(node->Count());
        for (const auto& member : node->Members()) members.push_back(&member);
        std::sort(members.begin(), members.end(),
                  [](const JsonMember* a, const JsonMember* b) { return Text::LessOrdinal(a->Name, b->Name); });
        JsonPtr result = JsonNode::Object();
        for (const auto* member : members) result->Add(member->Name, Form(member->Value.get()));
        return result;
    }
    case JsonKind::Array: {
        JsonPtr result = JsonNode::Array();
        for (const auto& item : node->Items()) result->Push(Form(item.get()));
        return result;
    }
    case JsonKind::Number: {
        if (node->IsNonFiniteNumber()) return node->Clone();
        std::string general;
        return AppendGeneralForm(general, node->NumberText()) ? JsonNode::NumberFromText(std::move(general)) : node->Clone();
    }
    case JsonKind::String:
    case JsonKind::Boolean: break;
    }
    return node->Clone();
}

std::string CanonicalJson::Text(const JsonNode* node)
{
    Output output(false);
    WriteTree(output, node, nullptr);
    return output.Finish();
}

std::string CanonicalJson::Hash(const JsonNode* node, Omit omit)
{
    Output output(true);
    WriteTree(output, node, node && node->IsObject() ? omit : nullptr);
    return output.Finish();
}

std::string CanonicalJson::TextOfJson(std::string_view json) { return FromJson(json, false, nullptr); }

std::string CanonicalJson::HashOfJson(std::string_view json, Omit omit) { return FromJson(json, true, omit); }

} // namespace kitmoor
