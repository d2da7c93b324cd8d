#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

// The document tree every store and reader works on. A JSON null is a null JsonPtr: an object
// member can be present and hold one, which is not the same as the member being missing.
namespace kitmoor {

enum class JsonKind { Object, Array, String, Number, Boolean };

// How a number came to be: read from text (its text is kept), or put in by the program with a
// stored width.
enum class JsonNumberWidth { Text, Float64, Float32, Int32, UInt32, Int64 };

class JsonNode;
using JsonPtr = std::unique_ptr<JsonNode>;

struct JsonMember {
    std::string Name;
    JsonPtr Value; // null for a JSON null
};

class JsonNode {
public:
    static JsonPtr Object();
    static JsonPtr Array();
    static JsonPtr String(std::string value);
    static JsonPtr Boolean(bool value);
    static JsonPtr Number(double value);
    static JsonPtr Number(float value);
    static JsonPtr Number(std::int32_t value);
    static JsonPtr Number(std::uint32_t value);
    static JsonPtr Number(std::int64_t value);
    // A number given by its JSON text, as if read; anything but a JSON number is an InvalidArgumentError.
    static JsonPtr NumberFromText(std::string text);

    ~JsonNode();
    JsonNode(const JsonNode&) = delete;
    JsonNode& operator=(const JsonNode&) = delete;

    // A deep copy that shares nothing with the original; null gives null.
    static JsonPtr Clone(const JsonNode* node);
    JsonPtr Clone() const;

    JsonKind Kind() const;
    bool IsObject() const { return Kind() == JsonKind::Object; }
    bool IsArray() const { return Kind() == JsonKind::Array; }
    bool IsString() const { return Kind() == JsonKind::String; }
    bool IsNumber() const { return Kind() == JsonKind::Number; }
    bool IsBoolean() const { return Kind() == JsonKind::Boolean; }
    // "object", "array", "string", "number", "boolean".
    static const char* KindName(JsonKind kind);
    // An InvalidOperationError naming both kinds unless the node is of this kind.
    void RequireKind(JsonKind kind) const;

    // Values. Asking a node for a kind it is not is an InvalidOperationError.
    const std::string& GetString() const;
    bool GetBoolean() const;

    JsonNumberWidth NumberWidth() const;
    // The value widened to double; text beyond the double range reads as an infinity.
    double GetDouble() const;
    // Text is rounded to float directly (no double rounding); a double is narrowed.
    float GetFloat() const;
    // Exact integers only: integer text or a program integer, within the type's range.
    std::optional<std::int32_t> TryGetInt32() const;
    std::optional<std::uint32_t> TryGetUInt32() const;
    std::optional<std::int64_t> TryGetInt64() const;
    // Its own text when read; for a program number the shortest text that reads back to the
    // same value of its width. A non-finite program number has none: InvalidOperationError.
    std::string NumberText() const;
    // A program number that is NaN or infinite (text numbers are always finite as text).
    bool IsNonFiniteNumber() const;

    // Objects: members in insertion order, names unique.
    const std::vector<JsonMember>& Members() const;
    bool Contains(std::string_view name) const;
    // The member's node, null when the member is missing or holds a JSON null.
    const JsonNode* Get(std::string_view name) const;
    JsonNode* Get(std::string_view name);
    // The member itself, null when missing.
    const JsonMember* Find(std::string_view name) const;
    // Replaces the value of an existing member in place, else appends the member.
    JsonNode& Set(std::string_view name, JsonPtr value);
    JsonNode& Set(std::string_view name, std::nullptr_t) { return Set(name, JsonPtr()); }
    JsonNode& Set(std::string_view name, const char* value) { return Set(name, String(value)); }
    JsonNode& Set(std::string_view name, std::string_view value) { return Set(name, String(std::string(value))); }
    JsonNode& Set(std::string_view name, std::string value) { return Set(name, String(std::move(value))); }
    JsonNode& Set(std::string_view name, bool value) { return Set(name, Boolean(value)); }
    JsonNode& Set(std::string_view name, double value) { return Set(name, Number(value)); }
    JsonNode& Set(std::string_view name, float value) { return Set(name, Number(value)); }
    JsonNode& Set(std::string_view name, std::int32_t value) { return Set(name, Number(value)); }
    JsonNode& Set(std::string_view name, std::uint32_t value) { return Set(name, Number(value)); }
    JsonNode& Set(std::string_view name, std::int64_t value) { return Set(name, Number(value)); }
    // Keeps a stray pointer from turning into a boolean.
    template <typename T> JsonNode& Set(std::string_view name, T* value) = delete;
    // Appends a member; a name already present is an InvalidOperationError.
    void Add(std::string name, JsonPtr value);
    bool Remove(std::string_view name);
    // Removes the member and hands its value over; null when it is missing or holds a JSON null.
    JsonPtr Take(std::string_view name);

    // Arrays.
    const std::vector<JsonPtr>& Items() const;
    // The element, null for a JSON null; an index out of range is an InvalidOperationError.
    const JsonNode* At(std::size_t index) const;
    JsonNode* At(std::size_t index);
    JsonNode& Push(JsonPtr value);
    JsonNode& Push(std::nullptr_t) { return Push(JsonPtr()); }
    JsonNode& Push(const char* value) { return Push(String(value)); }
    JsonNode& Push(std::string_view value) { return Push(String(std::string(value))); }
    JsonNode& Push(std::string value) { return Push(String(std::move(value))); }
    JsonNode& Push(bool value) { return Push(Boolean(value)); }
    JsonNode& Push(double value) { return Push(Number(value)); }
    JsonNode& Push(float value) { return Push(Number(value)); }
    JsonNode& Push(std::int32_t value) { return Push(Number(value)); }
    JsonNode& Push(std::uint32_t value) { return Push(Number(value)); }
    JsonNode& Push(std::int64_t value) { return Push(Number(value)); }
    template <typename T> JsonNode& Push(T* value) = delete;

    // Members of an object or elements of an array.
    std::size_t Count() const;

private:
    struct NumberData {
        JsonNumberWidth Width;
        std::string Text; // only for Width == Text
        union {
            double F64;
            float F32;
            std::int32_t I32;
            std::uint32_t U32;
            std::int64_t I64;
        };
    };
    struct ObjectIndex {
        std::unordered_map<std::string_view, std::size_t> Positions;
    };
    struct ObjectData {
        std::vector<JsonMember> Members;
        // Built for large objects; keys are views into Members, rebuilt whenever they move.
        std::unique_ptr<ObjectIndex> Index;
        std::size_t IndexedCapacity;
    };
    struct ArrayData {
        std::vector<JsonPtr> Items;
    };
    struct StringData {
        std::string Value;
    };

    using Data = std::variant<ObjectData, ArrayData, StringData, NumberData, bool>;

    explicit JsonNode(Data data);

    const ObjectData& RequireObject() const;
    ObjectData& RequireObject();
    const ArrayData& RequireArray() const;
    ArrayData& RequireArray();
    const NumberData& RequireNumber() const;
    [[noreturn]] void WrongKind(JsonKind wanted) const;
    std::ptrdiff_t IndexOf(std::string_view name) const;
    void Reindex();
    void AppendMember(std::string name, JsonPtr value);

    Data data_;

    friend class JsonTreeBuilder;
};

} // namespace kitmoor
