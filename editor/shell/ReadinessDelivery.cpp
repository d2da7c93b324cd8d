/*
 * Turns the state of the open copy into the Spanish sentences a readiness panel shows. Saved and
 * Published each walk a ladder of conditions and return at the first that holds, so the order of
 * their tests is the priority of the messages. Help and Action both go through Find, which looks
 * an issue code up in one constant table, so the hint and the button label of a code come from the
 * same row. Nothing is kept between calls.
 */
#include "editor/shell/ReadinessDelivery.h"

#include <array>

namespace kitmoor {

namespace {

struct CodeTexts {
    std::string_view Code;
    std::string_view Help;
    std::string_view Action;
};

// The row count is part of the type: a twelfth row does not compile until the 11 is raised, and a
// count above the rows written would leave blank rows at the end.
constexpr std::array<CodeTexts, 11> Texts = {{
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
     "Este aviso viene de la última revisión del servidor. Guardá tus correcciones y volvé a revisar Publicación "
     "(F7).",
     "REVISAR PUBLICACIÓN"},
}};

constexpr CodeTexts OtherCode{"", "Revisá los datos del artículo antes de guardar y publicar.", "ABRIR DATOS"};

// The first matching row wins, and an unknown code gets the general row, so callers need no
// failure path. Both live in static storage, which keeps the returned reference valid.
const CodeTexts& Find(std::string_view code)
{
    for (const CodeTexts& texts : Texts)
        if (texts.Code == code) return texts;
    return OtherCode;
}

} // namespace

std::string ReadinessDelivery::Saved(bool dirty, bool saving, const std::optional<std::string>& saveError,
                                     bool conflict, bool synced)
{
    // A running save is tested before saveError, so the message of an earlier failure gives way
    // while a new attempt is under way.
    if (saving) return "Guardando en el servidor…";
    if (saveError) return "No se pudo guardar: " + *saveError;
    if (conflict) return "Conflicto con el borrador compartido. Revisalo en Cuenta y catálogo (F8).";
    if (dirty) return "Cambios locales sin guardar. Guardá el borrador para compartirlos.";
    if (synced) return "Guardado en el servidor según la última sincronización.";
    return "Guardado local. Falta compartir este borrador con el servidor.";
}

std::string ReadinessDelivery::Published(bool dirty, std::optional<bool> published, std::string_view status)
{
    if (dirty) return "Los cambios locales todavía no están publicados.";
    // An absent optional does not equal true, so an unconsulted publication falls through. This
    // test also precedes status: a matching copy says so even when it is not "ready".
    if (published == true) return "Esta versión coincide con la última publicación consultada.";
    // Here published is tested for presence, not value; true has already returned, so only a known
    // false gets this far. With "ready", false reads as pending and absent as unverified.
    if (status == "ready" && published)
        return "Esta versión está pendiente de publicación. Revisala desde Publicación (F7).";
    if (status == "ready") return "Publicación sin verificar. Consultá Publicación (F7).";
    return "No se incluye al publicar. Elegí «Incluir al publicar» en Datos.";
}

std::string ReadinessDelivery::Help(std::string_view code) { return std::string(Find(code).Help); }

std::string ReadinessDelivery::Action(std::string_view code) { return std::string(Find(code).Action); }

} // namespace kitmoor
