/*
 * Turns the vector, quaternion and matrix types into brace-wrapped text. All floats pass through
 * Text, which looks up the current culture at each call, so a change there alters every format
 * here. The text is therefore for display: parsing it back requires the same culture.
 */
#include "framework/math/Matrix.h"
#include "framework/math/Quaternion.h"
#include "framework/math/Vector2.h"
#include "framework/math/Vector3.h"
#include "framework/math/Vector4.h"
#include "support/Culture.h"
#include "support/Numbers.h"

#include <string>

namespace kitmoor {

namespace {

// A float as string concatenation prints it: shortest round trip in the current culture.
std::string Text(float value) { return Numbers::RoundTrip(value, Culture::Current()); }

} // namespace

std::string Vector2::ToString() const { return "{X:" + Text(X) + " Y:" + Text(Y) + "}"; }

std::string Vector3::ToString() const { return "{X:" + Text(X) + " Y:" + Text(Y) + " Z:" + Text(Z) + "}"; }

std::string Vector4::ToString() const
{
    return "{X:" + Text(X) + " Y:" + Text(Y) + " Z:" + Text(Z) + " W:" + Text(W) + "}";
}

std::string Quaternion::ToString() const
{
    return "{X:" + Text(X) + " Y:" + Text(Y) + " Z:" + Text(Z) + " W:" + Text(W) + "}";
}

// Writes one brace group per row, separated by spaces and with no outer braces, so the translation
// values M41 to M43 appear in the last group.
std::string Matrix::ToString() const
{
    return "{M11:" + Text(M11) + " M12:" + Text(M12) + " M13:" + Text(M13) + " M14:" + Text(M14) + "} {M21:" +
           Text(M21) + " M22:" + Text(M22) + " M23:" + Text(M23) + " M24:" + Text(M24) + "} {M31:" + Text(M31) +
           " M32:" + Text(M32) + " M33:" + Text(M33) + " M34:" + Text(M34) + "} {M41:" + Text(M41) +
           " M42:" + Text(M42) + " M43:" + Text(M43) + " M44:" + Text(M44) + "}";
}

} // namespace kitmoor
