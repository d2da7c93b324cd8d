/*
 * Builds, queries, edits and deep-copies a tree of JSON values, where a node is a variant of
 * object, array, string, number or boolean and a JSON null is a null pointer. Typed accessors
 * check the kind first, and a mismatch throws InvalidOperationError. Name lookups go through
 * IndexOf(), which scans small objects and uses a hash index for larger ones. That index holds
 * views into the member names along with their positions, so code that appends, erases or copies
 * members must keep it in step through AppendMember() or Reindex(). Numbers keep the width or text
 * they came with, and the getters convert on demand.
 */
#include "support/JsonNode.h"

#include "support/Errors.h"
#include "support/JsonNumberText.h"
#include "support/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace kitmoor {

namespace {

// Below this many members a linear scan beats hashing.
constexpr std::size_t IndexThreshold = 16;

// Reads integer text by its spelling, not its value: "12" gives 12, while "1.0" and "1e3" give
// nothing although both are whole. Text outside T's range, such as "2147483648" for int32, gives
// nothing too.
template <typename T>
std::optional<T> IntegerFromText(const std::string& text)
{
    if (text.find_first_of(".eE") != std::string::npos) return std::nullopt;
    T value{};
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(first, last, value);
    // from_chars stops quietly at the first character it cannot use, so the end pointer has to be
    // checked as well as the error code.
    if (result.ec != std::errc() || result.ptr != last) return std::nullopt;
    return value;
}

template <typename T, typename U>
std::optional<T> Narrow(U value)
{
    // in_range compares the mathematical values even when the signedness differs. A cast alone
    // would turn an int32 of -1 into the uint32 4294967295; here it gives nothing.
    if (!std::in_range<T>(value)) return std::nullopt;
    return static_cast<T>(value);
}

} // namespace

// Private, so nodes come from the factories and Clone(). They use plain new because make_unique
// could not reach this constructor.
JsonNode::JsonNode(Data data) : data_(std::move(data)) {}

// Children are destroyed through their unique_ptrs, one call level per level of nesting, so stack
// use grows with the depth of the tree.
JsonNode::~JsonNode() = default;

// Constructing in place without arguments value-initialises ObjectData, so IndexedCapacity starts
// at 0 and Index at null although the struct gives them no initialisers.
JsonPtr JsonNode::Object() { return JsonPtr(new JsonNode(Data(std::in_place_type<ObjectData>))); }
JsonPtr JsonNode::Array() { return JsonPtr(new JsonNode(Data(std::in_place_type<ArrayData>))); }
JsonPtr JsonNode::String(std::string value) { return JsonPtr(new JsonNode(Data(StringData{std::move(value)}))); }
JsonPtr JsonNode::Boolean(bool value) { return JsonPtr(new JsonNode(Data(value))); }

JsonPtr JsonNode::Number(double value)
{
    NumberData number;
    number.Width = JsonNumberWidth::Float64;
    number.F64 = value;
    return JsonPtr(new JsonNode(Data(std::move(number))));
}

JsonPtr JsonNode::Number(float value)
{
    NumberData number;
    number.Width = JsonNumberWidth::Float32;
    number.F32 = value;
    return JsonPtr(new JsonNode(Data(std::move(number))));
}

JsonPtr JsonNode::Number(std::int32_t value)
{
    NumberData number;
    number.Width = JsonNumberWidth::Int32;
    number.I32 = value;
    return JsonPtr(new JsonNode(Data(std::move(number))));
}

JsonPtr JsonNode::Number(std::uint32_t value)
{
    NumberData number;
    number.Width = JsonNumberWidth::UInt32;
    number.U32 = value;
    return JsonPtr(new JsonNode(Data(std::move(number))));
}

JsonPtr JsonNode::Number(std::int64_t value)
{
    NumberData number;
    number.Width = JsonNumberWidth::Int64;
    number.I64 = value;
    return JsonPtr(new JsonNode(Data(std::move(number))));
}

// The text is kept exactly as given, so NumberText() later returns "1.50" as "1.50", and no value
// is computed until a getter asks for one.
JsonPtr JsonNode::NumberFromText(std::string text)
{
    if (!JsonNumberText::IsValid(text)) throw InvalidArgumentError("Not a JSON number: " + text);
    NumberData number;
    number.Width = JsonNumberWidth::Text;
    number.Text = std::move(text);
    // Gives the union a value even though Text numbers do not use it, so moving or copying the
    // NumberData never copies indeterminate bytes.
    number.I64 = 0;
    return JsonPtr(new JsonNode(Data(std::move(number))));
}

JsonPtr JsonNode::Clone(const JsonNode* node)
{
    return node ? node->Clone() : JsonPtr();
}

// Copies the subtree recursively; null members and elements pass through the static overload and
// stay null.
JsonPtr JsonNode::Clone() const
{
    switch (Kind()) {
    case JsonKind::Object: {
        JsonPtr copy = Object();
        auto& target = std::get<ObjectData>(copy->data_);
        const auto& source = std::get<ObjectData>(data_);
        target.Members.reserve(source.Members.size());
        for (const auto& member : source.Members) target.Members.push_back({member.Name, Clone(member.Value.get())});
        // The source's index cannot be copied, since its keys are views into the source's names. A
        // new one is built over the copy's own names, and only after all of them are in place.
        copy->Reindex();
        return copy;
    }
    case JsonKind::Array: {
        JsonPtr copy = Array();
        auto& target = std::get<ArrayData>(copy->data_).Items;
        const auto& source = std::get<ArrayData>(data_).Items;
        target.reserve(source.size());
        for (const auto& item : source) target.push_back(Clone(item.get()));
        return copy;
    }
    case JsonKind::String: return String(std::get<StringData>(data_).Value);
    case JsonKind::Boolean: return Boolean(std::get<bool>(data_));
    case JsonKind::Number: break;
    }
    // Copying NumberData whole keeps the width and any text, so the copy converts and prints just
    // as the original does.
    return JsonPtr(new JsonNode(Data(std::get<NumberData>(data_))));
}

JsonKind JsonNode::Kind() const
{
    // The numbers are the positions of the alternatives in the Data variant. Reordering Data means
    // changing this switch too.
    switch (data_.index()) {
    case 0: return JsonKind::Object;
    case 1: return JsonKind::Array;
    case 2: return JsonKind::String;
    case 3: return JsonKind::Number;
    default: return JsonKind::Boolean;
    }
}

const char* JsonNode::KindName(JsonKind kind)
{
    switch (kind) {
    case JsonKind::Object: return "object";
    case JsonKind::Array: return "array";
    case JsonKind::String: return "string";
    case JsonKind::Number: return "number";
    case JsonKind::Boolean: return "boolean";
    }
    return "value";
}

void JsonNode::RequireKind(JsonKind kind) const
{
    if (Kind() != kind) WrongKind(kind);
}

// Always throws, and being noreturn lets the Require functions and getters end without a return.
// The article follows the kind, as in "The JSON node is a string, not an object."
void JsonNode::WrongKind(JsonKind wanted) const
{
    throw InvalidOperationError(std::string("The JSON node is ") + (Kind() == JsonKind::Array || Kind() == JsonKind::Object ? "an " : "a ") +
                                KindName(Kind()) + ", not " + (wanted == JsonKind::Array || wanted == JsonKind::Object ? "an " : "a ") +
                                KindName(wanted) + ".");
}

const JsonNode::ObjectData& JsonNode::RequireObject() const
{
    if (const auto* object = std::get_if<ObjectData>(&data_)) return *object;
    WrongKind(JsonKind::Object);
}

JsonNode::ObjectData& JsonNode::RequireObject()
{
    if (auto* object = std::get_if<ObjectData>(&data_)) return *object;
    WrongKind(JsonKind::Object);
}

const JsonNode::ArrayData& JsonNode::RequireArray() const
{
    if (const auto* array = std::get_if<ArrayData>(&data_)) return *array;
    WrongKind(JsonKind::Array);
}

JsonNode::ArrayData& JsonNode::RequireArray()
{
    if (auto* array = std::get_if<ArrayData>(&data_)) return *array;
    WrongKind(JsonKind::Array);
}

const JsonNode::NumberData& JsonNode::RequireNumber() const
{
    if (const auto* number = std::get_if<NumberData>(&data_)) return *number;
    WrongKind(JsonKind::Number);
}

const std::string& JsonNode::GetString() const
{
    if (const auto* text = std::get_if<StringData>(&data_)) return text->Value;
    WrongKind(JsonKind::String);
}

bool JsonNode::GetBoolean() const
{
    if (const auto* value = std::get_if<bool>(&data_)) return *value;
    WrongKind(JsonKind::Boolean);
}

JsonNumberWidth JsonNode::NumberWidth() const { return RequireNumber().Width; }

double JsonNode::GetDouble() const
{
    const auto& number = RequireNumber();
    switch (number.Width) {
    case JsonNumberWidth::Text: return JsonNumberText::ToDouble(number.Text);
    case JsonNumberWidth::Float64: return number.F64;
    case JsonNumberWidth::Float32: return number.F32;
    case JsonNumberWidth::Int32: return number.I32;
    case JsonNumberWidth::UInt32: return number.U32;
    // Integers beyond 2^53 may round: 9007199254740993 becomes 9007199254740992. Callers needing
    // the exact value should use TryGetInt64().
    case JsonNumberWidth::Int64: return static_cast<double>(number.I64);
    }
    return 0.0;
}

// Integers beyond 2^24 may round here, so 16777217 reads as 16777216.
float JsonNode::GetFloat() const
{
    const auto& number = RequireNumber();
    switch (number.Width) {
    case JsonNumberWidth::Text: return JsonNumberText::ToFloat(number.Text);
    case JsonNumberWidth::Float64: return static_cast<float>(number.F64);
    case JsonNumberWidth::Float32: return number.F32;
    case JsonNumberWidth::Int32: return static_cast<float>(number.I32);
    case JsonNumberWidth::UInt32: return static_cast<float>(number.U32);
    case JsonNumberWidth::Int64: return static_cast<float>(number.I64);
    }
    return 0.0f;
}

std::optional<std::int32_t> JsonNode::TryGetInt32() const
{
    const auto& number = RequireNumber();
    switch (number.Width) {
    case JsonNumberWidth::Text: return IntegerFromText<std::int32_t>(number.Text);
    case JsonNumberWidth::Int32: return number.I32;
    case JsonNumberWidth::UInt32: return Narrow<std::int32_t>(number.U32);
    case JsonNumberWidth::Int64: return Narrow<std::int32_t>(number.I64);
    // Float widths never count as integers, not even a stored 3.0.
    default: return std::nullopt;
    }
}

std::optional<std::uint32_t> JsonNode::TryGetUInt32() const
{
    const auto& number = RequireNumber();
    switch (number.Width) {
    case JsonNumberWidth::Text:
        // from_chars accepts no minus sign for unsigned types, so negative text is settled here:
        // "-0" is 0, and anything else with a minus, "-0.0" included, gives nothing.
        if (!number.Text.empty() && number.Text[0] == '-') return number.Text == "-0" ? std::optional<std::uint32_t>(0) : std::nullopt;
        return IntegerFromText<std::uint32_t>(number.Text);
    case JsonNumberWidth::Int32: return Narrow<std::uint32_t>(number.I32);
    case JsonNumberWidth::UInt32: return number.U32;
    case JsonNumberWidth::Int64: return Narrow<std::uint32_t>(number.I64);
    default: return std::nullopt;
    }
}

// Needs no narrowing, because every int32 and uint32 value fits in an int64.
std::optional<std::int64_t> JsonNode::TryGetInt64() const
{
    const auto& number = RequireNumber();
    switch (number.Width) {
    case JsonNumberWidth::Text: return IntegerFromText<std::int64_t>(number.Text);
    case JsonNumberWidth::Int32: return number.I32;
    case JsonNumberWidth::UInt32: return number.U32;
    case JsonNumberWidth::Int64: return number.I64;
    default: return std::nullopt;
    }
}

// Only the two float widths can hold NaN or infinity. Text such as "1e999" is not counted, even
// though GetDouble() reads it as an infinity.
bool JsonNode::IsNonFiniteNumber() const
{
    const auto& number = RequireNumber();
    if (number.Width == JsonNumberWidth::Float64) return !std::isfinite(number.F64);
    if (number.Width == JsonNumberWidth::Float32) return !std::isfinite(number.F32);
    return false;
}

std::string JsonNode::NumberText() const
{
    const auto& number = RequireNumber();
    if (IsNonFiniteNumber()) throw InvalidOperationError("A non-finite number cannot be written as JSON.");
    // The longest integer, -9223372036854775808, takes 20 characters, so to_chars cannot run out
    // of room and its error code needs no check.
    char buffer[24];
    switch (number.Width) {
    case JsonNumberWidth::Text: return number.Text;
    case JsonNumberWidth::Float64: return Numbers::RoundTrip(number.F64);
    case JsonNumberWidth::Float32: return Numbers::RoundTrip(number.F32);
    case JsonNumberWidth::Int32: return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, number.I32).ptr);
    case JsonNumberWidth::UInt32: return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, number.U32).ptr);
    case JsonNumberWidth::Int64: return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, number.I64).ptr);
    }
    return "0";
}

const std::vector<JsonMember>& JsonNode::Members() const { return RequireObject().Members; }

// Gives the member's position, or -1 when the name is missing. Both paths must give the same
// answer, so a stale index would make members vanish or resolve to the wrong one.
std::ptrdiff_t JsonNode::IndexOf(std::string_view name) const
{
    const auto& object = RequireObject();
    if (object.Index) {
        const auto found = object.Index->Positions.find(name);
        return found == object.Index->Positions.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
    }
    for (std::size_t i = 0; i < object.Members.size(); ++i)
        if (object.Members[i].Name == name) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// Rebuilds the index from the current members, or drops it at 16 or fewer. Call it after any
// change that moves names or shifts positions.
void JsonNode::Reindex()
{
    auto& object = RequireObject();
    if (object.Members.size() <= IndexThreshold) {
        object.Index.reset();
        return;
    }
    if (!object.Index) object.Index = std::make_unique<ObjectIndex>();
    auto& positions = object.Index->Positions;
    positions.clear();
    // Sized for the vector's capacity rather than its size, so appends that fit without
    // reallocating do not rehash the map either.
    positions.reserve(object.Members.capacity());
    for (std::size_t i = 0; i < object.Members.size(); ++i) positions.emplace(object.Members[i].Name, i);
    // AppendMember() compares against this to learn whether the vector has reallocated since the
    // views were taken.
    object.IndexedCapacity = object.Members.capacity();
}

bool JsonNode::Contains(std::string_view name) const { return IndexOf(name) >= 0; }

const JsonMember* JsonNode::Find(std::string_view name) const
{
    const auto index = IndexOf(name);
    return index < 0 ? nullptr : &RequireObject().Members[static_cast<std::size_t>(index)];
}

const JsonNode* JsonNode::Get(std::string_view name) const
{
    const auto* member = Find(name);
    return member ? member->Value.get() : nullptr;
}

JsonNode* JsonNode::Get(std::string_view name)
{
    const auto index = IndexOf(name);
    return index < 0 ? nullptr : RequireObject().Members[static_cast<std::size_t>(index)].Value.get();
}

JsonNode& JsonNode::Set(std::string_view name, JsonPtr value)
{
    const auto index = IndexOf(name);
    if (index >= 0) {
        // Only the value changes. The name stays where it is, so the index remains valid and the
        // member keeps its place in the order.
        RequireObject().Members[static_cast<std::size_t>(index)].Value = std::move(value);
        return *this;
    }
    Add(std::string(name), std::move(value));
    return *this;
}

void JsonNode::Add(std::string name, JsonPtr value)
{
    if (IndexOf(name) >= 0) throw InvalidOperationError("The JSON object already has a member named \"" + name + "\".");
    AppendMember(std::move(name), std::move(value));
}

// Does not look for a duplicate name; Add() does that before calling it, and other callers must
// make sure of it themselves.
void JsonNode::AppendMember(std::string name, JsonPtr value)
{
    auto& object = RequireObject();
    object.Members.push_back({std::move(name), std::move(value)});
    if (object.Members.size() <= IndexThreshold) return;
    // A reallocation moves short names, so their views must be taken again.
    if (!object.Index || object.Members.capacity() != object.IndexedCapacity) {
        Reindex();
        return;
    }
    object.Index->Positions.emplace(object.Members.back().Name, object.Members.size() - 1);
}

JsonPtr JsonNode::Take(std::string_view name)
{
    const auto index = IndexOf(name);
    if (index < 0) return nullptr;
    auto& object = RequireObject();
    // The value is moved out first, because erasing the member would destroy it.
    JsonPtr value = std::move(object.Members[static_cast<std::size_t>(index)].Value);
    object.Members.erase(object.Members.begin() + index);
    // Erasing shifts the later members down, which changes their positions and moves their names.
    // Each removal therefore costs time linear in the object's size.
    Reindex();
    return value;
}

// Returns true even if the removed member held a JSON null, a case Take() cannot tell from a
// missing name.
bool JsonNode::Remove(std::string_view name)
{
    const auto index = IndexOf(name);
    if (index < 0) return false;
    auto& object = RequireObject();
    object.Members.erase(object.Members.begin() + index);
    Reindex();
    return true;
}

const std::vector<JsonPtr>& JsonNode::Items() const { return RequireArray().Items; }

const JsonNode* JsonNode::At(std::size_t index) const
{
    const auto& items = RequireArray().Items;
    if (index >= items.size()) throw InvalidOperationError("The JSON array has no element " + std::to_string(index) + ".");
    return items[index].get();
}

JsonNode* JsonNode::At(std::size_t index)
{
    auto& items = RequireArray().Items;
    if (index >= items.size()) throw InvalidOperationError("The JSON array has no element " + std::to_string(index) + ".");
    return items[index].get();
}

JsonNode& JsonNode::Push(JsonPtr value)
{
    RequireArray().Items.push_back(std::move(value));
    return *this;
}

std::size_t JsonNode::Count() const
{
    if (const auto* object = std::get_if<ObjectData>(&data_)) return object->Members.size();
    if (const auto* array = std::get_if<ArrayData>(&data_)) return array->Items.size();
    // The fixed "a" suits every kind that gets here: string, number and boolean.
    throw InvalidOperationError(std::string("The JSON node is a ") + KindName(Kind()) + ", which has no members or elements.");
}

} // namespace kitmoor
