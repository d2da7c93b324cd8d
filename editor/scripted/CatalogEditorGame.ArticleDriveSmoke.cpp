/*
 * Takes an unsaved draft of each article kind from the studio into the drive and back, checking
 * that the drive uses the draft and the editor is left as it was. Each kind runs a small step
 * machine: build the draft and record the editor's state, press the drive button, inspect the
 * drive, press return, compare with the record. The record lives in ArticleDriveSmokeState and is
 * taken after the draft is finished, so anything that differs later came from the drive. After the
 * last kind, one more round tries a wheel that cannot be driven.
 */
#include "editor/article/LoopAudio.h"
#include "editor/checks/LoopAudioTests.h"
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/vehicle/DriveState.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/render/GameAudio.h"
#include "support/Files.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

constexpr ScriptedGate Gate{"WCL", 3000, "Article drive smoke timeout"};
constexpr std::string_view Tag = "ARTICLE_DRIVE_GPU";
// Also the value of s.kind that selects the closing failure case, since valid kinds stop one below
// it.
constexpr int Kinds = static_cast<int>(ArticleKinds::Kinds.size());
constexpr int AudioTab = 2;
constexpr int OtherTab = 3;
// The drive's "VOLVER AL EDITOR".
constexpr Rectangle ReturnButton{18, 24, 304, 48};
// The loop of the wheel's fixture WAV: 1000 to 7000 of its 8000 frames, less an 80-frame crossfade.
constexpr int PreparedWheelFrames = 5920;

// The key the game plays the kind's sound under.
std::string_view RuntimeSoundKey(std::string_view kind)
{
    // Kinds not named here fall to "skid": the wheel, and the sound article, whose first
    // destination is "skid". A pack gets the key too, but its branch never looks a sound up.
    if (kind == "engine") return "engine";
    if (kind == "cannon") return "fire";
    if (kind == "projectile") return "travel";
    if (kind == "tombstone") return "tombstone";
    if (kind == "nitro") return "nitro";
    if (kind == "explosion") return "explosion";
    return "skid";
}

// Maps each .json path under the folder, subfolders included, to its text. Comparing two such maps
// reveals a file added, removed or rewritten; a missing folder counts as an empty map.
std::map<std::filesystem::path, std::string> JsonFiles(const std::filesystem::path& folder)
{
    std::map<std::filesystem::path, std::string> files;
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            files.emplace(entry.path(), Files::ReadAllText(entry.path()));
    return files;
}

std::string Compact(const JsonNode* node) { return JsonWriter::Compact(node); }

} // namespace

MenuInput CatalogEditorGame::ArticleDriveSmokeInput()
{
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    EditorContext& c = context_;
    ArticleDriveSmokeState& s = scripted_->articleDrive;
    DriveState& d = *drive_;
    const auto check = [this](bool condition, std::string_view message) {
        const std::string& error = article_.studioError;
        // The studio's own error comes first; the workspace's notice is used only when there is
        // none, so a failure message carries whichever explanation exists.
        const std::string notice = error.empty() && articleWorkspace_ ? articleWorkspace_->Notice() : error;
        ScriptedRun::Check(Tag, condition, std::string(message) + " / " + notice);
    };
    // Needs an open article, as it dereferences the current one without testing it.
    const auto articleText = [this] { return Compact(ArticleModel().Current()->Json().get()); };
    const auto folder = c.carModel->Calibrations().Folder();

    // The final case has closed the window.
    if (s.kind > Kinds) return MenuInput();
    if (s.kind == Kinds) {
        // A wheel without a mesh cannot be driven: the studio stays as it was.
        SelectArticleKind(0);
        ArticleModel().Create("wheel");
        // Taking the mesh away is what makes the preparation fail. The text is recorded after this
        // edit, so the comparison below concerns only what the drive attempt did.
        ArticleModel().Edit([](NativeArticle& article) { article.Mesh.reset(); }, true);
        const std::string text = articleText();
        TryArticleDrive();
        check(!modes_.driveActive && modes_.articleStudioOpen &&
                  ArticleModel().Notice().starts_with("No se pudo abrir el salón: ") && articleText() == text,
              "failed preparation left editor or changed draft");
        SuiteRun::Pass("ARTICLE_DRIVE_GPU_PASS: all nine editors, unsaved equipped drafts, prepared WAV trim, mixed "
                     "audio, sound target/cancel, pack, isolated catalog, return to same tab, unchanged saved/draft "
                     "metadata and error recovery.");
        // Moves past Kinds, so calls that still arrive after Exit return at the guard above.
        ++s.kind;
        Exit();
        return MenuInput();
    }

    const std::string kind(ArticleKinds::Kinds[static_cast<std::size_t>(s.kind)]);
    const bool sound = kind == "sound";
    const std::string key(RuntimeSoundKey(kind));
    // The drive's composition names the file the runtime plays for a key.
    const auto driveSound = [&](const std::string& soundKey) {
        // Each level of the manifest may be absent, and a gap at one of them ends as a null file,
        // reported with the key that was asked for. The line after the check dereferences file, so
        // it counts on the check not returning when it fails.
        const JsonNode* sounds = d.Data && d.Data->AudioManifest ? d.Data->AudioManifest->Get("sounds") : nullptr;
        const JsonNode* entry = sounds ? sounds->Get(soundKey) : nullptr;
        const JsonNode* file = entry ? entry->Get("file") : nullptr;
        check(file != nullptr && file->IsString(), "no sound for " + soundKey);
        return Files::ReadAllBytes(d.Data->AudioAssetPath(file->GetString()));
    };

    // The counter has already moved on when a case runs. A case that assigns s.step therefore
    // overrides the next step, as steps 2 and 3 do together for kinds that have no dialog.
    int step = ScriptedRun::Consume(s.step);
    switch (step) {
    case 0: {
        // Only the first kind needs this in a normal run, because each drive ends back in the open
        // studio.
        if (!modes_.articleStudioOpen) EnterArticleStudio();
        SelectArticleKind(s.kind);
        ArticleWorkspace& articles = ArticleModel();
        articles.Create(kind);
        modes_.catalogHomeOn = false;
        article_.previewPlaying = false;
        std::string wave;
        // Only the wheel gets a WAV with loop points, so it is the kind that shows trimming and
        // fading at work.
        if (kind == "wheel") wave = c.carModel->LocalStore().Put(LoopAudioTests::Wave(2, 16, 8000), ".wav");
        std::string otherCar;
        // Finds a car other than the selected one. A pack linking to the selected car would look
        // applied even if the drive had ignored it.
        for (const std::string& id : c.carModel->Vehicles())
            if (id != c.carModel->Selection().Vehicle) {
                otherCar = id;
                break;
            }
        const std::string secondWheel = c.carModel->Catalog().Id(1, 1).value_or("");
        articles.Edit(
            [&](NativeArticle& article) {
                article.Name = "Prueba sin guardar · " + kind;
                article.Audio->Set("volume", 0.73);
                if (!wave.empty()) {
                    article.Sound = wave;
                    article.Audio->Set("loopSource", wave);
                    // These three values and PreparedWheelFrames change together: the loop keeps
                    // 0.875 - 0.125 = 0.75 of 8000 frames, which is 6000, and the 10 ms fade takes
                    // 80 away, leaving 5920.
                    article.Audio->Set("loopStart", 0.125);
                    article.Audio->Set("loopEnd", 0.875);
                    article.Audio->Set("loopFadeMs", std::int32_t{10});
                }
                if (kind == "pack") {
                    if (!article.Links) article.Links = JsonNode::Object();
                    article.Links->Set("vehicle", otherCar);
                    article.Links->Set("wheel", secondWheel);
                }
            },
            true);
        RebuildArticle();
        check(article_.studioError.empty(), "fixture preview failed");

        // The tab is set on purpose and remembered, so the last step can tell that returning
        // restores it and does not just open a default.
        s.tab = ArticleHasAudio() ? AudioTab : OtherTab;
        SetArticleTab(s.tab);
        s.articleId = articles.Current()->Id.value_or("");
        s.articleText = articleText();
        s.selection = c.carModel->Selection();
        const CatalogData composed = c.carModel->Compose();
        const JsonNode* sounds = composed.AudioManifest ? composed.AudioManifest->Get("sounds") : nullptr;
        // Cloned because the composed catalog is local to this step, while step 3 still has to
        // compare every other sound with it.
        s.sounds = JsonNode::Clone(sounds);
        // Taken once the fixture is complete, so the fixture's own metadata is part of the
        // baseline and not mistaken for something the drive wrote.
        s.files = JsonFiles(folder);
        const Rectangle drive = ArticleControl("drive");
        check(!drive.Intersects(ReadinessBadge()) && !drive.Intersects(ArticleControl("review")) &&
                  !drive.Intersects(ArticleControl("save")) && !drive.Intersects(ArticleControl("name")),
              "drive button overlaps header");
        if (kind == "wheel") c.pendingCapture = "wheel-drive-button";
        return MenuInput();
    }
    case 1: return ScriptedRun::Press(ArticleControl("drive"));
    // A sound article has no slot of its own, so the drive first asks which sound it should
    // replace. Cancelling is tested by feeding the dialog directly, then the drive is requested
    // again so that step 3 finds the dialog open.
    case 2:
        if (sound) {
            check(c.choiceDialog.IsOpen() && !modes_.driveActive, "sound destination missing");
            c.choiceDialog.Update(MenuInput::Cancelled(), 0.0f);
            check(articleText() == s.articleText, "cancel sound target changed draft");
            TryArticleDrive();
            c.pendingCapture = "sound-drive-target";
            return MenuInput();
        }
        // Every other kind is already in its drive.
        [[fallthrough]];
    case 3: {
        // The first destination, "skid".
        if (sound && c.choiceDialog.IsOpen()) c.choiceDialog.Update(MenuInput::Confirmed(), 0.0f);
        check(modes_.driveActive && !modes_.articleStudioOpen && d.FromArticle, "article button did not open showroom");
        const GarageSelection& selection = d.Loadout->Selection();
        // Kinds with an equipment row must be worn by the drive's loadout and offered in its
        // picker, while the editor's own catalog stays without the draft.
        if (const int row = ArticleKinds::Row(kind); row >= 0) {
            check(selection.At(row) == s.articleId, "current article not equipped");
            check(!c.carModel->Catalog().Contains(row, s.articleId), "temporary draft polluted editor catalog");
            // An empty list before opening shows that no picker was left from an earlier drive;
            // the picker opened next is cancelled again for the same reason.
            check(DriveItems().empty(), "picker leaked open");
            OpenDrivePicker(row);
            const std::vector<std::string> items = DriveItems();
            check(std::find(items.begin(), items.end(), s.articleId) != items.end(),
                  "draft missing from showroom picker");
            DrivePickerInput(MenuInput::Cancelled());
        }
        if (kind == "pack") {
            const JsonNode* links = ArticleModel().Current()->Links.get();
            const auto link = [&](std::string_view name) {
                const JsonNode* value = links ? links->Get(name) : nullptr;
                return value && value->IsString() ? value->GetString() : std::string();
            };
            check(selection.Vehicle == link("vehicle") && selection.Wheel == link("wheel"), "pack equipment not applied");
        } else {
            const std::vector<std::uint8_t> heard = driveSound(key);
            // Compares the bytes of the file the drive's manifest names with the prepared sound,
            // so an older file or the untrimmed source is detected.
            check(heard == ArticleModel().PreparedSound(), "runtime uses stale or original WAV");
            // Equal bytes alone would not show that the loop was cut; the frame count does.
            if (kind == "wheel")
                check(LoopAudio::Read(heard).Frames == PreparedWheelFrames, "trim/fade not prepared for runtime");
            const JsonNode* sounds = d.Data->AudioManifest->Get("sounds");
            if (s.sounds)
                for (const JsonMember& other : s.sounds->Members()) {
                    // The article's own key is expected to change. A projectile may also change
                    // "impact" besides "travel", so that one is passed over as well.
                    if (other.Name == key || (kind == "projectile" && other.Name == "impact")) continue;
                    const JsonNode* now = sounds ? sounds->Get(other.Name) : nullptr;
                    check(now != nullptr && Compact(now) == Compact(other.Value.get()),
                          "other sound was replaced: " + other.Name);
                }
            // The car state the game turns into the nitro and skid loops, beside the engine's.
            Vehicle& car = *d.Arena.Player;
            car.Boosting = true;
            car.Drifting = true;
            car.Skid = 0.8f;
            GameAudio* audio = c.previewAudio.get();
            // One update with the player boosting and drifting has to leave exactly three loops
            // active: engine, skid and nitro.
            if (audio) audio->Update(d.Arena.Feedback, car, true, Vector3::Right, d.Arena.Elapsed, true, false);
            check(audio != nullptr && audio->Enabled() && audio->ActiveLoops() == 3, "engine, skid and nitro do not mix");
            check(!article_.articleVoice && !LoopPreviewPlaying(), "editor audio overlapped runtime");
        }
        // For most kinds step 2 fell through to here and the counter stands at 3. Setting 4 keeps
        // this case from running twice; for a sound it is 4 already.
        s.step = 4;
        if (kind == "wheel" || sound) c.pendingCapture = "drive-draft-" + kind;
        return MenuInput();
    }
    case 4: return ScriptedRun::Press(ReturnButton);
    default: {
        if (sound)
            for (int target = 1; target < static_cast<int>(DriveState::SoundRoles.size()); ++target) {
                BeginArticleDrive(target);
                check(modes_.driveActive && c.previewAudio && c.previewAudio->Enabled(),
                      "sound target failed: " + std::to_string(target));
                const std::string targetKey(DriveState::SoundRoles[static_cast<std::size_t>(target)].Key);
                check(driveSound(targetKey) == ArticleModel().PreparedSound(), "wrong sound at target: " + targetKey);
                EndDrive();
            }
        check(!modes_.driveActive && modes_.articleStudioOpen && article_.articleTab == s.tab &&
                  ArticleModel().Current() && ArticleModel().Current()->Id.value_or("") == s.articleId,
              "return lost editor/tab/article");
        check(articleText() == s.articleText && c.carModel->Selection() == s.selection,
              "test changed current draft/loadout");
        check(JsonFiles(folder) == s.files, "test saved metadata");
        // Ending the drive must release the thumbnails made for it, or they would pile up from one
        // kind to the next.
        check(!d.Thumbnails, "temporary thumbnail resources leaked");
        ++s.kind;
        // Step 0 of the next kind builds a new draft and a new record, so nothing is compared
        // across kinds.
        s.step = 0;
        return MenuInput();
    }
    }
}

} // namespace kitmoor
