#pragma once

#include "framework/graphics/GraphicsResource.h"

#include <string>
#include <vector>

namespace kitmoor {

class Effect;

// One way of drawing with an effect: Apply makes the next draws use it.
class EffectPass {
public:
    EffectPass(Effect& effect, std::string name) : effect_(&effect), name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    void Apply();

private:
    Effect* effect_;
    std::string name_;
};

struct EffectTechnique {
    std::string Name;
    std::vector<EffectPass> Passes;
};

// Shaders and their parameters. Drawing goes: for each pass of CurrentTechnique(), Apply, then draw.
class Effect : public GraphicsResource {
public:
    EffectTechnique& CurrentTechnique() { return technique_; }

protected:
    explicit Effect(kitmoor::GraphicsDevice& device);
    // Binds the effect's program and sets its parameters.
    virtual void OnApply() = 0;

private:
    friend class EffectPass;
    EffectTechnique technique_;
};

} // namespace kitmoor
