/*
 * Runs the native service checks end to end against a simulated backend, from loading the
 * connection settings to playing a second published release. Steps creates one settings object for
 * one instance and hands it to the sections in turn, and each section builds its own Group, so
 * recorded requests and fake-service switches do not carry over between sections. Files do carry
 * over, because the sections share one root folder and the article made by FixtureArticle is what
 * Road uploads and publishes. Road is a chain whose steps use the members that earlier steps
 * filled, so its order is fixed. A failed check leaves as an exception and ends the run, and a
 * pass line is reported once its checks have held.
 */
#include "editor/checks/ServiceTests.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/ServiceTests.Shared.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "framework/input/GamePadState.h"
#include "framework/input/KeyboardState.h"
#include "framework/input/MouseState.h"
#include "services/NativeServiceConfig.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "shared/render/EffectDesign.h"
#include "shared/render/GarageThumbnails.h"
#include "shared/render/MenuInputReader.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "support/Sha256.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

using namespace service_checks;

void Check(bool condition, std::string_view label) { ServiceTests::Check(condition, label); }

// A step that must fail with invalid data; success raises the bare text as a plain error.
void MustFail(const std::function<void()>& action, std::string_view text)
{
    static constexpr SuiteReject<KitmoorError, InvalidDataError> refused{""};
    refused(action, text);
}

constexpr std::string_view BundledPass =
    "BUNDLED_CONNECTION_PASS: fresh installation, explicit imports, local overrides and secret rejection.";
constexpr std::string_view TypingPass = "ACCOUNT_TYPING_PASS: WASD and spaces remain text, Tab advances once, Enter "
                                        "submits, normal menu/arrow navigation preserved.";
constexpr std::string_view CatalogPass =
    "PUBLISHED_CATALOG_PASS: game excludes saved/ready authoring items and calibration edits, editor keeps previews, "
    "offline cache works, first download and subsequent publication activate correctly.";
constexpr std::string_view ClientPass =
    "NATIVE_CLIENT_PASS: identity-before-credentials, public-key enforcement, native-only routes, publication "
    "review/upload, GLB source exclusion, remote Garage + audio/effects, authoring isolation, hash validation, atomic "
    "activation and corruption recovery. private GLB drafts and concurrent authoring conflict protection. Fake HTTPS "
    "transport only.";

// Stands where a publishable key belongs; an override file holding it and a direct Validate must
// both refuse it.
constexpr std::string_view SecretKey = "sb_secret_KEEP_HIDDEN";
// The address opens with the letters that steer menus, so typing it shows that they stay text
// while a form has the focus.
constexpr std::string_view TypingEmail = "wasd@kitmoor.test";
constexpr std::string_view SecondEmail = "segunda@kitmoor.test";
// Slot numbers as the garage catalog takes them: Road looks vehicles up in slot 0 and nitro
// articles in slot 5.
constexpr int VehicleSlot = 0;
constexpr int NitroSlot = 5;

// One group of cases: a fresh simulated backend for the run's instance and a client over it.
struct Group {
    explicit Group(const NativeServiceConfig& settings)
        : Service(std::make_shared<FakeService>(settings.Instance)),
          Client(std::make_shared<NativeServiceClient>(settings, Service->Transport()))
    {
    }
    ~Group()
    {
        // The panel holds the same client, so it is disposed before the client it may still be
        // using.
        if (Panel) Panel->Dispose();
        Client->Dispose();
    }
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    // Callers take this count before and after an action; equal counts show that the action sent
    // nothing.
    std::size_t Requests() const { return Service->Requests.Snapshot().size(); }
    bool AnyPath(const std::function<bool(std::string_view)>& match) const
    {
        return Service->Requests.Count(match) > 0;
    }

    // Must stay declared ahead of Client, whose initializer calls Service->Transport(); members
    // are built in declaration order.
    std::shared_ptr<FakeService> Service;
    std::shared_ptr<NativeServiceClient> Client;
    std::unique_ptr<NativeCloudPanel> Panel;
};

// Sleeps and polls for at most 100 rounds of 10 ms, about a second. It watches SignedIn where Wait
// watches Busy, and it returns quietly when time runs out, so the caller has to check SignedIn
// itself. The last Poll runs even if the loop never did.
void WaitSignedIn(NativeCloudPanel& panel)
{
    for (int round = 0; round < 100 && !panel.SignedIn(); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        panel.Poll();
    }
    panel.Poll();
}

// Compact JSON gives two configurations a form that can be compared as plain text.
std::string SettingsText(const NativeServiceConfig& settings) { return JsonWriter::Compact(settings.Json().get()); }

// Pins down three outcomes of Load: an absent file gives an empty result, a good file gives its
// settings, and a bad file throws. The bundled connection is used solely when the caller asks for
// it, so a broken override can't quietly lead to another backend.
void Connection(const std::filesystem::path& root, const NativeServiceConfig& settings)
{
    const std::filesystem::path file = root / NativeServiceConfig::FileName;
    std::optional<NativeServiceConfig> loaded = NativeServiceConfig::Load(file);
    if (!loaded) loaded = NativeServiceConfig::LoadBundled();
    loaded->Validate();
    Check(SettingsText(*loaded) == SettingsText(NativeServiceConfig::LoadBundled()) && loaded->DistributionUrl,
          "fresh installation missing bundled connection or confirmation redirect");
    // Has to run before Save below creates the file, as does the next check, which needs it
    // absent.
    Check(!std::filesystem::exists(file), "loading bundled connection wrote personal configuration");
    Check(!NativeServiceConfig::Load(file), "missing explicit configuration silently selected production");
    settings.Save(file);
    const std::optional<NativeServiceConfig> saved = NativeServiceConfig::Load(file);
    Check(saved && saved->Instance == settings.Instance, "local override ignored");
    Files::WriteAllText(file, R"({"product":"other-game"})");
    MustFail([&] { NativeServiceConfig::Load(file); }, "invalid override silently selected production");
    const JsonPtr secret = settings.Json();
    // Starts from the same settings that loaded properly above and changes one member, so the
    // refusal points at the key.
    secret->Set("publishableKey", SecretKey);
    Files::WriteAllText(file, JsonWriter::Compact(secret.get()));
    MustFail([&] { NativeServiceConfig::Load(file); }, "secret override accepted");
    SuiteRun::Pass(BundledPass);

    // The same rules without a file: each of the two cases spoils one value, first the scheme and
    // then the key, and keeps the others good.
    MustFail(
        [&] {
            NativeServiceConfig(Url::Parse("http://backend.kitmoor.test/"), std::string(FakeService::PublishableKey),
                                settings.Instance)
                .Validate();
        },
        "HTTP accepted");
    MustFail([&] { NativeServiceConfig(settings.Url, std::string(SecretKey), settings.Instance).Validate(); },
             "secret accepted");
}

void Identity(const NativeServiceConfig& settings)
{
    {
        Group group(settings);
        group.Service->WrongInstance = true;
        MustFail([&] { group.Client->SignIn(Email, "kept-inbox", false); }, "Wrong service accepted");
        // Exactly one request means the client asked who the service is and stopped there; a
        // second one would have carried the password.
        Check(group.Requests() == 1, "credentials sent to wrong instance");
    }
    Group group(settings);
    group.Service->WrongDistribution = true;
    // Sign-in has to succeed here although the distribution is wrong, because the refusal under
    // test belongs to the first upload.
    group.Client->SignIn(Email, FixturePassword, false);
    const std::vector<std::uint8_t> bytes = {1, 2};
    // The name is the real hash of the bytes, so the upload can't be refused for a name that
    // disagrees with its content.
    MustFail([&] { group.Client->Upload(Sha256::Hash(bytes) + ".mesh", bytes); }, "Wrong distribution accepted");
    Check(!group.AnyPath([](std::string_view path) { return path.starts_with("/assets/"); }),
          "credentials sent to wrong distribution");
}

// The nitro article with a private GLB source and a private recording, saved and ready.
std::string FixtureArticle(ArticleWorkspace& workspace)
{
    workspace.Create("nitro");
    const LocalCatalogStore& store = workspace.Store().Catalog();
    // Road.Review later checks that neither this source nor the recording below reaches the
    // manifest, so both must be set on the article.
    const std::string source = store.Put(std::vector<std::uint8_t>{4, 5, 6}, ".glb");
    const std::string recording = store.Put(std::vector<std::uint8_t>{7, 8, 9}, ".mp3");
    workspace.Edit(
        [&](NativeArticle& article) {
            article.Name = "Native test";
            article.Status = "ready";
            article.Source = source;
            article.Originals = {recording};
        },
        true);
    workspace.Save(workspace.Compile(true), ParticleModelTests::Png());
    // The id is returned as a copy, since Road later makes a different article current in this
    // same workspace.
    return *workspace.Current()->Id;
}

// Maps the few characters the typing check needs. Letters count on the key codes being contiguous:
// 'd' is 3 past 'a', so it becomes Keys::A + 3, which is Keys::D. Others, such as '@' and '.',
// give None, which Frame turns into an empty keyboard.
Keys KeyOf(char character)
{
    if (character == '\t') return Keys::Tab;
    if (character == ' ') return Keys::Space;
    if (character >= 'a' && character <= 'z') return static_cast<Keys>(static_cast<int>(Keys::A) + (character - 'a'));
    return Keys::None;
}

// An absent key and Keys::None both read as nothing held down. The reader is passed by reference
// and reused by callers, so successive frames form one input history.
MenuInput Frame(MenuInputReader& reader, std::optional<Keys> key, bool text)
{
    KeyboardState keyboard;
    if (key && *key != Keys::None) keyboard = KeyboardState{*key};
    return reader.Read(keyboard, GamePadState(), MouseState(), 1280, 800, text);
}

// Plays each character as a real keystroke: the text event, a frame with the key down, then a
// frame with it up. Tab therefore reaches the panel both as text and as a key, and must still move
// the focus once.
void Type(std::string_view text, NativeCloudPanel& panel, MenuInputReader& reader)
{
    for (char character : text) {
        // Going through unsigned char avoids sign extension: where char is signed, byte 0xE9 would
        // otherwise become 0xFFE9. One byte makes one unit, so this suits ASCII text and would
        // split multi-byte UTF-8.
        panel.Text(static_cast<char16_t>(static_cast<unsigned char>(character)));
        // The empty second entry releases the key; without it the doubled o in the address would
        // look like one key held across frames.
        for (const std::optional<Keys> key : {std::optional<Keys>(KeyOf(character)), std::optional<Keys>()}) {
            const MenuInput frame = Frame(reader, key, true);
            Check(frame.MoveX == 0 && frame.MoveY == 0 && !frame.ConfirmPressed, "typing dispatched a menu shortcut");
            panel.Update(frame);
        }
    }
}

// Sends the text events without key frames, for checks where the keyboard reader plays no part.
void SendText(NativeCloudPanel& panel, std::string_view text)
{
    for (char character : text) panel.Text(static_cast<char16_t>(static_cast<unsigned char>(character)));
}

// A null node, a non-object, a missing key and a non-string value all give an empty string, so
// callers can chain lookups and let the comparison fail instead of dereferencing null.
std::string Member(const JsonNode* node, std::string_view key)
{
    const JsonNode* value = node && node->IsObject() ? node->Get(key) : nullptr;
    return value && value->IsString() ? value->GetString() : std::string();
}

void Typing(const std::filesystem::path& root, const NativeServiceConfig& settings)
{
    Group group(settings);
    group.Panel = std::make_unique<NativeCloudPanel>(true, root, nullptr, group.Client, false);
    NativeCloudPanel& panel = *group.Panel;
    panel.Open();
    // Counted after Open, so that requests made by opening the panel are not blamed on the typing.
    const std::size_t before = group.Requests();
    MenuInputReader reader;
    // The tab moves from address to password, and the password contains a space, the key that
    // would submit the form if it were taken as a confirm.
    Type(std::string(TypingEmail) + "\tdasw wads", panel, reader);
    Check(group.Requests() == before, "space submitted login");
    panel.Update(Frame(reader, Keys::Enter, true));
    WaitSignedIn(panel);
    // The body the backend received shows which field each part landed in, which SignedIn alone
    // would not tell.
    const JsonNode* token = group.Service->TokenRequest.get();
    Check(panel.SignedIn() && Member(token, "email") == TypingEmail && Member(token, "password") == "dasw wads",
          "letters changed field or Tab advanced twice");

    // New readers start without history; the one used above last saw Enter held down.
    MenuInputReader menu;
    Check(Frame(menu, Keys::S, false).MoveY == 1, "ordinary menu shortcuts broke");
    MenuInputReader arrows;
    // Text mode must silence the letters but not the arrows, hence Down is read with the flag set.
    Check(Frame(arrows, Keys::Down, true).MoveY == 1, "text form arrow navigation broke");
    SuiteRun::Pass(TypingPass);
}

void Gate(const std::filesystem::path& root, const NativeServiceConfig& settings)
{
    Group group(settings);
    group.Panel = std::make_unique<NativeCloudPanel>(true, root, nullptr, group.Client, false);
    NativeCloudPanel& panel = *group.Panel;
    panel.Open();
    Check(!panel.SignedIn() && !panel.AccountForm().CreateMode, "editor must start at login");
    panel.Update(Cancelled());
    Check(panel.Visible() && !panel.SignedIn(), "Escape bypassed login");
    // The same point switches to registration here and back to login below, so both presses depend
    // on the panel's layout at 1280 by 800.
    panel.Update(Press(600, 626));
    Check(panel.AccountForm().CreateMode, "create account must be separate");
    const std::size_t before = group.Requests();
    // Tabs split this into address, password and a repetition that differs; the form has to catch
    // the mismatch before sending anything.
    SendText(panel, std::string(Email) + "\tgravel-orchid\tfable");
    panel.Update(Confirmed());
    Check(group.Requests() == before, "mismatched password sent to network");
    panel.Update(Press(600, 626));
    Check(!panel.AccountForm().CreateMode, "return from registration failed");
    panel.Update(Press(600, 370));
    SendText(panel, FixturePassword);
    panel.Update(Confirmed());
    WaitSignedIn(panel);
    Check(panel.SignedIn(), "successful login did not unlock catalog");
    // The sign-out runs as the panel's background work.
    panel.Update(Press(800, 500));
    // Allows up to 500 rounds of 10 ms, about five seconds, and stops as soon as the panel is no
    // longer busy.
    Wait(panel, 500);
    Check(!panel.SignedIn(), "logout did not lock editor");

    group.Client->Register(Email, FixturePassword);
    const std::string redirect = "/auth/v1/signup?redirect_to=https%3A%2F%2Fdistribution.kitmoor.test%2Fauth%2Fconfirmed";
    // Compares the whole path with its query, so the redirect's percent-encoding has to match as
    // well as its target.
    Check(group.AnyPath([&](std::string_view path) { return path == redirect; }),
          "registration returned to localhost or wrong origin");
}

// True when the set holds exactly the expected items. An absent set never matches, even against an
// empty list, which keeps "no account" apart from "an account with nothing known". Expected items
// must be distinct: {"a", "a"} has size 2 and could not equal the set {"a"}.
bool Holds(const std::optional<std::set<std::string>>& items, std::initializer_list<std::string_view> expected)
{
    if (!items || items->size() != expected.size()) return false;
    return std::all_of(expected.begin(), expected.end(),
                       [&](std::string_view item) { return items->contains(std::string(item)); });
}

// Follows the panel's item set through its states: absent without a session, empty after sign-in
// while the inventory is unknown, and filled once it has been fetched.
void Inventory(const std::filesystem::path& root, const NativeServiceConfig& settings)
{
    Group group(settings);
    group.Panel = std::make_unique<NativeCloudPanel>(false, root, nullptr, group.Client, false);
    NativeCloudPanel& panel = *group.Panel;
    FakeService& service = *group.Service;
    group.Client->SignIn(Email, FixturePassword, false);
    Check(Holds(panel.OnlineItems(), {}), "Unknown signed-in inventory exposed local collection");
    // Called for its effect, with the token ignored: the set is empty before this call and holds
    // the account's items after it.
    panel.OnlineAccessToken();
    Check(Holds(panel.OnlineItems(), {"owned-car", "factory-wheel"}), "Entitlements or factory equipment missing");
    group.Client->EndSession();
    Check(!panel.OnlineItems(), "Logout retained account inventory");
    // The id changes before the sign-in so that the backend answers as a different account, whose
    // items must not come from the earlier one.
    service.UserId = Guid::NewGuid().ToString("D");
    group.Client->SignIn(SecondEmail, FixturePassword, false);
    Check(Holds(panel.OnlineItems(), {}), "Account switch reused previous collection");
    service.OwnedItems = JsonNode::Array();
    panel.OnlineAccessToken();
    Check(Holds(panel.OnlineItems(), {}), "Empty collection rejected or expanded");
    service.ForeignInventory = true;
    MustFail([&] { group.Client->OnlineInventory(); }, "Wrong account inventory accepted");
    // Switched off again so that the next refusal comes from the malformed item list and not from
    // the foreign account.
    service.ForeignInventory = false;
    service.OwnedItems = JsonNode::Object();
    MustFail([&] { group.Client->OnlineInventory(); }, "Malformed inventory accepted");
}

bool Exists(const std::optional<std::filesystem::path>& path) { return path && std::filesystem::is_regular_file(*path); }

// The shared-authoring road from a private draft to installed releases the game catalog serves.
class Road {
public:
    // Settings and workspace are kept by reference and must outlive this object. The workspace has
    // to sit on the same folder as catalog_, since its edits are what the uploads and publications
    // read.
    Road(const std::filesystem::path& root, const NativeServiceConfig& settings, ArticleWorkspace& first,
         std::string articleId)
        : root_(root), catalog_(root / "vehicles" / EditorWorkspace::CatalogFolder), other_(root / "other-editor"),
          settings_(settings), group_(settings), first_(first), articleId_(std::move(articleId))
    {
        client_.SignIn(Email, FixturePassword, false);
    }

    void Run()
    {
        Drafts();
        Review();
        Install();
        Catalogs();
        Corruption();
        Next();
    }

private:
    void Drafts()
    {
        Check(NativeDraftSync::Upload(client_, catalog_) == 1, "private draft upload");
        const std::map<std::string, bool> status = NativeDraftSync::LocalSyncStatus(catalog_, settings_.Instance);
        Check(!status.empty() && std::all_of(status.begin(), status.end(), [](const auto& s) { return s.second; }),
              "local sync indicator after upload");
        // The draft arrives, yet Load(false) finds nothing: a downloaded draft is editable but
        // does not count as a saved article.
        const NativeDraftSync::DownloadResult downloaded = NativeDraftSync::Download(client_, other_);
        Check(downloaded.Downloaded.size() == 1 && ArticleStore(LocalCatalogStore(other_)).Load(false).empty(),
              "remote draft leaked into runtime");
        ArticleWorkspace second(other_);
        second.Open(articleId_);
        const std::optional<std::string>& source = second.Current()->Source;
        Check(source && std::filesystem::is_regular_file(second.Store().Catalog().Asset(*source)), "private GLB missing");

        // Both editors now change the same article from the same starting point, and the first one
        // uploads. The second must then keep its own text on download, counted as one skip, and be
        // refused on upload because its base is out of date.
        Describe(second, "Cambios locales sin perder");
        Describe(first_, "Edición remota");
        NativeDraftSync::Upload(client_, catalog_);
        Check(NativeDraftSync::Download(client_, other_).Skipped == 1, "concurrent authoring overwritten");
        RefusedIo([&] { NativeDraftSync::Upload(client_, other_); }, "stale draft accepted");
    }

    void Review()
    {
        // The description edited in Drafts was never saved, which is what gives Prepare something
        // to report. The check looks for part of the message's wording, so rewording that message
        // breaks it.
        const NativePublication unsaved = NativeCatalogSync::Prepare(client_, catalog_);
        Check(std::any_of(unsaved.Issues.begin(), unsaved.Issues.end(),
                          [](const std::string& issue) { return Contains(issue, "guardá"); }),
              "unsaved authoring changes not reported");

        first_.Save(first_.Compile(true), ParticleModelTests::Png());
        cars_.emplace(root_ / "vehicles", true);
        carId_ = cars_->DuplicateVehicle();
        cars_->Metadata("Auto remoto", "Publicación de prueba", "epico", "ready", 100, std::nullopt, std::nullopt, false);
        Check(cars_->Save(ParticleModelTests::Png()), "save remote vehicle fixture");

        // Two items are expected, the article and the duplicated vehicle. The result stays in a
        // member because Install publishes it and Corruption takes an asset name from it.
        publication_ = NativeCatalogSync::Prepare(client_, catalog_);
        const JsonNode* assets = publication_.Manifest ? publication_.Manifest->Get("assets") : nullptr;
        Check(publication_.Items() == 2 && assets && assets->IsArray() && !assets->Items().empty(), "publication review");

        const std::size_t before = group_.Requests();
        // Works on a copy, so the added issue does not block the real publication; the request
        // count shows the refusal comes before any traffic.
        NativePublication blocked = publication_;
        blocked.Issues = {"Revisión pendiente"};
        MustFail([&] { NativeCatalogSync::Publish(client_, blocked); }, "Unreviewed release published");
        Check(group_.Requests() == before, "blocked publication uploaded data");

        // Puts the nitro article's id where a wheel belongs. The clone keeps this damage out of
        // the manifest that Install publishes.
        const JsonPtr wrong = publication_.Manifest->Clone();
        wrong->Get("vehicles")->Items().front()->Get("calibration")->Get("reference")->Set("wheel", articleId_);
        MustFail([&] { NativeCatalogSync::Validate(*wrong, settings_, true); }, "Wrong equipment type accepted");

        const JsonNode& article = *publication_.Manifest->Get("articles")->Items().front();
        const JsonNode* originals = article.Get("originals");
        // A missing list and an empty one are equally fine; what must not appear is the
        // recording's name.
        Check(!originals || (originals->IsArray() && originals->Items().empty()), "private originals leaked");
        Check(std::none_of(assets->Items().begin(), assets->Items().end(),
                           [](const JsonPtr& name) { return name->GetString().ends_with(".glb"); }),
              "source GLB leaked");
    }

    std::size_t StorageRequests() const
    {
        return group_.Service->Requests.Count([](std::string_view path) { return path.starts_with("/storage/"); });
    }

    void Install()
    {
        NativeCatalogSync::Publish(client_, publication_);
        // Turned on after publishing, just before the download whose peak is measured. A peak of 1
        // would mean downloads ran one by one, and 9 would exceed the limit.
        group_.Service->ProbeConcurrency = true;
        const NativeCatalogSync::Root installed = NativeCatalogSync::Download(client_);
        const int peak = group_.Service->PeakDownloads;
        Check(peak > 1 && peak <= 8, "downloads must overlap within the concurrency limit");
        Check(installed.has_value(), "cache not activated");
        release_ = *installed;
        const std::size_t storage = StorageRequests();
        // The second download must return the same folder. Requests outside /storage/ are allowed,
        // since the client may still ask what is current.
        Check(NativeCatalogSync::Download(client_) == release_, "unchanged release duplicated cache");
        Check(StorageRequests() == storage, "unchanged release downloaded resources again");
    }

    void Catalogs()
    {
        // The second argument, the local catalog, is left empty, so this catalog has the installed
        // release alone to draw on; the editor's catalog further down gets both.
        game_.emplace(std::nullopt, std::nullopt, release_);
        GarageCatalog& game = *game_;
        const CatalogData nitro = game.Compose(game.Default().With(NitroSlot, articleId_));
        Check(game.Contains(NitroSlot, articleId_), "remote catalog missing in Garage without authoring workspace");
        Check(EffectDesign(nitro).Nitro() && EffectDesign(nitro).Nitro()->Get("nativeLayers"), "native effect lost");
        const JsonNode* sounds = nitro.AudioManifest ? nitro.AudioManifest->Get("sounds") : nullptr;
        const std::string file = Member(sounds ? sounds->Get("nitro") : nullptr, "file");
        Check(!file.empty() && std::filesystem::is_regular_file(nitro.AudioAssetPath(file)), "remote audio path");

        Check(game.Contains(VehicleSlot, carId_), "remote vehicle missing");
        const CatalogData car = game.Compose(game.Default().With(VehicleSlot, carId_));
        // Taken before the local edits below, as the baseline that the reloaded game must still
        // show.
        publishedBody_ = car.Body;
        Check(!CatalogMeshReader::Read(car.AssetPath(GarageThumbnails::Mesh(car, VehicleSlot) + ".mesh")).empty() &&
                  Exists(game.ThumbnailPath(carId_)),
              "remote vehicle mesh/thumbnail paths");

        // Names are read before the local edits for the same reason; afterwards the editor's
        // catalog must show the new ones and the game these.
        const std::optional<std::string> articleName = game.ItemName(NitroSlot, articleId_);
        const std::optional<std::string> carName = game.ItemName(VehicleSlot, carId_);
        first_.Open(articleId_);
        first_.Edit([](NativeArticle& article) { article.Name = "Cambio local listo pero sin publicar"; }, true);
        first_.Save(first_.Compile(true), ParticleModelTests::Png());
        // Moves the local calibration away from the published one; if both were equal, the Body
        // comparison after the reload would prove nothing.
        cars_->Change(0, 0.15f, true);
        cars_->Metadata("Auto local sin publicar", "", std::nullopt, "ready", std::nullopt, std::nullopt, std::nullopt,
                        false);
        Check(cars_->Save(ParticleModelTests::Png()), "save unpublished vehicle edit");
        first_.Create("nitro");
        first_.Edit(
            [](NativeArticle& article) {
                article.Name = "Solo editor";
                article.Status = "ready";
            },
            true);
        first_.Save(first_.Compile(true), ParticleModelTests::Png());
        // Kept for Next, where this article must appear in the game once it has been published.
        soloId_ = *first_.Current()->Id;

        // The saved edits could slip in at a reload, so the game is reloaded before it is
        // compared.
        game.ReloadLocal();
        Check(game.ItemName(NitroSlot, articleId_) == articleName && game.ItemName(VehicleSlot, carId_) == carName,
              "saved local version shadowed published item");
        Check(game.Compose(game.Default().With(VehicleSlot, carId_)).Body == publishedBody_,
              "local calibration leaked into published car");
        Check(!game.Contains(NitroSlot, soloId_), "ready but unpublished item leaked into game");

        const GarageCatalog editor(std::nullopt, catalog_, release_);
        const std::optional<BodyCalibration>& local = cars_->Document().Current().Body;
        Check(editor.Contains(NitroSlot, soloId_) &&
                  editor.ItemName(NitroSlot, articleId_) == "Cambio local listo pero sin publicar" && local &&
                  editor.Compose(editor.Default().With(VehicleSlot, carId_)).Body == *local,
              "editor lost local previews");

        const GarageCatalog offline(std::nullopt, std::nullopt, release_);
        Check(offline.ItemName(NitroSlot, articleId_) == articleName && Exists(offline.ArticleThumbnail(NitroSlot, articleId_)),
              "offline published cache lost metadata/thumbnail");
        // Starts without a release and is given one later, as when the first download ends after
        // startup; ReloadLocal is what makes the new folder count.
        GarageCatalog late;
        late.RemoteDirectory = release_;
        late.ReloadLocal();
        Check(late.Contains(VehicleSlot, carId_) && late.Contains(NitroSlot, articleId_),
              "first publication after startup ignored");
        Check(!std::filesystem::exists(root_ / "player" / "articles"), "remote sync wrote player authoring workspace");
    }

    // Damages one asset of the installed release and lets the backend serve bad data too, so the
    // first repair must fail and leave the active folder as it was. With good data back, the
    // repair must go into a new folder.
    void Corruption()
    {
        const std::string name = publication_.Manifest->Get("assets")->Items().front()->GetString();
        // The file keeps its name while its content shrinks to a single byte, so it no longer
        // matches what was published.
        Files::WriteAllBytes(release_ / "assets" / name, std::vector<std::uint8_t>{0});
        group_.Service->CorruptDownloads = true;
        MustFail([&] { NativeCatalogSync::Download(client_); }, "corrupt asset accepted");
        Check(NativeCatalogSync::ActiveDirectory(settings_) == release_, "failed sync replaced active generation");
        group_.Service->CorruptDownloads = false;
        const NativeCatalogSync::Root repaired = NativeCatalogSync::Download(client_);
        Check(repaired && *repaired != release_ && NativeDraftSync::Intact(LocalCatalogStore(*repaired), name),
              "cache corruption not repaired");
    }

    // Publishes the edits that Catalogs saved locally, then expects the running game to show them.
    // Until here game_ still points at the first release, because Corruption did not hand it the
    // repaired folder.
    void Next()
    {
        const NativePublication next = NativeCatalogSync::Prepare(client_, catalog_);
        Check(next.Issues.empty(), "second publication blocked unexpectedly");
        NativeCatalogSync::Publish(client_, next);
        const NativeCatalogSync::Root installed = NativeCatalogSync::Download(client_);
        GarageCatalog& game = *game_;
        // The folder must be assigned before ReloadLocal, which reads it.
        game.RemoteDirectory = installed;
        game.ReloadLocal();
        Check(game.Contains(NitroSlot, soloId_) &&
                  game.ItemName(NitroSlot, articleId_) == "Cambio local listo pero sin publicar" &&
                  game.ItemName(VehicleSlot, carId_) == "Auto local sin publicar",
              "published changes not activated after download");
        const std::optional<BodyCalibration>& local = cars_->Document().Current().Body;
        Check(local && game.Compose(game.Default().With(VehicleSlot, carId_)).Body.Scale == local->Scale,
              "new published calibration not activated");
        SuiteRun::Pass(CatalogPass);

        // Covers every request this group has recorded, from the first sign-in to the last
        // download.
        Check(!group_.AnyPath([](std::string_view path) {
                  return Contains(path, "catalog_items") || Contains(path, "catalog-public") ||
                         Contains(path, "catalog-drafts");
              }),
              "legacy route used");
    }

    std::filesystem::path root_;
    std::filesystem::path catalog_;
    std::filesystem::path other_;
    const NativeServiceConfig& settings_;
    Group group_;
    // Bound to the client inside group_, so group_ must stay declared before it.
    NativeServiceClient& client_ = *group_.Client;
    ArticleWorkspace& first_;
    std::string articleId_;
    std::optional<EditorWorkspace> cars_;
    std::string carId_;
    std::string soloId_;
    NativePublication publication_;
    std::filesystem::path release_;
    std::optional<GarageCatalog> game_;
    BodyCalibration publishedBody_;
};

void Steps(const std::filesystem::path& root)
{
    const NativeServiceConfig settings = FakeService::Settings(Guid::NewGuid(), root / "cache", true);
    Connection(root, settings);
    Identity(settings);

    // Same folder that Road derives from the root, and the article must exist in it before Road
    // starts, since its first step expects one draft to upload.
    ArticleWorkspace first(root / "vehicles" / EditorWorkspace::CatalogFolder);
    const std::string articleId = FixtureArticle(first);
    Typing(root, settings);
    Gate(root, settings);
    Inventory(root, settings);
    Road(root, settings, first, articleId).Run();

    MustFail([] { NativeServiceClient::AssetName("../escape.mesh", false); }, "path accepted");
    SuiteRun::Pass(ClientPass);
}

} // namespace

int ServiceTests::Run()
{
    // The folder object lives inside the lambda, so it is destroyed during unwinding, before
    // Catching handles a failure.
    return SuiteRun::Catching([] {
        const SuiteFolder root("vokra-native-service-test-");
        Steps(root.Path());
        return 0;
    });
}

} // namespace kitmoor
