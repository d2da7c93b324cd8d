#pragma once

#include "support/JsonEvents.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kitmoor {

// A tree from events, with JsonReader's check of repeated member names: JsonReader::Parse is
// JsonEvents::Read into one. A reader that keeps only part of a document as a tree feeds it the
// events of that part and may put a value in place itself.
class JsonTreeBuilder final : public JsonEvents {
public:
    JsonPtr TakeRoot() { return std::move(root_); }

    // Where the next value goes: how many containers are open, the innermost of them (null at the
    // root), and the member name it takes when that one is an object.
    std::size_t Depth() const { return stack_.size(); }
    JsonNode* Top() const { return stack_.empty() ? nullptr : stack_.back(); }
    const std::string& PendingKey() const { return key_; }

    // A value in the place of the next one, without events for its content.
    void Place(JsonPtr node)
    {
        if (stack_.empty()) {
            root_ = std::move(node);
            return;
        }
        JsonNode* parent = stack_.back();
        // The name was checked when it was heard.
        if (parent->IsObject()) parent->AppendMember(std::move(key_), std::move(node));
        else std::get<JsonNode::ArrayData>(parent->data_).Items.push_back(std::move(node));
    }

    void Restart() override
    {
        stack_.clear();
        root_.reset();
    }
    void Null() override { Place(JsonPtr()); }
    void Bool(bool value) override { Place(JsonNode::Boolean(value)); }
    void Number(std::string_view text) override
    {
        JsonNode::NumberData number;
        number.Width = JsonNumberWidth::Text;
        number.Text.assign(text);
        number.I64 = 0;
        Place(JsonPtr(new JsonNode(JsonNode::Data(std::move(number)))));
    }
    void String(std::string_view value) override { Place(JsonNode::String(std::string(value))); }
    bool Key(std::string_view name) override
    {
        key_.assign(name);
        return stack_.back()->IndexOf(key_) < 0;
    }
    void StartObject() override { Open(JsonNode::Object()); }
    void EndObject() override { stack_.pop_back(); }
    void StartArray() override { Open(JsonNode::Array()); }
    void EndArray() override { stack_.pop_back(); }

private:
    void Open(JsonPtr node)
    {
        JsonNode* raw = node.get();
        Place(std::move(node));
        stack_.push_back(raw);
    }

    std::vector<JsonNode*> stack_;
    std::string key_;
    JsonPtr root_;
};

} // namespace kitmoor
