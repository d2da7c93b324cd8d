/*
 * Drives the account form of the native cloud panel the way a user would, and checks what it
 * stores, sends and draws. PanelRig joins a panel to an in-process service. Keys arrive through
 * Text, clicks and steps through Update, and Settle lets the started operation finish before
 * results are read. The tests then look at the form's state, the status line, the requests the
 * service recorded, or the calls collected by a RecordingCanvas. Clicks use fixed coordinates,
 * which one test checks against the layout's rectangles.
 */
#include "tests/cloud/NativeCloudPanelFixture.h"

#include "support/JsonReader.h"
#include "support/JsonWriter.h"

namespace kitmoor {
namespace {

using testing::BackspaceKey;
using testing::ClickAt;
using testing::Confirm;
using testing::InfoPath;
using testing::PanelRig;
using testing::PasswordGrantPath;
using testing::RecordingCanvas;
using testing::RequestGate;
using testing::Step;
using testing::TabKey;
using Kind = RecordingCanvas::Kind;
using Palette = NativeCloudPanel::Palette;

constexpr const char* Email = "autora@kitmoor.test";

// Comparisons go through the written text, so the order of members counts as well as their values.
std::string Compact(const JsonNode* node) { return JsonWriter::Compact(node); }

TEST(AccountForm, SignInVerifiesTheInstanceThenSendsTheTypedCredentials)
{
    // Without a store nothing can be remembered, so the final status is the plain one and not the
    // notice that the next test expects.
    PanelRig rig(nullptr);
    rig.SignIn(u"autora@kitmoor.test", u"contraseña-1");
    EXPECT_TRUE(rig.Panel->SigningIn());
    // The typed password leaves the form as soon as the sign-in starts, before any reply is in.
    EXPECT_EQ(rig.Panel->AccountForm().PasswordLength, 0u);
    rig.Settle();
    // The order matters: the instance must identify itself before the credentials go out.
    EXPECT_EQ(rig.Service->Requests.Snapshot(), (std::vector<std::string>{InfoPath, PasswordGrantPath}));
    ASSERT_TRUE(rig.Service->TokenRequest);
    // The password holds a non-ASCII letter, so this also covers the way from UTF-16 typing to the
    // JSON body.
    EXPECT_EQ(Compact(rig.Service->TokenRequest.get()),
              Compact(JsonReader::Parse(R"({"email":"autora@kitmoor.test","password":"contraseña-1"})").get()));
    EXPECT_TRUE(rig.Panel->SignedIn());
    EXPECT_FALSE(rig.Panel->SigningIn());
    EXPECT_EQ(rig.Panel->Status(), "Sesión nativa iniciada");
    EXPECT_EQ(rig.Panel->AccountEmail(), Email);
}

TEST(AccountForm, ARememberThatFailsShowsTheClientsNotice)
{
    // The plain service grants no refresh token, so the remembered session cannot be kept.
    PanelRig rig;
    rig.SignIn();
    rig.Settle();
    EXPECT_TRUE(rig.Panel->SignedIn());
    // Failing to remember does not undo the sign-in. The status joins the success and the client's
    // notice in one line.
    EXPECT_EQ(rig.Panel->Status(),
              "Sesión iniciada, pero no se pudo recordar. El servicio no devolvió una sesión renovable.");
}

TEST(AccountForm, AnotherInstanceNeverSeesThePassword)
{
    PanelRig rig;
    rig.Service->WrongInstance = true;
    rig.SignIn();
    rig.Settle();
    // The info request is the only one recorded, so the password grant was not sent.
    EXPECT_EQ(rig.Service->Requests.Snapshot(), (std::vector<std::string>{InfoPath}));
    EXPECT_FALSE(rig.Panel->SignedIn());
    EXPECT_TRUE(rig.Panel->LastFailed());
    EXPECT_EQ(rig.Panel->Status(),
              "Este servicio no corresponde a la instancia nativa configurada. Operación bloqueada.");
}

TEST(AccountForm, RefusedCredentialsLeaveTheFormReadyForAnotherTry)
{
    PanelRig rig;
    // Only the password grant is refused. Returning nullopt hands other requests, such as the
    // instance check, to the service's normal answer.
    rig.Service->Intercept = [](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        if (request.Target.PathAndQuery() != PasswordGrantPath) return std::nullopt;
        return InProcessHttpTransport::JsonReply(400, R"({"error_code":"invalid_credentials","msg":"Invalid login"})");
    };
    rig.SignIn(u"autora@kitmoor.test", u"equivocada");
    rig.Settle();
    EXPECT_EQ(rig.Panel->Status(), "Correo o contraseña incorrectos.");
    EXPECT_FALSE(rig.Panel->SignedIn());
    EXPECT_FALSE(rig.Panel->Busy());
    const auto form = rig.Panel->AccountForm();
    EXPECT_EQ(form.Email, Email);
    EXPECT_EQ(form.PasswordLength, 0u);
    // Focus 1 is the password field. The address stays and the password is emptied, so the user
    // can retype the password at once.
    EXPECT_EQ(form.Focus, 1);

    rig.Service->Intercept = nullptr;
    // No Tab is needed before typing, because the refusal left the focus on the password. The
    // token request below must hold only the new text, with nothing left of the first try.
    rig.Type(u"correcta");
    rig.Panel->Update(Confirm());
    rig.Settle();
    EXPECT_TRUE(rig.Panel->SignedIn());
    EXPECT_EQ(rig.Service->TokenRequest->Get("password")->GetString(), "correcta");
}

TEST(AccountForm, SubmitChecksTheFieldsInOrder)
{
    struct Case {
        const char* Name;
        bool Create;
        std::u16string Email;
        std::u16string Password;
        std::u16string Repeat;
        // Chosen per row to show whether a refusal moves the focus. The display name row starts on
        // 1 and must end on 0, while the short password row starts on 2 and must stay there.
        int FocusBefore;
        std::string Status; // empty: the submit goes through
        int FocusAfter;
        // The address the form holds after the submit. The padded row must come back trimmed,
        // including its ideographic space U+3000, while a refused display name stays as typed.
        std::string StoredEmail;
    };
    // Some rows break two rules to fix the order of the checks. In the short password row the two
    // entries have 7 characters and also differ, and the length message must win. In the last row
    // the leading space brings the password to 8 characters, so it passes the length check and
    // then fails against the repeat without the space.
    const std::vector<Case> cases = {
        {"padded address", false, u"  autora@kitmoor.test \u3000", u"x", u"", 1, "", 1, Email},
        {"display name", false, u"Autora <autora@kitmoor.test>", u"x", u"", 1, "Ingresá un correo válido.", 0,
         "Autora <autora@kitmoor.test>"},
        {"empty password", false, u"autora@kitmoor.test", u"", u"", 0, "Ingresá tu contraseña.", 1, Email},
        {"short password", true, u"autora@kitmoor.test", u"1234567", u"7654321", 2, "Usá al menos 8 caracteres.", 2,
         Email},
        {"different repeat", true, u"autora@kitmoor.test", u"12345678", u"87654321", 0,
         "Las contraseñas no coinciden.", 0, Email},
        {"passwords are not trimmed", true, u"autora@kitmoor.test", u" 1234567", u"1234567", 0,
         "Las contraseñas no coinciden.", 0, Email},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PanelRig rig(std::make_shared<InMemorySessionStore>(), true);
        // The one row that passes validation ends at the instance check instead of signing in, so
        // the form can still be examined afterwards. The refused rows do not get that far.
        rig.Service->WrongInstance = true;
        rig.Panel->SetVisible(true);
        if (c.Create) rig.Panel->ChangeAccountMode();
        rig.Type(c.Email);
        // The fields are filled in focus order: address, password and, in create mode, the repeat.
        // The loop further down tabs on until the row's starting focus is reached, which works
        // because Tab wraps around.
        rig.Panel->Text(TabKey);
        rig.Type(c.Password);
        if (c.Create) {
            rig.Panel->Text(TabKey);
            rig.Type(c.Repeat);
        }
        while (rig.Panel->AccountForm().Focus != c.FocusBefore) rig.Panel->Text(TabKey);
        rig.Panel->SubmitAccount();
        if (c.Status.empty()) {
            EXPECT_TRUE(rig.Panel->SigningIn());
            rig.Settle();
        } else {
            EXPECT_FALSE(rig.Panel->Busy());
            EXPECT_EQ(rig.Panel->Status(), c.Status);
            // Refusals are decided locally: no request reaches the service, not even the instance
            // check.
            EXPECT_TRUE(rig.Service->Requests.Snapshot().empty());
        }
        EXPECT_EQ(rig.Panel->AccountForm().Focus, c.FocusAfter);
        EXPECT_EQ(rig.Panel->AccountForm().Email, c.StoredEmail);
    }
}

TEST(AccountForm, TypingKeepsEachFieldWithinItsLimit)
{
    PanelRig rig;
    rig.Panel->SetVisible(true);
    // Backspace on an empty field must do nothing.
    rig.Panel->Text(BackspaceKey);
    EXPECT_EQ(rig.Panel->AccountForm().Email, "");
    // Each ñ takes two bytes in UTF-8, so filling the field with them shows that the limit counts
    // characters and not bytes.
    const std::u16string full(NativeCloudPanel::FieldLimit, u'ñ');
    rig.Type(full);
    // One character past the limit is dropped and the text before it stays whole.
    rig.Panel->Text(u'z');
    EXPECT_EQ(rig.Panel->AccountForm().Email, Text::ToUtf8(full));
    rig.Panel->Text(BackspaceKey);
    // One Backspace removes a whole character, not just the last byte of its UTF-8 form.
    EXPECT_EQ(Text::Length(rig.Panel->AccountForm().Email), NativeCloudPanel::FieldLimit - 1);

    // Control characters, the C1 range included, are no text.
    rig.Panel->Text(TabKey);
    for (char16_t c : {u'\r', u'\n', char16_t(0x1B), char16_t(0x7F), char16_t(0x85), char16_t(0x9F)})
        rig.Panel->Text(c);
    EXPECT_EQ(rig.Panel->AccountForm().PasswordLength, 0u);
    rig.Panel->Text(u'a');
    rig.Panel->Text(BackspaceKey);
    // The second Backspace finds the field already empty, so the length must stay at 0 and not
    // wrap below it.
    rig.Panel->Text(BackspaceKey);
    EXPECT_EQ(rig.Panel->AccountForm().PasswordLength, 0u);

    // Nothing is typed while the panel is hidden.
    rig.Panel->SetVisible(false);
    rig.Panel->Text(u'q');
    EXPECT_EQ(rig.Panel->AccountForm().PasswordLength, 0u);
}

TEST(AccountForm, TabAndStepsCycleThroughTheFieldsOfTheMode)
{
    for (bool create : {false, true}) {
        SCOPED_TRACE(create ? "create" : "sign in");
        PanelRig rig;
        rig.Panel->SetVisible(true);
        if (create) rig.Panel->ChangeAccountMode();
        // Signing in has the address and the password; creating an account adds the repeated
        // password.
        const int count = create ? 3 : 2;
        std::vector<int> seen;
        seen.push_back(rig.Panel->AccountForm().Focus);
        for (int i = 0; i < count; ++i) {
            rig.Panel->Text(TabKey);
            seen.push_back(rig.Panel->AccountForm().Focus);
        }
        // One Tab per field returns to the start: 0, 1, 0 when signing in and 0, 1, 2, 0 when
        // creating.
        std::vector<int> expected;
        for (int i = 0; i < count; ++i) expected.push_back(i);
        expected.push_back(0);
        EXPECT_EQ(seen, expected);

        // Stepping back from the first field wraps to the last, which is 1 or 2 depending on the
        // mode. The step forward then wraps to 0 again.
        rig.Panel->Update(Step(-1));
        EXPECT_EQ(rig.Panel->AccountForm().Focus, count - 1);
        rig.Panel->Update(Step(1));
        EXPECT_EQ(rig.Panel->AccountForm().Focus, 0);
    }
}

TEST(AccountForm, EscapeOnTheEditorsFormKeepsTheGateShut)
{
    PanelRig rig;
    rig.Panel->SetVisible(true);
    rig.Type(u"autora");
    // In sign-in mode Back has nowhere to go: the panel stays open and the typed address is kept.
    rig.Panel->Update(testing::Back());
    EXPECT_TRUE(rig.Panel->Visible());
    EXPECT_FALSE(rig.Panel->AccountForm().CreateMode);
    EXPECT_EQ(rig.Panel->AccountForm().Email, "autora");

    // In create mode it goes back to signing in.
    rig.Panel->ChangeAccountMode();
    rig.Panel->Update(testing::Back());
    EXPECT_FALSE(rig.Panel->AccountForm().CreateMode);
    EXPECT_EQ(rig.Panel->Status(), "Iniciá sesión con tu cuenta nativa.");
    EXPECT_TRUE(rig.Panel->Visible());
}

TEST(AccountForm, ModeSwitchClearsThePasswordsAndKeepsTheAddress)
{
    PanelRig rig;
    rig.Panel->SetVisible(true);
    rig.Type(u"autora@kitmoor.test");
    rig.Panel->Text(TabKey);
    rig.Type(u"secreta");
    // This point lies on the mode switch. The focus is on the password before the click, so the
    // check for 0 below shows that switching moves it back to the address.
    rig.Panel->Update(ClickAt(600, 625));
    auto form = rig.Panel->AccountForm();
    EXPECT_TRUE(form.CreateMode);
    EXPECT_EQ(form.PasswordLength, 0u);
    EXPECT_EQ(form.Focus, 0);
    EXPECT_EQ(form.Email, Email);
    EXPECT_EQ(rig.Panel->Status(), "Confirmá tu correo antes de iniciar sesión.");
}

TEST(AccountForm, TheSessionSuitesPointsHitTheirControls)
{
    struct Case {
        float X;
        float Y;
        Rectangle Control;
    };
    using Layout = NativeCloudPanel::Layout;
    for (const Case c : {Case{600, 285, NativeCloudPanel::AccountField(0)},
                         Case{600, 370, NativeCloudPanel::AccountField(1)}, Case{600, 488, Layout::RememberToggle}, Case{600, 518, Layout::RetrySession},
                         Case{600, 625, Layout::ModeSwitch}, Case{800, 499, Layout::RememberToggle}}) {
        SCOPED_TRACE(std::to_string(c.X) + ", " + std::to_string(c.Y));
        // Ties the bare coordinates to the layout. If a control moves, this fails with the point's
        // numbers, which is easier to trace than a click that has no effect.
        EXPECT_TRUE(c.Control.Contains(Vector2(c.X, c.Y)));
    }

    PanelRig rig;
    rig.Panel->SetVisible(true);
    rig.Panel->Update(ClickAt(600, 370));
    EXPECT_EQ(rig.Panel->AccountForm().Focus, 1);
    rig.Panel->Update(ClickAt(600, 285));
    EXPECT_EQ(rig.Panel->AccountForm().Focus, 0);
    rig.Panel->Update(ClickAt(600, 488));
    EXPECT_FALSE(rig.Panel->AccountForm().RememberSession);
    // A second point on the same toggle, near its lower edge: the control spans 475 to 503 in
    // height, and 499 is still inside. The click turns remembering on again.
    rig.Panel->Update(ClickAt(800, 499));
    EXPECT_TRUE(rig.Panel->AccountForm().RememberSession);
    // The retry control is not there until a restore failed.
    rig.Panel->Update(ClickAt(600, 518));
    EXPECT_FALSE(rig.Panel->Busy());
    rig.Panel->Update(ClickAt(600, 625));
    EXPECT_TRUE(rig.Panel->AccountForm().CreateMode);
}

TEST(AccountForm, WithoutAStoreThereIsNothingToRemember)
{
    PanelRig rig(nullptr);
    rig.Panel->SetVisible(true);
    RecordingCanvas canvas;
    rig.Panel->Draw(canvas);
    EXPECT_FALSE(canvas.HasLabelContaining("RECORDAR"));
    const auto* footer = canvas.TextAt(380, 695);
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->Label, "La sesión se mantiene mientras el editor está abierto.");

    // With no store the toggle is not drawn, and clicking its usual place must not change the
    // setting, which stays true.
    rig.Panel->Update(ClickAt(600, 488));
    EXPECT_TRUE(rig.Panel->AccountForm().RememberSession);
    // The sign-in therefore runs with RememberSession still true, and the missing store alone must
    // keep the client from trying to remember.
    rig.SignIn();
    rig.Settle();
    EXPECT_TRUE(rig.Panel->SignedIn());
    // A remembered sign-in over this service would have left a notice.
    EXPECT_EQ(rig.Client->SessionNotice(), std::nullopt);
}

TEST(AccountForm, WithAStoreTheToggleAndTheFooterSpeakOfTheKeyRing)
{
    PanelRig rig;
    rig.Panel->SetVisible(true);
    RecordingCanvas on;
    rig.Panel->Draw(on);
    const auto* toggle = on.Find(Kind::Button, "[X] RECORDAR SESIÓN EN ESTE EQUIPO");
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->Area, NativeCloudPanel::Layout::RememberToggle);
    EXPECT_EQ(on.TextAt(380, 695)->Label,
              "La sesión se guarda en el llavero del sistema; tu contraseña no se guarda.");
    // Turns remembering off before the sign-in below. The label's mark changes from [X] to [ ].
    rig.Panel->Update(ClickAt(600, 488));
    RecordingCanvas off;
    rig.Panel->Draw(off);
    EXPECT_TRUE(off.Find(Kind::Button, "[ ] RECORDAR SESIÓN EN ESTE EQUIPO"));

    // Not remembering deletes what an earlier session left.
    rig.Store->Write("earlier");
    rig.SignIn();
    rig.Settle();
    EXPECT_TRUE(rig.Panel->SignedIn());
    // The plain status shows that no attempt to remember was made. With the toggle on, this
    // service would have led to the notice about a session that cannot be renewed.
    EXPECT_EQ(rig.Panel->Status(), "Sesión nativa iniciada");
    EXPECT_EQ(rig.Store->Read(), std::nullopt);
}

TEST(AccountForm, ACreatedAccountReturnsToSigningIn)
{
    PanelRig rig(std::make_shared<InMemorySessionStore>(), true);
    rig.Panel->SetVisible(true);
    rig.Panel->ChangeAccountMode();
    rig.Type(u"nueva@kitmoor.test");
    rig.Panel->Text(TabKey);
    rig.Type(u"12345678");
    rig.Panel->Text(TabKey);
    rig.Type(u"12345678");
    rig.Panel->Update(Confirm());
    EXPECT_TRUE(rig.Panel->SigningIn());
    // Both password fields are emptied when the request starts, not when the reply arrives.
    EXPECT_EQ(rig.Panel->AccountForm().PasswordLength, 0u);
    EXPECT_EQ(rig.Panel->AccountForm().RepeatLength, 0u);
    RecordingCanvas busy;
    rig.Panel->Draw(busy);
    EXPECT_TRUE(busy.Find(Kind::LoadingButton, "CREANDO CUENTA"));
    rig.Settle();

    const auto form = rig.Panel->AccountForm();
    EXPECT_FALSE(form.CreateMode);
    EXPECT_EQ(form.PasswordLength, 0u);
    // After creation the form is back in sign-in mode with the address kept and the focus on the
    // password, the one thing left to type once the address is confirmed.
    EXPECT_EQ(form.Focus, 1);
    EXPECT_EQ(form.Email, "nueva@kitmoor.test");
    EXPECT_FALSE(rig.Panel->SignedIn());
    EXPECT_EQ(rig.Panel->Status(), "Revisá tu correo para confirmar la cuenta. Después ingresá aquí.");
    // Matched by prefix because a query follows the path. Exactly one signup must have been sent.
    EXPECT_EQ(rig.Service->Requests.Count([](std::string_view path) { return path.starts_with("/auth/v1/signup?"); }),
              1u);
}

TEST(AccountForm, WhileBusyTheFormIgnoresInputAndCountsTheSeconds)
{
    PanelRig rig;
    RequestGate gate;
    // Holds the password grant until the gate is released, which keeps the panel busy for as long
    // as the test needs. The nullopt afterwards lets the service answer normally.
    rig.Service->Intercept = [&gate](const HttpRequest& request,
                                     const CancellationToken& cancel) -> std::optional<HttpResponse> {
        if (request.Target.PathAndQuery() == PasswordGrantPath) gate.Hold(cancel);
        return std::nullopt;
    };
    rig.SignIn();
    // Waits until the request has reached the gate. Without this the input below could arrive
    // before the grant is in flight.
    ASSERT_TRUE(gate.WaitReached());
    rig.Panel->Text(u'x');
    rig.Panel->Text(TabKey);
    // The mode switch and then the address field. If either click worked, CreateMode or Focus
    // would differ from the values checked below.
    rig.Panel->Update(ClickAt(600, 625));
    rig.Panel->Update(ClickAt(600, 285));
    rig.Panel->Update(testing::Step(1));
    auto form = rig.Panel->AccountForm();
    EXPECT_EQ(form.Email, Email);
    EXPECT_EQ(form.PasswordLength, 0u);
    EXPECT_EQ(form.Focus, 1);
    EXPECT_FALSE(form.CreateMode);

    // The busy clock is moved by hand, so the button must show exactly 3 seconds however long the
    // test takes.
    rig.Busy.Advance(std::chrono::seconds(3));
    RecordingCanvas canvas;
    rig.Panel->Draw(canvas);
    const auto* button = canvas.Find(Kind::LoadingButton, "INICIANDO SESIÓN");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->Area, NativeCloudPanel::Layout::Submit);
    EXPECT_DOUBLE_EQ(button->Seconds, 3.0);
    EXPECT_EQ(canvas.TextAt(380, 672)->Label, "Esperá un momento...");
    const auto* email = canvas.TextAt(395, 283);
    ASSERT_TRUE(email);
    EXPECT_EQ(email->Label, Email);
    // While busy the address is still drawn, but in the muted colour and without a caret.
    EXPECT_EQ(email->Colour, Palette::Muted);
    EXPECT_FALSE(canvas.Find(Kind::Button, "CREAR UNA CUENTA")->Enabled);

    gate.Release();
    rig.Settle();
    EXPECT_TRUE(rig.Panel->SignedIn());
}

TEST(AccountForm, TheSignedOutEditorFormIsDrawnStepByStep)
{
    PanelRig rig;
    rig.Panel->SetVisible(true);
    rig.Type(u"autora@kitmoor.test");
    rig.Panel->Text(TabKey);
    rig.Type(u"abc");
    // The second Tab wraps the focus back to the address, so both fields hold text while only the
    // address has the caret and the lit ring.
    rig.Panel->Text(TabKey);
    RecordingCanvas canvas;
    rig.Panel->Draw(canvas);

    using Call = RecordingCanvas::Call;
    // These helpers set just the members that belong to their kind of call. The others keep the
    // defaults of Call, and the loop below compares them too, so a value set on the wrong kind of
    // call is noticed.
    const auto text = [](std::string label, float x, float y, float size, Color colour, bool title = false,
                         float maximum = UiCanvas::NoMaximum, bool translate = true) {
        Call call;
        call.What = Kind::Text;
        call.Label = std::move(label);
        call.X = x;
        call.Y = y;
        call.Size = size;
        call.Colour = colour;
        call.Title = title;
        call.MaximumWidth = maximum;
        call.Translate = translate;
        return call;
    };
    const auto panel = [](Rectangle area, Color colour, int radius) {
        Call call;
        call.What = Kind::Panel;
        call.Area = area;
        call.Colour = colour;
        call.Radius = radius;
        return call;
    };
    const auto button = [](Rectangle area, std::string label, bool primary) {
        Call call;
        call.What = Kind::Button;
        call.Label = std::move(label);
        call.Area = area;
        call.Primary = primary;
        call.Enabled = true;
        return call;
    };
    // Listed in drawing order, which matters because later panels cover earlier ones. Each field
    // is a ring of 522 by 50 with a body of 520 by 48 over it, offset by 1, so one unit of ring
    // shows on every side. Typed content is limited to a width of 490 and not translated, and the
    // password appears as one star per character.
    const std::vector<Call> expected = {
        text("THE VOKRA SPYRE", 48, 39, 14, Palette::Accent),
        text("KITMOOR", 48, 62, 36, Palette::Ink, true),
        panel({330, 145, 620, 587}, Palette::Panel, 22),
        text("INICIAR SESIÓN", 380, 178, 35, Palette::Ink, true),
        text("Entrá para administrar tu catálogo.", 380, 227, 16, Palette::Muted),
        text("CORREO", 380, 246, 11, Palette::Focus),
        panel({379, 267, 522, 50}, Palette::Focus, 9),
        panel({380, 268, 520, 48}, Palette::Deep, 8),
        text("autora@kitmoor.test|", 395, 283, 17, Palette::Ink, false, 490, false),
        text("CONTRASEÑA", 380, 328, 11, Palette::Focus),
        panel({379, 349, 522, 50}, Palette::IdleRing, 9),
        panel({380, 350, 520, 48}, Palette::Deep, 8),
        text("***", 395, 365, 17, Palette::Ink, false, 490, false),
        text("Conectá la infraestructura nativa para sincronizar.", 380, 437, 13, Palette::Focus, false, 520),
        button({380, 475, 520, 28}, "[X] RECORDAR SESIÓN EN ESTE EQUIPO", false),
        button({380, 540, 520, 49}, "INICIAR SESIÓN", true),
        button({380, 605, 520, 42}, "CREAR UNA CUENTA", false),
        text("Tab: siguiente campo · Enter: continuar", 380, 672, 12, Palette::Muted),
        text("La sesión se guarda en el llavero del sistema; tu contraseña no se guarda.", 380, 695, 11,
             Palette::Muted),
    };
    // Must stop the test on a mismatch, since the loop indexes both lists with the same counter.
    ASSERT_EQ(canvas.Calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(std::to_string(i) + " " + expected[i].Label);
        const Call& a = canvas.Calls[i];
        const Call& e = expected[i];
        EXPECT_EQ(a.What, e.What);
        EXPECT_EQ(a.Label, e.Label);
        EXPECT_EQ(a.Area, e.Area);
        EXPECT_EQ(a.X, e.X);
        EXPECT_EQ(a.Y, e.Y);
        EXPECT_EQ(a.Size, e.Size);
        EXPECT_EQ(a.Colour, e.Colour);
        EXPECT_EQ(a.Title, e.Title);
        EXPECT_EQ(a.MaximumWidth, e.MaximumWidth);
        EXPECT_EQ(a.Translate, e.Translate);
        EXPECT_EQ(a.Radius, e.Radius);
        EXPECT_EQ(a.Primary, e.Primary);
        EXPECT_EQ(a.Enabled, e.Enabled);
    }
    // The texts drawn fit the kit's faces: the form title stays inside the panel.
    EXPECT_LT(380 + canvas.Measure("INICIAR SESIÓN", 35, true, true), 950);

    // Focus on the password: its ring lights and its content gets the caret.
    rig.Panel->Text(TabKey);
    RecordingCanvas focused;
    rig.Panel->Draw(focused);
    // Positions in the list above: call 6 is the ring of the address and call 10 the ring of the
    // password.
    EXPECT_EQ(focused.Calls[10].Colour, Palette::Focus);
    EXPECT_EQ(focused.Calls[6].Colour, Palette::IdleRing);
    EXPECT_EQ(focused.TextAt(395, 365)->Label, "***|");
}

TEST(AccountForm, PasswordsShowAtMostFortyFiveStars)
{
    PanelRig rig;
    rig.Panel->SetVisible(true);
    rig.Panel->Text(TabKey);
    rig.Type(std::u16string(60, u'k'));
    RecordingCanvas canvas;
    rig.Panel->Draw(canvas);
    // Sixty characters typed give 45 stars and the caret. This checks the drawn label only, not
    // the length the form stores.
    EXPECT_EQ(canvas.TextAt(395, 365)->Label, std::string(45, '*') + "|");
}

} // namespace
} // namespace kitmoor
