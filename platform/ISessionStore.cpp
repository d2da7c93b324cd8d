#include "platform/ISessionStore.h"

#include "support/Errors.h"
#include "support/Text.h"

namespace kitmoor {

void ISessionStore::CheckSecret(std::string_view secret)
{
    if (Text::IsNullOrWhiteSpace(secret) || Text::Length(secret) > MaxSecretLength)
        throw InvalidArgumentError("Sesión inválida");
}

void ISessionStore::DeleteIf(std::string_view expected)
{
    if (Read() == expected) Delete();
}

} // namespace kitmoor
