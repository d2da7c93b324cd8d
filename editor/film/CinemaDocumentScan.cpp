// The film document read straight from its bytes where they are exactly as the writer writes them:
// most of a document at its limits is frames, whose numbers cost far more through a general JSON
// reader than the bytes cost to read. The scan takes only what it is sure of and declines the
// whole text at the first thing it is not (a space, a frame or key in another layout, a deep
// nesting, a number out of range, any fault at all), so every refusal and its message still come
// from the event reader.
#include "editor/film/CinemaDocumentText.h"

#include "support/Text.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kitmoor {

namespace {

// Deeper than the writer's form ever nests.
constexpr int ScanDepth = 16;

bool IsDigitByte(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The digits at the start of eight bytes appended to value; how many there are.
// Within the frames most numbers have more digits than anything else, and a byte at a time they
// cost more than everything else the scan does.
int EightDigits(const char* at, std::uint64_t& value)
{
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    const std::uint64_t digits = word ^ 0x3030303030303030u; // a digit byte becomes its value
    // The high bit of each byte that is not a digit: any carry comes from such a byte and runs
    // only into later ones, so the first marked byte is right.
    const std::uint64_t others = ((digits + 0x7676767676767676u) | digits) & 0x8080808080808080u;
    const int count = others == 0 ? 8 : std::countr_zero(others) / 8;
    if (count == 0) return 0;
    // Short runs as leading zeros, then pairs, quads and the eight combined.
    std::uint64_t v = digits << (8 * (8 - count));
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFu;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFu;
    v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFu;
    constexpr std::uint64_t scale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    value = value * scale[count] + v;
    return count;
}

// The bytes of a JSON number from at, -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, also read
// as an integer of all its digits and the count of those after the point when it has no
// exponent and at most 15 digits. Null where no number starts at at.
struct ScannedNumber {
    const char* End = nullptr;
    std::uint64_t Digits = 0;
    int Places = 0;
    bool Negative = false;
    bool Exact = false; // Digits and Places are the number
};

constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The numbers of the writer's form up to the end of the text, which reads stay within.
class NumberScan {
public:
    explicit NumberScan(const char* end) : end_(end) {}

    ScannedNumber Number(const char* at) const
    {
        ScannedNumber number;
        number.Negative = *at == '-';
        at += number.Negative;
        std::uint64_t digits = 0;
        int count = 0;
        if (*at == '0') {
            ++at;
            ++count;
        } else if (IsDigitByte(*at)) {
            count = Digits(at, digits);
        } else {
            return number;
        }
        int places = 0;
        if (*at == '.') {
            if (!IsDigitByte(*++at)) return number;
            places = Digits(at, digits);
        }
        bool exponent = false;
        if (*at == 'e' || *at == 'E') {
            exponent = true;
            ++at;
            if (*at == '+' || *at == '-') ++at;
            if (!IsDigitByte(*at)) return number;
            while (IsDigitByte(*++at)) {
            }
        }
        number.End = at;
        number.Digits = digits;
        number.Places = places;
        number.Exact = !exponent && count + places <= 15;
        return number;
    }

    // The nearest float, as the event reader's number helper gives it; null where the text is
    // not a number or its value is beyond a float's range either way.
    const char* Float(const char* at, float& value) const
    {
        const ScannedNumber number = Number(at);
        if (number.End == nullptr) return nullptr;
        if (number.Exact) {
            // Both operands are exact, so the quotient is the double nearest the number; the
            // float nearest that double is the float nearest the number unless the double lies
            // exactly halfway between two floats, which only the full conversion settles.
            const double nearest = static_cast<double>(number.Digits) / PowersOfTen[number.Places];
            const std::uint64_t belowFloat = std::bit_cast<std::uint64_t>(nearest) & ((std::uint64_t{1} << 29) - 1);
            if (belowFloat != std::uint64_t{1} << 28) {
                const float magnitude = static_cast<float>(nearest);
                value = number.Negative ? -magnitude : magnitude;
                return number.End;
            }
        }
        const auto result = std::from_chars(at, number.End, value);
        return result.ec == std::errc() && result.ptr == number.End ? number.End : nullptr;
    }

    const char* Double(const char* at, double& value) const
    {
        const ScannedNumber number = Number(at);
        if (number.End == nullptr) return nullptr;
        if (number.Exact) {
            const double magnitude = static_cast<double>(number.Digits) / PowersOfTen[number.Places];
            value = number.Negative ? -magnitude : magnitude;
            return number.End;
        }
        const auto result = std::from_chars(at, number.End, value);
        return result.ec == std::errc() && result.ptr == number.End ? number.End : nullptr;
    }

    // An int32 written without a point or an exponent.
    const char* Int(const char* at, std::int32_t& value) const
    {
        const ScannedNumber number = Number(at);
        if (number.End == nullptr || !number.Exact || number.Places > 0) return nullptr;
        const std::uint64_t limit = number.Negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
        if (number.Digits > limit) return nullptr;
        value = static_cast<std::int32_t>(number.Negative ? -static_cast<std::int64_t>(number.Digits)
                                                          : static_cast<std::int64_t>(number.Digits));
        return number.End;
    }

    // "[x,y,z]"
    const char* Vector(const char* at, Vector3& v) const
    {
        if (*at != '[' || !(at = Float(at + 1, v.X)) || *at != ',' || !(at = Float(at + 1, v.Y)) || *at != ',' ||
            !(at = Float(at + 1, v.Z)) || *at != ']')
            return nullptr;
        return at + 1;
    }

private:
    // A run of digits from at, which starts with one, appended to value; at moves past it.
    int Digits(const char*& at, std::uint64_t& value) const
    {
        int count = 0;
        while (end_ - at >= 8) {
            const int run = EightDigits(at, value);
            count += run;
            at += run;
            if (run < 8) return count;
        }
        for (; IsDigitByte(*at); ++at, ++count) value = value * 10 + static_cast<std::uint64_t>(*at - '0');
        return count;
    }

    const char* end_;
};

// Elements of one array (or members of one object) from just past its opening: each read by
// element(at) to where it ends, or to null; the closing bracket is where it returns.
template <char Close = ']', class Element>
const char* ScanElements(const char* at, Element element)
{
    if (*at == Close) return at;
    for (;;) {
        if (!(at = element(at))) return nullptr;
        if (*at == Close) return at;
        if (*at != ',') return nullptr;
        ++at;
    }
}

// One frame: [[state…],[[id,[p],[v]]…],[[kind,[p],gain]…]]. The scratch arrays are copied into the
// frame, each at its exact size, as the event reader copies them.
class FrameScan {
public:
    explicit FrameScan(const NumberScan& numbers) : numbers_(numbers) {}

    const char* Frame(const char* at, std::vector<CinemaFrame>& frames)
    {
        state_.clear();
        shots_.clear();
        cues_.clear();
        if (at[0] != '[' || at[1] != '[') return nullptr;
        at = ScanElements(at + 2, [&](const char* p) {
            float value = 0.0f;
            p = numbers_.Float(p, value);
            state_.push_back(value);
            return p;
        });
        if (!at || at[1] != ',' || at[2] != '[') return nullptr;
        at = ScanElements(at + 3, [&](const char* p) {
            CinemaProjectile shot;
            if (*p != '[' || !(p = numbers_.Int(p + 1, shot.Id)) || *p != ',' ||
                !(p = numbers_.Vector(p + 1, shot.Position)) || *p != ',' ||
                !(p = numbers_.Vector(p + 1, shot.Velocity)) || *p != ']')
                return static_cast<const char*>(nullptr);
            shots_.push_back(shot);
            return p + 1;
        });
        if (!at || at[1] != ',' || at[2] != '[') return nullptr;
        at = ScanElements(at + 3, [&](const char* p) {
            CinemaCue cue;
            std::int32_t kind = 0;
            if (*p != '[' || !(p = numbers_.Int(p + 1, kind)) || *p != ',' ||
                !(p = numbers_.Vector(p + 1, cue.Position)) || *p != ',' || !(p = numbers_.Float(p + 1, cue.Gain)) ||
                *p != ']')
                return static_cast<const char*>(nullptr);
            cue.Kind = static_cast<FeedbackKind>(kind);
            cues_.push_back(cue);
            return p + 1;
        });
        if (!at || at[1] != ']') return nullptr;
        frames.emplace_back(state_, shots_, cues_);
        return at + 2;
    }

private:
    const NumberScan& numbers_;
    std::vector<float> state_;
    std::vector<CinemaProjectile> shots_;
    std::vector<CinemaCue> cues_;
};

const char* ScanFrames(const char* at, const NumberScan& numbers, std::vector<CinemaFrame>& frames)
{
    FrameScan scan(numbers);
    return ScanElements(at, [&](const char* p) { return scan.Frame(p, frames); });
}

// The text as events, in the order the event reader gives them, but for the frames and keys,
// which go straight into their records. The text's last byte is "}", which stops every scan but
// those of an object and a key.
class DocumentScan {
public:
    template <class Record>
    using Opened = std::vector<Record>* (*)(CinemaDocumentEvents&);

    DocumentScan(std::string_view text, CinemaDocumentEvents& events, Opened<CinemaFrame> frames, Opened<CinemaKey> keys)
        : at_(text.data()), end_(text.data() + text.size()), numbers_(end_), events_(events), frames_(frames), keys_(keys)
    {
    }

    bool Document() { return Value(0) && at_ == end_; }

private:
    bool Value(int depth)
    {
        switch (*at_) {
        case '{': return depth < ScanDepth && Object(depth + 1);
        case '[': return depth < ScanDepth && Array(depth + 1);
        case '"': {
            std::string_view text;
            if (!Quoted(text)) return false;
            events_.String(text);
            return true;
        }
        case 't': return Literal("true", [&] { events_.Bool(true); });
        case 'f': return Literal("false", [&] { events_.Bool(false); });
        case 'n': return Literal("null", [&] { events_.Null(); });
        default: {
            const char* end = numbers_.Number(at_).End;
            if (end == nullptr) return false;
            events_.Number(std::string_view(at_, static_cast<std::size_t>(end - at_)));
            at_ = end;
            return true;
        }
        }
    }

    bool Object(int depth)
    {
        events_.StartObject();
        const char* close = ScanElements<'}'>(at_ + 1, [&](const char* at) -> const char* {
            at_ = at;
            std::string_view name;
            if (*at_ != '"' || !Quoted(name) || !events_.Key(name) || *at_ != ':') return nullptr;
            ++at_;
            return Value(depth) && at_ != end_ ? at_ : nullptr;
        });
        if (close == nullptr) return false;
        at_ = close + 1;
        events_.EndObject();
        return true;
    }

    bool Array(int depth)
    {
        events_.StartArray();
        const char* close = nullptr;
        if (std::vector<CinemaFrame>* frames = frames_(events_)) {
            close = ScanFrames(at_ + 1, numbers_, *frames);
        } else if (std::vector<CinemaKey>* keys = keys_(events_)) {
            close = ScanElements(at_ + 1, [&](const char* at) { return Key(at, keys->emplace_back(blank_)); });
        } else {
            close = ScanElements(at_ + 1, [&](const char* at) {
                at_ = at;
                return Value(depth) && at_ != end_ ? at_ : nullptr;
            });
        }
        if (close == nullptr) return false;
        at_ = close + 1;
        events_.EndArray();
        return true;
    }

    // A key in the writer's form, {"id":…,"at":…,"easing":…,"pose":[[p],[t],fov]}, into a copy of
    // a blank key, as the event reader's keys start.
    const char* Key(const char* at, CinemaKey& key)
    {
        at_ = at;
        if (!Word("{\"id\":") || !TextOrNull(key.Id) || !Word(",\"at\":") || !(at_ = numbers_.Double(at_, key.At)) ||
            !Word(",\"easing\":") || !TextOrNull(key.Easing) || !Word(",\"pose\":[") ||
            !(at_ = numbers_.Vector(at_, key.Pose.Position)) || *at_ != ',' ||
            !(at_ = numbers_.Vector(at_ + 1, key.Pose.Target)) || *at_ != ',' ||
            !(at_ = numbers_.Float(at_ + 1, key.Pose.Fov)) || !Word("]}") || at_ == end_)
            return nullptr;
        return at_;
    }

    bool Word(std::string_view word)
    {
        if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    // A text or null, set as the event reader's key reader sets it.
    bool TextOrNull(std::optional<std::string>& target)
    {
        if (*at_ == 'n') {
            if (!Word("null")) return false;
            target.reset();
            return true;
        }
        std::string_view text;
        if (*at_ != '"' || !Quoted(text)) return false;
        if (target) target->assign(text);
        else target.emplace(text);
        return true;
    }

    // A text from its opening quote, its escapes undone as the event reader undoes them; a
    // surrogate escape out of its pair, a control character or a byte that is not UTF-8 is for the
    // event reader to refuse.
    bool Quoted(std::string_view& text)
    {
        const char* start = at_ + 1;
        const char* p = start;
        bool ascii = true;
        for (; p != end_ && *p != '"' && *p != '\\'; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x20) return false;
            ascii = ascii && c < 0x80;
        }
        if (p == end_) return false;
        if (*p == '"') {
            text = std::string_view(start, static_cast<std::size_t>(p - start));
            at_ = p + 1;
        } else {
            unescaped_.assign(start, p);
            for (;;) {
                if (p == end_) return false;
                const auto c = static_cast<unsigned char>(*p);
                if (c == '"') break;
                if (c < 0x20) return false;
                ascii = ascii && c < 0x80;
                if (c != '\\') {
                    unescaped_.push_back(*p++);
                    continue;
                }
                if (!(p = Escape(p + 1))) return false;
            }
            text = unescaped_;
            at_ = p + 1;
        }
        return ascii || Text::IsValidUtf8(text);
    }

    // One escape from the byte after its backslash, appended; where the escape ends.
    const char* Escape(const char* p)
    {
        if (p == end_) return nullptr;
        switch (*p) {
        case '"': unescaped_.push_back('"'); return p + 1;
        case '\\': unescaped_.push_back('\\'); return p + 1;
        case '/': unescaped_.push_back('/'); return p + 1;
        case 'b': unescaped_.push_back('\b'); return p + 1;
        case 'f': unescaped_.push_back('\f'); return p + 1;
        case 'n': unescaped_.push_back('\n'); return p + 1;
        case 'r': unescaped_.push_back('\r'); return p + 1;
        case 't': unescaped_.push_back('\t'); return p + 1;
        case 'u': break;
        default: return nullptr;
        }
        char16_t units[2] = {};
        if (!(p = Hex(p + 1, units[0])) || (units[0] >= 0xDC00 && units[0] <= 0xDFFF)) return nullptr;
        const bool pair = units[0] >= 0xD800 && units[0] <= 0xDBFF;
        if (pair && (end_ - p < 2 || p[0] != '\\' || p[1] != 'u' || !(p = Hex(p + 2, units[1])) || units[1] < 0xDC00 ||
                     units[1] > 0xDFFF))
            return nullptr;
        unescaped_ += Text::ToUtf8(std::u16string_view(units, pair ? 2 : 1));
        return p;
    }

    // Four hex digits.
    const char* Hex(const char* p, char16_t& code) const
    {
        if (end_ - p < 4) return nullptr;
        for (int i = 0; i < 4; ++i, ++p) {
            const char c = *p;
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) return nullptr;
            code = static_cast<char16_t>(code * 16 + digit);
        }
        return p;
    }

    template <class Heard>
    bool Literal(std::string_view word, Heard heard)
    {
        if (!std::string_view(at_, static_cast<std::size_t>(end_ - at_)).starts_with(word)) return false;
        at_ += word.size();
        heard();
        return true;
    }

    const char* at_;
    const char* end_;
    NumberScan numbers_;
    CinemaDocumentEvents& events_;
    Opened<CinemaFrame> frames_;
    Opened<CinemaKey> keys_;
    std::string unescaped_;
    // Copied rather than constructed for each key: a new key draws a new id, which is overwritten.
    const CinemaKey blank_;
};

} // namespace

bool CinemaDocumentEvents::ReadWriterForm(std::string_view text)
{
    bool read = false;
    if (!text.empty() && text.front() == '{' && text.back() == '}') {
        try {
            DocumentScan scan(
                text, *this, [](CinemaDocumentEvents& events) { return events.OpenedFrames(); },
                [](CinemaDocumentEvents& events) { return events.OpenedKeys(); });
            read = scan.Document();
        } catch (const std::bad_alloc&) {
            // Memory does not come back for the other reader.
            throw;
        } catch (...) {
            // Whatever went wrong goes wrong again in the event reader, which says so its own way.
        }
    }
    if (!read) Restart();
    return read;
}

} // namespace kitmoor
