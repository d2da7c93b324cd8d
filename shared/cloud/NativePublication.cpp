/*
 * Counts the entries of a prepared publication and compares two publications field by field,
 * reading their JSON documents without changing them.
 */
#include "shared/cloud/NativePublication.h"

#include "support/JsonWriter.h"

namespace kitmoor {

namespace {

std::size_t Entries(const JsonNode* manifest, std::string_view key)
{
    // A null manifest, one that is not an object, and a missing or non-array list all count as
    // zero entries.
    const JsonNode* list = manifest && manifest->IsObject() ? manifest->Get(key) : nullptr;
    return list && list->IsArray() ? list->Count() : 0;
}

bool SameContent(const std::shared_ptr<const JsonNode>& a, const std::shared_ptr<const JsonNode>& b)
{
    // The pointer test spares writing out both documents when the two sides share one node;
    // separate nodes are equal when their compact text is.
    return a == b || JsonWriter::Compact(a.get()) == JsonWriter::Compact(b.get());
}

} // namespace

std::size_t NativePublication::Items() const
{
    return Entries(Manifest.get(), "vehicles") + Entries(Manifest.get(), "articles");
}

bool NativePublication::operator==(const NativePublication& other) const
{
    return Id == other.Id && Expected == other.Expected && SameContent(Manifest, other.Manifest) &&
           LocalAssets == other.LocalAssets && Issues == other.Issues && DraftRevisions == other.DraftRevisions &&
           SameContent(PreviousManifest, other.PreviousManifest) && ReviewIssues == other.ReviewIssues;
}

} // namespace kitmoor
