/*
 * Merges one cube per particle into a single box; the optional starts empty, so the world origin
 * is not pulled into the result.
 */
#include "editor/article/ParticleBox.h"

#include "editor/vehicle/EquipmentAudition.h"
#include "shared/render/CatalogEffects.h"

namespace kitmoor {

std::optional<BoundingBox> ParticleBox::Live(const CatalogEffects& effects, float minimum)
{
    const int count = effects.Count();
    if (count <= 0) return std::nullopt;
    std::optional<BoundingBox> box;
    for (int i = 0; i < count; ++i) {
        const EffectParticle& p = effects.Particles()[static_cast<std::size_t>(i)];
        const float r = EquipmentAudition::Reach(p, minimum);
        // The reach is half a side: x = 2 with r = 0.5 spans 1.5 to 2.5.
        const BoundingBox cube(p.Position - Vector3(r, r, r), p.Position + Vector3(r, r, r));
        box = box ? BoundingBox::CreateMerged(*box, cube) : cube;
    }
    return box;
}

} // namespace kitmoor
