/*
 * Gives an effect one default technique whose single pass forwards Apply to the effect's OnApply.
 */
#include "framework/graphics/Effect.h"

namespace kitmoor {

void EffectPass::Apply() { effect_->OnApply(); }

Effect::Effect(kitmoor::GraphicsDevice& device) : GraphicsResource(device)
{
    technique_.Name = "Default";
    technique_.Passes.emplace_back(*this, "Pass0");
}

} // namespace kitmoor
