#pragma once

#include "editor/vehicle/DriveLoadout.h"
#include "framework/input/GamePadState.h"
#include "shared/match/Arena.h"
#include "shared/render/CatalogEffects.h"
#include "shared/render/EffectsRenderer.h"
#include "shared/render/FollowCamera.h"
#include "shared/render/GarageThumbnails.h"
#include "shared/render/VehicleMotion.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

// The test drive ("SALÓN DE PRUEBA") and its slot picker. The arena, camera, motion and effects
// renderer stay for the next drive; the loadout lives only while a drive is open.
struct DriveState {
    static constexpr std::array<std::string_view, 8> SlotLabels = {"AUTO",     "RUEDAS", "CAÑÓN",     "LÁPIDA",
                                                                   "PROYECTIL", "NITRO", "EXPLOSIÓN", "MOTOR"};
    struct SoundRole {
        std::string_view Key;
        std::string_view Label;
    };
    // Where a sound article is heard in an article drive.
    static constexpr std::array<SoundRole, 8> SoundRoles = {{{"skid", "Derrape de ruedas"},
                                                             {"engine", "Motor"},
                                                             {"nitro", "Nitro"},
                                                             {"fire", "Disparo del cañón"},
                                                             {"travel", "Vuelo del proyectil"},
                                                             {"impact", "Impacto del proyectil"},
                                                             {"explosion", "Explosión"},
                                                             {"tombstone", "Aparición de lápida"}}};
    static constexpr int EffectsSeed = 17;
    static constexpr int CardsPerPage = 6;
    static constexpr std::size_t SearchUnits = 70;

    bool FromArticle = false;
    bool Engaged = false;
    bool ShowCollider = false;
    std::optional<DriveLoadout> Loadout;
    // The composition the arena and the borrowed preview draw.
    std::shared_ptr<CatalogData> Data;
    kitmoor::Arena Arena;
    FollowCamera Camera;
    VehicleMotion Motion;
    std::unique_ptr<CatalogEffects> Effects;
    std::unique_ptr<kitmoor::EffectsRenderer> EffectsRenderer;
    std::string Caption;
    // The article drive's temporary catalog has its own pictures; otherwise the editor's are used.
    std::unique_ptr<GarageThumbnails> Thumbnails;
    float NitroTimer = 0.0f;
    float SmokeTimer = 0.0f;
    // A scripted check asked to leave the drive.
    bool EndRequested = false;
    // For the fresh presses of Start and Back.
    GamePadState PreviousPad;

    // -1 while no picker is open.
    int PickerSlot = -1;
    int PickerPage = 0;
    int PickerSelection = 0;
    std::string PickerSearch;
    std::string PickerNotice;
};

} // namespace kitmoor
