#include "shared/catalog/CanonicalJson.h"

#include "support/Errors.h"
#include "support/JsonEvents.h"
#include "support/JsonReader.h"
#include "support/Sha256.h"
#include "support/Text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// Whether a number written without an exponent, as its sign, integer digits and fraction digits
// (with or without a point), is its own general form: no zero ending a fraction, no zero integer
// without a fraction but "0", fewer than four zeros after "0.", and few enough digits to be exact.
bool IsGeneralForm(bool negative, std::string_view integer, bool point, std::string_view fraction)
{
    if (integer.empty() || (integer.size() > 1 && integer[0] == '0')) return false;
    if (!point) return integer.size() <= 28 && (integer[0] != '0' || !negative);
    if (fraction.empty() || fraction.back() == '0' || integer.size() + fraction.size() > 28) return false;
    return integer[0] != '0' || fraction.find_first_not_of('0') < 4;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsGeneralForm(std::string_view text)
{
    const bool negative = text.starts_with('-');
    std::size_t i = negative ? 1 : 0;
    const std::size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    const std::string_view integer = text.substr(start, i - start);
    if (i == text.size()) return IsGeneralForm(negative, integer, false, {});
    if (text[i] != '.') return false;
    const std::size_t fraction = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i == text.size() && IsGeneralForm(negative, integer, true, text.substr(fraction));
}

void AppendNumber(std::string& out, std::string_view text)
{
    if (IsGeneralForm(text)) out.append(text);
    else if (!AppendGeneralForm(out, text)) out.append(text);
}

// Canonical text as it is made, handed to SHA-256 in pieces when it is hashed. Small pieces are
// gathered first: SHA-256 is slow on a few bytes at a time.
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
        Flush();
        return sha_.Final();
    }
    bool Hashed() const { return hashed_; }
    // A piece of final text to the hash, after what was spilled before.
    void Hash(std::string_view piece)
    {
        if (gathered_.size() + piece.size() <= Gathered) {
            gathered_.append(piece);
            return;
        }
        Flush();
        if (piece.size() < Gathered) gathered_.append(piece);
        else sha_.Update(piece);
    }
    // Everything so far is void.
    void Restart()
    {
        text_.clear();
        gathered_.clear();
        sha_.FinalBytes();
    }

private:
    static constexpr std::size_t Piece = 256 * 1024;
    static constexpr std::size_t Gathered = 16 * 1024;

    void Spill()
    {
        Hash(text_);
        text_.clear();
    }
    void Flush()
    {
        sha_.Update(gathered_);
        gathered_.clear();
    }

    bool hashed_;
    std::string text_;
    std::string gathered_;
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

bool IsAscii(std::string_view name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The members of the open objects. Members are written as they come and an object's members put
// in order in place when it ends, unless they came in order; the root object's go to the hash in
// order from where they were written, uncopied.
class ObjectOrder {
public:
    ObjectOrder(Output& output, CanonicalJson::Omit omit) : output_(output), omit_(omit) {}

    bool Empty() const { return frames_.empty(); }
    void Clear()
    {
        frames_.clear();
        members_.clear();
        names_.clear();
    }
    // After the brace.
    void Open() { frames_.push_back({true, 0, members_.size(), names_.size(), output_.Text().size()}); }
    // Before the member's text: the comma, then where the member starts. A name that lives as long
    // as the reading (in the JSON text) is not copied. A name seen twice is found when its object
    // is put in order.
    void Name(std::string_view name, bool ascii, bool lasting)
    {
        Frame& frame = frames_.back();
        std::string& out = output_.Text();
        if (frame.Count != 0) {
            out += ',';
            if (frame.Sorted && Compare(members_.back(), ascii, name) >= 0) frame.Sorted = false;
        }
        ++frame.Count;
        if (lasting) {
            members_.push_back({name.data(), 0, name.size(), out.size(), ascii});
        } else {
            members_.push_back({nullptr, names_.size(), name.size(), out.size(), ascii});
            names_.append(name);
        }
    }
    // Writes the brace after the members in order.
    void Close(bool root)
    {
        Frame& frame = frames_.back();
        std::string& out = output_.Text();
        if (root && output_.Hashed()) {
            Order(frame);
            output_.Hash(std::string_view(out).substr(0, frame.Start));
            Pieces(frame, std::string_view(out).substr(frame.Start), omit_, [this](std::string_view piece) { output_.Hash(piece); });
            out.clear();
        } else if (root && omit_) {
            Order(frame);
            scratch_.assign(out, frame.Start);
            out.resize(frame.Start);
            Pieces(frame, scratch_, omit_, [&out](std::string_view piece) { out.append(piece); });
        } else if (!frame.Sorted) {
            // The same bytes in another order, in place.
            Order(frame);
            scratch_.assign(out, frame.Start);
            char* to = out.data() + frame.Start;
            Pieces(frame, scratch_, nullptr, [&to](std::string_view piece) {
                std::memcpy(to, piece.data(), piece.size());
                to += piece.size();
            });
        }
        out += '}';
        members_.resize(frame.FirstMember);
        names_.resize(frame.FirstName);
        frames_.pop_back();
    }

private:
    struct Member {
        const char* Lasting;        // the name where it lives, or null for one in names_
        std::size_t Offset, NameSize; // in names_
        std::size_t Start;          // of the written member in the text
        bool Ascii;
    };
    struct Frame {
        bool Sorted;
        std::size_t Count;
        std::size_t FirstMember, FirstName, Start; // the text starts after the brace
    };

    std::string_view NameOf(const Member& member) const
    {
        return member.Lasting ? std::string_view(member.Lasting, member.NameSize) : std::string_view(names_).substr(member.Offset, member.NameSize);
    }

    // Ordinal order; ASCII names, the most, compare as bytes.
    int Compare(const Member& a, bool ascii, std::string_view name) const
    {
        const std::string_view first = NameOf(a);
        if (!a.Ascii || !ascii) return Text::CompareOrdinal(first, name);
        const std::size_t common = std::min(first.size(), name.size());
        for (std::size_t i = 0; i < common; ++i)
            if (first[i] != name[i]) return static_cast<unsigned char>(first[i]) < static_cast<unsigned char>(name[i]) ? -1 : 1;
        return first.size() < name.size() ? -1 : first.size() > name.size() ? 1 : 0;
    }
    int Compare(std::size_t a, std::size_t b) const { return Compare(members_[a], members_[b].Ascii, NameOf(members_[b])); }

    // The members of the innermost object in order, in order_.
    void Order(const Frame& frame)
    {
        const std::size_t first = frame.FirstMember, count = members_.size() - first;
        order_.resize(count);
        for (std::size_t i = 0; i < count; ++i) order_[i] = first + i;
        if (frame.Sorted) return;
        if (count > 16) {
            std::sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) { return Compare(a, b) < 0; });
            for (std::size_t i = 1; i < count; ++i)
                if (Compare(order_[i - 1], order_[i]) == 0) throw SeenTwice();
            return;
        }
        // Few members: an insertion meets a name seen twice on its way.
        for (std::size_t i = 1; i < count; ++i) {
            const std::size_t index = order_[i];
            std::size_t j = i;
            for (; j > 0; --j) {
                const int order = Compare(order_[j - 1], index);
                if (order == 0) throw SeenTwice();
                if (order < 0) break;
                order_[j] = order_[j - 1];
            }
            order_[j] = index;
        }
    }

    // The members in order_ as pieces of the object's text (what follows its brace) with the
    // commas between them; the omitted ones left out.
    template <typename Emit> void Pieces(const Frame& frame, std::string_view text, CanonicalJson::Omit omit, Emit emit)
    {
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
    std::string scratch_;
    std::vector<std::size_t> order_;
};

// The canonical text from reader events; text outside every object is final as soon as it is
// written.
class TextForm final : public JsonEvents {
public:
    TextForm(Output& output, CanonicalJson::Omit omit) : output_(output), objects_(output, omit) {}

    void Restart() override
    {
        output_.Restart();
        counts_.clear();
        objects_.Clear();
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
    bool Key(std::string_view name) override
    {
        objects_.Name(name, IsAscii(name), false);
        JsonEscape::AppendString(output_.Text(), name);
        output_.Text() += ':';
        return true;
    }
    void StartObject() override
    {
        BeforeValue();
        output_.Text() += '{';
        counts_.push_back(InObject);
        objects_.Open();
    }
    void EndObject() override
    {
        objects_.Close(counts_.size() == 1);
        counts_.pop_back();
        AfterValue();
    }
    void StartArray() override
    {
        BeforeValue();
        output_.Text() += '[';
        counts_.push_back(0);
    }
    void EndArray() override
    {
        output_.Text() += ']';
        counts_.pop_back();
        AfterValue();
    }

private:
    // The count of an open object: its names write what comes before each value.
    static constexpr std::size_t InObject = ~std::size_t{0};

    void BeforeValue()
    {
        if (counts_.empty() || counts_.back() == InObject) return;
        if (counts_.back()++ != 0) output_.Text() += ',';
    }

    void AfterValue()
    {
        if (objects_.Empty()) output_.Settle();
    }

    Output& output_;
    ObjectOrder objects_;
    std::vector<std::size_t> counts_; // the items of each open array so far
};

bool IsSpace(char c) { return c <= ' ' && (c == ' ' || c == '\n' || c == '\r' || c == '\t'); }

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The canonical text in one pass over the JSON text, with no reader, for the text most documents
// are: valid UTF-8, names of plain ASCII, no surrogate escape. Run gives false on anything else,
// refusals included, with the output void: the reader's events take over. Whatever it takes, the
// reader takes too, and hears the same.
class OnePass {
public:
    OnePass(std::string_view json, Output& output, CanonicalJson::Omit omit)
        : at_(json.data()), end_(json.data() + json.size()), output_(output), out_(output.Text()), objects_(output, omit)
    {
    }

    bool Run()
    {
        SkipSpace();
        if (!Value(0)) return false;
        output_.Settle();
        SkipSpace();
        return at_ == end_;
    }

private:
    bool Value(int depth)
    {
        if (at_ == end_) return false;
        switch (*at_) {
        case '{': return Object(depth);
        case '[': return Array(depth);
        case '"': return String();
        case 't': return Word("true");
        case 'f': return Word("false");
        case 'n': return Word("null");
        default: return Number();
        }
    }

    bool Object(int depth)
    {
        if (depth >= JsonReader::MaxDepth) return false;
        ++at_;
        out_ += '{';
        objects_.Open();
        SkipSpace();
        if (at_ != end_ && *at_ == '}') {
            ++at_;
            objects_.Close(depth == 0);
            return true;
        }
        for (;;) {
            if (at_ == end_ || *at_ != '"') return false;
            const char* close = PlainRun(at_ + 1);
            if (close == end_ || *close != '"') return false;
            objects_.Name(std::string_view(at_ + 1, static_cast<std::size_t>(close - at_ - 1)), true, true);
            const auto quoted = static_cast<std::size_t>(close + 1 - at_);
            if (end_ - close >= 2 && close[1] == ':') {
                // The colon, where most writers put it, goes with the name.
                out_.append(at_, quoted + 1);
                at_ = close + 2;
            } else {
                out_.append(at_, quoted);
                at_ = close + 1;
                SkipSpace();
                if (at_ == end_ || *at_ != ':') return false;
                ++at_;
                out_ += ':';
            }
            SkipSpace();
            if (!Value(depth + 1)) return false;
            SkipSpace();
            if (at_ == end_) return false;
            if (*at_ == '}') break;
            if (*at_ != ',') return false;
            ++at_;
            SkipSpace();
        }
        ++at_;
        objects_.Close(depth == 0);
        return true;
    }

    bool Array(int depth)
    {
        if (depth >= JsonReader::MaxDepth) return false;
        ++at_;
        out_ += '[';
        SkipSpace();
        if (at_ != end_ && *at_ == ']') {
            ++at_;
            out_ += ']';
            return true;
        }
        for (;;) {
            if (!Value(depth + 1)) return false;
            if (objects_.Empty()) output_.Settle();
            SkipSpace();
            if (at_ == end_) return false;
            if (*at_ == ']') break;
            if (*at_ != ',') return false;
            ++at_;
            out_ += ',';
            SkipSpace();
        }
        ++at_;
        out_ += ']';
        return true;
    }

    bool Word(std::string_view word)
    {
        if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
        out_.append(word);
        at_ += word.size();
        return true;
    }

    const char* Digits(const char* p) const
    {
        while (p != end_ && IsDigit(*p)) ++p;
        return p;
    }

    // The JSON grammar exactly: every such number is one the reader takes (beyond its range on a
    // second pass), with this text.
    bool Number()
    {
        const bool negative = *at_ == '-';
        const char* const integer = negative ? at_ + 1 : at_;
        if (integer == end_) return false;
        const char* p = integer;
        if (*p == '0') ++p;
        else if (*p >= '1' && *p <= '9') p = Digits(p + 1);
        else return false;
        const char* const integerEnd = p;
        const bool point = p != end_ && *p == '.';
        if (point) {
            p = Digits(p + 1);
            if (p == integerEnd + 1) return false;
        }
        const char* const fractionEnd = p;
        const std::string_view text(at_, static_cast<std::size_t>(fractionEnd - at_));
        if (p == end_ || (*p != 'e' && *p != 'E')) {
            const std::string_view fraction = point ? std::string_view(integerEnd + 1, static_cast<std::size_t>(fractionEnd - integerEnd - 1)) : std::string_view();
            if (IsGeneralForm(negative, std::string_view(integer, static_cast<std::size_t>(integerEnd - integer)), point, fraction)) out_.append(text);
            else AppendNumber(out_, text);
            at_ = p;
            return true;
        }
        ++p;
        if (p != end_ && (*p == '+' || *p == '-')) ++p;
        const char* exponent = Digits(p);
        if (exponent == p) return false;
        AppendNumber(out_, std::string_view(at_, static_cast<std::size_t>(exponent - at_)));
        at_ = exponent;
        return true;
    }

    // A string of plain bytes is its own canonical text.
    bool String()
    {
        const char* close = PlainRun(at_ + 1);
        if (close != end_ && *close == '"') {
            out_.append(at_, static_cast<std::size_t>(close + 1 - at_));
            at_ = close + 1;
            return true;
        }
        return DecodedString(close);
    }

    // The string's value as the reader gives it, then escaped as the writer escapes it, unless it
    // came escaped so (as the writer wrote it). From the first byte that is not plain.
    bool DecodedString(const char* p)
    {
        decoded_.assign(at_ + 1, p);
        bool canonical = true;
        for (;;) {
            if (p == end_) return false;
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') break;
            if (c == '\\') {
                if (!Escape(p, canonical)) return false;
            } else if (c >= 0x80) {
                const std::size_t length = Utf8Length(p);
                if (length == 0) return false;
                decoded_.append(p, length);
                p += length;
                canonical = false;
            } else if (c < 0x20) {
                return false;
            } else {
                decoded_ += static_cast<char>(c);
                ++p;
                canonical = false;
            }
            const char* plain = PlainRun(p);
            decoded_.append(p, plain);
            p = plain;
        }
        if (canonical) out_.append(at_, static_cast<std::size_t>(p + 1 - at_));
        else JsonEscape::AppendString(out_, decoded_);
        at_ = p + 1;
        return true;
    }

    // Four hexadecimal digits; upper is left false where a letter is small.
    bool Hex4(const char* p, std::uint32_t& code, bool& upper) const
    {
        if (end_ - p < 4) return false;
        code = 0;
        for (int k = 0; k < 4; ++k) {
            const int digit = HexValue(p[k]);
            if (digit < 0) return false;
            if (p[k] >= 'a') upper = false;
            code = code << 4 | static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // A surrogate escape is left to the reader, but for a pair. Canonical is left false where the
    // writer would not have written the escape so.
    bool Escape(const char*& p, bool& canonical)
    {
        if (end_ - p < 2) return false;
        char simple = 0;
        switch (p[1]) {
        case '"': simple = '"'; canonical = false; break;
        case '\\': simple = '\\'; break;
        case '/': simple = '/'; canonical = false; break;
        case 'b': simple = '\b'; break;
        case 'f': simple = '\f'; break;
        case 'n': simple = '\n'; break;
        case 'r': simple = '\r'; break;
        case 't': simple = '\t'; break;
        case 'u': break;
        default: return false;
        }
        if (p[1] != 'u') {
            decoded_ += simple;
            p += 2;
            return true;
        }
        std::uint32_t code = 0;
        bool upper = true;
        if (!Hex4(p + 2, code, upper) || (code >= 0xDC00 && code <= 0xDFFF)) return false;
        p += 6;
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (end_ - p < 2 || p[0] != '\\' || p[1] != 'u' || !Hex4(p + 2, low, upper) || low < 0xDC00 || low > 0xDFFF) return false;
            p += 6;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        // The writer writes these as they are or with a short escape.
        const bool shortOrPlain = code < 0x80 && (JsonEscape::IsPlain(static_cast<unsigned char>(code)) || code == '\\' || code == '\n' ||
                                                  code == '\r' || code == '\t' || code == '\b' || code == '\f');
        if (!upper || shortOrPlain) canonical = false;
        AppendUtf8(decoded_, code);
        return true;
    }

    // The length of the well-formed UTF-8 sequence at p, 0 for none (the reader's check).
    std::size_t Utf8Length(const char* p) const
    {
        const auto lead = static_cast<unsigned char>(*p);
        std::size_t need = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return 0;
        }
        if (static_cast<std::size_t>(end_ - p) <= need) return 0;
        for (std::size_t k = 1; k <= need; ++k) {
            const auto c = static_cast<unsigned char>(p[k]);
            if (c < low || c > high) return 0;
            low = 0x80, high = 0xBF;
        }
        return need + 1;
    }

    // The first byte from p on that is not plain, or the end.
    __attribute__((always_inline)) const char* PlainRun(const char* p) const
    {
#ifdef __SSE2__
        while (end_ - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Signed: below the space or not ASCII.
            __m128i other = _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)));
            other = _mm_or_si128(other, _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
            other = _mm_or_si128(other, _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\''))));
            other = _mm_or_si128(other, _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<'))));
            other = _mm_or_si128(other, _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('`'))));
            const int mask = _mm_movemask_epi8(other);
            if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
            p += 16;
        }
#endif
        while (p != end_ && JsonEscape::IsPlain(static_cast<unsigned char>(*p))) ++p;
        return p;
    }

    // Mostly nothing, one space, or a line break and an indentation.
    __attribute__((always_inline)) void SkipSpace()
    {
        if (at_ == end_ || !IsSpace(*at_)) return;
        ++at_;
#ifdef __SSE2__
        while (end_ - at_ >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at_));
            const __m128i space = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
                                               _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
            const auto other = ~static_cast<unsigned>(_mm_movemask_epi8(space)) & 0xFFFFu;
            if (other != 0) {
                at_ += __builtin_ctz(other);
                return;
            }
            at_ += 16;
        }
#endif
        while (at_ != end_ && IsSpace(*at_)) ++at_;
    }

    const char* at_;
    const char* end_;
    Output& output_;
    std::string& out_;
    ObjectOrder objects_;
    std::string decoded_;
};

std::string FromJson(std::string_view json, bool hashed, CanonicalJson::Omit omit)
{
    try {
        Output output(hashed);
        output.Text().reserve(json.size());
        const std::string_view text = json.starts_with("\xEF\xBB\xBF") ? json.substr(3) : json;
        if (OnePass(text, output, omit).Run()) return output.Finish();
    } catch (const SeenTwice&) {
    }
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
