/*
 * Turns a kind number and a tab number into what the studio offers: capabilities, tabs, tool
 * buttons, editable rows and the pixel layout of the scrolling list. Capability checks go through
 * Kind, which maps the number to the name ArticleKinds understands and throws for an unknown one.
 * TabEnabled combines those checks and drives VisibleTabs and, through it, TabBounds. For the
 * rows, AllFields builds a tab's list, ActiveFields trims the advanced ones, and Values gives the
 * JSON node behind them. The scroll functions must all be given the same row count, or the thumb
 * and the drag would disagree.
 */
#include "editor/article/ArticleStudioRules.h"

#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/NativeArticle.h"
#include "support/Errors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kitmoor {

namespace {

// Screen order differs from the stored tab numbers: Paint is number 4 but comes second. Reordering
// tabs is done here, leaving the ArticleTab numbers unchanged.
constexpr std::array<int, 5> DisplayOrder = {ArticleTab::Model, ArticleTab::Paint, ArticleTab::Effects,
                                             ArticleTab::Audio, ArticleTab::Data};

bool Among(std::string_view key, std::initializer_list<std::string_view> keys)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool KindIn(int kind, std::initializer_list<int> kinds) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

} // namespace

std::size_t ArticleStudioRules::LayerCount(const NativeArticle& article)
{
    return article.Emitters && article.Emitters->IsArray() ? article.Emitters->Count() : 0;
}

// Doubles as the range check for the functions below that call it and drop the result. The test
// runs before the cast, so a negative number never becomes a huge index.
std::string_view ArticleStudioRules::Kind(int kind)
{
    if (kind < 0 || kind >= KindCount) throw InvalidArgumentError("Tipo de artículo desconocido: " + std::to_string(kind));
    return ArticleKinds::Kinds[static_cast<std::size_t>(kind)];
}

bool ArticleStudioRules::HasModel(int kind) { return ArticleKinds::Model(Kind(kind)); }

bool ArticleStudioRules::HasEffects(int kind) { return ArticleKinds::Effect(Kind(kind)); }

// Compares the name rather than the number; a sound article counts as having audio too.
bool ArticleStudioRules::HasAudio(int kind) { return Kind(kind) != "pack"; }

bool ArticleStudioRules::Animated(int kind)
{
    // Called only for its exception. Without it an unknown kind would quietly answer false.
    Kind(kind);
    return KindIn(kind, {Wheel, Projectile, Nitro, Explosion, Engine});
}

bool ArticleStudioRules::SupportsParticleModel(int kind)
{
    Kind(kind);
    return kind == Nitro || kind == Explosion;
}

// The empty text for a pack matters to callers: ArticleStudioTexts::PreviewBar leaves out its
// audio button when the label is empty.
std::string ArticleStudioRules::AudioLabel(int kind)
{
    Kind(kind);
    switch (kind) {
    case Wheel: return "Derrape";
    case Cannon: return "Disparo";
    case Tombstone: return "Aparición";
    case Pack: return "";
    default: return "Sonido";
    }
}

// The strings are slot keys of the article's links object, the form
// ArticleStudioTexts::LinkedItemName looks up. A pack also links a "vehicle", which is not one of
// the studio's nine kinds.
std::vector<std::string> ArticleStudioRules::Links(int kind)
{
    Kind(kind);
    switch (kind) {
    case Projectile: return {"sound", "impactSound"};
    case Sound: return {};
    case Pack: return {"vehicle", "wheel", "cannon", "projectile", "tombstone", "nitro", "explosion", "engine"};
    default: return {"sound"};
    }
}

// The tools come back in a fixed order with the unavailable ones left out, so a tool's position
// depends on the kind. An explosion starts with model, sound, duplicate; a kind with neither a
// model nor particle models starts at sound or duplicate.
std::vector<std::string> ArticleStudioRules::Tools(int kind)
{
    std::vector<std::string> tools;
    if (HasModel(kind) || SupportsParticleModel(kind)) tools.emplace_back("model");
    if (HasAudio(kind)) tools.emplace_back("sound");
    tools.emplace_back("duplicate");
    // A negative row means the kind has no catalog row to take a base item from, so the template
    // tool is dropped.
    if (ArticleKinds::Row(Kind(kind)) >= 0) tools.emplace_back("template");
    tools.emplace_back("new");
    return tools;
}

// The 177 step is the 167 width plus a gap of 10: index 2 starts at x = 18 + 354 = 372.
Rectangle ArticleStudioRules::ToolBounds(int index) { return {18 + 177 * index, 96, 167, 36}; }

// Paint follows the model, since both tabs edit the same model node (see Values). Data answers
// true and an unknown tab false without looking at the kind, so those two cases do not throw for a
// bad kind.
bool ArticleStudioRules::TabEnabled(int kind, int tab)
{
    switch (tab) {
    case ArticleTab::Model:
    case ArticleTab::Paint: return HasModel(kind);
    case ArticleTab::Effects: return HasEffects(kind);
    case ArticleTab::Audio: return HasAudio(kind);
    case ArticleTab::Data: return true;
    default: return false;
    }
}

std::vector<int> ArticleStudioRules::VisibleTabs(int kind)
{
    std::vector<int> tabs;
    for (const int tab : DisplayOrder)
        if (TabEnabled(kind, tab)) tabs.push_back(tab);
    return tabs;
}

// The kind matters only for the audio tab, whose name changes with it; the other names ignore it.
std::string ArticleStudioRules::TabName(int kind, int tab)
{
    switch (tab) {
    case ArticleTab::Model: return "Modelo";
    case ArticleTab::Effects: return "Efectos";
    case ArticleTab::Audio: return AudioLabel(kind);
    case ArticleTab::Data: return "Datos";
    case ArticleTab::Paint: return "Pintura";
    default: return "";
    }
}

// Tabs fill rows of three by their position among the visible ones, so a hidden tab leaves no gap.
// With all five visible, Data is at position 4: column 1, row 1, giving x = 1034 and y = 182. The
// steps of 108 and 38 leave 6 pixels between tabs.
Rectangle ArticleStudioRules::TabBounds(int kind, int tab)
{
    const std::vector<int> tabs = VisibleTabs(kind);
    const auto found = std::find(tabs.begin(), tabs.end(), tab);
    if (found == tabs.end()) return Rectangle::Empty;
    const int r = static_cast<int>(found - tabs.begin());
    return {926 + 108 * (r % 3), 144 + 38 * (r / 3), 102, 32};
}

// Picks the first capability in the order model, effects, audio. A pack is settled first because
// it has no audio, and the final return would otherwise be able to open it on a disabled tab.
int ArticleStudioRules::FirstTab(int kind)
{
    if (Kind(kind) == "pack") return ArticleTab::Data;
    if (HasModel(kind)) return ArticleTab::Model;
    if (HasEffects(kind)) return ArticleTab::Effects;
    return ArticleTab::Audio;
}

// The table is built on the first call and shared afterwards, so the reference stays valid and
// callers copy rows out of it.
const std::vector<ArticleField>& ArticleStudioRules::MuzzleFields()
{
    static const std::vector<ArticleField> fields = {
        {"muzzleX", "BOCA X", -3.0f, 3.0f, 0.0f, 0.01f},
        {"muzzleY", "BOCA Y", -3.0f, 3.0f, 0.1f, 0.01f},
        {"muzzleZ", "BOCA Z", -3.0f, 3.0f, -0.3f, 0.01f},
    };
    return fields;
}

// The last three rows, about a single material, are the ones AdvancedField hides on this tab until
// the advanced fields are shown.
const std::vector<ArticleField>& ArticleStudioRules::PaintFields()
{
    static const std::vector<ArticleField> fields = {
        {"paintMode", "ACABADO", 0.0f, 2.0f, 0.0f, 1.0f},
        {"inheritColor", "COLOR DEL AUTO (SOLO TINTE)", 0.0f, 1.0f, 0.0f, 1.0f},
        {"metalness", "METALIZADO · EDITAR PERSONALIZA", 0.0f, 1.0f, 0.15f, 0.01f},
        {"roughness", "RUGOSIDAD · EDITAR PERSONALIZA", 0.0f, 1.0f, 0.45f, 0.01f},
        {"red", "TINTE PROPIO R", 0.0f, 1.0f, 1.0f, 0.01f},
        {"green", "TINTE PROPIO G", 0.0f, 1.0f, 1.0f, 0.01f},
        {"blue", "TINTE PROPIO B", 0.0f, 1.0f, 1.0f, 0.01f},
        {"paintPart", "MATERIAL A PROTEGER", 0.0f, 511.0f, 0.0f, 1.0f},
        {"paintIsolate", "VISTA DEL MATERIAL SELECCIONADO", 0.0f, 1.0f, 0.0f, 1.0f},
        {"paintProtected", "EXCLUIR DEL ACABADO Y DEL COLOR", 0.0f, 1.0f, 0.0f, 1.0f},
    };
    return fields;
}

int ArticleStudioRules::LayerShape(const JsonNode* layer)
{
    const float shape = ArticleKinds::F(layer, "shape", 0.0f);
    // NaN and infinity have no int value, so they are caught before the cast and become shape 0. A
    // stored 5.9 reads as 5, a bubble.
    return std::isfinite(shape) ? static_cast<int>(std::trunc(shape)) : 0;
}

// The first test that names the key decides, and a key named by no test is visible. Reading the
// layer's current values means that changing its shape, modelTint or thicknessMode changes which
// rows appear, so the list has to be built again after such an edit.
bool ArticleStudioRules::VisibleEmitterField(int kind, const JsonNode* layer, const ArticleField& field)
{
    const std::string_view key = field.Key;
    const int shape = LayerShape(layer);
    const bool oriented = shape == TubeRing || shape == Bubble || shape == ModelShape;
    if (Among(key, {"pitch", "yaw", "roll", "endOpacity"})) return oriented;
    // A model keeps its own colours unless its tint is on, so the colour rows appear for it only
    // from modelTint 0.5 upward. Other shapes show them regardless.
    if (Among(key, {"red", "green", "blue", "endRed", "endGreen", "endBlue"}))
        return shape != ModelShape || ArticleKinds::F(layer, "modelTint", 0.0f) >= 0.5f;
    // An explosion shows a count and the other kinds a rate, so exactly one of the two rows can
    // appear.
    if (key == "rate") return kind != Explosion;
    if (key == "count") return kind == Explosion;
    if (key == "shading") return shape != Ring;
    if (key == "bubbleRim") return shape == Bubble;
    if (Among(key, {"modelTint", "directionPitch", "directionYaw", "randomRotation"})) return shape == ModelShape;
    if (Among(key, {"thickness", "thicknessMode"})) return shape == TubeRing;
    // Needs the mode to be exactly 1; a missing thicknessMode reads as 0 and hides the row.
    if (key == "endThickness") return shape == TubeRing && ArticleKinds::F(layer, "thicknessMode", 0.0f) == 1.0f;
    return true;
}

// Works on a copy, so the shared field table keeps its own labels. Only the label changes; key,
// range and step stay those of the table. Shapes other than tube ring, bubble and model keep the
// table's wording.
ArticleField ArticleStudioRules::EmitterFieldLabel(const JsonNode* layer, const ArticleField& field)
{
    ArticleField labelled = field;
    const int shape = LayerShape(layer);
    if (shape != ModelShape && shape != TubeRing && shape != Bubble) return labelled;
    if (field.Key == "opacity") labelled.Label = "OPACIDAD INICIAL";
    if (field.Key == "size")
        labelled.Label = shape == ModelShape ? "RADIO INICIAL DEL MODELO"
                         : shape == TubeRing ? "RADIO INTERIOR INICIAL"
                                             : "RADIO INICIAL";
    if (field.Key == "endSize")
        labelled.Label = shape == ModelShape ? "RADIO FINAL DEL MODELO"
                         : shape == TubeRing ? "RADIO INTERIOR FINAL"
                                             : "RADIO FINAL";
    return labelled;
}

// The same key can differ between tabs: "yaw" is advanced for effects but basic for the model. The
// tab passed must therefore be the one the field list was built for.
bool ArticleStudioRules::AdvancedField(int tab, const ArticleField& field)
{
    const std::string_view key = field.Key;
    switch (tab) {
    case ArticleTab::Model: return Among(key, {"pitch", "roll"});
    case ArticleTab::Effects:
        return Among(key, {"x", "y", "z", "yaw", "pitch", "roll", "drag", "spin", "gravity", "additive", "variation",
                           "endRed", "endGreen", "endBlue"});
    case ArticleTab::Audio: return Among(key, {"noise", "attack", "decay", "wave"});
    case ArticleTab::Paint: return Among(key, {"paintPart", "paintIsolate", "paintProtected"});
    default: return false;
    }
}

// A tab the kind lacks, the data tab and an unknown tab all give an empty list. The kind's tables
// supply the order of the rows.
std::vector<ArticleField> ArticleStudioRules::AllFields(int kind, int tab, const JsonNode* layer, bool recordedAudio)
{
    std::vector<ArticleField> fields;
    switch (tab) {
    case ArticleTab::Model:
        if (!HasModel(kind)) break;
        for (const ArticleField& field : ArticleKinds::ModelFields())
            if (!Among(field.Key, {"red", "green", "blue", "roughness", "metalness"})) fields.push_back(field);
        // Taking begin and end from two calls works because MuzzleFields returns the same vector
        // by reference; returning it by value would pair iterators of different vectors.
        if (kind == Cannon) fields.insert(fields.end(), MuzzleFields().begin(), MuzzleFields().end());
        break;
    case ArticleTab::Effects:
        if (!HasEffects(kind)) break;
        for (const ArticleField& field : ArticleKinds::EmitterFields())
            if (VisibleEmitterField(kind, layer, field)) fields.push_back(EmitterFieldLabel(layer, field));
        break;
    case ArticleTab::Audio:
        if (!HasAudio(kind)) break;
        for (const ArticleField& field : ArticleKinds::AudioFields()) {
            const bool engineOnly = Among(field.Key, {"idle", "speed", "boost"});
            const bool playback = Among(field.Key, {"volume", "rate", "idle", "speed", "boost"});
            // Two filters must both pass. Idle, speed and boost need an engine; a recorded sound
            // keeps only the playback keys, dropping synthesizer ones such as "noise". A recorded
            // wheel sound is thus left with volume and rate at most, a recorded engine with up to
            // five rows.
            if ((kind == Engine || !engineOnly) && (!recordedAudio || playback)) fields.push_back(field);
        }
        break;
    case ArticleTab::Paint:
        if (TabEnabled(kind, tab)) fields = PaintFields();
        break;
    default: break;
    }
    return fields;
}

// Filters its own copy of the list and keeps the order of the remaining rows.
std::vector<ArticleField> ArticleStudioRules::ActiveFields(std::vector<ArticleField> all, int tab, bool showAdvanced)
{
    if (showAdvanced) return all;
    std::erase_if(all, [tab](const ArticleField& field) { return AdvancedField(tab, field); });
    return all;
}

// The result points into the article, which keeps ownership, so it must not be used after the
// article or that node is gone. Model and paint share one node. It may be null, for example when
// the article has no model.
const JsonNode* ArticleStudioRules::Values(const NativeArticle& article, int tab, int selectedLayer)
{
    switch (tab) {
    case ArticleTab::Model:
    case ArticleTab::Paint: return article.Model.get();
    case ArticleTab::Audio: return article.Audio.get();
    case ArticleTab::Effects: {
        const JsonNode* emitters = article.Emitters.get();
        // An index equal to the layer count is already outside: with three layers only 0 to 2 give
        // a node.
        if (emitters == nullptr || !emitters->IsArray() || selectedLayer < 0 ||
            static_cast<std::size_t>(selectedLayer) >= emitters->Items().size())
            return nullptr;
        return emitters->At(static_cast<std::size_t>(selectedLayer));
    }
    default: return nullptr;
    }
}

// A volume of 1 plays at 0.24, and full level is reached at about 4.17. The finite check is needed
// because clamp would pass NaN through; an infinite volume becomes silence, not full level.
float ArticleStudioRules::VoiceVolume(float volume)
{
    const float level = volume * 0.24f;
    return std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
}

// Converts a speed ratio to octaves: 1 gives 0, 2 gives 1 and 0.5 gives -1, with anything further
// clamped to those ends. NaN fails the comparison and also gets -1.
float ArticleStudioRules::VoicePitch(float rate)
{
    // A rate of zero or less has no octave: it plays at the lowest pitch.
    return rate > 0.0f ? std::clamp(std::log2(rate), -1.0f, 1.0f) : -1.0f;
}

// Narrower than Animated: projectiles and explosions move in the preview but their sound plays
// once.
bool ArticleStudioRules::LoopedVoice(int kind)
{
    Kind(kind);
    return kind == Engine || kind == Nitro || kind == Wheel;
}

// The scroll is cut to whole pixels before subtracting: row 2 at scroll 30.7 is at 274 + 118 - 30
// = 362.
int ArticleStudioRules::FieldY(int index, float scroll) { return FieldTop + RowHeight * index - static_cast<int>(scroll); }

// Ten rows need 590 pixels against the 404 shown, so the limit is 186. Up to six rows fit, and the
// limit stays 0 instead of going negative.
float ArticleStudioRules::MaxScroll(std::size_t fields)
{
    return static_cast<float>(std::max(0, RowHeight * static_cast<int>(fields) - FieldList.Height));
}

// Thumb height is the visible share of the content, and its travel is the rest of the track. For
// ten rows the height is 404 * 404 / 590 = 276, leaving 128 to travel, so scroll 93 of 186 puts
// the top at 270 + 64 = 334. The lower bounds of 1 prevent division by zero when there are no rows
// or nothing to scroll.
Rectangle ArticleStudioRules::ScrollThumb(std::size_t fields, float scroll)
{
    const int track = ScrollTrack.Height;
    const int content = std::max(1, RowHeight * static_cast<int>(fields));
    const int h = std::max(MinThumb, track * track / content);
    const float maximum = std::max(MaxScroll(fields), 1.0f);
    const int y = ScrollTrack.Y + static_cast<int>(static_cast<float>(track - h) * scroll / maximum);
    return {ScrollTrack.X, y, ScrollTrack.Width, h};
}

// Reverses ScrollThumb, asking it at scroll 0 because only the height is needed. With ten rows, a
// pointer at y 472 gives (472 - 270 - 138) / 128 = 0.5, so scroll 93. The divisor is kept at 1 or
// more for a thumb that fills the track, where MaxScroll makes the result 0 anyway.
float ArticleStudioRules::DragScroll(float y, std::size_t fields)
{
    const int h = ScrollThumb(fields, 0.0f).Height;
    const float t = (y - static_cast<float>(ScrollTrack.Y) - static_cast<float>(h) / 2.0f) /
                    static_cast<float>(std::max(1, ScrollTrack.Height - h));
    return std::clamp(t, 0.0f, 1.0f) * MaxScroll(fields);
}

} // namespace kitmoor
