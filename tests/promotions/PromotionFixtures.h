/*
 * Builds the JSON that promotion tests feed to the code under test. Work goes from the inside out:
 * a card text is parsed into a node, Document gathers cards under a schema name, and Row adds a
 * revision number around the document. Nodes are made anew on each call, so a test can alter its
 * own copy without touching another test's.
 */
#pragma once

#include "support/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kitmoor::testing {

// Cards as the editor writes them, one of each action type, valid as they are.
inline JsonPtr ShopCard(const std::string& id = "shop-1")
{
    // The id is spliced into the JSON text unescaped, so an id holding a quote or a backslash
    // would break the parse.
    return JsonReader::Parse(R"({"id":")" + id + R"(","title":"Nuevo auto","subtitle":"Ya disponible","badge":"NUEVO",
        "buttonText":"VER EN TIENDA","image":null,"enabled":true,"hideOwned":true,"audience":"all",
        "action":{"type":"shop-item"},"body":"","itemId":"car-1"})");
}

inline JsonPtr WishlistCard(const std::string& id = "wish-1")
{
    return JsonReader::Parse(R"({"id":")" + id + R"(","title":"Lista de deseados","subtitle":"","badge":"",
        "buttonText":"AGREGAR","image":null,"enabled":true,"hideOwned":false,"audience":"demo",
        "action":{"type":"wishlist"},"body":""})");
}

inline JsonPtr EventCard(const std::string& id = "event-1")
{
    return JsonReader::Parse(R"({"id":")" + id + R"(","title":"Encuentro","subtitle":"","badge":"",
        "buttonText":"VER DETALLES","image":null,"enabled":true,"hideOwned":false,"audience":"main",
        "action":{"type":"community-event"},"body":"","startsAt":"2026-03-05T18:00:00Z",
        "endsAt":"2026-03-05T21:30:00Z"})");
}

inline JsonPtr Document(std::vector<JsonPtr> cards, const std::string& schema = "vokra-spyre-home-promotions@2")
{
    JsonPtr list = JsonNode::Array();
    // The vector is taken by value, so each pointer can be moved into the list; card order is
    // kept.
    for (JsonPtr& card : cards) list->Push(std::move(card));
    JsonPtr document = JsonNode::Object();
    document->Set("schema", schema);
    document->Set("cards", std::move(list));
    return document;
}

inline JsonPtr Row(JsonPtr document, std::int64_t revision = 7)
{
    JsonPtr row = JsonNode::Object();
    row->Set("revision", revision);
    row->Set("document", std::move(document));
    return row;
}

} // namespace kitmoor::testing
