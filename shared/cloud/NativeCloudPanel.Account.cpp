/*
 * Runs the email account form, from typed characters to the sign-in or registration request. The
 * fields live in the shared state, which input handlers and background tasks change through Change
 * and drawing reads as a snapshot. SubmitAccount validates the fields, and StartSignIn and
 * StartRegister then take the credentials out of the form and hand them to a task that writes its
 * result back. While an identity is present and the email form is not open, updating and drawing
 * go to the Steam screen instead.
 */
#include "shared/cloud/NativeCloudPanel.h"

#include "services/NativeServiceClient.h"
#include "shared/cloud/EmailAddress.h"
#include "shared/cloud/NativeCloudPanel.Shared.h"
#include "support/Text.h"

#include <algorithm>

namespace kitmoor {

namespace {

constexpr char16_t Tab = 9;
constexpr char16_t Backspace = 8;
// Counted in UTF-16 units, the unit the form stores, and checked only when creating an account.
constexpr std::size_t MinPasswordLength = 8;

constexpr const char* SignInTitle = "INICIANDO SESIÓN";
constexpr const char* CreateTitle = "CREANDO CUENTA";

// The repeat field exists only when creating an account.
int FieldCountOf(bool createMode) { return createMode ? 3 : 2; }

} // namespace

NativeCloudPanel::AccountFormView NativeCloudPanel::AccountForm() const
{
    // The view carries the lengths of both passwords and not their text, which is all that drawing
    // needs.
    return shared_->Read([](const Shared& state) {
        return AccountFormView{kitmoor::Text::ToUtf8(state.Email), state.Password.size(), state.Repeat.size(),
                               state.Focus, state.CreateMode, state.RememberSession, state.RetryOffered};
    });
}

void NativeCloudPanel::AccountText(char16_t character)
{
    // Typing is dropped while the Steam screen stands in for the form, so hidden fields cannot
    // fill up.
    if ((Identity() && !emailFormOpen_) || Busy() || disposed_) return;
    shared_->Change([&](Shared& state) {
        const int count = FieldCountOf(state.CreateMode);
        std::u16string& field = state.Focus == EmailField      ? state.Email
                                : state.Focus == PasswordField ? state.Password
                                                               : state.Repeat;
        if (character == Tab) {
            // Wraps within the visible fields: from the password, focus 1, Tab goes to (1 + 1) % 2
            // = 0 when signing in and to 2 when creating an account.
            state.Focus = (state.Focus + 1) % count;
        } else if (character == Backspace) {
            if (!field.empty()) field.pop_back();
        } else if (!kitmoor::Text::IsControl(character) && field.size() < FieldLimit) {
            field.push_back(character);
        }
    });
}

void NativeCloudPanel::ChangeAccountMode()
{
    // The email survives the switch but both passwords are cleared. Resetting the focus also keeps
    // it in range when the repeat field, index 2, disappears.
    shared_->Change([](Shared& state) {
        state.CreateMode = !state.CreateMode;
        state.Password.clear();
        state.Repeat.clear();
        state.Focus = EmailField;
        state.Status =
            state.CreateMode ? "Confirmá tu correo antes de iniciar sesión." : "Iniciá sesión con tu cuenta nativa.";
    });
}

void NativeCloudPanel::SubmitAccount()
{
    if (Busy() || disposed_) return;
    // A return inside the lambda below leaves only the lambda, so these two flags carry the
    // verdict out. The follow-up calls wait until Change has returned, because they work on the
    // shared state themselves.
    bool valid = false;
    bool create = false;
    shared_->Change([&](Shared& state) {
        const std::string email = kitmoor::Text::Trim(kitmoor::Text::ToUtf8(state.Email));
        const std::optional<EmailAddress> parsed = EmailAddress::Parse(email);
        // Only a bare address: display names, brackets and comments do not spell it back.
        if (!parsed || parsed->ToString() != email) {
            state.Status = "Ingresá un correo válido.";
            state.Focus = EmailField;
            return;
        }
        if (state.Password.empty()) {
            state.Status = "Ingresá tu contraseña.";
            state.Focus = PasswordField;
            return;
        }
        if (state.CreateMode) {
            // Length is checked before equality, so a short password is reported as short even
            // when the repeat differs too. Signing in requires only that the password is not
            // empty.
            if (state.Password.size() < MinPasswordLength) {
                state.Status = "Usá al menos 8 caracteres.";
                return;
            }
            if (state.Password != state.Repeat) {
                state.Status = "Las contraseñas no coinciden.";
                return;
            }
        }
        // The trimmed address goes back into the form, because StartSignIn and StartRegister read
        // it from there again.
        state.Email = kitmoor::Text::ToUtf16(email);
        valid = true;
        create = state.CreateMode;
    });
    if (!valid) return;
    if (!create) {
        Action(SignInAction);
    } else if (client_) {
        StartRegister();
    } else {
        Open();
    }
}

void NativeCloudPanel::StartSignIn()
{
    if (Busy() || disposed_) return;
    const bool store = HasStore();
    std::string email;
    std::string password;
    bool remember = false;
    // The password leaves the form before anything is sent.
    shared_->Change([&](Shared& state) {
        email = kitmoor::Text::ToUtf8(state.Email);
        password = kitmoor::Text::ToUtf8(state.Password);
        state.Password.clear();
        // The choice counts only where a session store exists, whatever the form still holds.
        remember = state.RememberSession && store;
    });
    // The task captures copies of the pointers and values it needs and not the panel itself, so it
    // reads no panel members while it runs.
    Run(
        [shared = shared_, client = client_, email = std::move(email), password = std::move(password), remember,
         game = !editor_, clock = clock_](const CancellationToken& cancel) {
            client->SignIn(email, password, remember, cancel);
            // Only the game asks for online access. If this throws, the state change below is
            // skipped and a retry offer stays as it was.
            if (game) FetchOnlineAccess(*shared, *client, clock, cancel);
            // A notice from the client about the session takes the place of the plain success
            // message.
            const std::string status = client->SessionNotice().value_or("Sesión nativa iniciada");
            shared->Change([&](Shared& state) {
                state.RetryOffered = false;
                state.Status = status;
            });
        },
        SignInTitle);
}

void NativeCloudPanel::StartRegister()
{
    if (Busy() || disposed_) return;
    std::string email;
    std::string password;
    // Both passwords are cleared and the email stays, so that after registering only the password
    // has to be typed again.
    shared_->Change([&](Shared& state) {
        email = kitmoor::Text::ToUtf8(state.Email);
        password = kitmoor::Text::ToUtf8(state.Password);
        state.Password.clear();
        state.Repeat.clear();
    });
    Run(
        [shared = shared_, client = client_, email = std::move(email),
         password = std::move(password)](const CancellationToken& cancel) {
            client->Register(email, password, cancel);
            // No session yet: the author confirms the address by mail, then signs in here.
            shared->Change([](Shared& state) {
                // Back in sign-in mode the form has two fields, and the focus lands on the empty
                // password.
                state.CreateMode = false;
                state.Focus = PasswordField;
                state.Status = "Revisá tu correo para confirmar la cuenta. Después ingresá aquí.";
            });
        },
        CreateTitle);
}

void NativeCloudPanel::UpdateAccount(const MenuInput& input)
{
    if (Busy()) return;
    // A snapshot for the whole call; the branches below test it and not the state they have just
    // changed.
    const AccountFormView form = AccountForm();
    if (Identity()) {
        if (!emailFormOpen_) {
            UpdateSteamLogin(input);
            return;
        }
        // Works only in sign-in mode. When creating an account, cancel falls through to the mode
        // switch below, so reaching the Steam screen from there takes two cancels.
        if (!form.CreateMode && (input.CancelPressed || Clicked(input, Layout::BackToStorefront))) {
            emailFormOpen_ = false;
            shared_->ClearPasswords();
            return;
        }
    }
    // Must come before the closing branch, or cancel would close the game's form instead of
    // returning to sign-in.
    if (input.CancelPressed && form.CreateMode) {
        ChangeAccountMode();
        return;
    }
    // The editor's gate cannot be left without a session; the game's form closes.
    if (!editor_ && (input.CancelPressed || Clicked(input, Layout::Back))) {
        openedForOnline_ = false;
        visible_ = false;
        shared_->ClearPasswords();
        return;
    }
    const int count = FieldCountOf(form.CreateMode);
    if (input.MoveY != 0) {
        const int step = input.MoveY > 0 ? 1 : -1;
        // Adding count keeps the left operand from going negative, since % keeps the sign in C++:
        // up from field 0 of 3 gives (0 - 1 + 3) % 3 = 2.
        shared_->Change([&](Shared& state) { state.Focus = (state.Focus + step + count) % count; });
    }
    if (input.Click && input.PointerPosition) {
        for (int i = 0; i < count; ++i) {
            if (Clicked(input, AccountField(i))) {
                shared_->Change([i](Shared& state) { state.Focus = i; });
                return;
            }
        }
        // The conditions here and for the retry button match those in DrawAccount, so a button
        // that is not drawn cannot be clicked.
        if (!form.CreateMode && HasStore() && Clicked(input, Layout::RememberToggle)) {
            shared_->Change([](Shared& state) { state.RememberSession = !state.RememberSession; });
            return;
        }
        if (!form.CreateMode && form.RetryOffered && Clicked(input, Layout::RetrySession)) {
            RestoreAccount();
            return;
        }
        if (Clicked(input, Layout::ModeSwitch)) {
            ChangeAccountMode();
            return;
        }
        if (Clicked(input, Layout::Submit)) {
            SubmitAccount();
            return;
        }
    }
    // A click that hit a control has already returned, so a click on the submit button and a
    // confirm in the same input submit once.
    if (input.ConfirmPressed) SubmitAccount();
}

void NativeCloudPanel::DrawAccount(UiCanvas& ui)
{
    if (Identity() && !emailFormOpen_) {
        DrawSteamLogin(ui);
        return;
    }
    const AccountFormView form = AccountForm();
    const std::string status = Status();
    const bool busy = Busy();
    const bool idle = !busy;
    const float x = editor_ ? 48.0f : 180.0f;

    ui.Text("THE VOKRA SPYRE", x, 39, 14, Palette::Accent);
    ui.Text(editor_ ? "KITMOOR" : "JUGAR ONLINE", x, 62, 36, Palette::Ink, true);
    if (!editor_) ui.Button(Layout::Back, "VOLVER", false, false, idle);
    ui.Panel(Layout::AccountPanel, Palette::Panel, 22);
    ui.Text(form.CreateMode ? "CREAR CUENTA" : "INICIAR SESIÓN", 380, 178, 35, Palette::Ink, true);
    const char* subtitle = editor_ ? (form.CreateMode ? "Una cuenta para el catálogo nativo."
                                                      : "Entrá para administrar tu catálogo.")
                                   : (form.CreateMode ? "Creá tu cuenta para jugar online."
                                                      : "Entrá y elegí tu próxima partida.");
    ui.Text(subtitle, 380, 227, 16, Palette::Muted);

    // Indexed like the focus values, so the order must match that of EmailField, PasswordField and
    // the repeat field.
    static constexpr const char* Labels[3] = {"CORREO", "CONTRASEÑA", "REPETIR CONTRASEÑA"};
    const int count = FieldCountOf(form.CreateMode);
    for (int i = 0; i < count; ++i) {
        const Rectangle field = AccountField(i);
        const bool focused = form.Focus == i;
        ui.Text(Labels[i], static_cast<float>(field.X), static_cast<float>(field.Y - 22), 11, Palette::Focus);
        Rectangle ring = field;
        // The ring is the field's rectangle grown by one on each side; the field's own panel is
        // drawn over it and leaves just the border visible.
        ring.Inflate(1, 1);
        ui.Panel(ring, focused && idle ? Palette::Focus : Palette::IdleRing, 9);
        ui.Panel(field, Palette::Deep, 8);
        std::string content;
        if (i == EmailField) {
            content = form.Email;
        } else {
            const std::size_t length = i == PasswordField ? form.PasswordLength : form.RepeatLength;
            // The number of stars follows the typed length up to MaxPasswordStars, so a long
            // password does not show its full length.
            content.assign(std::min(length, MaxPasswordStars), '*');
        }
        if (focused && idle) content += '|';
        ui.Text(content, static_cast<float>(field.X + 15), static_cast<float>(field.Y + 15), 17,
                busy ? Palette::Muted : Palette::Ink, false, static_cast<float>(field.Width - 30), false);
    }

    // Sits lower when creating an account, where the form has a third field.
    ui.Text(status, 380, form.CreateMode ? 510.0f : 437.0f, 13, Palette::Focus, false, 520);
    if (!form.CreateMode && HasStore()) {
        ui.Button(Layout::RememberToggle,
                  std::string(form.RememberSession ? "[X] " : "[ ] ") + "RECORDAR SESIÓN EN ESTE EQUIPO", false,
                  false, idle);
    }
    if (!form.CreateMode && form.RetryOffered)
        ui.Button(Layout::RetrySession, "REINTENTAR SESIÓN GUARDADA", false, false, idle);
    if (busy) {
        // Reads operation_ directly, which relies on Busy being true only while an operation
        // exists.
        ui.LoadingButton(Layout::Submit, operation_->BusyTitle.value_or("CONECTANDO"), BusySeconds());
    } else {
        ui.Button(Layout::Submit, form.CreateMode ? "CREAR CUENTA" : "INICIAR SESIÓN", false, true, true);
    }
    ui.Button(Layout::ModeSwitch, form.CreateMode ? "VOLVER A INICIAR SESIÓN" : "CREAR UNA CUENTA", false, false,
              idle);
    if (Identity() && !form.CreateMode) ui.Button(Layout::BackToStorefront, "VOLVER A STEAM", false, false, idle);
    ui.Text(busy ? "Esperá un momento..." : "Tab: siguiente campo · Enter: continuar", 380, 672, 12, Palette::Muted);
    // A session store decides the text first; only without one do the editor and the game differ.
    const char* footer = HasStore() ? "La sesión se guarda en el llavero del sistema; tu contraseña no se guarda."
                         : editor_  ? "La sesión se mantiene mientras el editor está abierto."
                                    : "Esc: volver a Online · Tu contraseña no se guarda.";
    ui.Text(footer, 380, 695, 11, Palette::Muted);
}

} // namespace kitmoor
