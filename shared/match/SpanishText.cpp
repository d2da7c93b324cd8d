#include "shared/match/SpanishText.h"

#include "support/Errors.h"

#include <unicode/ucol.h>

#include <memory>

namespace kitmoor {

namespace {

struct CollatorClose {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// ICU collators are safe to share for comparisons once opened.
const UCollator& SpanishCollator()
{
    static const std::unique_ptr<UCollator, CollatorClose> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, CollatorClose> opened(ucol_open("es", &status));
        if (U_FAILURE(status)) throw InvalidOperationError("The Spanish collation is not available.");
        // Canonical equivalence, so a precomposed ñ equals n followed by a combining tilde.
        ucol_setAttribute(opened.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        return opened;
    }();
    return *collator;
}

} // namespace

int SpanishText::Compare(std::string_view a, std::string_view b)
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(&SpanishCollator(), a.data(), static_cast<int32_t>(a.size()),
                                                     b.data(), static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) throw InvalidArgumentError("Text that cannot be compared.");
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

} // namespace kitmoor
