/*
 * Turns card times between stored UTC text and wall-clock entries of a chosen zone, and judges
 * cards against a given moment. Local relies on Parse to refuse malformed text, while ToUtc goes
 * the other way and refuses entries that don't name exactly one instant. State and Preview ask for
 * a card's Issue before its Runtime, because Runtime reads times that Issue has already checked.
 * No state is kept here; the moment is an argument.
 */
#include "editor/promotions/PromotionTime.h"

#include "editor/promotions/PromotionCardDraft.h"
#include "editor/promotions/PromotionWorkspace.h"
#include "services/promotions/DateTimeText.h"
#include "support/Errors.h"
#include "support/Text.h"

namespace kitmoor {

std::optional<std::chrono::sys_seconds> PromotionTime::Parse(const std::optional<std::string>& text)
{
    if (!text) return std::nullopt;
    const std::optional<std::chrono::sys_seconds> time = DateTimeText::ParseUtc(*text);
    if (!time) throw InvalidDataError(std::string(MalformedUtc));
    return time;
}

std::optional<std::string> PromotionTime::ToUtc(std::string_view local, const TimeZone& zone)
{
    static constexpr const char* Malformed = "Usá yyyy-MM-dd HH:mm:ss o dejá vacío para quitar la fecha.";
    if (Text::IsNullOrWhiteSpace(local)) return std::nullopt;
    const std::optional<std::chrono::local_seconds> wall = DateTimeText::ParseLocal(local);
    if (!wall) throw InvalidDataError(Malformed);
    // If clocks jump from 02:00 to 03:00, 02:30 comes back as Skipped; if they fall back from
    // 03:00 to 02:00, it comes back as Repeated. Past both checks the mapping stands for a single
    // instant, which Earlier holds.
    const LocalTimeMapping mapping = zone.FromLocal(*wall);
    if (mapping.Kind == LocalTimeKind::Skipped)
        throw InvalidDataError("Esa hora no existe por el cambio horario. Elegí otra hora.");
    if (mapping.Kind == LocalTimeKind::Repeated)
        throw InvalidDataError("Esa hora ocurre dos veces por el cambio horario. Elegí UTC e ingresá el instante exacto.");
    // A wall time near either end of the calendar can land outside it, where no reader could
    // take the text back.
    if (!DateTimeText::Representable(mapping.Earlier)) throw InvalidDataError(Malformed);
    return DateTimeText::FormatUtc(mapping.Earlier);
}

std::string PromotionTime::Local(const std::optional<std::string>& utc, const TimeZone& zone)
{
    const std::optional<std::chrono::sys_seconds> time = Parse(utc);
    if (!time) return {};
    return DateTimeText::FormatLocal(zone.ToLocal(*time));
}

std::string PromotionTime::State(const PromotionCardDraft& card, std::chrono::system_clock::time_point now)
{
    if (const std::optional<std::string> issue = card.Issue()) return "REVISAR: " + *issue;
    const HomePromotion runtime = card.Runtime();
    // Card times are whole seconds; comparing at now's second gives the same answers and keeps
    // far dates out of nanoseconds.
    const std::chrono::sys_seconds at = std::chrono::floor<std::chrono::seconds>(now);
    // The end is exclusive and tested first: a card ending at 12:00:00 is finished at that second,
    // but not at 11:59:59.9, which floors to 11:59:59.
    if (runtime.EndsAt && *runtime.EndsAt <= at) return "FINALIZADO \u00B7 oculto";
    if (runtime.VisibleFrom && *runtime.VisibleFrom > at) return "PREVIO \u00B7 todavía oculto";
    if (!runtime.IsEvent()) return "VISIBLE";
    if (runtime.Live(now)) return "EN CURSO \u00B7 IR A ONLINE";
    return "PREVIO \u00B7 visible";
}

std::vector<PromotionCardDraft> PromotionTime::Preview(const PromotionWorkspace& workspace, std::string_view audience,
                                                      bool owned, std::chrono::system_clock::time_point now)
{
    std::vector<PromotionCardDraft> shown;
    // Set by a shown wishlist card; a filtered one doesn't count, so the intro still goes in front
    // for a demo player.
    bool wishlist = false;
    for (const PromotionCardDraft& card : workspace.Cards()) {
        // Issue covers malformed times, so Runtime cannot fail past it.
        if (!card.Enabled || card.Issue()) continue;
        // A card without an audience becomes "" here and so matches neither "demo" nor "main".
        const std::string& cardAudience = card.Audience.value_or("");
        if (cardAudience != "all" && cardAudience != audience) continue;
        if (!card.Runtime().Visible(now)) continue;
        if (card.ActionType == PromotionCardDraft::ShopItem && card.HideOwned && owned) continue;
        wishlist = wishlist || card.ActionType == PromotionCardDraft::Wishlist;
        shown.push_back(card);
    }
    if (audience == "demo" && workspace.DemoIntro() && !wishlist) shown.insert(shown.begin(), PromotionCardDraft::Intro());
    return shown;
}

} // namespace kitmoor
