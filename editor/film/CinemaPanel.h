#pragma once

#include "editor/film/CinemaSession.h"
#include "framework/math/Rectangle.h"
#include "shared/render/MenuInput.h"
#include "support/StampedNotice.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class GarageCatalog;
class UiCanvas;

// The film studio's whole interface: an immediate-mode panel that rebuilds its controls from its own
// state and the recording stage every frame, edits the stage's project directly and hands files, the
// studio selector and the export to the host as one-word commands. Its modal layers are a text
// entry, a confirmation, a searchable picker and a form of rows. Game thread only.
//
// The host replaces the panel from inside a command, so it is owned by std::shared_ptr and every
// entry point keeps itself alive until it returns.
class CinemaPanel : public std::enable_shared_from_this<CinemaPanel> {
    struct Token {};

public:
    using CommandFunction = std::function<void(const std::string&)>;

    enum : int {
        TitleId = 0,
        RecordId = 1,
        PlayId = 2,
        FreeViewId = 3,
        PreviewId = 4,
        ActorsTabId = 5,
        CamerasTabId = 6,
        TimeTabId = 7,
        AddActorId = 10,
        EquipmentId = 11,
        RerecordId = 12,
        DeleteActorId = 13,
        VisibilityId = 14,
        ActorNameId = 15,
        RehearseId = 16,
        AddCutId = 20,
        EditCameraId = 21,
        DeleteCameraId = 22,
        CaptureBaseId = 23,
        AddKeyId = 24,
        KeysId = 25,
        AddTimeId = 30,
        EditTimeId = 31,
        ListPreviousId = 32,
        ListNextId = 33,
        MapId = 34,
        MaxSecondsId = 35,
        GoToTimeId = 36,
        NewProjectId = 37,
        ProjectNameId = 38,
        FormRowId = 40,
        FormPreviousId = 48,
        FormNextId = 49,
        FormBackId = 50,
        RestoreId = 51,
        OpenId = 52,
        SaveId = 53,
        OutputId = 54,
        ExportId = 55,
        StartId = 56,
        PickerRowId = 60,
        PickerPreviousId = 66,
        PickerNextId = 67,
        PickerBackId = 68,
        SearchId = 80,
        ApplyId = 90,
        CancelId = 91,
        ListRowId = 100,
    };

    static constexpr Rectangle Stage{340, 95, 916, 515};
    static constexpr Rectangle Timeline{340, 642, 916, 24};
    static constexpr std::size_t EntryLimit = 160;
    static constexpr std::size_t QueryLimit = 80;
    static constexpr std::size_t NameLimit = 80;
    static constexpr int ListRows = 4;
    static constexpr int FormRows = 8;
    static constexpr int PickerRows = 6;

    struct Control {
        std::int32_t Id = 0;
        Rectangle Bounds;
        std::string Label;
        std::function<void()> Click;
        bool Enabled = true;

        // The action takes no part: two controls built alike are equal.
        bool operator==(const Control& other) const
        {
            return Id == other.Id && Bounds == other.Bounds && Label == other.Label && Enabled == other.Enabled;
        }
    };

    struct PickerItem {
        std::string Title;
        std::string Subtitle;
        std::function<void()> Action;
    };

    struct FormRow {
        std::string Label;
        // Read every frame, so the row shows the live value.
        std::function<std::string()> Value;
        std::function<void()> Click;
    };

    struct RememberedForm {
        std::string Title;
        std::vector<FormRow> Rows;
        std::int32_t FormPage = 0;
        std::int32_t Focus = 0;
    };

    struct MarkerScan {
        std::vector<std::int32_t> Frames;
        std::size_t Scanned = 0;
    };

    // The catalog must outlive the panel or be replaced by the host first.
    static std::shared_ptr<CinemaPanel> Create(CinemaSession& session, const GarageCatalog& catalog,
                                               CommandFunction command);
    CinemaPanel(Token, CinemaSession& session, const GarageCatalog& catalog, CommandFunction command);

    CinemaSession& Session;
    const GarageCatalog* Catalog;
    CommandFunction Command;
    StampedNotice Notice;
    std::string Tab = "actors";
    std::string Modal;
    std::u16string Entry;
    std::string Title;
    std::u16string Query;
    std::map<std::string, MarkerScan, std::less<>> MarkerCache;
    std::function<void(const std::string&)> ApplyText;
    std::function<void()> ConfirmAction;
    std::vector<PickerItem> Items;
    std::vector<FormRow> Rows;
    std::int32_t SelectedCamera = 0;
    std::int32_t SelectedKey = 0;
    std::int32_t SelectedTime = 0;
    std::int32_t Focus = RecordId;
    std::int32_t ListPage = 0;
    std::int32_t FormPage = 0;
    std::int32_t PickerPage = 0;
    bool SceneFocus = false;
    bool CleanPreview = false;
    bool Fresh = true;
    bool KeyFormPending = false;
    bool Export4K = false;
    std::optional<RememberedForm> Remembered;

    std::vector<Control> Controls();
    void Update(const MenuInput& input);
    void Activate(std::int32_t id);
    void Draw(UiCanvas& ui);
    bool Typing() const { return Modal == "text" || Modal == "picker"; }
    void Text(char16_t c);
    const std::vector<std::int32_t>& Markers(const CinemaActor& actor);

    // The modal layers.
    void Number(std::string title, std::function<void(double)> setter, double value, double minimum, double maximum);
    void Rename(std::string title, const std::string& current, std::function<void(const std::string&)> setter);
    void Ask(std::string title, std::function<void()> action);
    void Choose(std::string title, std::vector<PickerItem> items);
    void Form(std::string title, std::vector<FormRow> rows);
    void RememberForm();
    void CloseModal();
    std::vector<const PickerItem*> Matches() const;

    // The forms.
    void Equipment();
    void CameraForm();
    void KeyForm();
    void TimeForm();

    // The map's name for people; "practice" has none in the game's table.
    static std::string MapName(std::string_view mapId);

private:
    std::vector<Control> MainControls();
    std::vector<Control> PreviewControls();
    std::vector<Control> ModalControls();
    void AddTabButtons(std::vector<Control>& controls);
    void AddListRows(std::vector<Control>& controls);
    void AddCut();
    void AddKey();
    void AddTime();
    void MapPicker();
    void KeyPicker();
    void Seek(double t);
    void Walk(int step);
    void Fail(const std::exception& error);
    void DrawMain(UiCanvas& ui);
    void DrawTimeline(UiCanvas& ui);
    void DrawModal(UiCanvas& ui);

    // The edited records by id: a form keeps its record when the selection moves on, and a record
    // gone meanwhile is refused instead of touched.
    CinemaCamera* SelectedShot();
    CinemaCamera& ShotById(const std::optional<std::string>& id);
    CinemaKey& KeyById(const std::optional<std::string>& cameraId, const std::optional<std::string>& keyId);
    CinemaTime& TimeById(const std::optional<std::string>& id);
    CinemaActor& ActorById(const std::optional<std::string>& id);
};

} // namespace kitmoor
