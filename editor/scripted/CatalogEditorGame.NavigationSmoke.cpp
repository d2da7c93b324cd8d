#include "editor/shell/CatalogEditorGame.h"

namespace kitmoor {

const std::vector<CatalogEditorGame::ScriptedDriver>& CatalogEditorGame::FeatureDrivers()
{
    using P = ScriptedCheckProperties;
    using G = CatalogEditorGame;
    // A scenario lands by naming its driver in its row.
    static const std::vector<ScriptedDriver> table{
        {"ColliderFitSmokeInput", &P::ColliderFitSmoke, nullptr},
        {"ParticleTextureSmokeInput", &P::ParticleTextureSmoke, &G::ParticleTextureSmokeInput},
        {"ParticleModelSmokeInput", &P::ParticleModelSmoke, &G::ParticleModelSmokeInput},
        {"PromotionsSmokeInput", &P::PromotionsSmoke, nullptr},
        {"CommerceSmokeInput", &P::CommerceSmoke, nullptr},
        {"ArticleDriveSmokeInput", &P::ArticleDriveSmoke, nullptr},
        {"ShowroomSmokeInput", &P::ShowroomSmoke, nullptr},
        {"AudioLoopSmokeInput", &P::AudioLoopSmoke, nullptr},
        {"ExpandingEffectSmokeInput", &P::ExpandingEffectSmoke, &G::ExpandingEffectSmokeInput},
        {"ParticleLayerSmokeInput", &P::ParticleLayerSmoke, &G::ParticleLayerSmokeInput},
        {"ReadinessSmokeInput", &P::ReadinessSmoke, nullptr},
        {"ArchiveSmokeInput", &P::ArchiveSmoke, nullptr},
    };
    return table;
}

MenuInput CatalogEditorGame::NavigationSmokeInput()
{
    // A per-feature scenario takes the whole frame before any test of the navigation's own.
    if (const ScriptedDriver* feature = PickDriver(FeatureDrivers(), Properties)) return RunDriver(feature);
    return MenuInput();
}

} // namespace kitmoor
