# Unity builds: each library, test and benchmark program compiles its .cpp files in batches of
# KITMOOR_UNITY_BATCH, so the heavy headers (the standard library, GoogleTest, RapidJSON, Boost) are
# parsed once a batch instead of once a file. The batch files include their sources by a path
# relative to themselves, so a fresh clone anywhere shares the object cache with this one (CMake's
# own unity files name absolute paths).
option(KITMOOR_UNITY "Compile each target's sources in batches" ON)
set(KITMOOR_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")

# Files compiled on their own: a file-local name of theirs is also file-local in another file of the
# same target, which one batch would see twice. Paths from the project root; beside each, the name
# (and one other file that has it). A folder (ending in /) stands for every file in it.
set(KITMOOR_UNITY_ALONE
    bench/cloud/ReleasePublicationBench.cpp                  # Cars: ReleaseManifestBench.cpp
    bench/film/PanelBench.cpp                                # Frame: FilmBench.cpp
    content/tools/runtime/Sounds.cpp                         # Tau: Meshes.cpp
    core/Records.cpp                                         # SameFloat: Controls.cpp
    editor/article/CatalogEditorGame.ArticlePanels.cpp       # Cyan: CatalogEditorGame.ArticleDraw.cpp
    editor/checks/ArticleTests.cpp                           # PassLine: EquipmentTests.cpp
    editor/checks/CinemaTests.cpp                            # Check: ChoiceTests.cpp
    editor/checks/ColliderFitTests.cpp                       # PassLine: ArticleTests.cpp
    editor/checks/EditorTests.cpp                            # Body: ArticleTests.cpp
    editor/checks/EquipmentTests.cpp                         # PassLine: ExpandingEffectTests.cpp
    editor/checks/ImportTests.cpp                            # PassLine: ArticleTests.cpp
    editor/checks/ItemPaintTests.cpp                         # PassLine: ExpandingEffectTests.cpp
    editor/checks/LoopAudioTests.cpp                         # PassLine: EquipmentTests.cpp
    editor/checks/MotionTests.cpp                            # Check: ChoiceTests.cpp
    editor/checks/ParticleLayerTests.cpp                     # PassLine: ExpandingEffectTests.cpp
    editor/checks/ParticleModelTests.Cpu.cpp                 # Checked: ExpandingEffectTests.cpp
    editor/checks/PromotionTests.cpp                         # Check: ChoiceTests.cpp
    editor/checks/ReadinessTests.cpp                         # Check: ChoiceTests.cpp
    editor/checks/ServiceTests.Authoring.cpp                 # Check
    editor/checks/ServiceTests.BodyOptions.cpp               # PassLine: ExpandingEffectTests.cpp
    editor/checks/ServiceTests.Commerce.cpp                  # Reject: CinemaTests.cpp
    editor/checks/ServiceTests.ParticleModels.cpp            # PassLine: ExpandingEffectTests.cpp
    editor/checks/ServiceTests.Run.cpp                       # Check: ChoiceTests.cpp
    editor/checks/SessionTests.cpp                           # WaitUntil
    editor/checks/VehicleFloorTests.cpp                      # Tolerance: ExpandingEffectTests.cpp
    editor/checks/WorkflowTests.cpp                          # Check: VehicleFloorTests.cpp
    editor/commands/CatalogAudit.cpp                         # Ready
    editor/commands/LegacyItemConversion.cpp                 # Stem: LegacyCatalogMigration.cpp
    editor/commands/OnlineCloudCheck.Matchmaking.cpp         # Check
    editor/commands/OnlineCloudCheck.cpp                     # RuntimeCatalog
    editor/film/CatalogEditorGame.Cinema.cpp                 # Exists: LegacyCatalogMigration.cpp
    editor/film/CinemaPanel.cpp                              # Local: CinemaPanel.Forms.cpp
    editor/film/CinemaProject.cpp                            # CameraTypes: CinemaPanel.Forms.cpp
    editor/scripted/                                         # every scenario names its own Gate, Tag and Check
    editor/shell/CatalogEditorGame.Home.cpp                  # Sign: CatalogEditorGame.EditMenu.cpp
    editor/vehicle/CatalogEditorGame.Inspector.cpp             # FinishField: CatalogEditorGame.EditMenu.cpp
    editor/shell/CatalogEditorGame.Readiness.cpp             # Pressed: CatalogEditorGame.Home.cpp
    editor/vehicle/CatalogEditorGame.Comparison.cpp          # PanelFill: CatalogEditorGame.LoopEditor.cpp
    editor/vehicle/CatalogEditorGame.Equipment.cpp           # PanelFill: CatalogEditorGame.LoopEditor.cpp
    editor/vehicle/CatalogEditorGame.Interiors.cpp           # Sign: CatalogEditorGame.DrivePicker.cpp
    editor/vehicle/VehicleDataForm.cpp                       # Vehicle
    framework/game/GameWindow.Native.cpp                     # Xlib's macros (None, Always): GraphicsDevice.cpp
    framework/graphics/SpriteBatch.cpp                       # FragmentSource: BasicEffect.cpp
    framework/math/Quaternion.cpp                            # Sin: Matrix.cpp
    services/NativeServiceClient.Assets.cpp                  # IsHexDigit: NativeServiceClient.Steam.cpp
    services/NativeServiceClient.Profiles.cpp                # FirstRow: NativeServiceClient.Drafts.cpp
    services/NativeServiceConfig.cpp                         # Text
    services/fake/PromotionHttpFixture.cpp                   # JsonAnswer
    shared/online/play/OnlineLobby.Coordinator.cpp           # Unavailable: EdgegapTickets.cpp
    shared/online/play/OnlineLobby.cpp                       # NotConnected: OnlineConnection.cpp
    shared/catalog/BodyCalibration.cpp                       # Radians: ArticleKinds.cpp
    shared/catalog/InteriorCalibration.cpp                   # Radians: InteriorBox.cpp
    shared/catalog/NativeArticle.cpp                         # Required: GarageCatalog.Compose.cpp
    shared/cloud/NativeCatalogSync.Download.cpp              # Stem: NativeDraftSync.Files.cpp
    shared/cloud/NativeCloudPanel.Review.cpp                 # Sign: NativeCloudPanel.Comparison.cpp
    shared/cloud/NativeCloudPanel.cpp                        # Interrupted
    shared/cloud/NativeDraftComparison.cpp                   # Member: NativeCatalogSync.Manifest.cpp
    shared/match/OnlineRupture.cpp                           # F: OnlineMap.cpp
    shared/render/MapArtData.cpp                             # ManifestSchema: GameAudio.cpp
    support/Files.cpp                                        # AsBytes: Base64.cpp
    support/Numbers.cpp                                      # IsDigit: JsonNumberText.cpp
    tests/arena_step/PowerupTests.cpp                        # Dt: CombatStepTests.cpp
    tests/arena_step/PracticeStepTests.cpp                   # Dt: CombatStepTests.cpp
    tests/arena_step/WholeMatchTests.cpp                     # Dt: CombatStepTests.cpp
    tests/article/NativeArticleTests.cpp                     # Id: CatalogCommerceTests.cpp
    tests/article_draw/ArticleStudioTextsTests.cpp           # Names
    tests/audio/device/GameAudioTests.cpp                    # NullDriver: GameAudioRumbleTests.cpp
    tests/audio/device/SoundEffectTests.cpp                  # NullDriver: GameAudioRumbleTests.cpp
    tests/calibration/VehicleCalibrationTests.cpp            # NaN: InteriorTests.cpp
    tests/cameras/StudioOrbitCameraTests.cpp                 # ExpectNear: FollowCameraTests.cpp
    tests/catalog_data/CatalogMeshReaderTests.cpp            # Refusal: CatalogDataTests.cpp
    tests/cloud/NativeCloudPanelGameTests.cpp                # Loadout
    tests/content_audit/ReproducibilityTests.cpp             # Runtime: ContentAuditTests.cpp
    tests/core/AllocationTests.cpp                           # replaces the global new and delete, which the batch's other code would call inlined
    tests/core/VehicleColliderTests.cpp                      # QuarterTurn: VehicleColliderCacheTests.cpp
    tests/core/VehicleStepTests.cpp                          # Pi: VehicleStateTests.cpp
    tests/core/WeaponAimTests.cpp                            # Pi: VehicleStateTests.cpp
    tests/editor_article/GlbImporterTests.cpp                # Numbers: GlbImporterRefusalTests.cpp
    tests/editor_audition/device/EquipmentAuditionTests.cpp  # Frame: EquipmentAudioTests.cpp
    tests/editor_checks/LoopAudioWaveTests.cpp               # Word
    tests/editor_checks/SessionTestsDoublesTests.cpp         # Body: ItemPaintReadOnlyServiceTests.cpp
    tests/editor_commands/CatalogAuditTests.cpp              # Tree: StoreSamples.h's, not PreparedRelease.h's
    tests/editor_commands/CommandProcessTests.cpp            # Tree: StoreSamples.h's, not PreparedRelease.h's
    tests/editor_commands/LegacyItemConversionTests.cpp      # Text: LegacyCatalogMigrationTests.cpp
    tests/editor_film/CinemaSessionTests.cpp                 # Compact: CinemaDocumentTests.cpp
    tests/editor_promotions/PromotionPreviewTests.cpp        # Ids
    tests/editor_shell/FilePanelWindowTests.cpp              # Xlib's macros (Status, Bool): SessionNoticeWindowTests.cpp
    tests/editor_studio/StudioWindowTests.cpp                # STUDIO_OR_SKIP: ComparisonWindowTests.cpp
    tests/editor_vehicle/EditorWorkspaceSaveTests.cpp        # BodyHeight: DriveLoadoutTests.cpp
    tests/editor_vehicle/EditorWorkspaceTests.cpp            # BodyHeight
    tests/garage/ReadinessIssuesTests.cpp                    # Shipped: GarageCatalogMoreTests.cpp
    tests/online_check/OnlineMatchmakingCheckTests.cpp       # Quoted: OnlineCheckFixture.cpp
    tests/online_connection/NativeMatchmakingClientTests.cpp # FailureOf: EdgegapTicketsTests.cpp
    tests/online_lobby/LobbyFixture.cpp                      # Quoted: OnlineCheckFixture.cpp
    tests/platform/SessionStoreTests.cpp                     # means ::testing, which a batch neighbour's kitmoor::testing would hide
    tests/rupture/OfflineRuptureTests.cpp                    # Dt: OfflineRuptureArenaTests.cpp
    tests/services/FakeServiceTests.cpp                      # Answer: FakeServiceStorageTests.cpp
    tests/services/NativeServiceClientTests.cpp              # Seen: NativePromotionRouteTests.cpp
    tests/services/NativeSessionTests.cpp                    # IsInfo: NativeRouteTests.cpp
    tests/services/NativeSteamTests.cpp                      # Ticket
    tests/services/PromotionHttpFixtureTests.cpp             # Png
    tests/stores/LocalCatalogStoreTests.cpp                  # DraftCase: ArticleStoreTests.cpp
    tests/support/FilesTests.cpp                             # Bytes: CryptoTests.cpp
)

# kitmoor_unity(<target>): batches the target's sources once its folder has added them all.
function(kitmoor_unity target)
    if(KITMOOR_UNITY)
        cmake_language(EVAL CODE "cmake_language(DEFER CALL kitmoor_unity_batches [[${target}]])")
    endif()
endfunction()

function(kitmoor_unity_batches target)
    get_target_property(sources ${target} SOURCES)
    set(batchable)
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
        if(relative MATCHES "^\\.\\./" OR relative IN_LIST KITMOOR_UNITY_ALONE)
            continue()
        endif()
        get_filename_component(source_folder "${relative}" DIRECTORY)
        if("${source_folder}/" IN_LIST KITMOOR_UNITY_ALONE)
            continue()
        endif()
        list(APPEND batchable "${path}")
    endforeach()
    list(REMOVE_DUPLICATES batchable)
    list(LENGTH batchable count)
    if(count LESS 2)
        return()
    endif()

    set(folder "${CMAKE_CURRENT_BINARY_DIR}/unity")
    set(index 0)
    set(content "")
    set(filled 0)
    set(batches)
    foreach(path IN LISTS batchable)
        file(RELATIVE_PATH relative "${folder}" "${path}")
        string(APPEND content "#include \"${relative}\"\n")
        math(EXPR filled "${filled} + 1")
        if(filled EQUAL KITMOOR_UNITY_BATCH)
            file(CONFIGURE OUTPUT "${folder}/${target}-${index}.cpp" CONTENT "${content}" @ONLY)
            list(APPEND batches "${folder}/${target}-${index}.cpp")
            math(EXPR index "${index} + 1")
            set(content "")
            set(filled 0)
        endif()
    endforeach()
    if(filled GREATER 0)
        file(CONFIGURE OUTPUT "${folder}/${target}-${index}.cpp" CONTENT "${content}" @ONLY)
        list(APPEND batches "${folder}/${target}-${index}.cpp")
    endif()
    # The sources stay listed, for editors, but compile only through their batch.
    set_source_files_properties(${batchable} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batches})
endfunction()
