/*
 * Pins the exact Spanish texts that tell an editor user where an article stands: saved or not,
 * published or not, and what to do about each readiness issue. Each test walks a table and
 * compares the returned text with the expected one. The first two tables mainly fix which message
 * wins when several states hold at once.
 */
#include "editor/shell/ReadinessDelivery.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kitmoor {
namespace {

struct SavedCase {
    bool Dirty;
    bool Saving;
    // No value means that no error occurred; a value is shown after the fixed part of the message.
    std::optional<std::string> Error;
    bool Conflict;
    bool Synced;
    const char* Expected;
};

TEST(ReadinessDeliveryTest, SavedPutsWorkAheadOfTheAcknowledgement)
{
    // The order of precedence is a save under way, an error, a conflict, unsaved changes, then
    // whether the server has the draft. The first row sets everything and still reads as saving,
    // and the next two drop the leading state one at a time. Errors and conflicts are shown even
    // when nothing is dirty, and a dirty draft counts as unsaved although Synced is true.
    const SavedCase cases[] = {
        {true, true, "falló", true, true, "Guardando en el servidor…"},
        {true, false, "falló", true, true, "No se pudo guardar: falló"},
        {true, false, std::nullopt, true, true,
         "Conflicto con el borrador compartido. Revisalo en Cuenta y catálogo (F8)."},
        {false, false, "falló", false, true, "No se pudo guardar: falló"},
        {false, false, std::nullopt, true, true,
         "Conflicto con el borrador compartido. Revisalo en Cuenta y catálogo (F8)."},
        {true, false, std::nullopt, false, true, "Cambios locales sin guardar. Guardá el borrador para compartirlos."},
        {false, false, std::nullopt, false, true, "Guardado en el servidor según la última sincronización."},
        {false, false, std::nullopt, false, false, "Guardado local. Falta compartir este borrador con el servidor."},
    };
    for (const SavedCase& c : cases)
        EXPECT_EQ(ReadinessDelivery::Saved(c.Dirty, c.Saving, c.Error, c.Conflict, c.Synced), c.Expected)
            << c.Expected;
}

struct PublishedCase {
    bool Dirty;
    // Three states: true for a copy equal to the published one, false for one that differs, and no
    // value when that has not been checked.
    std::optional<bool> Published;
    const char* Status;
    const char* Expected;
};

TEST(ReadinessDeliveryTest, PublishedPutsLocalChangesThenTheKnownCopyThenTheStatus)
{
    const char* dirty = "Los cambios locales todavía no están publicados.";
    const char* matches = "Esta versión coincide con la última publicación consultada.";
    const char* pending = "Esta versión está pendiente de publicación. Revisala desde Publicación (F7).";
    const char* unknown = "Publicación sin verificar. Consultá Publicación (F7).";
    const char* excluded = "No se incluye al publicar. Elegí «Incluir al publicar» en Datos.";
    // Local changes win over everything, and a match with the published copy wins over the status,
    // so even a draft can read as matching. Otherwise the status decides: anything but ready is
    // left out of publishing, and a ready article is pending or unverified depending on whether
    // Published has a value.
    const PublishedCase cases[] = {
        {true, true, "ready", dirty},        {true, std::nullopt, "draft", dirty},
        {false, true, "draft", matches},     {false, true, "ready", matches},
        {false, false, "ready", pending},    {false, std::nullopt, "ready", unknown},
        {false, false, "draft", excluded},   {false, std::nullopt, "base", excluded},
    };
    for (const PublishedCase& c : cases)
        EXPECT_EQ(ReadinessDelivery::Published(c.Dirty, c.Published, c.Status), c.Expected) << c.Expected;
}

TEST(ReadinessDeliveryTest, HelpAndActionForEveryCode)
{
    struct Row {
        const char* Code;
        const char* Help;
        const char* Action;
    };
    // The last two rows fix the fallback: an empty code and Price with a capital get the same
    // texts as data, so codes are compared by letter case and an unknown one still yields advice.
    // A new code needs a row here, or it would go unnoticed that it falls back to the general
    // text.
    const Row rows[] = {
        {"link", "En Datos, reemplazá el vínculo no disponible por un artículo válido o quitá el vínculo opcional.",
         "ABRIR DATOS"},
        {"price", "En Datos, indicá un precio mayor que cero o elegí otra forma de adquisición.", "ABRIR DATOS"},
        {"commerce", "En Datos, completá el precio base en USD (hasta dos decimales) o elegí otra adquisición.",
         "ABRIR DATOS"},
        {"preview", "Revisá el modelo, efecto y audio. El error de la vista previa debe resolverse antes de guardar.",
         "VOLVER AL EDITOR"},
        {"equipment", "Elegí una pieza disponible para cada ranura del equipo de fábrica.", "VER EQUIPAMIENTO"},
        {"equipment-review", "Probá las piezas asignadas y pulsá «Revisé este equipo». Después guardá el auto.",
         "VER EQUIPAMIENTO"},
        {"particles", "En Efecto, agregá una capa de partículas y comprobá la vista previa.", "ABRIR EFECTO"},
        {"particle-model", "Elegí la capa indicada y usá GLB DE CAPA para importar su modelo estático.",
         "CARGAR MODELO DE CAPA"},
        {"thumbnail", "Guardá el borrador: el editor genera la miniatura a partir de la vista previa.",
         "GUARDAR Y CREAR MINIATURA"},
        {"presentation",
         "Probá el efecto y escuchá el audio. Luego pulsá «Confirmar revisión visual y de audio» y guardá.",
         "REVISAR EFECTO Y AUDIO"},
        {"server-check",
         "Este aviso viene de la última revisión del servidor. Guardá tus correcciones y volvé a revisar "
         "Publicación (F7).",
         "REVISAR PUBLICACIÓN"},
        {"data", "Revisá los datos del artículo antes de guardar y publicar.", "ABRIR DATOS"},
        {"", "Revisá los datos del artículo antes de guardar y publicar.", "ABRIR DATOS"},
        {"Price", "Revisá los datos del artículo antes de guardar y publicar.", "ABRIR DATOS"},
    };
    for (const Row& row : rows) {
        // The code is printed on failure because several rows share the same texts. Should Help or
        // Action ever return a plain char pointer, EXPECT_EQ would compare addresses and not the
        // text.
        EXPECT_EQ(ReadinessDelivery::Help(row.Code), row.Help) << row.Code;
        EXPECT_EQ(ReadinessDelivery::Action(row.Code), row.Action) << row.Code;
    }
}

} // namespace
} // namespace kitmoor
