#pragma once

#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/NativeArticle.h"

#include <string>
#include <vector>

namespace kitmoor {

// A local document as its store loads it, with the text it was read from: a reader that only
// hashes the document can take the text instead of writing the record again.
template <typename Record> struct StoredDocument {
    Record Value;
    std::string Text;
};

// The stores' Load, each document with its text: the same documents, the same order, the same
// skipped files reported.
struct StoredDocuments {
    static std::vector<StoredDocument<LocalVehicle>> Cars(const LocalCatalogStore& store, bool includeDrafts);
    static std::vector<StoredDocument<NativeArticle>> Articles(const ArticleStore& store, bool includeDrafts);
};

} // namespace kitmoor
