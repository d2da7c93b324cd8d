/*
 * Converts a promotion card between its JSON form and the editor's struct, checks its content and
 * builds the form the game uses. Read throws on a wrong structure but accepts bad wording or
 * times, so such a card can still be opened and corrected; Issue then gives the first content
 * problem as a sentence. Runtime parses the times again and throws on a malformed one, so run
 * Issue first. The key list, Read and Json describe the same fields and have to change together.
 */
#include "editor/promotions/PromotionCardDraft.h"

#include "editor/promotions/PromotionTime.h"
#include "services/promotions/DateTimeText.h"
#include "services/promotions/HomePromotionDocument.h"
#include "services/promotions/StorefrontHosts.h"
#include "support/Errors.h"
#include "support/Text.h"

#include <array>
#include <utility>

namespace kitmoor {

namespace {

// A field missing from this list makes Read refuse each card that has it, including cards this
// editor has just written.
constexpr std::array<std::string_view, 16> CardKeys = {
    "id", "itemId", "title", "subtitle", "badge", "buttonText", "image", "enabled", "hideOwned", "audience", "action",
    "body", "visibleFrom", "startsAt", "endsAt", "steamEventUrl"};
// The action may hold its type and nothing else; an item id inside it is refused as an unknown
// field.
constexpr std::array<std::string_view, 1> ActionKeys = {"type"};

// The one list of supported types, shared by Read and Issue. A new type also needs its button text
// in AsType, which otherwise falls through to the shop text.
bool IsActionType(std::string_view type)
{
    return type == PromotionCardDraft::ShopItem || type == PromotionCardDraft::Wishlist ||
           type == PromotionCardDraft::CommunityEvent;
}

// Absent and null give none; anything but a string refuses the card.
std::optional<std::string> OptionalText(const JsonNode& card, std::string_view key)
{
    const JsonNode* node = card.Get(key);
    // Relies on Get giving no node for a JSON null as well. Json writes missing texts as null, and
    // they have to survive the next Read.
    if (!node) return std::nullopt;
    if (!node->IsString())
        throw InvalidDataError("El campo \"" + std::string(key) + "\" de la tarjeta de promoción debe ser texto.");
    return node->GetString();
}

// Unlike the texts, a flag has no missing state: an absent, null or non-boolean value refuses the
// card instead of counting as false.
bool Flag(const JsonNode& card, std::string_view key)
{
    const JsonNode* node = card.Get(key);
    if (!node || !node->IsBoolean())
        throw InvalidDataError("El campo \"" + std::string(key) + "\" de la tarjeta de promoción debe ser verdadero o falso.");
    return node->GetBoolean();
}

// Writes an explicit null for a missing text, so the key is present either way.
void SetText(JsonNode& card, std::string_view key, const std::optional<std::string>& value)
{
    if (value) card.Set(key, *value);
    else card.Set(key, nullptr);
}

// One row of the limits table in TextIssue. Member is a pointer to a data member, which lets a
// single loop read a different field of the card for each row.
struct TextLimit {
    const char* Label;
    std::optional<std::string> PromotionCardDraft::*Member;
    std::size_t Maximum;
    bool Required;
};

// A missing text always fails; a required one must hold more than white space.
bool FitsLimit(const std::optional<std::string>& text, std::size_t maximum, bool required)
{
    if (!text) return false;
    // An empty optional text passes, since only a required one is tested for white space. Control
    // characters, line breaks among them, are refused.
    if (Text::Length(*text) > maximum || (required && Text::IsNullOrWhiteSpace(*text)) || Text::ContainsControl(*text))
        return false;
    // Either angle bracket alone is enough to refuse the text, so "5 < 6" fails just as a tag
    // does.
    return text->find_first_of("<>") == std::string::npos;
}

// For "Título", 60 and required this gives "Título: 1 a 60 caracteres, sin etiquetas ni saltos de
// línea." An optional text starts its range at 0.
std::string LimitIssue(const char* label, std::size_t maximum, bool required)
{
    return std::string(label) + ": " + (required ? "1" : "0") + " a " + std::to_string(maximum) +
           " caracteres, sin etiquetas ni saltos de línea.";
}

} // namespace

JsonPtr PromotionCardDraft::Json() const
{
    JsonPtr card = JsonNode::Object();
    SetText(*card, "id", Id);
    SetText(*card, "title", Title);
    SetText(*card, "subtitle", Subtitle);
    SetText(*card, "badge", Badge);
    SetText(*card, "buttonText", ButtonText);
    SetText(*card, "image", Image);
    card->Set("enabled", Enabled);
    card->Set("hideOwned", HideOwned);
    SetText(*card, "audience", Audience);
    JsonPtr action = JsonNode::Object();
    action->Set("type", ActionType);
    card->Set("action", std::move(action));
    card->Set("body", Body);
    // Only shop cards name an item, and they name it beside the action, not inside it.
    if (ActionType == ShopItem) card->Set("itemId", ItemId);
    // The times and the link are left out when not set, whereas the texts above are written as
    // null.
    if (VisibleFrom) card->Set("visibleFrom", *VisibleFrom);
    if (StartsAt) card->Set("startsAt", *StartsAt);
    if (EndsAt) card->Set("endsAt", *EndsAt);
    if (SteamEventUrl) card->Set("steamEventUrl", *SteamEventUrl);
    return card;
}

void PromotionCardDraft::Known(const JsonNode& object, std::span<const std::string_view> allowed)
{
    // Stops at the first unknown key by throwing. An object with no members passes, so required
    // fields have to be checked by the caller.
    for (const JsonMember& member : object.Members()) {
        bool known = false;
        for (std::string_view key : allowed) known = known || member.Name == key;
        if (!known)
            throw InvalidDataError(
                "Hay campos desconocidos en las promociones. Actualizá el editor; no se descartó ningún dato.");
    }
}

PromotionCardDraft PromotionCardDraft::Read(const JsonNode* node)
{
    if (!node || !node->IsObject()) throw InvalidDataError("Cada tarjeta de promoción debe ser un objeto JSON.");
    // Comes before any field is read, so a card with an unknown key yields no draft that could
    // later be saved without that key.
    Known(*node, CardKeys);
    const JsonNode* action = node->Get("action");
    if (!action || !action->IsObject()) throw InvalidDataError("Falta la acción de la tarjeta.");
    Known(*action, ActionKeys);
    const JsonNode* type = action->Get("type");
    if (!type || !type->IsString() || !IsActionType(type->GetString()))
        throw InvalidDataError("Acción no compatible. Actualizá el editor.");

    PromotionCardDraft card;
    card.Id = OptionalText(*node, "id");
    // ItemId and Body are plain strings in the draft, so absent and null both become empty text
    // here.
    card.ItemId = OptionalText(*node, "itemId").value_or("");
    card.Title = OptionalText(*node, "title");
    card.Subtitle = OptionalText(*node, "subtitle");
    card.Badge = OptionalText(*node, "badge");
    card.ButtonText = OptionalText(*node, "buttonText");
    card.Image = OptionalText(*node, "image");
    card.Enabled = Flag(*node, "enabled");
    card.HideOwned = Flag(*node, "hideOwned");
    card.Audience = OptionalText(*node, "audience");
    card.ActionType = type->GetString();
    card.Body = OptionalText(*node, "body").value_or("");
    card.VisibleFrom = OptionalText(*node, "visibleFrom");
    card.StartsAt = OptionalText(*node, "startsAt");
    card.EndsAt = OptionalText(*node, "endsAt");
    card.SteamEventUrl = OptionalText(*node, "steamEventUrl");
    return card;
}

PromotionCardDraft PromotionCardDraft::AsType(std::string_view type) const
{
    // Choosing the current type again must not wipe the item, the times or a button text the user
    // has written.
    if (type == ActionType) return *this;
    PromotionCardDraft card = *this;
    card.ActionType = std::string(type);
    card.ItemId.clear();
    // Shop cards start out hidden for owners; for the other types Issue refuses the flag, so it
    // has to be off.
    card.HideOwned = type == ShopItem;
    card.VisibleFrom.reset();
    card.StartsAt.reset();
    card.EndsAt.reset();
    card.SteamEventUrl.reset();
    // Replaces any custom text. The longest of the three, the wishlist one, has 30 characters and
    // fits the 32 that TextIssue allows.
    card.ButtonText = type == Wishlist         ? "AGREGAR A LA LISTA DE DESEADOS"
                      : type == CommunityEvent ? "VER DETALLES"
                                               : "VER EN TIENDA";
    return card;
}

std::optional<std::string> PromotionCardDraft::TextIssue() const
{
    static constexpr std::array<TextLimit, 4> Limits = {{
        {"Título", &PromotionCardDraft::Title, 60, true},
        {"Texto breve", &PromotionCardDraft::Subtitle, 100, false},
        {"Etiqueta", &PromotionCardDraft::Badge, 24, false},
        {"Texto del botón", &PromotionCardDraft::ButtonText, 32, true},
    }};
    // Table order decides which problem is shown: with both title and badge too long, only the
    // title is reported.
    for (const TextLimit& limit : Limits)
        if (!FitsLimit(this->*limit.Member, limit.Maximum, limit.Required))
            return LimitIssue(limit.Label, limit.Maximum, limit.Required);
    // The body is never missing, so it is checked as the text it holds.
    if (!FitsLimit(Body, 240, false)) return LimitIssue("Cuerpo", 240, false);
    return std::nullopt;
}

// Checks run from identity to text to times and stop at the first failure, so the user sees one
// problem at a time. Enabled plays no part: a disabled card must pass too.
std::optional<std::string> PromotionCardDraft::Issue() const
{
    const bool shopItem = ActionType == ShopItem;
    const bool event = ActionType == CommunityEvent;
    if (!Id || !HomePromotionDocument::IsId(*Id)) return "ID de tarjeta inválido.";
    if (shopItem && !HomePromotionDocument::IsId(ItemId)) return "Elegí un artículo del catálogo.";
    if (!IsActionType(ActionType)) return "Tipo no compatible.";
    // AsType meets this rule by clearing the item and the flag when it leaves the shop type.
    if (!shopItem && (!ItemId.empty() || HideOwned)) return "Los anuncios no tienen artículo ni se ocultan por compras.";
    if (std::optional<std::string> textIssue = TextIssue()) return textIssue;
    // A missing audience is refused here, although Read accepts it.
    if (!Audience || (*Audience != "all" && *Audience != "demo" && *Audience != "main")) return "Público objetivo inválido.";
    if (Image && !HomePromotionDocument::IsImageName(*Image)) return "Imagen inválida.";

    // The times as instants, read in order; the first malformed one is the problem.
    std::optional<std::chrono::sys_seconds> visibleFrom, startsAt, endsAt;
    using Time = std::pair<const std::optional<std::string>*, std::optional<std::chrono::sys_seconds>*>;
    // Each pair joins a stored text to the local that receives its instant. *text is the optional
    // and **text its string, so a time that is not set is skipped and its local stays empty.
    for (const auto& [text, time] : {Time{&VisibleFrom, &visibleFrom}, Time{&StartsAt, &startsAt}, Time{&EndsAt, &endsAt}}) {
        if (!*text) continue;
        *time = DateTimeText::ParseUtc(**text);
        if (!*time) return std::string(PromotionTime::MalformedUtc);
    }

    // The comparison is strict, so an end equal to the start is refused: 12:00 to 12:00 fails and
    // 12:00 to 12:01 passes. A pair with one side missing is not compared.
    if ((visibleFrom && endsAt && !(*visibleFrom < *endsAt)) || (startsAt && endsAt && !(*startsAt < *endsAt)))
        return "El fin debe ser posterior al inicio y a la visibilidad.";
    // Equality is allowed here: an event may become visible at the very moment it starts.
    if (event && (!startsAt || !endsAt || (visibleFrom && *visibleFrom > *startsAt)))
        return "Completá inicio y fin; mostrar desde no puede ser posterior al inicio.";
    // VisibleFrom and EndsAt remain allowed on the other types, where they bound how long the card
    // is shown.
    if (!event && (StartsAt || SteamEventUrl)) return "Fechas de encuentro o enlace en otro tipo de tarjeta.";
    if (SteamEventUrl && !StorefrontHosts::Default().IsAnnouncementLink(*SteamEventUrl))
        return "Enlace no permitido. Usá un anuncio de Steam de las apps 4391862 o 4618273, sin parámetros.";
    return std::nullopt;
}

// Missing texts become empty, while Image and SteamEventUrl stay optional. Enabled is not carried
// over, so a caller that wants only enabled cards has to filter the drafts first.
HomePromotion PromotionCardDraft::Runtime() const
{
    return HomePromotion{Id.value_or(""),
                         ItemId,
                         Title.value_or(""),
                         Subtitle.value_or(""),
                         Badge.value_or(""),
                         ButtonText.value_or(""),
                         Image,
                         HideOwned,
                         Audience.value_or(""),
                         ActionType,
                         Body,
                         PromotionTime::Parse(VisibleFrom),
                         PromotionTime::Parse(StartsAt),
                         PromotionTime::Parse(EndsAt),
                         SteamEventUrl};
}

// The id is fixed, so each call gives an equal card and adding it twice to one document would
// repeat the id.
PromotionCardDraft PromotionCardDraft::Intro()
{
    PromotionCardDraft card;
    card.Id = "demo-intro";
    card.Title = "ESTO RECIÉN EMPIEZA";
    card.Subtitle = "Tus espyras se conservan para el juego completo.";
    card.Badge = "DEMO";
    card.ButtonText = "AGREGAR A LA LISTA DE DESEADOS";
    card.Enabled = true;
    card.HideOwned = false;
    card.Audience = "demo";
    card.ActionType = std::string(Wishlist);
    card.Body = "Disfrutá los 3 mapas y desbloqueá los artículos disponibles en la demo. Estamos preparando más "
                "pistas y nuevas formas de personalizar tus autos.";
    return card;
}

} // namespace kitmoor
