#pragma once

#include "framework/math/Rectangle.h"
#include "shared/catalog/ArticleField.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class NativeArticle;

// The studio's tabs, stored by number.
struct ArticleTab {
    enum : int { Model = 0, Effects = 1, Audio = 2, Data = 3, Paint = 4 };
};

// What the article studio shows for a kind and a tab, decided without a window: the kinds'
// capabilities, the tabs and tool buttons, the field table of each tab and the field list's
// geometry. Every answer is computed from its arguments; nothing is kept between calls.
struct ArticleStudioRules {
    static constexpr int KindCount = 9;
    static constexpr int Wheel = 0, Cannon = 1, Projectile = 2, Tombstone = 3, Nitro = 4, Explosion = 5,
                         Engine = 6, Sound = 7, Pack = 8;
    // The layer shapes.
    static constexpr int Ring = 2, TubeRing = 4, Bubble = 5, ModelShape = 6;

    // The field list and its scroll track, in interface pixels.
    static constexpr Rectangle FieldList{926, 270, 318, 404};
    static constexpr Rectangle ScrollTrack{1252, 270, 7, 404};
    static constexpr int FieldTop = 274;
    static constexpr int RowHeight = 59;
    static constexpr int MinThumb = 30;

    // The kind at that index of the studio's kind list; an index outside it is an
    // InvalidArgumentError.
    static std::string_view Kind(int kind);
    // How many particle layers the article has; emitters that are not a list count none.
    static std::size_t LayerCount(const NativeArticle& article);
    static bool HasModel(int kind);
    static bool HasEffects(int kind);
    static bool HasAudio(int kind);
    static bool Animated(int kind);
    static bool SupportsParticleModel(int kind);
    // The audio tab's name for the kind; empty for a pack.
    static std::string AudioLabel(int kind);
    static std::vector<std::string> Links(int kind);
    static std::vector<std::string> Tools(int kind);
    static Rectangle ToolBounds(int index);

    static bool TabEnabled(int kind, int tab);
    // The enabled tabs in display order.
    static std::vector<int> VisibleTabs(int kind);
    static std::string TabName(int kind, int tab);
    // The rectangle of a visible tab; an empty rectangle for a tab the kind does not show.
    static Rectangle TabBounds(int kind, int tab);
    // The tab a kind opens on.
    static int FirstTab(int kind);

    // The cannon's muzzle rows and the paint tab's table.
    static const std::vector<ArticleField>& MuzzleFields();
    static const std::vector<ArticleField>& PaintFields();

    // The layer's shape number, truncated toward zero; 0 without a layer.
    static int LayerShape(const JsonNode* layer);
    static bool VisibleEmitterField(int kind, const JsonNode* layer, const ArticleField& field);
    static ArticleField EmitterFieldLabel(const JsonNode* layer, const ArticleField& field);
    static bool AdvancedField(int tab, const ArticleField& field);

    // Every field of the tab, advanced ones included. layer is the selected emitter (or none);
    // recordedAudio says the sound is a WAV rather than the synthesizer.
    static std::vector<ArticleField> AllFields(int kind, int tab, const JsonNode* layer, bool recordedAudio);
    static std::vector<ArticleField> ActiveFields(std::vector<ArticleField> all, int tab, bool showAdvanced);
    // The values a tab edits: the model, the selected emitter or the audio object; none for the
    // data tab or a missing emitter.
    static const JsonNode* Values(const NativeArticle& article, int tab, int selectedLayer);

    // The preview voice of the audio object's "volume" and "rate", and whether it loops.
    static float VoiceVolume(float volume);
    static float VoicePitch(float rate);
    static bool LoopedVoice(int kind);

    // The top of row index under the scroll.
    static int FieldY(int index, float scroll);
    static float MaxScroll(std::size_t fields);
    static Rectangle ScrollThumb(std::size_t fields, float scroll);
    // The scroll that puts the thumb's centre under the pointer, inside the track.
    static float DragScroll(float y, std::size_t fields);
};

} // namespace kitmoor
