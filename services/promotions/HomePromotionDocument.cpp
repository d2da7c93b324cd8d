/*
 * Turns a stored promotions row into typed cards and checks ids, image names and image bytes.
 * Parse throws when the row itself is malformed, and returns just the revision when the document
 * is missing or its schema is unknown. Otherwise it gives the cards in order to ReadCard, which
 * drops a bad one either by returning nothing or by throwing. The set of taken ids is shared
 * across that loop, so the first claim on an id wins. Image checking is separate and ties the
 * bytes to their name by hash.
 */
#include "services/promotions/HomePromotionDocument.h"

#include "services/promotions/DateTimeText.h"

#include "support/Errors.h"
#include "support/ImageHeaders.h"
#include "support/JsonWriter.h"
#include "support/Sha256.h"
#include "support/Text.h"

#include <optional>
#include <set>
#include <string>

namespace kitmoor {

namespace {

constexpr std::size_t IdLength = 80;

[[noreturn]] void InvalidDocument()
{
    throw InvalidDataError("Promociones inválidas.");
}

// Ends the reading of one card; the loop leaves the card out.
[[noreturn]] void RefuseCard()
{
    throw InvalidDataError("Tarjeta de promoción inválida.");
}

bool IsIdCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::chrono::sys_seconds ParseTime(std::string_view text)
{
    const std::optional<std::chrono::sys_seconds> time = DateTimeText::ParseUtc(text);
    if (!time) RefuseCard();
    return *time;
}

// Absent and null read as empty; the value must be a string within the limit, free of control
// characters, and not blank when required.
std::string TextField(const JsonNode& card, std::string_view key, std::size_t limit, bool required)
{
    const JsonNode* node = card.Get(key);
    std::string value = node ? node->GetString() : std::string();
    // The limit is inclusive: a title of exactly 60 passes and one of 61 drops the card.
    if (Text::Length(value) > limit || Text::ContainsControl(value) || (required && Text::IsNullOrWhiteSpace(value)))
        RefuseCard();
    return value;
}

std::optional<std::string> OptionalText(const JsonNode& card, std::string_view key)
{
    const JsonNode* node = card.Get(key);
    if (!node) return std::nullopt;
    return node->GetString();
}

// An absent time means no bound, but a time that is present and malformed drops the card; it is
// not treated as absent.
std::optional<std::chrono::sys_seconds> OptionalTime(const JsonNode& card, std::string_view key)
{
    const JsonNode* node = card.Get(key);
    if (!node) return std::nullopt;
    return ParseTime(node->GetString());
}

std::optional<HomePromotion> ReadCard(const JsonNode* element, bool v1, const StorefrontHosts& hosts,
                                      std::set<std::string, std::less<>>& takenIds)
{
    if (!element || !element->IsObject()) return std::nullopt;
    const JsonNode* enabled = element->Get("enabled");
    // Disabled cards leave before their id is claimed, so a disabled card and a later enabled one
    // may share an id and the enabled one is kept.
    if (!enabled || !enabled->GetBoolean()) return std::nullopt;

    const JsonNode* action = element->Get("action");
    const JsonNode* typeNode = action ? action->Get("type") : nullptr;
    if (!typeNode) return std::nullopt;
    const std::string& type = typeNode->GetString();
    const bool shopItem = type == "shop-item";
    const bool event = type == "community-event";
    if (!shopItem && !event && type != "wishlist") return std::nullopt;
    // Documents of the first schema may hold shop items only; other known card types are dropped
    // there.
    if (v1 && !shopItem) return std::nullopt;

    HomePromotion card;
    card.ActionType = type;
    card.Id = TextField(*element, "id", IdLength, true);
    card.ItemId = TextField(*element, "itemId", IdLength, shopItem);
    card.Audience = TextField(*element, "audience", 8, true);
    card.Image = OptionalText(*element, "image");

    if (!HomePromotionDocument::IsId(card.Id) || (shopItem && !HomePromotionDocument::IsId(card.ItemId)))
        return std::nullopt;
    // The id is spent from here on, even when a later check drops this card.
    if (!takenIds.insert(card.Id).second) return std::nullopt;

    if (card.Audience != "all" && card.Audience != "demo" && card.Audience != "main") return std::nullopt;
    if (card.Image && !HomePromotionDocument::IsImageName(*card.Image)) return std::nullopt;
    // Cards that are not shop items must have no item id and must state hideOwned as false.
    // Leaving it out is not enough, because an absent value reads as true further down.
    if (!shopItem) {
        const JsonNode* hideOwned = element->Get("hideOwned");
        if (!card.ItemId.empty() || !hideOwned || hideOwned->GetBoolean()) return std::nullopt;
    }

    card.VisibleFrom = OptionalTime(*element, "visibleFrom");
    card.StartsAt = OptionalTime(*element, "startsAt");
    card.EndsAt = OptionalTime(*element, "endsAt");
    card.SteamEventUrl = OptionalText(*element, "steamEventUrl");
    // Equal times are refused as well: with the end excluded, a window from 10:00 to 10:00 would
    // never be open.
    if (card.VisibleFrom && card.EndsAt && !(*card.VisibleFrom < *card.EndsAt)) return std::nullopt;
    if (card.StartsAt && card.EndsAt && !(*card.StartsAt < *card.EndsAt)) return std::nullopt;
    if (event) {
        if (!card.StartsAt || !card.EndsAt) return std::nullopt;
        // An event may become visible at the very second it starts, but not later: a start of
        // 12:00:00 allows a VisibleFrom of 12:00:00 and refuses 12:00:01.
        if (card.VisibleFrom && *card.VisibleFrom > *card.StartsAt) return std::nullopt;
    } else if (card.StartsAt || card.SteamEventUrl) {
        // Other cards may still carry an end, which closes their visibility, but neither a start
        // nor an event link.
        return std::nullopt;
    }
    if (card.SteamEventUrl && !hosts.IsAnnouncementLink(*card.SteamEventUrl)) return std::nullopt;

    card.Title = TextField(*element, "title", 60, true);
    card.Subtitle = TextField(*element, "subtitle", 100, false);
    card.Badge = TextField(*element, "badge", 24, false);
    card.ButtonText = TextField(*element, "buttonText", 32, true);
    const JsonNode* hideOwned = element->Get("hideOwned");
    card.HideOwned = hideOwned ? hideOwned->GetBoolean() : true;
    card.Body = TextField(*element, "body", 240, false);
    return card;
}

} // namespace

HomePromotionDocument HomePromotionDocument::Parse(const JsonNode* row)
{
    return Parse(row, StorefrontHosts::Default());
}

HomePromotionDocument HomePromotionDocument::Parse(const JsonNode* row, const StorefrontHosts& hosts)
{
    if (!row) InvalidDocument();
    row->RequireKind(JsonKind::Object);
    const JsonNode* revisionNode = row->Get("revision");
    if (!revisionNode) InvalidDocument();
    revisionNode->RequireKind(JsonKind::Number);
    const std::optional<std::int64_t> revision = revisionNode->TryGetInt64();
    if (!revision) throw InvalidOperationError("\"revision\" is not a 64-bit integer.");
    if (*revision < 0) InvalidDocument();
    // The limit covers the whole row, not just the document, and is tested before any card is
    // read.
    if (RowLength(*row) > MaxRowLength) InvalidDocument();

    HomePromotionDocument result;
    result.Revision = *revision;
    const JsonNode* document = row->Get("document");
    if (!document) return result;
    const JsonNode* schemaNode = document->Get("schema");
    if (!schemaNode) return result;
    const std::string& schema = schemaNode->GetString();
    const bool v1 = schema == SchemaV1;
    if (!v1 && schema != Schema) return result;

    const JsonNode* cards = document->Get("cards");
    // Too many cards refuse the whole document. The count includes disabled and faulty cards,
    // since none has been read yet.
    if (!cards || !cards->IsArray() || cards->Count() > MaxCards) InvalidDocument();
    std::set<std::string, std::less<>> takenIds;
    for (const JsonPtr& element : cards->Items()) {
        // The try sits inside the loop so that a fault costs one card and reading goes on with the
        // next. Other exception types still end Parse.
        try {
            if (std::optional<HomePromotion> card = ReadCard(element.get(), v1, hosts, takenIds))
                result.Cards.push_back(std::move(*card));
        } catch (const InvalidDataError&) {
        } catch (const InvalidOperationError&) {
        }
    }
    // With the first schema the flag is ignored and DemoIntro keeps its default. This read is
    // outside the card loop's try, so an exception from it reaches the caller.
    if (!v1)
        if (const JsonNode* demoIntro = document->Get("demoIntro")) result.DemoIntro = demoIntro->GetBoolean();
    return result;
}

std::size_t HomePromotionDocument::RowLength(const JsonNode& row)
{
    // Measuring the compact form makes the length independent of any spacing in the text the row
    // was read from.
    return Text::Length(JsonWriter::Compact(&row));
}

bool HomePromotionDocument::IsId(std::string_view text)
{
    // Length is counted in bytes, which equals characters here because each permitted character is
    // a single ASCII byte.
    if (text.empty() || text.size() > IdLength) return false;
    for (char c : text)
        if (!IsIdCharacter(c)) return false;
    return true;
}

bool HomePromotionDocument::IsImageName(std::string_view name)
{
    // 68 is 64 hash digits plus the four characters of the extension. Uppercase hex digits and
    // extensions are refused, so a hash has one spelling.
    if (name.size() != 68 || !(name.ends_with(".png") || name.ends_with(".jpg"))) return false;
    for (char c : name.substr(0, 64))
        if (!IsDigit(c) && !(c >= 'a' && c <= 'f')) return false;
    return true;
}

void HomePromotionDocument::ValidateImage(std::span<const std::uint8_t> bytes, std::string_view name)
{
    // The tests run left to right: the name's form is settled before its first 64 characters are
    // taken as the hash, and the size bounds spare hashing bytes that are too few or too many.
    if (!IsImageName(name) || bytes.size() < MinImageBytes || bytes.size() > MaxImageBytes ||
        Sha256::Hash(bytes) != name.substr(0, 64))
        throw InvalidDataError("Imagen de promoción inválida.");
    // The extension picks the header reader, so the bytes must yield a size as the format their
    // name claims. A side of exactly MaxImageSide passes.
    const std::optional<ImageSize> size = name.ends_with(".png") ? ImageHeaders::Png(bytes) : ImageHeaders::JpegFirstFrame(bytes);
    if (!size || size->Width < 1 || size->Width > MaxImageSide || size->Height < 1 || size->Height > MaxImageSide)
        throw InvalidDataError("La imagen debe ser PNG/JPG de hasta 2048 × 2048.");
}

} // namespace kitmoor
