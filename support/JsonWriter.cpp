/*
 * Turns a JsonNode tree into JSON text by one recursive walk that appends to a single string.
 * Write picks the form by node kind and carries the indent flag and the depth down, so the compact
 * and indented forms differ in white space alone. Member names and string values both go through
 * JsonEscape::AppendString, which decodes UTF-8 and leaves pure ASCII output. The depth must start
 * at 0, because closing brackets are indented by it.
 */
#include "support/JsonWriter.h"

#include "support/JsonEvents.h"

#include <cstdint>

namespace kitmoor {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

void AppendUnit(std::string& out, std::uint32_t unit)
{
    const char escape[6] = {'\\', 'u', HexDigits[(unit >> 12) & 0xF], HexDigits[(unit >> 8) & 0xF], HexDigits[(unit >> 4) & 0xF],
                            HexDigits[unit & 0xF]};
    out.append(escape, 6);
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// One code point from UTF-8; a bad sequence gives U+FFFD for its maximal bad prefix, as the text
// helpers do.
std::uint32_t DecodeAt(std::string_view s, std::size_t& i)
{
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // The allowed range of the second byte. Narrowing it for certain leads rejects overlong forms
    // (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        ++i;
        return 0xFFFD;
    }
    ++i;
    for (std::size_t k = 1; k < length; ++k) {
        if (i >= s.size()) return 0xFFFD;
        const auto c = static_cast<unsigned char>(s[i]);
        // Returns before stepping over the offending byte, so that byte is read again as the start
        // of the next sequence. For E2 82 41 the result is one U+FFFD, and then the letter A comes
        // out unharmed.
        if (k == 1 ? (c < low || c > high) : !IsContinuation(c)) return 0xFFFD;
        code = (code << 6) | (c & 0x3F);
        ++i;
    }
    return code;
}

} // namespace

void JsonEscape::AppendString(std::string& out, std::string_view s)
{
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t plain = i;
        while (plain < s.size() && JsonEscape::IsPlain(static_cast<unsigned char>(s[plain]))) ++plain;
        if (plain != i) {
            out.append(s.data() + i, plain - i);
            i = plain;
            if (i == s.size()) break;
        }
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::uint32_t code = DecodeAt(s, i);
            if (code >= 0x10000) {
                // Code points beyond 16 bits become a surrogate pair. U+1F600 less 0x10000 is
                // 0xF600; its upper bits give D83D and its low ten bits DE00.
                AppendUnit(out, 0xD800 + ((code - 0x10000) >> 10));
                AppendUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                AppendUnit(out, code);
            }
            continue;
        }
        ++i;
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '"': case '&': case '\'': case '+': case '<': case '>': case '`': case 0x7F: AppendUnit(out, c); break;
        default: AppendUnit(out, c); // the other control characters
        }
    }
    out.push_back('"');
}

namespace {

void AppendIndent(std::string& out, int depth)
{
    out.push_back('\n');
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// A null pointer stands for the JSON null, at the root as well as inside containers. The recursion
// goes as deep as the tree is nested.
void Write(std::string& out, const JsonNode* node, bool indented, int depth)
{
    if (!node) {
        out += "null";
        return;
    }
    switch (node->Kind()) {
    case JsonKind::Object: {
        const auto& members = node->Members();
        out.push_back('{');
        bool first = true;
        for (const auto& member : members) {
            if (!first) out.push_back(',');
            first = false;
            if (indented) AppendIndent(out, depth + 1);
            JsonEscape::AppendString(out, member.Name);
            out += indented ? ": " : ":";
            Write(out, member.Value.get(), indented, depth + 1);
        }
        // An empty object stays {} in the indented form too, as the line break before the closing
        // bracket is written just when there are members.
        if (indented && !members.empty()) AppendIndent(out, depth);
        out.push_back('}');
        return;
    }
    case JsonKind::Array: {
        const auto& items = node->Items();
        out.push_back('[');
        bool first = true;
        for (const auto& item : items) {
            if (!first) out.push_back(',');
            first = false;
            if (indented) AppendIndent(out, depth + 1);
            Write(out, item.get(), indented, depth + 1);
        }
        if (indented && !items.empty()) AppendIndent(out, depth);
        out.push_back(']');
        return;
    }
    case JsonKind::String: JsonEscape::AppendString(out, node->GetString()); return;
    case JsonKind::Boolean: out += node->GetBoolean() ? "true" : "false"; return;
    // The number's text goes out unquoted and unescaped, just as the node gives it.
    case JsonKind::Number: out += node->NumberText(); return;
    }
}

} // namespace

std::string JsonWriter::Compact(const JsonNode* node)
{
    std::string out;
    Write(out, node, false, 0);
    return out;
}

std::string JsonWriter::Indented(const JsonNode* node)
{
    std::string out;
    Write(out, node, true, 0);
    return out;
}

} // namespace kitmoor
