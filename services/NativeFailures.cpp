/*
 * Turns a refusal's status and code into an exception whose sentence is fixed when it is built.
 * For auth failures a known code picks the sentence, and the status serves only when no code
 * matches. InvalidRefresh reads the same two values to tell a dead token from a passing failure.
 */
#include "services/NativeFailures.h"

#include <array>
#include <string_view>

namespace kitmoor {

// The base is built first, so MessageFor reads code before it is moved into code_.
NativeAuthException::NativeAuthException(int status, std::optional<std::string> code)
    : IoError(MessageFor(status, code)), status_(status), code_(std::move(code))
{
}

NativeRefusalException::NativeRefusalException(int status, std::string path, std::optional<std::string> code)
    : IoError(MessageFor(status)), status_(status), path_(std::move(path)), code_(std::move(code))
{
}

std::string NativeRefusalException::MessageFor(int status)
{
    return "Servicio nativo: HTTP " + std::to_string(status) + ". Verificá sesión, permisos o versión de publicación.";
}

bool NativeAuthException::InvalidRefresh() const
{
    static constexpr std::array<std::string_view, 7> Revoked = {
        "user_banned",         "invalid_grant",           "user_not_found",
        "session_expired",     "session_not_found",       "refresh_token_not_found",
        "refresh_token_already_used",
    };
    // Both must fit: 400 with "invalid_grant" gives true, while 500 with it, or 401 without a
    // code, gives false.
    if (!code_ || (status_ != 400 && status_ != 401 && status_ != 403)) return false;
    for (std::string_view revoked : Revoked)
        if (*code_ == revoked) return true;
    return false;
}

std::string NativeAuthException::MessageFor(int status, const std::optional<std::string>& code)
{
    // Codes come before the status: a 429 carrying "over_email_send_rate_limit" gets the e-mail
    // sentence, not the general one.
    if (code == "email_not_confirmed") return "Confirmá tu correo antes de ingresar.";
    if (code == "invalid_credentials") return "Correo o contraseña incorrectos.";
    if (code == "over_email_send_rate_limit") return "Esperá unos minutos antes de solicitar otro correo.";
    if (code == "weak_password") return "Elegí una contraseña más segura.";
    if (status == 429) return "Demasiados intentos. Esperá unos minutos.";
    return "No se pudo iniciar sesión o crear la cuenta. Revisá los datos e intentá nuevamente.";
}

} // namespace kitmoor
