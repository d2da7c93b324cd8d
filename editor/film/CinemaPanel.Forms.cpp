/*
 * Runs the panel's dialogs: a text box, a confirmation, a searchable picker and a paged form, with
 * Modal naming the open one. Number, Rename, Ask, Choose and Form fill the shared fields and set
 * Modal; ModalControls turns them into buttons, and CloseModal leaves the dialog. A text box or
 * picker opened from a form row returns to that form, which RememberForm has put aside. The form
 * builders capture record ids and look the record up at each use, because a reference could dangle
 * once the project's lists change. Their callbacks write straight into the session, so there is no
 * separate draft to commit.
 */
#include "editor/film/CinemaPanel.h"

#include "shared/catalog/GarageCatalog.h"
#include "support/Culture.h"
#include "support/Errors.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kitmoor {

namespace {

constexpr char16_t TabKey = 9;
constexpr char16_t BackspaceKey = 8;

// UTF-16 writes a character beyond U+FFFF as a high unit followed by a low one; these two tests
// recognise the halves.
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Removes the last character; a surrogate pair goes as a whole.
void DropLast(std::u16string& text)
{
    if (text.empty()) return;
    // The size test guards the look at the unit before the last. A letter followed by a pair is
    // three units and shrinks to one.
    const bool pair = text.size() >= 2 && IsLow(text.back()) && IsHigh(text[text.size() - 2]);
    text.resize(text.size() - (pair ? 2 : 1));
}

// Appends while under the limit; a low half refused at the limit takes its high half with it, so no
// lone surrogate stays behind.
void Append(std::u16string& text, char16_t c, std::size_t limit)
{
    // The limit counts UTF-16 units, not characters. With a limit of 80 and 79 units held, a
    // pair's high half is taken as the 80th, its low half is refused, and the text goes back to
    // 79.
    if (text.size() < limit) {
        text.push_back(c);
        return;
    }
    if (IsLow(c) && !text.empty() && IsHigh(text.back())) text.pop_back();
}

std::string Local(double value, std::string_view format) { return Numbers::Format(value, format, Culture::Current()); }
// Keeps at most three decimals and no trailing zeros: 2.50 gives 2.5 and 0.1234 gives 0.123.
// Number loads its entry box with this form, while Local follows the current culture for display.
std::string Pointed(double value) { return Numbers::Format(value, "0.###"); }

// Indexed by the loadout slot number, 0 to 7, so the order must stay in step with the catalog's
// slots.
constexpr std::array<const char*, 8> SlotLabels{"Auto", "Ruedas", "Cañón", "Lápida", "Proyectil", "Nitro", "Explosión",
                                               "Motor"};

// Title is what the user sees; Id is what gets stored in the project, so a title can be reworded
// without touching saved values.
struct Choice {
    const char* Title;
    const char* Id;
};
constexpr std::array<Choice, 5> CameraTypes{{{"Seguimiento", "follow"},
                                             {"Fija", "fixed"},
                                             {"Orbital", "orbit"},
                                             {"Sigue proyectil", "projectileFollow"},
                                             {"Sobre proyectil", "projectileMounted"}}};
constexpr std::array<Choice, 4> Easings{
    {{"Suave", "smooth"}, {"Lineal", "linear"}, {"Acelerar", "easeIn"}, {"Frenar", "easeOut"}}};
constexpr std::array<const char*, 4> MapIds{"living", "bedroom", "garden", "practice"};

std::string TypeLabel(const std::optional<std::string>& type)
{
    for (const Choice& choice : CameraTypes)
        if (type == choice.Id) return choice.Title;
    // A type missing from the table shows its raw id, and an unset one shows nothing.
    return type.value_or("");
}

} // namespace

void CinemaPanel::Text(char16_t c)
{
    // Holds a reference of its own so the panel cannot be destroyed before this call returns. The
    // panel must therefore be owned by a shared_ptr, or shared_from_this throws.
    const std::shared_ptr<CinemaPanel> keep = shared_from_this();
    // Leaving here also spares the picker's page, which would otherwise go back to the first one.
    if (c == TabKey) return;
    if (Modal == "picker") {
        if (c == BackspaceKey) DropLast(Query);
        else if (!kitmoor::Text::IsControl(c)) Append(Query, c, QueryLimit);
        // A new query changes the number of matches, so the old page could lie past their end.
        PickerPage = 0;
    } else if (Modal == "text") {
        if (c == BackspaceKey) {
            // While Fresh, the loaded value behaves like selected text: the first backspace clears
            // it whole and the first character replaces it. With 2.5 loaded, typing 4 gives 4, and
            // typing 5 next gives 45.
            if (Fresh || Entry.empty()) Entry.clear();
            else DropLast(Entry);
            Fresh = false;
        } else if (!kitmoor::Text::IsControl(c)) {
            if (Fresh) Entry.clear();
            Fresh = false;
            Append(Entry, c, EntryLimit);
        }
    }
}

void CinemaPanel::RememberForm()
{
    // Saves only when a form is on screen, with the page and focus to return to. Callers must run
    // this before they overwrite Title, Modal or Focus, or the form would come back with the
    // dialog's values.
    if (Modal == "form") Remembered = RememberedForm{Title, Rows, FormPage, Focus};
}

// Opens the text box with the value loaded. Parsing and the range check wait in ApplyText until
// the user applies, using the limits given at opening.
void CinemaPanel::Number(std::string title, std::function<void(double)> setter, double value, double minimum,
                         double maximum)
{
    RememberForm();
    Title = std::move(title);
    Entry = kitmoor::Text::ToUtf16(Pointed(value));
    Fresh = true;
    ApplyText = [this, setter = std::move(setter), minimum, maximum](const std::string& text) {
        std::string invariant = text;
        // Accepts a decimal comma as well as a point: 2,5 is read as 2.5. A comma is never a
        // thousands separator, so 1,250 is read as 1.25.
        std::replace(invariant.begin(), invariant.end(), ',', '.');
        const std::optional<double> number = Numbers::TryParseDouble(invariant);
        // Both limits are allowed values. The finite test is needed for NaN, which passes both
        // range comparisons. Throwing before the setter leaves the record unchanged, and since the
        // button closes the box only after this returns, the typed text stays available to
        // correct.
        if (!number || !std::isfinite(*number) || *number < minimum || *number > maximum)
            throw InvalidDataError("Valor entre " + Numbers::RoundTrip(minimum, Culture::Current()) + " y " +
                                   Numbers::RoundTrip(maximum, Culture::Current()) + ".");
        setter(*number);
        Session.Dirty = true;
    };
    Modal = "text";
    Focus = ApplyId;
    SceneFocus = false;
}

void CinemaPanel::Rename(std::string title, const std::string& current, std::function<void(const std::string&)> setter)
{
    RememberForm();
    Title = std::move(title);
    Entry = kitmoor::Text::ToUtf16(current);
    Fresh = true;
    // The name reaches the setter exactly as typed, surrounding spaces included. A refused name
    // throws before the setter, so the old one stays and the box remains open.
    ApplyText = [this, setter = std::move(setter)](const std::string& text) {
        if (kitmoor::Text::IsNullOrWhiteSpace(text) || kitmoor::Text::Length(text) > NameLimit)
            throw InvalidDataError("Nombre de 1 a 80 caracteres.");
        setter(text);
        Session.Dirty = true;
    };
    Modal = "text";
    Focus = ApplyId;
    SceneFocus = false;
}

void CinemaPanel::Ask(std::string title, std::function<void()> action)
{
    // Forgets the form the question came from. After a deletion its rows would refer to a record
    // that is gone, so both answers lead back to the main screen.
    Remembered.reset();
    Session.Stop();
    Title = std::move(title);
    ConfirmAction = std::move(action);
    Modal = "confirm";
    // Starts on Cancel, so accepting the focused button at once does not carry out the action.
    Focus = CancelId;
    SceneFocus = false;
}

void CinemaPanel::Choose(std::string title, std::vector<PickerItem> items)
{
    // Has to precede the new Title and Modal, as it saves the form from those very fields.
    RememberForm();
    Session.Stop();
    Title = std::move(title);
    Items = std::move(items);
    Query.clear();
    PickerPage = 0;
    Modal = "picker";
    Focus = SearchId;
    SceneFocus = false;
}

void CinemaPanel::Form(std::string title, std::vector<FormRow> rows)
{
    // A form opened anew is the bottom dialog, so one remembered earlier must not come back when
    // it closes.
    Remembered.reset();
    Session.Stop();
    Title = std::move(title);
    Rows = std::move(rows);
    FormPage = 0;
    Modal = "form";
    Focus = FormRowId;
    SceneFocus = false;
}

void CinemaPanel::CloseModal()
{
    if (Remembered) {
        // Moved into a local first, because the reset on the next line destroys the stored copy.
        // The restored focus is the row that opened the dialog.
        RememberedForm form = std::move(*Remembered);
        Remembered.reset();
        Modal = "form";
        Title = std::move(form.Title);
        Rows = std::move(form.Rows);
        FormPage = form.FormPage;
        Focus = form.Focus;
        return;
    }
    Modal.clear();
    // With no form to return to, focus goes to the button on the main screen that belongs to the
    // current tab; tabs other than cameras and time share the equipment button.
    Focus = Tab == "cameras" ? EditCameraId : Tab == "time" ? EditTimeId : EquipmentId;
}

// Compares the query with title and subtitle in upper case, so case does not matter, and an empty
// query matches everything. The pointers lead into Items and are good only until Choose replaces
// it, so callers should use them at once.
std::vector<const CinemaPanel::PickerItem*> CinemaPanel::Matches() const
{
    std::u16string query = Query;
    for (char16_t& c : query) c = kitmoor::Text::ToUpper(c);
    const auto contains = [&query](const std::string& text) {
        std::u16string units = kitmoor::Text::ToUtf16(text);
        for (char16_t& c : units) c = kitmoor::Text::ToUpper(c);
        return units.find(query) != std::u16string::npos;
    };
    std::vector<const PickerItem*> matches;
    for (const PickerItem& item : Items)
        if (query.empty() || contains(item.Title) || contains(item.Subtitle)) matches.push_back(&item);
    return matches;
}

// Builds the buttons of the open dialog from the current fields, and returns an empty list when
// none is open. Actions run after this call returns, so they capture copies and never the locals.
std::vector<CinemaPanel::Control> CinemaPanel::ModalControls()
{
    std::vector<Control> controls;
    if (Modal == "text" || Modal == "confirm") {
        const bool text = Modal == "text";
        controls.push_back({ApplyId, {650, 540, 260, 42}, text ? "APLICAR" : "CONFIRMAR",
                            [this] {
                                if (Modal == "text") {
                                    // Calls a copy, so the running function stays alive even if
                                    // the callback assigns ApplyText anew. The confirm branch does
                                    // the same for ConfirmAction.
                                    const std::function<void(const std::string&)> apply = ApplyText;
                                    if (apply) apply(kitmoor::Text::ToUtf8(Entry));
                                } else {
                                    const std::function<void()> confirm = ConfirmAction;
                                    if (confirm) confirm();
                                }
                                // Runs only if the action did not throw, which is what keeps the
                                // box open after a refused value. It would also close any dialog
                                // the action itself had opened.
                                CloseModal();
                                Command("recover");
                            },
                            true});
        controls.push_back({CancelId, {370, 540, 260, 42}, "CANCELAR", [this] { CloseModal(); }, true});
    } else if (Modal == "picker") {
        controls.push_back({SearchId, {264, 132, 750, 42},
                            Query.empty() ? "Buscar por nombre o ID…" : kitmoor::Text::ToUtf8(Query) + "|", [] {}, true});
        const std::vector<const PickerItem*> matches = Matches();
        // The page is held at zero or above before the unsigned multiplication. If the page starts
        // past the last match, the loop below adds no rows.
        const std::size_t first = static_cast<std::size_t>(PickerRows) * std::max(PickerPage, 0);
        const std::size_t end = std::min(matches.size(), first + PickerRows);
        for (std::size_t i = first; i < end; ++i) {
            // The position on the page, not in the list, picks both id and height: the third row
            // is row 2, at 196 + 64 * 2 = 324. Focus thus stays on the same screen row when the
            // page turns.
            const std::int32_t row = static_cast<std::int32_t>(i % PickerRows);
            // Title and action are copied into the button, since the match points into Items. A
            // throwing action leaves the picker open.
            controls.push_back({PickerRowId + row, {264, 196 + 64 * row, 750, 54}, matches[i]->Title,
                                [this, action = matches[i]->Action] {
                                    if (action) action();
                                    CloseModal();
                                    Command("recover");
                                },
                                true});
        }
        controls.push_back({PickerPreviousId, {264, 608, 160, 38}, "ANTERIOR", [this] { --PickerPage; }, PickerPage > 0});
        // Enabled only when a match lies beyond this page: exactly PickerRows matches fill page 0
        // and leave it off.
        controls.push_back({PickerNextId, {854, 608, 160, 38}, "SIGUIENTE", [this] { ++PickerPage; },
                            static_cast<std::size_t>(PickerRows) * (PickerPage + 1) < matches.size()});
        controls.push_back({PickerBackId, {264, 675, 750, 38}, "VOLVER", [this] { CloseModal(); }, true});
    } else if (Modal == "form") {
        const std::size_t first = static_cast<std::size_t>(FormRows) * std::max(FormPage, 0);
        const std::size_t end = std::min(Rows.size(), first + FormRows);
        for (std::size_t i = first; i < end; ++i) {
            const std::int32_t row = static_cast<std::int32_t>(i % FormRows);
            // The value is asked for on each build, so a row shows an edit as soon as the form is
            // back on screen.
            const FormRow& form = Rows[i];
            std::string value;
            try {
                if (form.Value) value = form.Value();
            } catch (const KitmoorError&) {
                // A record gone since the form opened shows nothing rather than failing the frame.
            }
            controls.push_back({FormRowId + row, {264, 152 + 56 * row, 750, 48}, form.Label + ": " + value, form.Click,
                                true});
        }
        controls.push_back({FormPreviousId, {264, 625, 200, 38}, "ANTERIOR", [this] { --FormPage; }, FormPage > 0});
        controls.push_back({FormNextId, {814, 625, 200, 38}, "SIGUIENTE", [this] { ++FormPage; },
                            static_cast<std::size_t>(FormRows) * FormPage + FormRows < Rows.size()});
        // Rows such as Transición change their record without sending the recover command; leaving
        // the form sends it for them.
        controls.push_back({FormBackId, {514, 680, 250, 38}, "VOLVER",
                            [this] {
                                CloseModal();
                                Command("recover");
                            },
                            true});
    }
    return controls;
}

void CinemaPanel::MapPicker()
{
    std::vector<PickerItem> items;
    // The id doubles as the subtitle, so a search finds a map by either. Each action owns its copy
    // of the id.
    for (const char* id : MapIds)
        items.push_back({MapName(id), id, [this, id = std::string(id)] {
                             Session.Map(id);
                             Command("recover");
                         }});
    Choose("ESCENARIO", std::move(items));
}

void CinemaPanel::KeyPicker()
{
    CinemaCamera* shot = SelectedShot();
    if (shot == nullptr) return;
    std::vector<PickerItem> items;
    for (std::size_t i = 0; i < shot->Keys.size(); ++i) {
        const CinemaKey& key = shot->Keys[i];
        // The number shown is the key's place when the list was built. The action finds the key by
        // id instead, and works out its index afresh for SelectedKey.
        items.push_back({"KEYFRAME " + std::to_string(i + 1) + " · " + Local(key.At, "0.00"), key.Easing.value_or(""),
                         [this, cameraId = shot->Id, keyId = key.Id] {
                             CinemaCamera& camera = ShotById(cameraId);
                             const auto found = std::find_if(camera.Keys.begin(), camera.Keys.end(),
                                                             [&](const CinemaKey& k) { return k.Id == keyId; });
                             if (found == camera.Keys.end()) throw InvalidOperationError("El keyframe ya no existe.");
                             SelectedKey = static_cast<std::int32_t>(found - camera.Keys.begin());
                             Seek(found->At);
                             // Opening the key form right here would fail, because the picker's
                             // button calls CloseModal once this action returns. The flag puts the
                             // opening off.
                             KeyFormPending = true;
                         }});
    }
    Choose("KEYFRAMES", std::move(items));
}

void CinemaPanel::Equipment()
{
    CinemaActor& actor = Session.Active();
    // An actor with recorded frames keeps its equipment; the user only gets the notice, and no
    // form opens.
    if (!actor.Frames.empty()) {
        Notice = "Usá Regrabar para cambiar el equipamiento de este actor.";
        return;
    }
    std::vector<FormRow> rows;
    for (int slot = 0; slot < 8; ++slot) {
        const std::string label = SlotLabels[static_cast<std::size_t>(slot)];
        FormRow row;
        row.Label = label;
        row.Value = [this, id = actor.Id, slot] {
            // Outside the inner try on purpose: a missing actor makes ModalControls show a blank
            // value, while a missing catalog item falls back to its id below.
            const std::string item = ActorById(id).Loadout.At(slot);
            // A newer catalog from the host may lack the item: the row shows its id.
            try {
                return Catalog->ItemName(slot, item).value_or(item);
            } catch (const KitmoorError&) {
                return item;
            }
        };
        row.Click = [this, id = actor.Id, slot, label] {
            std::vector<PickerItem> items;
            const GarageCatalog& catalog = *Catalog;
            for (std::size_t i = 0; i < catalog.Count(slot); ++i) {
                const std::string itemId = catalog.Id(slot, i).value_or("");
                items.push_back({catalog.ItemName(slot, itemId).value_or(itemId), itemId, [this, id, slot, itemId] {
                                     CinemaActor& chosen = ActorById(id);
                                     // Slot 0 builds a whole loadout from the chosen item and the
                                     // catalog's default, passing nothing of the actor's present
                                     // one. The other slots replace a single entry and keep the
                                     // rest.
                                     const GarageSelection loadout =
                                         slot == 0 ? Catalog->Reference(itemId, Catalog->Default())
                                                   : chosen.Loadout.With(slot, itemId);
                                     // Equip takes no actor, so the one this form was opened for
                                     // has to be made active first if the selection has moved
                                     // since.
                                     if (chosen.Id != Session.ActiveId) Session.Select(*chosen.Id);
                                     Session.Equip(loadout);
                                     Command("recover");
                                 }});
            }
            Choose("ELEGIR " + label, std::move(items));
        };
        rows.push_back(std::move(row));
    }
    Form("EQUIPAMIENTO DEL ACTOR", std::move(rows));
}

void CinemaPanel::CameraForm()
{
    const CinemaCamera* shot = SelectedShot();
    if (shot == nullptr) return;
    // The callbacks outlive this call, so they keep the id and not the shot pointer, which may
    // dangle after the list of cameras changes.
    const std::optional<std::string> id = shot->Id;
    std::vector<FormRow> rows;
    rows.push_back({"Nombre", [this, id] { return ShotById(id).Name.value_or(""); },
                    [this, id] {
                        Rename("NOMBRE DEL PLANO", ShotById(id).Name.value_or(""),
                               [this, id](const std::string& name) { ShotById(id).Name = name; });
                    }});
    rows.push_back({"Inicio (seg.)", [this, id] { return Pointed(ShotById(id).At); },
                    [this, id] {
                        Number("Inicio (seg.)",
                               [this, id](double n) {
                                   CinemaCamera& camera = ShotById(id);
                                   camera.At = n;
                                   // Keys before the new start are dropped for good. Moving the
                                   // start from 2 to 5 with keys at 3 and 6 removes the first and
                                   // keeps the second; moving it earlier removes none.
                                   std::erase_if(camera.Keys, [n](const CinemaKey& key) { return key.At < n; });
                               },
                               ShotById(id).At, 0, Session.Project.Duration());
                    }});
    rows.push_back({"Tipo", [this, id] { return TypeLabel(ShotById(id).Type); },
                    [this, id] {
                        std::vector<PickerItem> items;
                        for (const Choice& choice : CameraTypes)
                            items.push_back({choice.Title, "", [this, id, type = std::string(choice.Id)] {
                                                 ShotById(id).Type = type;
                                                 Session.Dirty = true;
                                             }});
                        Choose("TIPO DE CÁMARA", std::move(items));
                    }});
    rows.push_back({"Actor objetivo",
                    [this, id] {
                        // A shot may name an actor that is no longer in the film.
                        const std::optional<std::string>& target = ShotById(id).Actor;
                        for (const CinemaActor& actor : Session.Project.Actors)
                            if (actor.Id == target) return actor.Name.value_or("");
                        return std::string();
                    },
                    [this, id] {
                        std::vector<PickerItem> items;
                        for (const CinemaActor& actor : Session.Project.Actors)
                            items.push_back({actor.Name.value_or(""), actor.Id.value_or(""),
                                             [this, id, actorId = actor.Id] {
                                                 ShotById(id).Actor = actorId;
                                                 Session.Dirty = true;
                                             }});
                        Choose("ACTOR OBJETIVO", std::move(items));
                    }});
    // The float fields of a shot that are typed as numbers.
    const auto number = [&](const char* label, float CinemaCamera::*field, double minimum, double maximum) {
        // The member pointer lets one pattern serve every float field. The row closures capture by
        // value because they run after CameraForm has returned; label is a bare pointer, so pass
        // string literals only.
        rows.push_back({label, [this, id, field] { return Pointed(ShotById(id).*field); },
                        [this, id, label, field, minimum, maximum] {
                            Number(label, [this, id, field](double n) { ShotById(id).*field = static_cast<float>(n); },
                                   ShotById(id).*field, minimum, maximum);
                        }});
    };
    number("FOV", &CinemaCamera::Fov, 20, 100);
    rows.push_back({"Transición", [this, id] { return ShotById(id).Transition == "cut" ? "Corte" : "Suave"; },
                    [this, id] {
                        CinemaCamera& camera = ShotById(id);
                        // Anything but cut, an unset value included, counts as smooth, so the
                        // first click on an unset transition gives cut.
                        camera.Transition = camera.Transition == "cut" ? "smooth" : "cut";
                        Session.Dirty = true;
                    }});
    number("Fundido (seg.)", &CinemaCamera::Blend, 0.05, 3);
    number("Distancia", &CinemaCamera::Distance, 0, 30);
    number("Altura", &CinemaCamera::Height, -5, 20);
    number("Lateral", &CinemaCamera::Lateral, -20, 20);
    number("Mirada adelante", &CinemaCamera::LookAhead, -10, 20);
    number("Altura de mirada", &CinemaCamera::LookHeight, -5, 10);
    number("Radio orbital", &CinemaCamera::Radius, 0.5, 30);
    number("Altura orbital", &CinemaCamera::OrbitHeight, -5, 20);
    number("Velocidad orbital", &CinemaCamera::OrbitSpeed, -3, 3);
    number("Ángulo orbital", &CinemaCamera::OrbitAngle, -6.283, 6.283);
    rows.push_back({"Plano fijo", [] { return std::string("Capturar vista libre"); },
                    [this, id] {
                        CinemaCamera& camera = ShotById(id);
                        // Takes the free camera's pose and repeats its Fov on the shot so the two
                        // agree. Type is left alone: a shot that is not fixed does not become so
                        // here.
                        camera.Fixed = Session.FreePose;
                        camera.Fov = Session.FreePose.Fov;
                        Session.Dirty = true;
                    }});
    Form("PROPIEDADES DE CÁMARA", std::move(rows));
}

void CinemaPanel::KeyForm()
{
    const CinemaCamera* shot = SelectedShot();
    // SelectedKey is only an index and may be stale after a deletion or a change of shot. The
    // negative test must come before the cast, which would turn -1 into a huge number.
    if (shot == nullptr || SelectedKey < 0 || static_cast<std::size_t>(SelectedKey) >= shot->Keys.size()) return;
    const std::optional<std::string> cameraId = shot->Id;
    const std::optional<std::string> keyId = shot->Keys[static_cast<std::size_t>(SelectedKey)].Id;
    std::vector<FormRow> rows;
    rows.push_back({"Tiempo (seg.)", [this, cameraId, keyId] { return Local(KeyById(cameraId, keyId).At, "0.00"); },
                    [this, cameraId, keyId] {
                        // The lower limit is the start of the shot, the same rule CameraForm keeps
                        // when it drops keys left before a later start.
                        Number("TIEMPO", [this, cameraId, keyId](double n) { KeyById(cameraId, keyId).At = n; },
                               KeyById(cameraId, keyId).At, ShotById(cameraId).At, Session.Project.Duration());
                    }});
    rows.push_back({"FOV", [this, cameraId, keyId] { return Local(KeyById(cameraId, keyId).Pose.Fov, "0"); },
                    [this, cameraId, keyId] {
                        Number("FOV",
                               [this, cameraId, keyId](double n) {
                                   CinemaKey& key = KeyById(cameraId, keyId);
                                   CinemaPose pose = key.Pose;
                                   pose.Fov = static_cast<float>(n);
                                   key.Pose = pose;
                               },
                               KeyById(cameraId, keyId).Pose.Fov, 20, 100);
                    }});
    // Shows the stored id, such as easeIn, while the picker lists its title, Acelerar.
    rows.push_back({"Interpolación", [this, cameraId, keyId] { return KeyById(cameraId, keyId).Easing.value_or(""); },
                    [this, cameraId, keyId] {
                        std::vector<PickerItem> items;
                        for (const Choice& choice : Easings)
                            items.push_back({choice.Title, "", [this, cameraId, keyId, easing = std::string(choice.Id)] {
                                                 KeyById(cameraId, keyId).Easing = easing;
                                                 Session.Dirty = true;
                                             }});
                        Choose("INTERPOLACIÓN", std::move(items));
                    }});
    rows.push_back({"Capturar", [] { return std::string("Vista libre actual"); },
                    [this, cameraId, keyId] {
                        KeyById(cameraId, keyId).Pose = Session.FreePose;
                        Session.Dirty = true;
                    }});
    rows.push_back({"Eliminar", [] { return std::string("Quitar keyframe"); },
                    [this, cameraId, keyId] {
                        Ask("¿ELIMINAR KEYFRAME?", [this, cameraId, keyId] {
                            CinemaCamera& camera = ShotById(cameraId);
                            std::erase_if(camera.Keys, [&](const CinemaKey& key) { return key.Id == keyId; });
                            // Zero is set even when no key remains; the size check in KeyForm
                            // covers that case.
                            SelectedKey = 0;
                            Session.Dirty = true;
                        });
                    }});
    Form("KEYFRAME", std::move(rows));
}

void CinemaPanel::TimeForm()
{
    const std::vector<CinemaTime>& times = Session.Project.Times;
    // Covers an empty list as well as a stale index, so there is always a record behind the id
    // taken next.
    if (SelectedTime < 0 || static_cast<std::size_t>(SelectedTime) >= times.size()) return;
    const std::optional<std::string> id = times[static_cast<std::size_t>(SelectedTime)].Id;
    std::vector<FormRow> rows;
    rows.push_back({"Nombre", [this, id] { return TimeById(id).Name.value_or(""); },
                    [this, id] {
                        Rename("NOMBRE DEL TRAMO", TimeById(id).Name.value_or(""),
                               [this, id](const std::string& name) { TimeById(id).Name = name; });
                    }});
    rows.push_back({"Inicio (seg.)", [this, id] { return Local(TimeById(id).Start, "0.00"); },
                    [this, id] {
                        const CinemaTime& time = TimeById(id);
                        // Stops 0.01 s short of the end, as the end row stops 0.01 s after the
                        // start, so typed values cannot empty or reverse the stretch. With the end
                        // at 4, the latest start is 3.99.
                        Number("INICIO", [this, id](double n) { TimeById(id).Start = n; }, time.Start, 0,
                               time.End - 0.01);
                    }});
    rows.push_back({"Fin (seg.)", [this, id] { return Local(TimeById(id).End, "0.00"); },
                    [this, id] {
                        const CinemaTime& time = TimeById(id);
                        Number("FIN", [this, id](double n) { TimeById(id).End = n; }, time.End, time.Start + 0.01,
                               Session.Project.Duration());
                    }});
    rows.push_back({"Velocidad (%)",
                    [this, id] { return Numbers::Format(TimeById(id).Speed * 100.0f, "0", Culture::Current()); },
                    [this, id] {
                        // Typed as a percentage and stored as a factor: 25 becomes 0.25. The
                        // limits allow 0.05 to 1, so a stretch can slow time but neither halt it
                        // nor speed it up.
                        Number("VELOCIDAD (%)",
                               [this, id](double n) { TimeById(id).Speed = static_cast<float>(n / 100.0); },
                               TimeById(id).Speed * 100.0f, 5, 100);
                    }});
    rows.push_back({"Inicio = cursor", [this] { return Local(Session.Time, "0.00"); },
                    [this, id] {
                        CinemaTime& time = TimeById(id);
                        // A cursor exactly on the end is refused too. The check comes before the
                        // write, so the stretch keeps its old start when this throws.
                        if (!(Session.Time < time.End)) throw InvalidDataError("El inicio debe ser anterior al fin.");
                        time.Start = Session.Time;
                        Session.Dirty = true;
                    }});
    rows.push_back({"Fin = cursor", [this] { return Local(Session.Time, "0.00"); },
                    [this, id] {
                        CinemaTime& time = TimeById(id);
                        // Mirrors the start row: the cursor must lie strictly after the start, or
                        // nothing is changed.
                        if (!(Session.Time > time.Start)) throw InvalidDataError("El fin debe ser posterior al inicio.");
                        time.End = Session.Time;
                        Session.Dirty = true;
                    }});
    rows.push_back({"Eliminar", [] { return std::string("Quitar tramo"); },
                    [this, id] {
                        Ask("¿ELIMINAR TRAMO?", [this, id] {
                            // Matches by id, because positions may have shifted since the form
                            // opened. The selection then returns to the first stretch, and
                            // TimeForm declines to open if none is left.
                            std::erase_if(Session.Project.Times, [&](const CinemaTime& time) { return time.Id == id; });
                            SelectedTime = 0;
                            Session.Dirty = true;
                        });
                    }});
    Form("CÁMARA LENTA", std::move(rows));
}

} // namespace kitmoor
