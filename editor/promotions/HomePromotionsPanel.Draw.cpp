/*
 * Paints the promotions editor on a UiCanvas, reading the workspace and the panel's own state: the
 * open view, the focused control, page numbers and the notice. Draw is the entry point: it paints
 * the header, stops at a loading bar while a task runs, then paints the main screen and, when
 * view_ is set, wipes it and paints that one view on top. Controls take their rectangle from
 * Bounds(id), so ids and page slots must agree with that function. DrawCard serves both the editor
 * and the home preview, and DrawDetail serves both columns of the conflict view. The only member
 * assigned here is previewPage_, which is pulled back into range before its cards are drawn.
 */
#include "editor/promotions/HomePromotionsPanel.h"

#include "editor/promotions/PromotionTime.h"
#include "services/promotions/DateTimeText.h"
#include "shared/ui/UiCanvas.h"
#include "support/Errors.h"
#include "support/Text.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

namespace kitmoor {

namespace {

using C = PromotionControls;

namespace Palette {
constexpr Color Background{21, 17, 38};
constexpr Color Panel{36, 29, 55};
constexpr Color SelectedRow{49, 39, 67};
constexpr Color Accent{57, 217, 238};
constexpr Color Light{255, 248, 231};
constexpr Color Muted{188, 179, 207};
constexpr Color Notice{255, 216, 61};
constexpr Color Warning{255, 100, 134};

// The background at a strength, premultiplied, laid over a card's picture.
constexpr Color Veil(float strength)
{
    // The channels are scaled together with the alpha, as premultiplied blending needs; scaling
    // the alpha alone would leave the tint too bright. The casts truncate, so a strength of 0.85
    // gives 17, 14, 32 with alpha 216.
    return Color(static_cast<int>(Background.R * strength), static_cast<int>(Background.G * strength),
                 static_cast<int>(Background.B * strength), static_cast<int>(255 * strength));
}
constexpr Color PictureVeil = Veil(0.85f);
} // namespace Palette

namespace Layout {
// Positions here and in the drawing code are absolute on a 1280 by 800 screen, so a moved panel
// also needs the literal coordinates of the text around it moved.
constexpr Rectangle Screen{0, 0, 1280, 800};
constexpr Rectangle Loading{330, 340, 620, 50};
constexpr Rectangle CardPreview{886, 148, 350, 360};
constexpr Rectangle TypeHint{886, 607, 350, 68};
constexpr Rectangle Dialog{280, 242, 720, 350};
constexpr Rectangle DialogText{310, 330, 660, 92};
constexpr Rectangle DialogNotice{310, 456, 660, 44};
constexpr Rectangle ScheduleNote{264, 575, 750, 80};
constexpr int RowBar = 3;
constexpr int PreviewX = 220;
// Distance between the left edges of two preview cards. Cards 460 wide leave a gap of 30: the
// first spans 220 to 680 and the second 710 to 1170. A third would start at 1200 and run off the
// screen.
constexpr int PreviewStep = 490;
constexpr int PreviewY = 206;
constexpr int PreviewWidth = 460;
constexpr int PreviewHeight = 425;
// The conflict view's columns: the local one covers 200 to 600 and the server one 660 to 1060, so
// text limited to ColumnWidth cannot run into its neighbour.
constexpr int LocalColumn = 200;
constexpr int ServerColumn = 660;
constexpr int ColumnWidth = 400;
} // namespace Layout

constexpr std::string_view Ellipsis = "…";

// Reads a string member leniently: a null node, a node that is not an object, a missing key and a
// value of another type all give an empty string. Callers can therefore pass the result of an
// earlier failed lookup straight in.
std::string Member(const JsonNode* node, std::string_view key)
{
    const JsonNode* value = node && node->IsObject() ? node->Get(key) : nullptr;
    return value && value->IsString() ? value->GetString() : std::string();
}

// Same leniency as Member, with false as the fallback. Only a JSON boolean counts, so the string
// "true" reads as false.
bool Flag(const JsonNode* node, std::string_view key)
{
    const JsonNode* value = node && node->IsObject() ? node->Get(key) : nullptr;
    return value && value->IsBoolean() && value->GetBoolean();
}

std::string Count(std::size_t n) { return std::to_string(n); }

std::string YesNo(bool value) { return value ? "Sí" : "No"; }

// Hands out the text one UTF-8 code point at a time, as views into the caller's text that are
// valid only as long as it is. A combining mark arrives as a piece of its own.
void ForEachCodePoint(std::string_view text, const std::function<void(std::string_view)>& each)
{
    std::size_t at = 0;
    while (at < text.size()) {
        // The first byte is taken unconditionally, so the loop advances even on a stray
        // continuation byte. Bytes of the form 10xxxxxx are then joined to it: "ñ" is C3 B1, and
        // B1 masked with C0 is 80, so both bytes go out together.
        std::size_t next = at + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        each(text.substr(at, next - at));
        at = next;
    }
}

} // namespace

// The community event is the fallback, so an empty or unknown type is also labelled as an event.
std::string HomePromotionsPanel::TypeName(std::string_view type)
{
    if (type == PromotionCardDraft::ShopItem) return "Artículo";
    if (type == PromotionCardDraft::Wishlist) return "Lista de deseados";
    return "Encuentro con la comunidad";
}

// Anything but "demo" and "main" reads as both audiences, including "all" and the empty string
// callers pass for an unset value.
std::string HomePromotionsPanel::Audience(std::string_view audience)
{
    if (audience == "demo") return "Demo";
    if (audience == "main") return "Juego principal";
    return "Ambos";
}

std::string HomePromotionsPanel::KindName(std::string_view kind)
{
    // The size must match the list. A larger one would leave empty pairs at the end, and an empty
    // kind would then match one and return an empty name instead of the general word below.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> Names = {{
        {"vehicle", "Auto"},
        {"wheel", "Ruedas"},
        {"cannon", "Cañón"},
        {"tombstone", "Lápida"},
        {"projectile", "Proyectil"},
        {"nitro", "Nitro"},
        {"explosion", "Explosión"},
        {"engine", "Motor"},
    }};
    for (const auto& [key, name] : Names)
        if (key == kind) return std::string(name);
    return "Artículo";
}

// Greedy wrapping: each word joins the current line if the measured result still fits, otherwise
// it starts a new one. With a width of 10 and one unit per letter, "uno dos tres" gives "uno dos"
// (7) and "tres", since all three would need 12. Whole candidates are measured rather than widths
// added up, so the result holds for whatever font the measure uses.
std::vector<std::string> HomePromotionsPanel::WrapLines(std::string_view text, float maxWidth, const Measure& measure)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    // The position ends at size + 1 after the last word, which stops the loop. A text ending in a
    // space makes one more pass with an empty word, and an empty text returns no lines at all.
    while (at <= text.size()) {
        // find returns npos after the last space; min turns that into the end of the text, so the
        // last word is cut like the others and the next position cannot wrap round to zero.
        const std::size_t space = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, space - at);
        at = space + 1;
        // Leading, trailing and repeated spaces yield empty words, and dropping them collapses
        // each run to a single space. Only the space character separates words, so a newline stays
        // inside its word.
        if (word.empty()) continue;
        const std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (measure(candidate) <= maxWidth) {
            line = candidate;
            continue;
        }
        // The word does not fit behind the current line, so that line is closed and the word is
        // laid out character by character. A word that fits alone is simply rebuilt on the new
        // line; a longer one is split, so ten letters at a width of 4 give pieces of 4, 4 and 2,
        // and the next word may follow the last piece.
        if (!line.empty()) lines.push_back(std::exchange(line, std::string()));
        ForEachCodePoint(word, [&](std::string_view character) {
            // The check for an empty line lets every line take at least one character even if that
            // character is wider than the limit. Without it, empty lines would be pushed.
            if (!line.empty() && measure(line + std::string(character)) > maxWidth)
                lines.push_back(std::exchange(line, std::string()));
            line += character;
        });
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// Draws as many wrapped lines as fit the area's height and returns the y just below the last one.
// DrawCard uses that value to stack title, subtitle and body without gaps when a text is short.
float HomePromotionsPanel::Wrap(UiCanvas& ui, std::string_view text, Rectangle area, float size, Color color, bool bold)
{
    const float width = static_cast<float>(area.Width);
    std::vector<std::string> lines =
        WrapLines(text, width, [&](std::string_view piece) { return ui.Measure(piece, size, bold); });
    const int lineHeight = static_cast<int>(size) + 5;
    // Only whole lines count: size 21 gives a line height of 26, so a height of 55 holds two. A
    // height below one line gives zero, nothing is drawn and the area's own top is returned.
    const std::size_t room = static_cast<std::size_t>(std::max(0, area.Height / lineHeight));
    const std::size_t drawn = std::min(lines.size(), room);
    // Text that was cut gets an ellipsis on its last visible line, with characters removed until
    // both fit the width. The test for drawn being above zero protects the index, as there is no
    // last line when no line fits.
    if (lines.size() > drawn && drawn > 0) {
        std::string& last = lines[drawn - 1];
        while (!last.empty() && ui.Measure(last + std::string(Ellipsis), size, bold) > width) PopCodePoint(last);
        last += Ellipsis;
    }
    for (std::size_t k = 0; k < drawn; ++k)
        ui.Text(lines[k], static_cast<float>(area.X), static_cast<float>(area.Y + static_cast<int>(k) * lineHeight),
                size, color, bold, width);
    return static_cast<float>(area.Y + static_cast<int>(drawn) * lineHeight);
}

// Adds the two things a control gets from the panel: its rectangle and whether it holds the focus.
void HomePromotionsPanel::Button(UiCanvas& ui, int id, std::string_view label, bool primary, bool enabled) const
{
    ui.Button(Bounds(id), label, focus_ == id, primary, enabled);
}

// The order of painting matters, since later panels cover earlier ones. The main screen is painted
// even when a view is open and is then covered by a second full-screen panel.
void HomePromotionsPanel::Draw(UiCanvas& ui, const Picture& picture)
{
    ui.Panel(Layout::Screen, Palette::Background, 0);
    Button(ui, C::Back, "CATÁLOGO");
    ui.Text("PROMOCIONES DEL HOME", 202, 29, 32, Palette::Light, true, 840);
    // The snapshot, since a task may be changing the workspace itself.
    const PromotionStatus status = workspace_->Status();
    const std::string line = status.Loaded ? "Borrador r" + std::to_string(status.Revision) + " · Publicación r" +
                                                 std::to_string(status.PublishedRevision) + " · " +
                                                 (status.Dirty ? "Cambios locales sin guardar" : "Borrador guardado")
                                           : "Consultá el borrador compartido para comenzar.";
    ui.Text(line, 202, 72, 13, Palette::Accent, false, 1200);
    // Must come before DrawMain: everything below reads the workspace directly, while the running
    // task may be changing it. Only the status snapshot is used up to this point.
    if (Busy()) {
        // The clock goes to the button in seconds with millisecond steps, so 1234 ms becomes
        // 1.234. A monotonic source keeps the animation from jumping when the system time is
        // changed.
        const auto ticks =
            std::chrono::duration_cast<std::chrono::milliseconds>(monotonic_().time_since_epoch()).count();
        ui.LoadingButton(Layout::Loading, "CONSULTANDO PROMOCIONES…", static_cast<double>(ticks) / 1000.0);
        return;
    }
    DrawMain(ui, picture);
    // The panel's own notice wins; the workspace's image notice shows only while there is none.
    ui.Text(notice_.empty() ? workspace_->ImageNotice() : notice_, 24, 688, 12, Palette::Notice, false, 1230);
    ui.Text("Volver conserva cambios durante esta sesión · Tab / flechas / stick: navegar · Enter / A: elegir · "
            "Esc / B: volver",
            24, 777, 11, Palette::Muted, false, 1200);
    if (view_.empty()) return;

    ui.Panel(Layout::Screen, Palette::Background, 0);
    // These views return early because they bring their own cancel or back control, and so they
    // skip the shared back button and the notice line at the bottom.
    if (view_ == "confirm" || view_ == "text") {
        DrawDialog(ui);
        return;
    }
    if (view_ == "conflict") {
        DrawConflict(ui);
        return;
    }
    Button(ui, C::Back, "VOLVER");
    if (view_ == "preview") DrawPreview(ui, picture);
    else if (view_ == "history") DrawHistory(ui);
    else if (view_ == "items") DrawItems(ui);
    else if (view_ == "schedule") DrawSchedule(ui);
    else if (view_ == "type") DrawType(ui);
    // Repeated here because the notice painted with the main screen lies under the covering panel.
    ui.Text(notice_.Text(), 264, 766, 12, Palette::Notice, false, 990);
}

// Draws the card list on the left, the selected card's editor and the workspace actions. Button
// states are worked out afresh from the workspace on each call, so nothing has to be kept in step
// after a load, save or conflict.
void HomePromotionsPanel::DrawMain(UiCanvas& ui, const Picture& picture)
{
    const PromotionWorkspace& workspace = *workspace_;
    const bool loaded = workspace.Loaded();
    const bool conflict = workspace.Conflict() != nullptr;
    const bool uncertain = workspace.UncertainPublication();
    const auto& cards = workspace.Cards();
    const int count = static_cast<int>(cards.size());

    Button(ui, C::DemoWelcome, workspace.DemoIntro() ? "BIENVENIDA DEMO: SÍ" : "BIENVENIDA DEMO: NO", false, loaded);
    // Adding is held back at the card limit and also while the outcome of a publication is
    // uncertain.
    Button(ui, C::NewCard, "+ NUEVA TARJETA", false,
           loaded && !uncertain && cards.size() < PromotionWorkspace::MaxCards);
    for (int i = listPage_ * CardsPerPage; i < count && i < (listPage_ + 1) * CardsPerPage; ++i) {
        // Row ids are reused on every page: with five cards per page, card index 7 on page 1 takes
        // slot 2. The card itself must still be looked up by its full index.
        const int id = C::CardRow + i % CardsPerPage;
        const Rectangle row = Bounds(id);
        const PromotionCardDraft& card = cards[static_cast<std::size_t>(i)];
        // Selection and focus are separate: selection_ is a card index and sets the row's colour,
        // focus_ is a control id and adds the bar. One row can show both, and the selected card
        // may be on another page.
        ui.Panel(row, i == selection_ ? Palette::SelectedRow : Palette::Panel, 10);
        if (focus_ == id) ui.Panel({row.X, row.Y, Layout::RowBar, row.Height}, Palette::Accent, 0);
        const auto x = static_cast<float>(row.X + 12);
        ui.Text(std::to_string(i + 1) + ". " + card.Title.value_or(""), x, static_cast<float>(row.Y + 10), 16,
                Palette::Light, false, 245);
        ui.Text(std::string(card.Enabled ? "Activa" : "Desactivada") + " · " + Audience(card.Audience.value_or("")), x,
                static_cast<float>(row.Y + 36), 11, Palette::Muted, false, 245);
    }
    if (count == 0) ui.Text("Todavía no hay tarjetas.", 30, 194, 14, Palette::Muted, false, 255);
    Button(ui, C::PreviousPage, "ANTERIOR", false, listPage_ > 0);
    // Enabled only if a card exists beyond this page: with five per page and ten cards, page 1
    // compares 10 < 10 and stays disabled.
    Button(ui, C::NextPage, "SIGUIENTE", false, (listPage_ + 1) * CardsPerPage < count);

    // Card() may give null, for which the whole editor area stays empty.
    if (const PromotionCardDraft* card = Card()) DrawCardEditor(ui, *card, picture);

    Button(ui, C::Refresh, conflict ? "CONFLICTO" : "ACTUALIZAR");
    Button(ui, C::History, "HISTORIAL");
    if (workspace.Kept()) Button(ui, C::RecoverCopy, "RECUPERAR COPIA");
    Button(ui, C::SaveDraft, "GUARDAR BORRADOR", true, loaded && !conflict && !uncertain);
    // Publishing needs a loaded draft with no local changes, as it is the saved draft that goes
    // out. A conflict blocks it too, except after an uncertain publication, where the retry has to
    // stay available. Local changes block even the retry.
    Button(ui, C::Publish, uncertain ? "REINTENTAR PUBLICACIÓN" : "PUBLICAR PROMOCIONES", false,
           loaded && !workspace.Dirty() && (!conflict || uncertain));
    Button(ui, C::Preview, "VISTA PREVIA DEL HOME", false, loaded);
}

// Draws the fields of the selected card, its live preview and at most one warning. The character
// limits in the captions are plain text, so a change to a limit has to be repeated there.
void HomePromotionsPanel::DrawCardEditor(UiCanvas& ui, const PromotionCardDraft& card, const Picture& picture)
{
    const bool shop = card.ActionType == PromotionCardDraft::ShopItem;
    const bool event = card.ActionType == PromotionCardDraft::CommunityEvent;
    // Unset and empty texts look the same here: both show the prompt to edit.
    auto orEdit = [](const std::optional<std::string>& text) {
        return text && !text->empty() ? *text : std::string("EDITAR");
    };
    // Places the caption 21 units above the control's own rectangle, so it follows when Bounds
    // moves the field.
    auto caption = [&](int id, std::string_view text) {
        const Rectangle field = Bounds(id);
        ui.Text(text, static_cast<float>(field.X), static_cast<float>(field.Y - 21), 11, Palette::Muted, false, 1200);
    };

    Button(ui, C::Type, "TIPO: " + TypeName(card.ActionType));
    Button(ui, C::Target, shop                                      ? Target(card.ItemId)
                          : card.ActionType == PromotionCardDraft::Wishlist ? "STEAM · APP PRINCIPAL 4391862"
                                                                            : "ANUNCIO · SIN ARTÍCULO");
    caption(C::Title, "TÍTULO · 60");
    Button(ui, C::Title, orEdit(card.Title));
    caption(C::Subtitle, "TEXTO BREVE · 100");
    Button(ui, C::Subtitle, orEdit(card.Subtitle));
    caption(C::Badge, "ETIQUETA · 24");
    Button(ui, C::Badge, orEdit(card.Badge));
    caption(C::ButtonText, "TEXTO DEL BOTÓN · 32");
    Button(ui, C::ButtonText, orEdit(card.ButtonText));
    caption(C::Body, "CUERPO · 240 · USÁ TEXTOS CONCISOS");
    Button(ui, C::Body, "EDITAR CUERPO · " + std::to_string(Text::Length(card.Body)) + "/240");

    Button(ui, C::Enabled, card.Enabled ? "ACTIVA: SÍ" : "ACTIVA: NO");
    // Ownership only makes sense for a shop item, so the other types do not get this control.
    if (shop) Button(ui, C::HideOwned, card.HideOwned ? "OCULTAR SI COMPRADO: SÍ" : "OCULTAR SI COMPRADO: NO");
    Button(ui, C::Audience, "PÚBLICO: " + Audience(card.Audience.value_or("")));
    Button(ui, C::ImportImage, "IMPORTAR IMAGEN");
    Button(ui, C::ClearImage, shop ? "USAR MINIATURA" : "QUITAR IMAGEN", false, card.Image.has_value());
    ui.Text("PNG/JPG · 2 MiB · 2048 × 2048", 320, 565, 10, Palette::Muted, false, 530);
    Button(ui, C::Schedule, event ? "FECHAS Y VISIBILIDAD · ENLACE" : "FECHAS Y VISIBILIDAD");
    Button(ui, C::Duplicate, "DUPLICAR");
    Button(ui, C::Delete, "ELIMINAR");
    Button(ui, C::MoveUp, "SUBIR");
    Button(ui, C::MoveDown, "BAJAR");

    ui.Text("VISTA PREVIA DE LA TARJETA", 886, 118, 13, Palette::Accent, false, 350);
    DrawCard(ui, card, Layout::CardPreview, picture);
    Wrap(ui,
         shop    ? "Abre la tienda. El precio y disponibilidad los decide la tienda."
         : event ? "Anuncio: no publica en Steam, no crea servidores ni limita la búsqueda pública."
                 : "Abre la página de Steam. El jugador debe agregarlo a su lista; no es automático.",
         Layout::TypeHint, 12, Palette::Muted);

    // Both warnings use the same spot, so the card's own issue comes first and the missing item is
    // reported only when there is none. With an empty target list none_of is true, and a shop card
    // without an issue then gets the catalogue warning.
    if (std::optional<std::string> issue = card.Issue()) {
        ui.Text(*issue, 320, 674, 11, Palette::Warning, false, 930);
    } else if (shop && std::none_of(targets_.begin(), targets_.end(),
                                    [&](const PromotionTarget& target) { return target.Id == card.ItemId; })) {
        ui.Text("Artículo no disponible en el catálogo local.", 320, 674, 11, Palette::Warning, false, 870);
    }
}

// Lays a card out from both ends: badge, title and subtitle flow down from the top, footer and
// button hang from the bottom, and the body gets what is left. All offsets derive from the area,
// so the same code fills the small editor preview and the larger home preview.
void HomePromotionsPanel::DrawCard(UiCanvas& ui, const PromotionCardDraft& card, Rectangle area, const Picture& picture)
{
    const int x = area.X;
    const int w = area.Width;
    const int h = area.Height;
    const int bottom = area.Y + h;
    const bool shop = card.ActionType == PromotionCardDraft::ShopItem;
    const bool event = card.ActionType == PromotionCardDraft::CommunityEvent;
    ui.Panel(area, Palette::Panel, 16);

    int top = area.Y + 18;
    if (shop) {
        // The picture callback may be empty. The space is reserved either way: in the editor
        // preview, with top 148 and height 360, the picture takes 120 and the text starts at 148 +
        // 14 + 120 + 14 = 296.
        if (picture) picture(card, {x + 14, area.Y + 14, w - 28, h / 3});
        top = area.Y + 14 + h / 3 + 14;
    } else if (card.Image) {
        // The frame ends at bottom - 52, eight units above the button, which starts at bottom -
        // 44.
        const Rectangle frame{x + 10, area.Y + 10, w - 20, h - 62};
        if (picture) picture(card, frame);
        // Has to follow the picture and precede the texts, as it darkens the one so that the
        // others stay readable.
        ui.Panel(frame, Palette::PictureVeil, 8);
    }

    const std::optional<std::string> issue = card.Issue();
    // The issue test comes first so that Runtime() is asked only for an event without an issue;
    // the footer below keeps to the same rule. A live event swaps both its title and its button
    // text for fixed ones.
    const bool live = event && !issue && card.Runtime().Live(PreviewNow());
    const int textX = x + 20;
    const int textWidth = w - 40;

    ui.Text(card.Badge.value_or(""), static_cast<float>(textX), static_cast<float>(top), 12, Palette::Accent, false,
            static_cast<float>(textWidth));
    top += 25;
    const auto titleEnd = static_cast<int>(Wrap(ui, live ? "ESTAMOS JUGANDO AHORA" : card.Title.value_or(""),
                                                {textX, top, textWidth, 55}, 21, Palette::Light, true));
    const auto subtitleEnd = static_cast<int>(
        Wrap(ui, card.Subtitle.value_or(""), {textX, titleEnd + 6, textWidth, 45}, 13, Palette::Muted));
    // The body shrinks as the texts above grow. For a shop card in the editor preview, one-line
    // title and subtitle put it at 379, leaving 49 units or two lines before 428. With two lines
    // each it starts at 423, and the 5 units left hold none, so the body is not drawn.
    const int bodyTop = subtitleEnd + 8;
    const int bodyBottom = bottom - (shop ? 80 : 92);
    Wrap(ui, card.Body, {textX, bodyTop, textWidth, std::max(0, bodyBottom - bodyTop)}, 14, Palette::Light);

    const auto footerX = static_cast<float>(textX);
    const auto footerWidth = static_cast<float>(textWidth);
    if (shop) {
        // Looks for the card's item among the local targets; an item that is not found simply gets
        // the general price text.
        const bool bodyOnly = std::any_of(targets_.begin(), targets_.end(), [&](const PromotionTarget& target) {
            return target.Id == card.ItemId && target.BodyOnly;
        });
        ui.Text(bodyOnly ? "Precio de la carrocería · accesorios opcionales" : "Precio según tienda", footerX,
                static_cast<float>(bottom - 68), 12, Palette::Muted, false, footerWidth);
    } else if (event) {
        ui.Text(issue ? std::string("Completá el horario") : card.Runtime().LocalSchedule(zone_), footerX,
                static_cast<float>(bottom - 91), 11, Palette::Muted, false, footerWidth);
        ui.Text(PromotionTime::State(card, PreviewNow()), footerX, static_cast<float>(bottom - 70), 11,
                Palette::Accent, false, footerWidth);
    } else {
        ui.Text("Steam · app principal 4391862", footerX, static_cast<float>(bottom - 68), 11, Palette::Muted, false,
                footerWidth);
    }
    // Drawn straight on the canvas without a control id, so it is only a likeness of the game's
    // button and cannot take the panel's focus.
    ui.Button({textX, bottom - 44, textWidth, 32}, live ? "IR A ONLINE" : card.ButtonText.value_or(""), false, true,
              true);
}

void HomePromotionsPanel::DrawPreview(UiCanvas& ui, const Picture& picture)
{
    ui.Text("VISTA PREVIA DEL HOME", 220, 36, 32, Palette::Light, true);
    Button(ui, C::PreviewAudience, "PÚBLICO: " + Audience(previewAudience_));
    Button(ui, C::PreviewOwned, simulateOwned_ ? "SIMULAR ARTÍCULOS COMPRADOS" : "SIMULAR SIN COMPRAS");
    // LocalTime works from UTC text, the form the cards store, so the instant is cut to whole
    // seconds and formatted before it is converted to the chosen zone.
    Button(ui, C::PreviewTime,
           "HORA: " + LocalTime(DateTimeText::FormatUtc(std::chrono::floor<std::chrono::seconds>(PreviewNow()))) +
               " · " + zone_.Id());
    Button(ui, C::PreviewCurrent, "USAR HORA ACTUAL");

    const std::vector<PromotionCardDraft> cards = PreviewCards();
    const int count = static_cast<int>(cards.size());
    // Changing the audience, ownership or time can shorten the list and leave the stored page past
    // its end. With two cards per page, five cards make (5 - 1) / 2 = 2 the last page; an empty
    // list gives page 0.
    previewPage_ = std::clamp(previewPage_, 0, count == 0 ? 0 : (count - 1) / PreviewPerPage);
    for (int i = previewPage_ * PreviewPerPage; i < count && i < (previewPage_ + 1) * PreviewPerPage; ++i)
        DrawCard(ui, cards[static_cast<std::size_t>(i)],
                 {Layout::PreviewX + Layout::PreviewStep * (i % PreviewPerPage), Layout::PreviewY, Layout::PreviewWidth,
                  Layout::PreviewHeight},
                 picture);
    if (count == 0) ui.Text("No hay tarjetas activas para este filtro.", 220, 320, 22, Palette::Muted);
    Button(ui, C::PreviewPrevious, "ANTERIOR");
    Button(ui, C::PreviewNext, "SIGUIENTE");

    std::string note;
    if (previewAudience_ == "demo") {
        const PromotionCardDraft intro = PromotionCardDraft::Intro();
        // The default welcome is recognised by comparing whole cards. If it is absent although
        // switched on, an eligible wishlist card has taken its place; if it is switched off, the
        // last note applies. The order of these tests matters.
        if (std::find(cards.begin(), cards.end(), intro) != cards.end())
            note = "Bienvenida predeterminada primero: una wishlist editorial elegible la reemplaza.";
        else if (workspace_->DemoIntro())
            note = "La wishlist editorial elegible reemplaza la bienvenida predeterminada.";
        else
            note = "Bienvenida predeterminada desactivada.";
    } else {
        note = "La bienvenida predeterminada solo aparece en la demo.";
    }
    ui.Text(note, 220, 692, 12, Palette::Accent, false, 1015);
    ui.Text("Anuncios sin sesión ni artículo. Artículos sujetos a oferta, sesión y disponibilidad del juego.", 220, 720,
            12, Palette::Muted, false, 1015);
}

// Lists the publications already loaded in the workspace, one page at a time; it does not request
// any.
void HomePromotionsPanel::DrawHistory(UiCanvas& ui)
{
    ui.Text("HISTORIAL DE PROMOCIONES", 264, 82, 30, Palette::Light, true, 750);
    const auto& entries = workspace_->History();
    const int count = static_cast<int>(entries.size());
    for (int i = historyPage_ * HistoryPerPage; i < count && i < (historyPage_ + 1) * HistoryPerPage; ++i) {
        const JsonNode* entry = entries[static_cast<std::size_t>(i)].get();
        const JsonNode* revision = entry && entry->IsObject() ? entry->Get("revision") : nullptr;
        // The revision is accepted as an integer or as text. Member handles the second case and
        // also leaves the number empty when the entry has neither.
        const std::string number = revision && revision->IsNumber() && revision->TryGetInt64()
                                       ? std::to_string(*revision->TryGetInt64())
                                       : Member(entry, "revision");
        Button(ui, C::HistoryRow + i % HistoryPerPage, "Publicación " + number + " · " + Member(entry, "created_at"));
    }
    if (count == 0) ui.Text("No hay publicaciones cargadas.", 264, 210, 14, Palette::Light);
    Button(ui, C::HistoryPrevious, "ANTERIOR");
    Button(ui, C::HistoryNext, "SIGUIENTE");
    ui.Text("Recuperar crea un borrador; no modifica la publicación actual.", 264, 680, 13, Palette::Muted, false, 750);
}

void HomePromotionsPanel::DrawItems(UiCanvas& ui)
{
    ui.Text("ELEGIR ARTÍCULO", 264, 74, 30, Palette::Light, true);
    // The cursor bar appears only after typed text and only with the focus on the field; an empty
    // search shows the prompt instead.
    Button(ui, C::Search,
           search_.empty() ? std::string("Buscar por nombre o ID…") : search_ + (focus_ == C::Search ? "|" : ""));
    // Fetched once, so that the rows, the empty message and the page total come from the same
    // list.
    const std::vector<PromotionTarget> items = Items();
    const int count = static_cast<int>(items.size());
    for (int i = pickerPage_ * ItemsPerPage; i < count && i < (pickerPage_ + 1) * ItemsPerPage; ++i) {
        const PromotionTarget& item = items[static_cast<std::size_t>(i)];
        // A body-only target is labelled as such whatever its kind says.
        Button(ui, C::ItemRow + i % ItemsPerPage, item.Name + " · " + (item.BodyOnly ? "Carrocería" : KindName(item.Kind)));
    }
    if (count == 0) ui.Text("No hay artículos que coincidan.", 264, 220, 14, Palette::Light);
    Button(ui, C::ItemPrevious, "ANTERIOR");
    Button(ui, C::ItemNext, "SIGUIENTE");
    // Adding 5 before dividing by 6 rounds up: 13 items give 18 / 6 = 3 pages. An empty list still
    // reads as one page.
    ui.Text("Página " + std::to_string(pickerPage_ + 1) + " de " + std::to_string(std::max(1, (count + 5) / 6)), 554,
            620, 14, Palette::Light);
}

// Shows each date twice, in the chosen zone on the button and as the stored UTC text below it, so
// changing the zone visibly leaves the saved value alone.
void HomePromotionsPanel::DrawSchedule(UiCanvas& ui)
{
    const PromotionCardDraft* card = Card();
    if (!card) return;
    const bool event = card->ActionType == PromotionCardDraft::CommunityEvent;
    ui.Text("FECHAS Y VISIBILIDAD", 264, 82, 30, Palette::Light, true);
    Button(ui, C::Zone, "ZONA: " + zone_.Id());

    struct Field {
        int Id;
        // Points into the card itself, so the table must not outlive this call.
        const std::optional<std::string>* Value;
        std::string_view Caption;
    };
    // EndsAt has two meanings: the end of an event, or the moment from which another card is
    // hidden. Only the caption changes; the field and its control are the same.
    const std::array<Field, 3> fields = {{
        {C::VisibleFrom, &card->VisibleFrom, "MOSTRAR DESDE · OPCIONAL"},
        {C::StartsAt, &card->StartsAt, "INICIO DEL ENCUENTRO"},
        {C::EndsAt, &card->EndsAt, event ? "FIN DEL ENCUENTRO" : "OCULTAR DESDE · OPCIONAL"},
    }};
    for (const Field& field : fields) {
        if (field.Id == C::StartsAt && !event) continue;
        const Rectangle area = Bounds(field.Id);
        ui.Text(field.Caption, static_cast<float>(area.X), static_cast<float>(area.Y - 20), 11, Palette::Accent, false,
                750);
        Button(ui, field.Id, *field.Value ? LocalTime(*field.Value) : std::string("SIN FECHA"));
        ui.Text(*field.Value ? "UTC al guardar: " + **field.Value : std::string("sin fecha"), static_cast<float>(area.X),
                static_cast<float>(area.Bottom() + 5), 11, Palette::Muted, false, 750);
    }
    if (event) {
        ui.Text("ANUNCIO DE STEAM · OPCIONAL · APPS 4391862 / 4618273", 264, 441, 11, Palette::Accent);
        Button(ui, C::EventLink, card->SteamEventUrl.value_or("SIN ENLACE"));
    }
    // Judged at Now(), whereas DrawCard uses PreviewNow(), so the two texts may differ while
    // another preview time is chosen.
    ui.Text(PromotionTime::State(*card, Now()), 264, 535, 14, Palette::Notice, false, 750);
    Wrap(ui,
         "El juego muestra la hora local de cada jugador. Cambiar la zona aquí conserva el instante. Las horas "
         "ambiguas del cambio horario se ingresan en UTC. Inicio y fin son obligatorios para encuentros; no se "
         "inventan horarios.",
         Layout::ScheduleNote, 14, Palette::Muted);
    ui.Text("Durante el encuentro: ESTAMOS JUGANDO AHORA / IR A ONLINE. Al terminar: oculto.", 264, 673, 12,
            Palette::Accent, false, 750);
}

void HomePromotionsPanel::DrawType(UiCanvas& ui)
{
    ui.Text("TIPO DE TARJETA", 264, 100, 32, Palette::Light, true);
    Button(ui, C::TypeShop, "ARTÍCULO · ABRIR TIENDA");
    Button(ui, C::TypeWishlist, "LISTA DE DESEADOS · STEAM");
    Button(ui, C::TypeEvent, "ENCUENTRO CON LA COMUNIDAD");
    Button(ui, C::TypeTemplate, "USAR PLANTILLA: ESTO RECIÉN EMPIEZA");
    ui.Text("La plantilla es opcional; no guarda ni publica automáticamente.", 264, 626, 14, Palette::Muted, false, 750);
}

// Sets the local draft beside the shared one, a pair of cards at a time. Cards are paired by
// position alone, so one inserted at the top shifts every later pair.
void HomePromotionsPanel::DrawConflict(UiCanvas& ui)
{
    const PromotionWorkspace& workspace = *workspace_;
    const JsonNode* conflict = workspace.Conflict();
    const JsonNode* document = conflict && conflict->IsObject() ? conflict->Get("document") : nullptr;
    const JsonNode* serverCards = document && document->IsObject() ? document->Get("cards") : nullptr;
    const std::size_t localCount = workspace.Cards().size();
    const std::size_t serverCount = ServerCardCount();
    const JsonNode* serverRevision = conflict && conflict->IsObject() ? conflict->Get("revision") : nullptr;

    ui.Text("CAMBIÓ EL BORRADOR COMPARTIDO", 200, 160, 32, Palette::Light, true, 880);
    ui.Text("Tu edición local se conserva. Revisá las versiones antes de continuar.", 200, 214, 14, Palette::Light);
    ui.Text("LOCAL · " + Count(localCount) + " tarjetas · base r" + std::to_string(workspace.Revision()), 200, 272, 18,
            Palette::Accent, false, 400);
    ui.Text("SERVIDOR · " + Count(serverCount) + " tarjetas · r" +
                (serverRevision && serverRevision->IsNumber() && serverRevision->TryGetInt64()
                     ? std::to_string(*serverRevision->TryGetInt64())
                     : std::string()),
            660, 272, 18, Palette::Accent, false, 400);

    Button(ui, C::ConflictDetail, conflictDetail_ ? "VER TEXTOS Y ARTÍCULO" : "VER CUERPO, FECHAS Y CONFIGURACIÓN");
    // A negative position is read as the first card. One past the end of the shorter list gives
    // null for that side, which DrawDetail shows as an empty place.
    const auto position = static_cast<std::size_t>(std::max(0, conflictPosition_));
    // The local card is turned into JSON so that both columns go through the same reader. This
    // pointer owns the node and has to stay alive until DrawDetail returns.
    const JsonPtr local = position < localCount ? workspace.Cards()[position].Json() : nullptr;
    DrawDetail(ui, local.get(), Layout::LocalColumn);
    DrawDetail(ui, serverCards && serverCards->IsArray() && position < serverCount ? serverCards->At(position) : nullptr,
               Layout::ServerColumn);

    const JsonNode* serverIntro = document && document->IsObject() ? document->Get("demoIntro") : nullptr;
    // Only an explicit false counts as off; a missing or malformed value shows the welcome as on.
    const bool serverOff = serverIntro && serverIntro->IsBoolean() && !serverIntro->GetBoolean();
    ui.Text("Bienvenida demo · LOCAL: " + YesNo(workspace.DemoIntro()) + " · SERVIDOR: " + YesNo(!serverOff), 200, 544,
            12, Palette::Accent, false, 880);
    ui.Text("Conservar local requiere guardar de nuevo y reemplaza el borrador compartido completo.", 200, 565, 12,
            Palette::Notice, false, 880);
    Button(ui, C::KeepLocal, "CONSERVAR LOCAL");
    Button(ui, C::LoadShared, "CARGAR COMPARTIDO");
    Button(ui, C::ConflictBack, "VOLVER");
    Button(ui, C::ConflictPrevious, "ANTERIOR");
    Button(ui, C::ConflictNext, "SIGUIENTE");
    // The longer list sets the total, so with 3 local and 5 server cards the text counts to 5. The
    // extra 1 avoids "1 de 0" when both are empty.
    ui.Text("Posición " + std::to_string(conflictPosition_ + 1) + " de " +
                Count(std::max({localCount, serverCount, std::size_t{1}})),
            500, 660, 13, Palette::Muted, false, 350);
}

// Draws one side of the conflict at column x, in one of two pages chosen by conflictDetail_: texts
// and item, or body, dates and link. Values are read leniently because the server's card may lack
// fields.
void HomePromotionsPanel::DrawDetail(UiCanvas& ui, const JsonNode* card, int x)
{
    const auto left = static_cast<float>(x);
    const auto width = static_cast<float>(Layout::ColumnWidth);
    if (!card) {
        ui.Text("Sin tarjeta en esta posición", left, 316, 15, Palette::Light, false, width);
        return;
    }
    ui.Text("Posición " + std::to_string(conflictPosition_ + 1) + " · " + Member(card, "title"), left, 312, 16,
            Palette::Light, false, width);
    const JsonNode* action = card->IsObject() ? card->Get("action") : nullptr;
    if (!conflictDetail_) {
        const JsonNode* type = action && action->IsObject() ? action->Get("type") : nullptr;
        // Cards name their item beside the action; an action that carries it is read as well.
        std::string itemId = Member(card, "itemId");
        if (itemId.empty()) itemId = Member(action, "itemId");
        // A card without a readable action type is shown as a shop item.
        ui.Text(TypeName(type && type->IsString() ? type->GetString() : std::string(PromotionCardDraft::ShopItem)) +
                    (itemId.empty() ? std::string() : ": " + Target(itemId)),
                left, 343, 13, Palette::Light, false, width);
        const JsonNode* audience = card->Get("audience");
        const std::string image = Member(card, "image");
        std::string shortImage;
        int characters = 0;
        // Keeps the first 12 code points of the image value. Cutting by bytes could split a
        // character and leave invalid UTF-8.
        ForEachCodePoint(image, [&](std::string_view c) {
            if (characters++ < 12) shortImage += c;
        });
        // Each pair is a fixed y and its text, so a new line needs a free height as well as a
        // larger array size.
        const std::array<std::pair<float, std::string>, 6> lines = {{
            {374, "Texto: " + Member(card, "subtitle")},
            {405, "Etiqueta: " + Member(card, "badge")},
            {432, "Botón: " + Member(card, "buttonText")},
            {459, "Público: " + Audience(audience && audience->IsString() ? audience->GetString() : "all")},
            {486, "Activa: " + YesNo(Flag(card, "enabled")) + " · Ocultar comprado: " + YesNo(Flag(card, "hideOwned"))},
            {513, image.empty() ? std::string("Miniatura del artículo") : "Imagen: " + shortImage + std::string(Ellipsis)},
        }};
        for (const auto& [y, text] : lines) ui.Text(text, left, y, 12, Palette::Light, false, width);
        return;
    }
    // Size 12 makes lines of 17, so 95 units hold five and end at 427, clear of the first date
    // line at 443.
    Wrap(ui, Member(card, "body"), {x, 342, Layout::ColumnWidth, 95}, 12, Palette::Light);
    // Missing, empty and non-string values all get the fallback word, so a line never ends after
    // its label.
    auto orElse = [&](std::string_view key, std::string_view fallback) {
        const std::string value = Member(card, key);
        return value.empty() ? std::string(fallback) : value;
    };
    const std::array<std::pair<float, std::string>, 4> lines = {{
        {443, "Desde UTC: " + orElse("visibleFrom", "inmediato")},
        {465, "Inicio UTC: " + orElse("startsAt", "sin fecha")},
        {487, "Fin UTC: " + orElse("endsAt", "sin fecha")},
        {509, "Steam: " + orElse("steamEventUrl", "sin enlace")},
    }};
    for (const auto& [y, text] : lines) ui.Text(text, left, y, 11, Palette::Light, false, width);
}

// One dialog serves two views: confirming shows the prepared title and body, editing shows the
// buffer with a cursor bar and a hint. The text area holds four lines of 21 units; Wrap shortens
// anything beyond.
void HomePromotionsPanel::DrawDialog(UiCanvas& ui)
{
    const bool text = view_ == "text";
    ui.Panel(Layout::Dialog, Palette::Panel, 18);
    ui.Text(text ? std::string("EDITAR TEXTO") : confirmTitle_, 310, 274, 30, Palette::Light, true, 660);
    Wrap(ui, text ? buffer_ + "|" : confirmBody_, Layout::DialogText, 16, Palette::Light);
    if (text) {
        // The key of the edited field only selects the hint. The date fields and the preview time
        // share one format, entered in the current zone, and an unset key gets the plain text
        // hint.
        const std::string key = fieldKey_.value_or("");
        const std::string hint =
            key == "zone" ? "Zona IANA, por ejemplo America/Argentina/Cordoba, Europe/Madrid o UTC"
            : key == "visibleFrom" || key == "startsAt" || key == "endsAt" || key == "previewTime"
                ? "yyyy-MM-dd HH:mm:ss · " + zone_.Id() + " · vacío: quitar"
                : "Texto plano; el cuerpo puede abreviarse en la tarjeta.";
        ui.Text(hint, 310, 432, 11, Palette::Accent, false, 660);
        // Draw returns before its bottom notice for this view, so messages about the input have to
        // appear inside the dialog.
        Wrap(ui, notice_.Text(), Layout::DialogNotice, 12, Palette::Warning);
    }
    Button(ui, C::Cancel, "CANCELAR");
    Button(ui, C::Apply, text ? "APLICAR" : "CONFIRMAR", true);
}

} // namespace kitmoor
