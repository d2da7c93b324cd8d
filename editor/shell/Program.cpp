/*
 * Turns the command line into an exit code by either running one console command or opening the
 * editor. Main walks the option table in row order and runs the first row with a word present,
 * after checking the values that row requires; with no match it goes on to RunWindow. That
 * validates the window options, collects them into an EditorStart, has the table's factory build
 * the game object and runs it. Both steps read the same ProgramTable, so a caller can pass its own
 * rows, window words and factory.
 */
#include "editor/shell/Program.h"

#include "editor/checks/ArticleTests.h"
#include "editor/checks/ChoiceTests.h"
#include "editor/checks/CinemaTests.h"
#include "editor/checks/ColliderFitTests.h"
#include "editor/checks/EditorTests.h"
#include "editor/checks/EquipmentTests.h"
#include "editor/checks/ExpandingEffectTests.h"
#include "editor/checks/ImportTests.h"
#include "editor/checks/ItemPaintTests.h"
#include "editor/checks/LoopAudioTests.h"
#include "editor/checks/MotionTests.h"
#include "editor/checks/ParticleLayerTests.h"
#include "editor/checks/PromotionTests.h"
#include "editor/checks/ReadinessTests.h"
#include "editor/checks/SessionTests.h"
#include "editor/checks/ServiceTests.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/VehicleFloorTests.h"
#include "editor/checks/WorkflowTests.h"
#include "editor/commands/CatalogAudit.h"
#include "editor/commands/CatalogPublicationCommand.h"
#include "editor/commands/LegacyCatalogMigration.h"
#include "editor/commands/NativeServiceCommands.h"
#include "editor/commands/OnlineCloudCheck.h"
#include "editor/shell/CatalogEditorGame.h"
#include "support/Errors.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

namespace kitmoor {

namespace {

// Adapts a suite without parameters to the runner signature. The lambda holds a copy of the
// function pointer, so it stays valid after this call.
SyncRunner Sync(int (*suite)()) { return [suite](const CommandLine&) { return suite(); }; }

// Shares exit code 2 with the usage error in RunWindow, so only the text on the error stream tells
// the two apart.
int NotAvailable(std::string_view word)
{
    std::cerr << word << ": not available in this build" << std::endl;
    return 2;
}

// Searches in the order of words, not of the command line, and gives null when none is present.
// The pointer goes into the caller's vector, so it is valid only while that vector lives
// unchanged.
const std::string_view* FirstPresent(const std::vector<std::string_view>& words, const CommandLine& line)
{
    const auto found =
        std::find_if(words.begin(), words.end(), [&](std::string_view word) { return line.Present(word); });
    return found == words.end() ? nullptr : &*found;
}

// Every file below the workspace's "catalog", at the same place below the export folder.
void ExportCatalog(const std::filesystem::path& workspace, const std::filesystem::path& destination)
{
    const std::filesystem::path catalog = workspace / "catalog";
    // A workspace without a catalog exports nothing and is no error; the directory iterator below
    // would throw on a missing folder.
    if (!std::filesystem::is_directory(catalog)) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(catalog)) {
        if (!entry.is_regular_file()) continue;
        // Keeps the subfolders: catalog/cars/a.json in the workspace becomes cars/a.json in the
        // destination. The parent folder is created next because copy_file does not create it.
        const std::filesystem::path target = destination / entry.path().lexically_relative(catalog);
        std::filesystem::create_directories(target.parent_path());
        // Replaces a file left by an earlier export; without this option copy_file reports an
        // existing target as an error.
        std::filesystem::copy_file(entry.path(), target, std::filesystem::copy_options::overwrite_existing);
    }
}

} // namespace

// Only copies what the line says. Combinations and missing values are checked in RunWindow, which
// calls this after its checks have passed.
ScriptedCheckProperties Program::ReadProperties(const CommandLine& line)
{
    ScriptedCheckProperties p;
    p.ColliderFitSmoke = line.Present("--collider-fit-smoke");
    p.ParticleTextureSmoke = line.Present("--particle-texture-smoke");
    p.ParticleTextureGlb = line.Option("--particle-texture-glb");
    p.ParticleModelSmoke = line.Present("--particle-model-smoke");
    p.CinemaSmoke = line.Present("--cinema-smoke");
    p.CaptureCatalog = line.Present("--capture-catalog");
    p.CaptureKinds = line.Option("--capture-kinds");
    p.AcceptedReview = line.Option("--accept-reviewed-catalog");
    p.LightingSmoke = line.Present("--lighting-smoke");
    p.TransparencySmoke = line.Present("--transparency-smoke");
    p.PaintSmoke = line.Present("--paint-smoke");
    p.ReadinessSmoke = line.Present("--readiness-smoke");
    p.ExpandingEffectSmoke = line.Present("--expanding-effect-smoke");
    p.ParticleLayerSmoke = line.Present("--particle-layer-smoke");
    p.AudioLoopSmoke = line.Present("--audio-loop-smoke");
    p.ShowroomSmoke = line.Present("--showroom-smoke");
    p.ArticleDriveSmoke = line.Present("--article-drive-smoke");
    p.CommerceSmoke = line.Present("--commerce-smoke");
    p.PromotionsSmoke = line.Present("--promotions-smoke");
    // Must come after the flags it combines. Cinema, lighting, transparency, paint, import,
    // article and cloud runs do not switch it on by themselves. The archive option is read from
    // the line because its own field is filled only below.
    p.NavigationSmoke = p.ColliderFitSmoke || p.ParticleTextureSmoke || p.ParticleModelSmoke || p.PromotionsSmoke ||
                        p.CommerceSmoke || p.ArticleDriveSmoke || p.ShowroomSmoke || p.AudioLoopSmoke ||
                        p.ExpandingEffectSmoke || p.ParticleLayerSmoke || p.ReadinessSmoke ||
                        line.Present("--navigation-smoke") || line.Present("--archive-smoke");
    p.ArchiveSmoke = line.Present("--archive-smoke");
    p.ImportAtStartup = line.Option("--import-glb");
    p.ImportSmoke = line.Present("--import-smoke");
    p.ArticleSmoke = line.Present("--article-smoke");
    p.CloudSmoke = line.Present("--cloud-smoke");
    p.CloudAtStartup = line.Present("--cloud");
    p.MigrationPreview = line.Present("--migration-preview");
    p.AuthoringPreview = line.Present("--authoring-preview");
    p.SessionWatch = line.Option("--session-watch");
    return p;
}

const ProgramTable& Program::Table()
{
    // A callee lands by replacing NotBuilt{} in its row; a window word, by a third field true.
    constexpr bool Scripted = true;
    // Built once, on the first call, and shared afterwards. Row order is precedence: with both
    // --self-test and --service-test on the line, the service tests run, because their row comes
    // first, and the self test does not. Rows in this first list also win over the window words in
    // the second, so --self-test with --smoke opens no window.
    static const ProgramTable table{
        {
            {{NativeServiceCommands::Configure, NativeServiceCommands::CheckBundled, NativeServiceCommands::Check,
              NativeServiceCommands::DownloadRelease},
             [](const CommandLine& line) { return NativeServiceCommands::Run(line.Arguments()).ExitCode; }},
            {{"--vehicle-floor-test"}, Sync(VehicleFloorTests::Run)},
            {{"--collider-fit-test"}, Sync(ColliderFitTests::Run)},
            {{"--particle-model-test"}, Sync(ServiceTests::ParticleModels)},
            {{"--cinema-test"}, Sync(CinemaTests::Run)},
            {{"--session-test"}, Sync(SessionTests::Run)},
            {{"--choice-test"}, Sync(ChoiceTests::Run)},
            {{"--keychain-test"}, [](const CommandLine& line) { return SessionTests::Keychain(line.Arguments()); }},
            {{"--authoring-sync-test"}, Sync(ServiceTests::Authoring)},
            {{"--publication-transfer-test"}, Sync(ServiceTests::PublicationTransfer)},
            {{"--service-test"}, Sync(ServiceTests::Run)},
            {{"--item-paint-test"}, Sync(ItemPaintTests::Run)},
            {{"--audio-loop-test"}, Sync(LoopAudioTests::Run)},
            {{"--article-test"}, Sync(ArticleTests::Run)},
            {{"--equipment-test"}, Sync(EquipmentTests::Run)},
            {{"--motion-test"}, Sync(MotionTests::Run)},
            {{"--expanding-effect-test"}, Sync(ExpandingEffectTests::Run)},
            {{"--particle-layer-test"}, Sync(ParticleLayerTests::Run)},
            {{"--promotions-test"}, Sync(PromotionTests::Run)},
            {{"--body-options-test"}, Sync(ServiceTests::BodyOptions)},
            {{"--commerce-test"}, Sync(ServiceTests::Commerce)},
            {{"--readiness-test"}, Sync(ReadinessTests::Run)},
            {{"--workflow-test"}, Sync(WorkflowTests::Run)},
            {{"--self-test"}, Sync(EditorTests::Run)},
            {{"--online-cloud-check"},
             AwaitedRunner([](const CommandLine& line) {
                 // Dereferencing is valid because the row lists this option as required, and Main
                 // checks that before it calls the runner. Removing that entry would leave an
                 // empty optional here.
                 return OnlineCloudCheck::Run(*line.Option("--online-cloud-check"), false);
             }),
             {{"--online-cloud-check", "Falta la URL WSS"}}},
            {{"--matchmaking-cloud-check"},
             AwaitedRunner([](const CommandLine& line) {
                 return OnlineCloudCheck::Run(*line.Option("--matchmaking-cloud-check"), true);
             }),
             {{"--matchmaking-cloud-check", "Falta la URL del coordinador"}}},
            {{"--matchmaking-account"}, AwaitedRunner([](const CommandLine&) { return OnlineCloudCheck::Account(); })},
            {{"--online-inventory-check"},
             AwaitedRunner([](const CommandLine&) { return OnlineCloudCheck::Inventory(); })},
            {{"--publish-reviewed-catalog"},
             [](const CommandLine& line) {
                 return CatalogPublicationCommand::Run(*line.Option("--publish-reviewed-catalog"));
             },
             {{"--publish-reviewed-catalog", "Falta el catálogo revisado"}}},
            {{"--audit-catalog"},
             [](const CommandLine& line) {
                 // The value is optional here, so the row has no required entry: without one, the
                 // audit receives an empty folder and makes the choice itself.
                 std::optional<std::filesystem::path> folder;
                 if (std::optional<std::string> value = line.Option("--audit-catalog")) folder = *value;
                 return CatalogAudit::Run(folder, AuditReport(line));
             }},
            {{"--migrate-legacy"},
             [](const CommandLine& line) {
                 // Both options are in the row's required list, so a migration without an explicit
                 // workspace stops before this call.
                 return LegacyCatalogMigration::Run(*line.Option("--migrate-legacy"), *line.Option("--workspace"));
             },
             {{"--migrate-legacy", "Falta el directorio preparado"}, {"--workspace", "Indicá un workspace nuevo"}}},
            {{"--import-test"},
             [](const CommandLine& line) {
                 // Shares --import-glb with the editor's startup import. The two do not meet,
                 // since --import-test returns from Main before the window properties are read.
                 const std::optional<std::string> glb = line.Option("--import-glb");
                 return ImportTests::Run(glb ? std::optional<std::filesystem::path>(*glb) : std::nullopt);
             }},
        },
        {
            {"--collider-fit-smoke", Scripted, true},
            {"--particle-texture-smoke", Scripted, true},
            {"--particle-model-smoke", Scripted, true},
            {"--cinema-smoke", Scripted, true},
            {"--promotions-smoke", Scripted, true},
            {"--commerce-smoke", Scripted, true},
            {"--article-drive-smoke", Scripted, true},
            {"--showroom-smoke", Scripted, true},
            {"--audio-loop-smoke", Scripted, true},
            {"--expanding-effect-smoke", Scripted, true},
            {"--particle-layer-smoke", Scripted, true},
            {"--readiness-smoke", Scripted, true},
            {"--archive-smoke", Scripted, true},
            {"--lighting-smoke", Scripted, true},
            {"--transparency-smoke", Scripted, true},
            {"--paint-smoke", Scripted, true},
            {"--navigation-smoke", Scripted, true},
            {"--smoke", Scripted, true},
            {"--import-smoke", Scripted, true},
            {"--article-smoke", Scripted, true},
            {"--cloud-smoke", Scripted, true},
            {"--capture-catalog", !Scripted, true},
            {"--migration-preview", !Scripted, true},
            {"--authoring-preview", !Scripted, true},
            {"--cloud", !Scripted, true},
            {"--session-watch", !Scripted, true},
        },
        [](const EditorStart& start) -> std::unique_ptr<EditorGame> { return std::make_unique<CatalogEditorGame>(start); },
    };
    return table;
}

std::filesystem::path Program::AuditReport(const CommandLine& line)
{
    // Without --report the result goes to a fixed name in the temporary folder, so successive
    // audits use the same path.
    if (auto report = line.Option("--report")) return *report;
    return std::filesystem::temp_directory_path() / "vokra-catalog-review.json";
}

int Program::Main(const std::vector<std::string>& arguments) { return Main(arguments, Table()); }

// Takes the table as a parameter so that dispatch can run with other rows or another game factory.
// Errors are not caught here: a missing required value or an exception from a runner reaches the
// caller.
int Program::Main(const std::vector<std::string>& arguments, const ProgramTable& table)
{
    const CommandLine line(arguments);
    for (const ProgramOption& option : table.Options) {
        const std::string_view* word = FirstPresent(option.Words, line);
        if (word == nullptr) continue;
        // Checked in listed order before the runner starts, so the first missing value supplies
        // the message and the command has done nothing yet.
        for (const RequiredValue& required : option.Required)
            if (!line.Option(required.Option)) throw InvalidArgumentError(std::string(required.Message));
        // One overload for each kind of runner a row can hold; std::visit picks by the stored
        // alternative, and all three give an int. A new alternative in the row type needs an
        // overload here or this does not compile.
        struct {
            const CommandLine& Line;
            std::string_view Word;
            int operator()(const NotBuilt&) const { return NotAvailable(Word); }
            int operator()(const SyncRunner& run) const { return run(Line); }
            int operator()(const AwaitedRunner& run) const { return run(Line).Result(); }
        } dispatch{line, *word};
        return std::visit(dispatch, option.Run);
    }
    return RunWindow(line, table);
}

int Program::RunWindow(const CommandLine& line, const ProgramTable& table)
{
    const auto& words = table.WindowWords;
    // One scripted word is enough to make the whole run scripted, which then demands a capture
    // path and replaces the workspace with a temporary one.
    const bool scriptedRun = std::any_of(words.begin(), words.end(), [&](const WindowWord& word) {
        return word.Scripted && line.Present(word.Word);
    });
    const std::optional<std::string> capturePath = line.Option("--capture");

    // This word is not scripted in the standard table, so by itself it gets no temporary
    // workspace; both the folder and the capture path have to come from the line.
    if (line.Present("--capture-catalog") && (!capturePath || !line.Option("--workspace")))
        throw InvalidArgumentError("La revisión requiere --workspace aislado y --capture.");
    if (line.Present("--accept-reviewed-catalog") && !line.Present("--capture-catalog"))
        throw InvalidArgumentError("Usá --accept-reviewed-catalog junto con --capture-catalog.");
    // The property holds only the option's value, so a bare --session-watch would look the same as
    // no option at all and the editor would never close by itself.
    if (line.Present("--session-watch") && !line.Option("--session-watch"))
        throw InvalidArgumentError("Indicá el archivo que cierra el editor.");
    if (scriptedRun && !capturePath) {
        std::cerr << "Uso: --smoke --capture /ruta/editor.png" << std::endl;
        return 2;
    }
    // Comes after the option checks, so a wrong combination is reported first, and before the game
    // object exists, so an unbuilt word opens no window.
    for (const WindowWord& word : words)
        if (!word.Built && line.Present(word.Word)) return NotAvailable(word.Word);

    EditorStart start;
    start.CapturePath = capturePath;
    start.ScriptedRun = scriptedRun;
    start.Properties = ReadProperties(line);
    // The editor's stores create the scripted workspace; it goes after the game object is
    // disposed, however the run ends.
    std::optional<SuiteFolder> scriptedWorkspace;
    // A scripted run takes its own folder even when --workspace is given, which keeps its changes
    // out of the author's catalog. With neither, WorkspaceFolder stays empty and the default
    // applies.
    if (scriptedRun) {
        scriptedWorkspace.emplace("vokra-editor-smoke-", SuiteFolder::Creation::PathOnly);
        start.WorkspaceFolder = scriptedWorkspace->Path();
    } else if (auto workspace = line.Option("--workspace")) {
        start.WorkspaceFolder = *workspace;
    }

    // Declared after scriptedWorkspace on purpose: locals are destroyed in reverse order, so the
    // game object goes before its folder does.
    std::unique_ptr<EditorGame> game = table.NewGame(start);
    game->Run();
    const std::optional<std::string> exportFolder = line.Option("--smoke-export");
    // Has to happen before this function returns, while the temporary workspace still exists. An
    // exception from Run skips the export.
    if ((start.Properties.ImportSmoke || start.Properties.ArticleSmoke) && exportFolder && start.WorkspaceFolder)
        ExportCatalog(*start.WorkspaceFolder, *exportFolder);
    return 0;
}

} // namespace kitmoor
