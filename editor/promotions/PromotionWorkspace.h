#pragma once

#include "editor/promotions/IPromotionTransport.h"
#include "editor/promotions/PromotionCardDraft.h"
#include "support/Guid.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// What the panel and host may read while an operation runs on a worker.
struct PromotionStatus {
    bool Loaded = false;
    std::int64_t Revision = 0;
    std::int64_t PublishedRevision = 0;
    bool Dirty = false;
    bool UncertainPublication = false;
    bool HasConflict = false;
    bool HasKept = false;

    bool operator==(const PromotionStatus&) const = default;
};

// The editor's model of the shared home-promotions draft. Saves and publications carry the
// revisions they were based on, local work is set aside whenever a server copy replaces it, and a
// publication keeps one request id until its answer is known. One caller at a time; only Status()
// may be read from another thread meanwhile.
class PromotionWorkspace {
public:
    static constexpr std::size_t MaxCards = 20;
    static constexpr std::size_t MaxDocumentBytes = 32768;
    static constexpr std::size_t MaxTitleLength = 60;

    static constexpr std::string_view SessionChanged = "La sesión cambió. Cerrá esta sección y volvé a ingresar.";
    static constexpr std::string_view NotEditable = "Primero consultá el borrador o resolvé la publicación pendiente.";
    static constexpr std::string_view TooManyCards = "Máximo 20 tarjetas.";
    static constexpr std::string_view ResolveFirst = "Resolvé el conflicto antes de guardar.";
    static constexpr std::string_view SaveFirst = "Guardá y resolvé el borrador antes de publicar.";
    static constexpr std::string_view RetryFirst = "Reintentá la confirmación pendiente antes de recargar.";
    static constexpr std::string_view NoConflict = "No hay conflicto para resolver.";
    static constexpr std::string_view TooLarge = "Máximo 32768 bytes por documento.";
    static constexpr std::string_view ImageMissing =
        "No se pudo cargar alguna imagen. Se usa la miniatura del artículo o el fondo de anuncio.";

    explicit PromotionWorkspace(std::shared_ptr<IPromotionTransport> transport);

    static JsonPtr Empty();
    // The cards of a document; "demoIntro" is the caller's to take. InvalidDataError.
    static std::vector<PromotionCardDraft> Read(const JsonNode& document, bool validate);
    // What an upgraded draft whose published row would be `length` characters long tells the
    // author: the largest cards, as many as cover what is over the limit. Empty when it fits.
    static std::string OversizeNotice(const std::vector<PromotionCardDraft>& cards, std::size_t length);

    const std::string& OpenedAccount() const { return openedAccount_; }
    const std::vector<PromotionCardDraft>& Cards() const { return cards_; }
    bool DemoIntro() const { return demoIntro_; }
    void SetDemoIntro(bool value);
    std::int64_t Revision() const { return revision_; }
    std::int64_t PublishedRevision() const { return publishedRevision_; }
    bool Loaded() const { return loaded_; }
    const JsonNode& ServerDocument() const { return *serverDocument_; }
    bool Upgraded() const { return upgraded_; }
    // Null when there is none.
    const JsonNode* Conflict() const { return conflict_.get(); }
    const JsonNode* Kept() const { return kept_.get(); }
    const std::vector<JsonPtr>& History() const { return history_; }
    const std::map<std::string, std::vector<std::uint8_t>>& ImageCache() const { return imageCache_; }
    const std::set<std::string>& PendingUploads() const { return pendingUploads_; }
    const std::string& ImageNotice() const { return imageNotice_; }
    // Set when the accepted @1 document, written as @2, would pass the game's limit once
    // published: what it measures and which cards to shorten. Empty otherwise.
    const std::string& UpgradeNotice() const { return upgradeNotice_; }
    const std::optional<Guid>& PendingRequest() const { return pendingRequest_; }

    // Built afresh from DemoIntro and Cards.
    JsonPtr Document() const;
    bool Dirty() const;
    bool UncertainPublication() const { return pendingRequest_.has_value(); }

    // Published after every operation and edit, failed ones included.
    PromotionStatus Status() const;

    // Edits. An index outside the list is an InvalidArgumentError.
    std::size_t Add(const PromotionCardDraft& card);
    std::size_t Create(std::string_view itemId, std::string_view name);
    void Edit(std::size_t index, const PromotionCardDraft& card);
    std::size_t Duplicate(std::size_t index);
    void Delete(std::size_t index);
    std::size_t Move(std::size_t index, int delta);
    // Keeps a picked picture for the next save; returns its name for the card.
    std::string Import(std::span<const std::uint8_t> bytes, std::string_view extension);
    void Recover();

    // Server operations; each blocks on the transport.
    void Load();
    void Save();
    void Resolve(bool keepLocal);
    void FetchHistory();
    void Restore(const JsonNode& entry);
    void Publish();

    void CheckAccount() const;
    void Editable() const;

private:
    struct Envelope;

    void Change(std::vector<PromotionCardDraft> cards);
    void CheckIndex(std::size_t index) const;
    static Envelope ReadEnvelope(const JsonNode& envelope);
    void Accept(Envelope envelope);
    void LoadImages();
    void CheckConflict();
    void SetDocument(const JsonNode& document);
    // The length of the row the game reads once the document is published by the next publication.
    std::size_t PublishedLength(const JsonNode& document) const;
    void CheckPublishedSize(const JsonNode& document) const;
    void PublishStatus();
    template <typename Operation> auto Reporting(Operation operation);

    std::shared_ptr<IPromotionTransport> transport_;
    std::string openedAccount_;
    std::vector<PromotionCardDraft> cards_;
    bool demoIntro_ = true;
    std::int64_t revision_ = 0;
    std::int64_t publishedRevision_ = 0;
    bool loaded_ = false;
    JsonPtr serverDocument_;
    bool upgraded_ = false;
    JsonPtr conflict_;
    JsonPtr kept_;
    std::vector<JsonPtr> history_;
    std::map<std::string, std::vector<std::uint8_t>> imageCache_;
    std::set<std::string> pendingUploads_;
    std::string imageNotice_;
    std::string upgradeNotice_;
    std::optional<Guid> pendingRequest_;

    mutable std::mutex statusLock_;
    PromotionStatus status_;
};

} // namespace kitmoor
