#include "editor/article/ParticleBox.h"

#include "shared/render/CatalogEffects.h"

#include <algorithm>

namespace kitmoor {

std::optional<BoundingBox> ParticleBox::Live(const CatalogEffects& effects, float minimum)
{
    const int count = effects.Count();
    if (count <= 0) return std::nullopt;
    BoundingBox box;
    for (int i = 0; i < count; ++i) {
        const EffectParticle& p = effects.Particles()[static_cast<std::size_t>(i)];
        float extent = p.Size * p.Scale;
        if (p.Shape == EffectParticle::Ring) extent = p.Scale / 2.0f;
        else if (p.Shape == EffectParticle::TubeRing) extent = p.Size + p.Thickness;
        const float r = std::max(extent, minimum);
        const Vector3 half(r, r, r);
        const BoundingBox cube(p.Position - half, p.Position + half);
        box = i == 0 ? cube : BoundingBox::CreateMerged(box, cube);
    }
    return box;
}

} // namespace kitmoor
