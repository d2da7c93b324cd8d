/*
 * Handles the player's account in the panel: signing in with Steam or moving on to the email form,
 * and then linking Steam, retrying a sync, choosing the equipment to keep and signing out. The
 * input methods change the selection and the screen flags, while StartSteam leaves the slow work
 * to a worker that reports through the shared state. AccountControls decides which controls can be
 * reached on the account screen, and its order is the order of navigation. Linking and signing out
 * first open a confirmation that reuses steamSelection_ as 0 for cancel and 1 for confirm, so the
 * selection is set back to 0 on the way in and out.
 */
#include "shared/cloud/NativeCloudPanel.h"

#include "services/ISteamIdentity.h"
#include "services/NativeServiceClient.h"
#include "shared/cloud/GameProfileSync.h"
#include "shared/cloud/NativeCloudPanel.Shared.h"
#include "shared/ui/GameText.h"

#include <algorithm>

namespace kitmoor {

namespace {

// One limit for the whole attempt: the ticket and the service calls after it share these 60
// seconds.
constexpr auto SteamTimeout = std::chrono::seconds(60);

} // namespace

void NativeCloudPanel::StartSteam(bool link)
{
    // Both signing in and linking pass through here, so this check also stops a second attempt
    // while one is running.
    if (!client_ || !steam_ || Busy() || disposed_) return;
    Run(
        [shared = shared_, client = client_, steam = steam_, lifetime = lifetime_, clock = clock_,
         link](const CancellationToken&) {
            // Built on the lifetime's token with the time limit added, and its token goes to every
            // step below.
            CancellationSource cancel(lifetime->Token());
            cancel.CancelAfter(SteamTimeout);
            const std::unique_ptr<SteamWebTicket> ticket = steam->RequestWebTicket(cancel.Token());
            // A missing ticket ends the work here, so the calls below can dereference it.
            if (!ticket) throw IoError("Steam no entregó un ticket.");
            if (link) {
                client->LinkSteam(*ticket, cancel.Token());
                shared->SetStatus("Steam vinculado. Conservás tu colección y tus espyras.");
            } else {
                client->SteamSignIn(*ticket, cancel.Token());
                // Fetched before the success message, so a failure here does not leave the text
                // claiming a finished sign-in.
                FetchOnlineAccess(*shared, *client, clock, cancel.Token());
                shared->SetStatus("Sesión iniciada con Steam.");
            }
        },
        link ? "VINCULANDO STEAM" : "CONECTANDO CON STEAM");
}

void NativeCloudPanel::UpdateSteamLogin(const MenuInput& input)
{
    // Checked without asking Busy, so the player can leave while a sign-in is running. StartSteam
    // refuses a second start by itself.
    if (input.CancelPressed || Clicked(input, Layout::Back)) {
        openedForOnline_ = false;
        visible_ = false;
        return;
    }
    // With two buttons, a move in either direction is a toggle. There is no return, so a confirm
    // in the same input acts on the new selection.
    if (input.MoveY != 0) steamSelection_ = steamSelection_ == 0 ? 1 : 0;
    for (int i = 0; i < 2; ++i) {
        if (Clicked(input, Layout::SteamButton(i))) {
            // SteamLoginAction reads the selection, so it must be set before the call.
            steamSelection_ = i;
            SteamLoginAction();
            return;
        }
    }
    if (input.ConfirmPressed) SteamLoginAction();
}

void NativeCloudPanel::SteamLoginAction()
{
    if (steamSelection_ == 0) {
        StartSteam(false);
        return;
    }
    emailFormOpen_ = true;
    shared_->Change([](Shared& state) {
        state.Focus = EmailField;
        state.Status = "Entrá con tu correo y después elegí Vincular Steam en Cuenta.";
    });
}

std::vector<std::pair<int, Rectangle>> NativeCloudPanel::AccountControls() const
{
    // While the equipment choice is open, linking and retrying are not offered; the player
    // decides, goes back to the game or signs out.
    if (EquipmentChoicePending()) {
        return {{BackToGameControl, Layout::EquipmentBackToGame},
                {KeepDeviceEquipmentControl, Layout::UseThisEquipment},
                {TakeOnlineEquipmentControl, Layout::UseOnlineEquipment},
                {SignOutControl, Layout::EquipmentSignOut}};
    }
    // Both lists begin with BackToGameControl; UpdateSteamAccount relies on that when it falls
    // back to the first entry.
    std::vector<std::pair<int, Rectangle>> controls{{BackToGameControl, Layout::StorefrontBackToGame}};
    if (steam_ && steam_->IsAvailable() && !Linked()) controls.emplace_back(LinkSteamControl, Layout::LinkSteam);
    if (SyncNeedsRetry()) controls.emplace_back(RetryControl, Layout::StorefrontRetry);
    controls.emplace_back(SignOutControl, Layout::StorefrontSignOut);
    return controls;
}

void NativeCloudPanel::CloseConfirmations()
{
    linkConfirmation_ = false;
    signOutConfirmation_ = false;
}

void NativeCloudPanel::UpdateSteamAccount(const MenuInput& input)
{
    const bool confirming = linkConfirmation_ || signOutConfirmation_;
    // Handled before the Busy check, so cancel still works during an operation. It closes an open
    // confirmation first, and only the next cancel hides the panel.
    if (input.CancelPressed) {
        if (confirming) {
            CloseConfirmations();
            steamSelection_ = 0;
        } else {
            visible_ = false;
        }
        return;
    }
    if (Busy()) return;

    if (confirming) {
        if (input.MoveY != 0 || input.MoveX != 0) steamSelection_ = steamSelection_ == 0 ? 1 : 0;
        if (Clicked(input, Layout::SteamAccountButton(0))) {
            CloseConfirmations();
            steamSelection_ = 0;
        } else if (Clicked(input, Layout::SteamAccountButton(1))) {
            // ConfirmAccountAction acts only on selection 1, so a click has to set it first.
            steamSelection_ = 1;
            ConfirmAccountAction();
        } else if (input.ConfirmPressed) {
            ConfirmAccountAction();
        }
        return;
    }

    // Built anew for each input, because linking, a finished sync or a settled equipment choice
    // changes which controls exist.
    const std::vector<std::pair<int, Rectangle>> controls = AccountControls();
    auto selected = std::find_if(controls.begin(), controls.end(),
                                 [this](const auto& control) { return control.first == steamSelection_; });
    // The selected control may have gone since the last input, or the selection may still hold a
    // confirmation's value.
    if (selected == controls.end()) {
        steamSelection_ = BackToGameControl;
        selected = controls.begin();
    }
    // Vertical movement wins when both axes are pressed.
    const int step = input.MoveY != 0 ? input.MoveY : input.MoveX;
    if (step != 0) {
        const int count = static_cast<int>(controls.size());
        const int index = static_cast<int>(selected - controls.begin());
        // Adding count keeps the sum from going negative. With 4 controls, a step back from index
        // 0 gives (0 - 1 + 4) % 4 = 3, and a step on from 3 gives 8 % 4 = 0.
        steamSelection_ = controls[static_cast<std::size_t>((index + (step > 0 ? 1 : -1) + count) % count)].first;
    }
    for (const auto& [id, area] : controls) {
        if (Clicked(input, area)) {
            steamSelection_ = id;
            SteamAccountAction();
            return;
        }
    }
    if (input.ConfirmPressed) SteamAccountAction();
}

void NativeCloudPanel::SteamAccountAction()
{
    switch (steamSelection_) {
    case BackToGameControl: visible_ = false; break;
    case LinkSteamControl:
        if (!Linked() && steam_ && steam_->IsAvailable()) {
            linkConfirmation_ = true;
            // Cancel is selected at first, so pressing confirm twice does not carry out the
            // action. Signing out does the same.
            steamSelection_ = 0;
        }
        break;
    case RetryControl: RetryGameSync(); break;
    case SignOutControl:
        signOutConfirmation_ = true;
        steamSelection_ = 0;
        break;
    case KeepDeviceEquipmentControl:
        // True keeps this device's equipment; false, below, takes the online one.
        if (profileSync_) profileSync_->Resolve(true);
        break;
    case TakeOnlineEquipmentControl:
        if (profileSync_) profileSync_->Resolve(false);
        break;
    default: break;
    }
}

void NativeCloudPanel::ConfirmAccountAction()
{
    // Copied first, because CloseConfirmations clears both flags.
    const bool link = linkConfirmation_;
    const bool signOut = signOutConfirmation_;
    CloseConfirmations();
    if (steamSelection_ == 1) {
        if (link) {
            StartSteam(true);
        } else if (signOut) {
            // SteamLoginAction may have opened the email form; it must not stay open past the
            // session.
            emailFormOpen_ = false;
            Action(SignOutAction);
        }
    }
    steamSelection_ = 0;
}

void NativeCloudPanel::DrawSteamLogin(UiCanvas& ui)
{
    const bool idle = !Busy();
    ui.Button(Layout::Back, "VOLVER", false, false, idle);
    ui.Panel(Layout::AccountPanel, Palette::Panel, 22);
    ui.Text("TU CUENTA", 380, 182, 36, Palette::Ink, true);
    ui.Text("Entrá con la cuenta que usás en Steam.", 380, 244, 18, Palette::Ink, false, 520);
    // steam_ must be set before this screen is drawn; it is used here without a check, unlike on
    // the account screen.
    if (steam_->IsAvailable()) {
        ui.Text(steam_->DisplayName(), 380, 285, 16, Palette::Focus, false, 520, false);
    } else {
        ui.Text(steam_->UnavailableText(), 380, 285, 16, Palette::Focus, false, 520);
    }
    ui.Text("¿Ya jugaste con correo? Entrá primero con esa cuenta", 380, 325, 14, Palette::Muted, false, 520);
    ui.Text("y vinculá Steam para conservar autos y espyras.", 380, 348, 14, Palette::Muted, false, 520);
    if (!idle) {
        ui.LoadingButton(Layout::SteamButton(0), operation_->BusyTitle.value_or("CONECTANDO"), BusySeconds());
    } else {
        ui.Button(Layout::SteamButton(0), "CONTINUAR CON STEAM", steamSelection_ == 0, true, true);
    }
    ui.Button(Layout::SteamButton(1), "USAR MI CORREO", steamSelection_ == 1, false, idle);
    ui.Text(Status(), 380, 552, 14, Palette::Focus, false, 520);
    ui.Text("Tu progreso se guarda en la cuenta del juego.", 380, 656, 13, Palette::Muted, false, 520);
}

void NativeCloudPanel::DrawSteamAccount(UiCanvas& ui)
{
    const bool confirming = linkConfirmation_ || signOutConfirmation_;
    // A confirmation goes before the equipment choice, because signing out can be started from
    // that choice too.
    if (EquipmentChoicePending() && !confirming) {
        DrawEquipmentConflict(ui);
        return;
    }
    const bool idle = !Busy();
    if (confirming) {
        ui.Panel({300, 140, 700, 560}, Palette::Panel, 22);
        ui.Text(linkConfirmation_ ? "VINCULAR STEAM" : "¿CERRAR SESIÓN?", 350, 178, 34, Palette::Ink, true);
        ui.Text(AccountEmail(), 350, 244, 18, Palette::Focus, false, UiCanvas::NoMaximum, false);
        ui.Text(linkConfirmation_ ? "Esta cuenta conservará sus autos y espyras." : "Tu colección seguirá en tu cuenta.",
                350, 280, 16, Palette::Ink, false, 580);
        ui.Button(Layout::SteamAccountButton(0), "CANCELAR", steamSelection_ == 0, false, true);
        ui.Button(Layout::SteamAccountButton(1), linkConfirmation_ ? "VINCULAR STEAM" : "CERRAR SESIÓN",
                  steamSelection_ == 1, true, true);
        if (linkConfirmation_) {
            // Only the caption is translated; the account label is appended as it comes.
            const std::string label = GameText::Translate("Cuenta de Steam:") + " " + (steam_ ? steam_->AccountLabel() : "");
            ui.Text(label, 350, 432, 16, Palette::Focus, false, 580, false);
            ui.Text("Después podrás entrar con correo o con Steam.", 350, 460, 14, Palette::Muted, false, 580);
        } else if ((profileSync_ && profileSync_->CurrentSnapshot().Dirty) || SyncNeedsRetry()) {
            ui.Text("Hay cambios que todavía no están guardados online.", 350, 432, 16, Palette::Ink, false, 580);
            ui.Text("Volvé a esta cuenta en este equipo para sincronizarlos.", 350, 460, 14, Palette::Muted, false, 580);
        }
        return;
    }

    // Read once, so the texts and buttons of one frame agree with each other.
    const bool linked = Linked();
    const bool retry = SyncNeedsRetry();
    ui.Panel(Layout::AccountPanel, Palette::Panel, 22);
    ui.Text("TU CUENTA", 380, 182, 34, Palette::Ink, true);
    ui.Text(AccountName(), 380, 244, 26, Palette::Ink, true, 520, false);
    if (linked) {
        ui.Text("Conectado con Steam", 380, 282, 14, Palette::Muted, false, 520);
    } else {
        ui.Text(AccountEmail(), 380, 282, 14, Palette::Muted, false, 520, false);
    }
    ui.Panel({380, 312, 520, 72}, Palette::Deep, 12);
    ui.Text(EquipmentStatus(), 400, 326, 17, retry ? Palette::Accent : Palette::Focus, false, 480);
    ui.Text(downloadFailed_ ? "No pudimos actualizar el contenido. Reintentaremos."
                            : "Tus cambios se sincronizan automáticamente.",
            400, 356, 12, Palette::Muted, false, 480);
    // Drawn under the same condition that makes AccountControls list it, so it is visible exactly
    // when it can be selected there.
    if (retry) ui.Button(Layout::StorefrontRetry, "REINTENTAR", steamSelection_ == RetryControl, false, idle);

    ui.Text(linked ? "STEAM CONECTADO" : "CUENTAS VINCULADAS", 380, 440, 12, Palette::Focus);
    if (linked) {
        ui.Text(steam_ ? steam_->DisplayName() : "Steam", 380, 473, 18, Palette::Ink, false, 520, !steam_);
    } else if (steam_) {
        ui.Text("Conservá tu colección", 380, 469, 14, Palette::Muted, false, 250);
        ui.Text("y entrá con Steam.", 380, 490, 14, Palette::Muted, false, 250);
        // Without Steam available the button is still drawn but disabled, and AccountControls
        // leaves it out of the navigation.
        ui.Button(Layout::LinkSteam, "VINCULAR STEAM", steamSelection_ == LinkSteamControl, false,
                  idle && steam_->IsAvailable());
    } else {
        ui.Text("Iniciaste sesión con tu correo.", 380, 473, 15, Palette::Muted);
    }

    ui.Button(Layout::StorefrontBackToGame, "VOLVER AL JUEGO", steamSelection_ == BackToGameControl, true, true);
    ui.Button(Layout::StorefrontSignOut, "CERRAR SESIÓN", steamSelection_ == SignOutControl, false, idle);
    // Progress and failure share this place, so an earlier failure is hidden while new work runs.
    // Other status texts are not shown on this screen.
    if (!idle) {
        ui.Text("Conectando...", 380, 611, 12, Palette::Focus);
    } else if (LastFailed()) {
        ui.Text(Status(), 380, 611, 12, Palette::Alert, false, 520);
    }
}

} // namespace kitmoor
