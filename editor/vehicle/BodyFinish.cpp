/*
 * Maps the two stored finish fields to one of three choices and back.
 */
#include "editor/vehicle/BodyFinish.h"

namespace kitmoor {

const std::vector<UiChoice>& BodyFinish::Choices()
{
    static const std::vector<UiChoice> choices{
        {"Original", "Conserva los materiales importados."},
        {"Del juego", "Usa el acabado común de The Vokra Spyre."},
        {"Personalizado", "Permite ajustar metalizado, rugosidad y tinte."},
    };
    return choices;
}

int BodyFinish::Current(const BodyCalibration& body)
{
    // Finish is tested first, so GameFinish counts only when Finish is at least 0.5.
    if (body.Finish < 0.5f) return Original;
    return body.GameFinish ? Game : Custom;
}

BodyCalibration BodyFinish::Chosen(const BodyCalibration& body, int index)
{
    BodyCalibration chosen = body;
    chosen.Finish = index != Original ? 1.0f : 0.0f;
    chosen.GameFinish = index == Game;
    // Only this choice overwrites metalness and roughness; going from it to Custom therefore
    // starts from the game's values.
    if (index == Game) {
        chosen.Metalness = GameMetalness;
        chosen.Roughness = GameRoughness;
    }
    return chosen;
}

} // namespace kitmoor
