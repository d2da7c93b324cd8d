#pragma once

#include "editor/article/ArticleStudioRules.h"
#include "editor/vehicle/EquipmentAudition.h"
#include "framework/audio/SoundEffect.h"
#include "framework/audio/SoundEffectInstance.h"
#include "framework/math/BoundingBox.h"
#include "shared/render/CatalogEffects.h"
#include "shared/render/CatalogRenderer.h"
#include "shared/render/EffectsRenderer.h"
#include "shared/ui/SmoothValue.h"
#include "support/StampedNotice.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

// The article studio's own state for the life of the window: the open kind and tab, the field list
// and its typing, the preview's switches, and the preview objects of the last rebuild.
struct ArticleStudioState {
    std::unique_ptr<EffectsRenderer> effectsRenderer;

    int articleKindIndex = 0;
    int articleTab = ArticleTab::Model;
    int selectedLayer = 0;
    int templateIndex = 0;
    int presetIndex = 0;
    bool showAdvancedFields = false;
    // In pixels.
    SmoothValue articleFieldScroll;
    bool scrollDragging = false;
    std::optional<std::string> activeSlider;
    std::optional<std::string> textField;
    // At most 400 characters.
    std::string textBuffer;
    bool replaceOnType = false;
    std::string studioError;
    // When the studio last opened, after the article it opened with.
    StampedNotice opened;
    bool previewPlaying = false;
    bool stepOnce = false;
    bool showContext = false;
    bool soloLayer = false;
    // 0, 8, 16, 24 or 32.
    float engineSpeedStep = 0.0f;
    bool engineBoost = false;
    // 0.25, 0.5 or 1.
    float previewSpeed = 1.0f;
    float previewClock = 0.0f;
    bool archiveConfirmOpen = false;
    std::optional<BoundingBox> effectFrame;
    std::string lastFramedArticle;

    // The paint tab's selected material and whether the preview shows it alone; reset with the kind.
    int selectedPaintPart = 0;
    bool isolatePaintPart = false;

    // The preview of the last rebuild; a failed rebuild leaves some of them none.
    std::unique_ptr<CatalogRenderer> articleRenderer;
    std::unique_ptr<EquipmentAudition> articleAudition;
    // The audition's own effects; none without an audition.
    CatalogEffects* articleEffects = nullptr;
    std::unique_ptr<SoundEffect> articleSound;
    std::unique_ptr<SoundEffectInstance> articleVoice;
    std::vector<float> waveformPeaks;
};

} // namespace kitmoor
