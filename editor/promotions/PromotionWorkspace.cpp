/*
 * Holds the author's edition of the promotion cards and keeps it in step with a shared draft that
 * others may change. Load, Save and Resolve pass the backend's envelope through ReadEnvelope,
 * which checks it, and Accept, which makes it the new baseline for Dirty. Card edits alter a copy
 * and commit through Change. Save and Publish send the revisions last seen, and after a failed
 * transfer CheckConflict looks for a newer draft. A publication whose outcome is unknown blocks
 * edits, loads and saves until Publish is repeated. These operations run inside Reporting, so
 * Status reflects how they ended.
 */
#include "editor/promotions/PromotionWorkspace.h"

#include "services/NativeFailures.h"
#include "services/NativeServiceClient.h"
#include "services/promotions/HomePromotionDocument.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"
#include "support/Text.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>
#include <utility>

namespace kitmoor {

namespace {

constexpr std::array<std::string_view, 3> DocumentKeys = {"schema", "cards", "demoIntro"};
constexpr std::string_view Incompatible = "Formato de promociones no compatible.";
constexpr std::string_view BadEnvelope = "Respuesta de promociones inválida.";

std::string NewId()
{
    return "promo-" + Guid::NewGuid().ToString("N");
}

bool DemoIntroOf(const JsonNode& document)
{
    const JsonNode* flag = document.Get("demoIntro");
    return !flag || flag->GetBoolean();
}

// The failures a transfer may end with, as opposed to a bad document or a programming error.
bool IsTransferFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const IoError&) {
        return true;
    } catch (const HttpRequestError&) {
        return true;
    } catch (const OperationCanceled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The backend gave its answer: the publication will never happen under this id.
bool EndsRequest(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NativePromotionConflictException&) {
        return true;
    } catch (const NativeRefusalException& refusal) {
        // A refusal with another status, such as 500, leaves the outcome open, so the request id
        // is kept and the retry repeats it.
        return refusal.Status() == 400 || refusal.Status() == 403 || refusal.Status() == 409;
    } catch (...) {
        return false;
    }
}

std::optional<std::int64_t> Revision(const JsonNode& envelope, std::string_view key)
{
    const JsonNode* node = envelope.Get(key);
    if (!node || !node->IsNumber()) return std::nullopt;
    return node->TryGetInt64();
}

// At most `maximum` UTF-16 units, never half of a surrogate pair.
std::string CutTitle(std::string_view text, std::size_t maximum)
{
    std::u16string units = Text::ToUtf16(text);
    if (units.size() <= maximum) return std::string(text);
    std::size_t length = maximum;
    // With a maximum of 3, "ab" followed by a two-unit emoji is 4 units; units[2] is the first
    // half of the pair, so the length drops to 2 and the title becomes "ab".
    if (length > 0 && units[length - 1] >= 0xD800 && units[length - 1] <= 0xDBFF) --length;
    units.resize(length);
    return Text::ToUtf8(units);
}

} // namespace

// A backend answer that is fully checked but not yet adopted, which lets Load and Resolve set the
// local edition aside before replacing it. Upgraded marks a v1 document.
struct PromotionWorkspace::Envelope {
    std::vector<PromotionCardDraft> Cards;
    bool DemoIntro = true;
    bool Upgraded = false;
    std::int64_t Revision = 0;
    std::int64_t PublishedRevision = 0;
};

// openedAccount_ is read through transport_, so transport_ has to be declared before it in the
// class.
PromotionWorkspace::PromotionWorkspace(std::shared_ptr<IPromotionTransport> transport)
    : transport_(std::move(transport)), openedAccount_(transport_->Account()), serverDocument_(Empty())
{
    PublishStatus();
}

JsonPtr PromotionWorkspace::Empty()
{
    JsonPtr document = JsonNode::Object();
    document->Set("schema", HomePromotionDocument::Schema);
    document->Set("cards", JsonNode::Array());
    return document;
}

// Turns a document into cards or throws, changing no state, so callers read first and assign
// afterwards. With validate false, cards that have an Issue are let through, as an unfinished
// edition needs; structure, card count and duplicate ids are checked either way.
std::vector<PromotionCardDraft> PromotionWorkspace::Read(const JsonNode& document, bool validate)
{
    if (!document.IsObject()) throw InvalidDataError(std::string(Incompatible));
    PromotionCardDraft::Known(document, DocumentKeys);
    // Counted as the game's reader counts it, every character outside ASCII as its \u escape, so
    // the game never refuses a document the editor accepted.
    if (JsonWriter::Compact(&document).size() > MaxDocumentBytes)
        throw InvalidDataError(std::string(TooLarge));
    if (const JsonMember* flag = document.Find("demoIntro"); flag && (!flag->Value || !flag->Value->IsBoolean()))
        throw InvalidDataError("demoIntro debe ser booleano.");
    const JsonNode* schema = document.Get("schema");
    const bool v1 = schema && schema->IsString() && schema->GetString() == HomePromotionDocument::SchemaV1;
    if (!v1 && !(schema && schema->IsString() && schema->GetString() == HomePromotionDocument::Schema))
        throw InvalidDataError(std::string(Incompatible));
    const JsonNode* list = document.Get("cards");
    if (!list || !list->IsArray() || list->Count() > MaxCards) throw InvalidDataError(std::string(Incompatible));

    std::vector<PromotionCardDraft> cards;
    for (const JsonPtr& item : list->Items()) cards.push_back(PromotionCardDraft::Read(item.get()));
    // A v1 document may hold shop items without dates and nothing more; other content under that
    // schema name is refused rather than upgraded.
    if (v1) {
        for (const PromotionCardDraft& card : cards)
            if (card.ActionType != PromotionCardDraft::ShopItem || card.VisibleFrom || card.StartsAt || card.EndsAt)
                throw InvalidDataError("Campos v2 en un documento v1.");
    }
    std::set<std::string> ids;
    for (const PromotionCardDraft& card : cards)
        if (!ids.insert(card.Id.value_or("")).second) throw InvalidDataError("Hay tarjetas con el mismo ID.");
    if (validate) {
        for (const PromotionCardDraft& card : cards)
            if (std::optional<std::string> issue = card.Issue()) throw InvalidDataError(*issue);
    }
    return cards;
}

JsonPtr PromotionWorkspace::Document() const
{
    JsonPtr document = JsonNode::Object();
    document->Set("schema", HomePromotionDocument::Schema);
    document->Set("demoIntro", demoIntro_);
    JsonPtr list = JsonNode::Array();
    for (const PromotionCardDraft& card : cards_) list->Push(card.Json());
    document->Set("cards", std::move(list));
    return document;
}

// upgraded_ is needed because a v1 draft is rendered in the new schema on both sides, so the texts
// match although the backend still holds v1.
bool PromotionWorkspace::Dirty() const
{
    // Both sides are rendered by Document, so equal content gives equal text.
    return upgraded_ || JsonWriter::Compact(Document().get()) != JsonWriter::Compact(serverDocument_.get());
}

// Returns the last snapshot instead of computing one. The lock guards status_ alone, so a reader
// on another thread doesn't touch the cards an operation is changing.
PromotionStatus PromotionWorkspace::Status() const
{
    std::lock_guard lock(statusLock_);
    return status_;
}

void PromotionWorkspace::PublishStatus()
{
    PromotionStatus status{loaded_, revision_, publishedRevision_, Dirty(), UncertainPublication(),
                           conflict_ != nullptr, kept_ != nullptr};
    std::lock_guard lock(statusLock_);
    status_ = status;
}

// Refreshes the snapshot whether the operation returns or throws, because a failed Save or Publish
// may have set conflict_ or left a request pending. The return type is deduced, so this definition
// has to come before its first use.
template <typename Operation> auto PromotionWorkspace::Reporting(Operation operation)
{
    try {
        if constexpr (std::is_void_v<decltype(operation())>) {
            operation();
            PublishStatus();
        } else {
            auto result = operation();
            PublishStatus();
            return result;
        }
    } catch (...) {
        PublishStatus();
        throw;
    }
}

void PromotionWorkspace::CheckAccount() const
{
    if (openedAccount_.empty() || transport_->Account() != openedAccount_) throw IoError(std::string(SessionChanged));
}

void PromotionWorkspace::Editable() const
{
    CheckAccount();
    // While a publication is unresolved the edition must stay as it was sent, or repeating the id
    // would refer to other content.
    if (!loaded_ || UncertainPublication()) throw IoError(std::string(NotEditable));
}

// Where the card-editing methods commit: they alter a copy, so a refusal here leaves cards_
// untouched. Cards aren't validated, so an unfinished one can be held until Save checks it.
void PromotionWorkspace::Change(std::vector<PromotionCardDraft> cards)
{
    Editable();
    if (cards.size() > MaxCards) throw InvalidDataError(std::string(TooManyCards));
    cards_ = std::move(cards);
}

void PromotionWorkspace::CheckIndex(std::size_t index) const
{
    if (index >= cards_.size()) throw InvalidArgumentError("No hay una tarjeta en esa posición.");
}

void PromotionWorkspace::SetDemoIntro(bool value)
{
    Reporting([&] {
        Editable();
        demoIntro_ = value;
    });
}

std::size_t PromotionWorkspace::Add(const PromotionCardDraft& card)
{
    return Reporting([&] {
        std::vector<PromotionCardDraft> cards = cards_;
        cards.push_back(card);
        // A fresh id replaces the one the card came with, so adding a copy of an existing card
        // keeps the ids unique, as Read demands.
        cards.back().Id = NewId();
        Change(std::move(cards));
        return cards_.size() - 1;
    });
}

std::size_t PromotionWorkspace::Create(std::string_view itemId, std::string_view name)
{
    PromotionCardDraft card;
    card.Id = NewId();
    card.ItemId = std::string(itemId);
    card.Title = CutTitle(name, MaxTitleLength);
    card.Subtitle = "";
    card.Badge = "";
    card.ButtonText = "VER EN TIENDA";
    card.Enabled = true;
    card.HideOwned = true;
    card.Audience = "all";
    card.ActionType = PromotionCardDraft::ShopItem;
    return Reporting([&] {
        std::vector<PromotionCardDraft> cards = cards_;
        cards.push_back(std::move(card));
        Change(std::move(cards));
        return cards_.size() - 1;
    });
}

void PromotionWorkspace::Edit(std::size_t index, const PromotionCardDraft& card)
{
    Reporting([&] {
        Editable();
        CheckIndex(index);
        std::vector<PromotionCardDraft> cards = cards_;
        cards[index] = card;
        Change(std::move(cards));
    });
}

std::size_t PromotionWorkspace::Duplicate(std::size_t index)
{
    return Reporting([&] {
        Editable();
        CheckIndex(index);
        std::vector<PromotionCardDraft> cards = cards_;
        PromotionCardDraft copy = cards[index];
        copy.Id = NewId();
        cards.insert(cards.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(copy));
        Change(std::move(cards));
        return index + 1;
    });
}

void PromotionWorkspace::Delete(std::size_t index)
{
    Reporting([&] {
        Editable();
        CheckIndex(index);
        std::vector<PromotionCardDraft> cards = cards_;
        cards.erase(cards.begin() + static_cast<std::ptrdiff_t>(index));
        Change(std::move(cards));
    });
}

std::size_t PromotionWorkspace::Move(std::size_t index, int delta)
{
    return Reporting([&] {
        Editable();
        CheckIndex(index);
        // Signed arithmetic lets index + delta go below zero before clamping, and CheckIndex has
        // proved there is a card, so last is at least 0. Of three cards, index 1 with delta 5 ends
        // at 2, and index 0 with delta -1 stays. The two cards trade places; those between don't
        // shift.
        const auto last = static_cast<std::int64_t>(cards_.size()) - 1;
        const auto target = static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(index) + delta, 0, last));
        std::vector<PromotionCardDraft> cards = cards_;
        std::swap(cards[index], cards[target]);
        Change(std::move(cards));
        return target;
    });
}

std::string PromotionWorkspace::Import(std::span<const std::uint8_t> bytes, std::string_view extension)
{
    return Reporting([&] {
        Editable();
        std::string lowered = Text::ToLowerInvariant(extension);
        // The name is the content hash plus the extension, so the same bytes imported twice are
        // one picture. Without this step .jpeg and .jpg would give them two names.
        if (lowered == ".jpeg") lowered = ".jpg";
        std::string name = NativeServiceClient::Hash(bytes) + lowered;
        HomePromotionDocument::ValidateImage(bytes, name);
        imageCache_[name] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        pendingUploads_.insert(name);
        return name;
    });
}

void PromotionWorkspace::SetDocument(const JsonNode& document)
{
    // Lenient, because kept_ may hold cards with issues. Read throws before either member changes.
    std::vector<PromotionCardDraft> cards = Read(document, false);
    cards_ = std::move(cards);
    demoIntro_ = DemoIntroOf(document);
}

void PromotionWorkspace::Recover()
{
    Reporting([&] {
        Editable();
        if (!kept_) return;
        // The two editions trade places, so a second Recover undoes the first. If SetDocument
        // throws, kept_ still holds the old one.
        JsonPtr current = Document();
        SetDocument(*kept_);
        kept_ = std::move(current);
    });
}

PromotionWorkspace::Envelope PromotionWorkspace::ReadEnvelope(const JsonNode& envelope)
{
    if (!envelope.IsObject()) throw InvalidDataError(std::string(BadEnvelope));
    const JsonNode* document = envelope.Get("document");
    if (!document || !document->IsObject()) throw InvalidDataError(std::string(BadEnvelope));
    Envelope read;
    read.Cards = Read(*document, true);
    std::optional<std::int64_t> revision = kitmoor::Revision(envelope, "revision");
    std::optional<std::int64_t> published = kitmoor::Revision(envelope, "published_revision");
    if (!revision || !published) throw InvalidDataError(std::string(BadEnvelope));
    if (*revision < 0 || *published < 0) throw InvalidDataError("Revisión inválida.");
    read.Revision = *revision;
    read.PublishedRevision = *published;
    read.DemoIntro = DemoIntroOf(*document);
    const JsonNode* schema = document->Get("schema");
    read.Upgraded = schema->GetString() == HomePromotionDocument::SchemaV1;
    return read;
}

void PromotionWorkspace::Accept(Envelope envelope)
{
    cards_ = std::move(envelope.Cards);
    demoIntro_ = envelope.DemoIntro;
    upgraded_ = envelope.Upgraded;
    revision_ = envelope.Revision;
    publishedRevision_ = envelope.PublishedRevision;
    // Rendered from the members just set, so it must follow them; Dirty is then false unless
    // upgraded_ is set.
    serverDocument_ = Document();
    conflict_.reset();
    loaded_ = true;
    // A v1 draft can outgrow the limit once rendered in the new schema. The length depends on
    // publishedRevision_, so that is set first.
    upgradeNotice_ = upgraded_ ? OversizeNotice(cards_, PublishedLength(*Document())) : std::string();
}

std::size_t PromotionWorkspace::PublishedLength(const JsonNode& document) const
{
    // The game limits the whole published row, its own members included, not the document alone.
    JsonPtr row = JsonNode::Object();
    // The row will carry the next revision, and its digits count: after 9 comes 10, one byte more.
    // At the largest value it stays put, since adding one would overflow.
    row->Set("revision", publishedRevision_ < std::numeric_limits<std::int64_t>::max() ? publishedRevision_ + 1
                                                                                       : publishedRevision_);
    row->Set("document", document.Clone());
    return HomePromotionDocument::RowLength(*row);
}

void PromotionWorkspace::CheckPublishedSize(const JsonNode& document) const
{
    if (PublishedLength(document) > HomePromotionDocument::MaxRowLength) throw InvalidDataError(std::string(TooLarge));
}

std::string PromotionWorkspace::OversizeNotice(const std::vector<PromotionCardDraft>& cards, std::size_t length)
{
    if (length <= HomePromotionDocument::MaxRowLength) return {};
    // The largest cards first, as many as it takes to cover what is over the limit.
    std::vector<std::pair<std::size_t, std::size_t>> sizes;
    for (std::size_t i = 0; i < cards.size(); ++i)
        sizes.emplace_back(JsonWriter::Compact(cards[i].Json().get()).size(), i);
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Over the limit by 500 with cards of 300, 250 and 100 bytes, the first two are named: 300
    // isn't enough, 550 is. The early return above leaves excess at least 1.
    const std::size_t excess = length - HomePromotionDocument::MaxRowLength;
    std::string names;
    std::size_t covered = 0;
    for (const auto& [size, index] : sizes) {
        if (!names.empty()) names += ", ";
        names += "«" + cards[index].Title.value_or(cards[index].Id.value_or("")) + "»";
        covered += size;
        if (covered >= excess) break;
    }
    return "En el formato nuevo el borrador ocupa " + std::to_string(length) + " bytes al publicarse (máximo " +
           std::to_string(HomePromotionDocument::MaxRowLength) + "). Acortá " + names +
           " y guardá; el borrador compartido y lo publicado no cambian.";
}

void PromotionWorkspace::LoadImages()
{
    imageNotice_.clear();
    std::set<std::string> seen;
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        if (!cards_[i].Image) continue;
        const std::string name = *cards_[i].Image;
        // A picture shared by several cards is asked for once, even when that try failed; cached
        // ones, imports included, aren't asked for again.
        if (!seen.insert(name).second || imageCache_.contains(name)) continue;
        std::vector<std::uint8_t> bytes;
        try {
            bytes = transport_->Image(name);
        } catch (...) {
            // A picture that can't be fetched leaves a notice and the loop goes on, so one missing
            // file doesn't block the draft; other errors end the operation.
            if (!IsTransferFailure(std::current_exception())) throw;
            imageNotice_ = ImageMissing;
            continue;
        }
        // A switched account ends the operation; it must not go on downloading for the new one.
        CheckAccount();
        HomePromotionDocument::ValidateImage(bytes, name);
        imageCache_[name] = std::move(bytes);
    }
}

void PromotionWorkspace::CheckConflict()
{
    // Runs while the caller is handling another failure. A transfer failure here is swallowed, so
    // the caller's original error is the one rethrown.
    try {
        JsonPtr envelope = transport_->Draft();
        CheckAccount();
        if (!envelope || !envelope->IsObject()) return;
        // With revision 5 and published 2 last seen, an answer of 6 and 2 is a conflict. A
        // revision that can't be read also counts as different. Resolve reads the stored envelope
        // in full later.
        if (kitmoor::Revision(*envelope, "revision") != revision_ ||
            kitmoor::Revision(*envelope, "published_revision") != publishedRevision_)
            conflict_ = envelope->Clone();
    } catch (...) {
        if (!IsTransferFailure(std::current_exception())) throw;
    }
}

void PromotionWorkspace::Load()
{
    Reporting([&] {
        CheckAccount();
        // Accept would replace the revisions the pending request was sent with, and the retry has
        // to repeat them.
        if (UncertainPublication()) throw IoError(std::string(RetryFirst));
        JsonPtr answer = transport_->Draft();
        CheckAccount();
        if (!answer) throw InvalidDataError(std::string(BadEnvelope));
        // The envelope is checked before the edition is set aside, so a refused one changes nothing.
        Envelope envelope = ReadEnvelope(*answer);
        // loaded_ is tested first because the document from Empty has no demoIntro, so Dirty is
        // true before the first load with nothing worth keeping.
        if (loaded_ && Dirty()) kept_ = Document();
        Accept(std::move(envelope));
        LoadImages();
    });
}

void PromotionWorkspace::Save()
{
    Reporting([&] {
        Editable();
        if (conflict_) throw IoError(std::string(ResolveFirst));
        JsonPtr document = Document();
        Read(*document, true);
        CheckPublishedSize(*document);
        try {
            std::set<std::string> sent;
            for (const PromotionCardDraft& card : cards_) {
                // A picture used by two cards is uploaded once. Uploads come before the document,
                // so a saved draft doesn't name an import the backend has yet to receive.
                if (!card.Image || !pendingUploads_.contains(*card.Image) || !sent.insert(*card.Image).second) continue;
                transport_->Upload(*card.Image, imageCache_.at(*card.Image));
                CheckAccount();
            }
            JsonPtr answer = transport_->Save(revision_, *document);
            CheckAccount();
            if (!answer) throw InvalidDataError(std::string(BadEnvelope));
            Accept(ReadEnvelope(*answer));
            // Forgotten once the answer is accepted; an earlier failure leaves the names pending,
            // and the next Save uploads them again.
            for (const PromotionCardDraft& card : cards_)
                if (card.Image) pendingUploads_.erase(*card.Image);
        } catch (...) {
            // The edition is still untouched at this point. A conflict found here makes the next
            // Save refuse until Resolve or Load has dealt with it.
            if (IsTransferFailure(std::current_exception())) CheckConflict();
            throw;
        }
    });
}

void PromotionWorkspace::Resolve(bool keepLocal)
{
    Reporting([&] {
        Editable();
        if (!conflict_) throw IoError(std::string(NoConflict));
        JsonPtr local = Document();
        Envelope shared = ReadEnvelope(*conflict_);
        // The local edition is read before anything changes, so keeping it cannot fail halfway.
        std::vector<PromotionCardDraft> localCards = cards_;
        const bool localIntro = demoIntro_;
        // Set for both choices, so Recover can bring back the local edition even when the shared
        // one is taken.
        kept_ = local->Clone();
        Accept(std::move(shared));
        // Accept has taken the shared revision, so local cards put back on top are saved against
        // it: edited at 4 with the shared draft at 6, the next Save sends 6.
        if (keepLocal) {
            cards_ = std::move(localCards);
            demoIntro_ = localIntro;
        }
        LoadImages();
    });
}

void PromotionWorkspace::FetchHistory()
{
    Reporting([&] {
        CheckAccount();
        JsonPtr list = transport_->History();
        CheckAccount();
        if (!list || !list->IsArray()) throw InvalidDataError(std::string(BadEnvelope));
        // Gathered aside so that one malformed entry leaves the previous history_ in place.
        std::vector<JsonPtr> entries;
        for (const JsonPtr& entry : list->Items()) {
            if (!entry || !entry->IsObject()) throw InvalidDataError(std::string(BadEnvelope));
            entries.push_back(entry->Clone());
        }
        history_ = std::move(entries);
    });
}

void PromotionWorkspace::Restore(const JsonNode& entry)
{
    Reporting([&] {
        Editable();
        const JsonNode* document = entry.IsObject() ? entry.Get("document") : nullptr;
        if (!document) throw InvalidDataError(std::string(BadEnvelope));
        std::vector<PromotionCardDraft> cards = Read(*document, true);
        // Taken after Read has accepted the entry and before cards_ is replaced. The revisions and
        // serverDocument_ stay as they are, so the restored content is an ordinary edit that goes
        // live through Save and Publish.
        kept_ = Document();
        cards_ = std::move(cards);
        demoIntro_ = DemoIntroOf(*document);
        LoadImages();
    });
}

void PromotionWorkspace::Publish()
{
    Reporting([&] {
        CheckAccount();
        // Publish sends revisions and not the cards, so edits not yet saved would be left out. A
        // retry passes even with a conflict.
        if (!loaded_ || Dirty() || (conflict_ && !UncertainPublication())) throw IoError(std::string(SaveFirst));
        const JsonPtr document = Document();
        Read(*document, true);
        CheckPublishedSize(*document);
        // An id left from an unanswered try is reused, so the backend can recognise the repeat
        // instead of publishing twice.
        if (!pendingRequest_) pendingRequest_ = Guid::NewGuid();
        try {
            JsonPtr entry = transport_->Publish(*pendingRequest_, revision_, publishedRevision_);
            CheckAccount();
            std::optional<std::int64_t> published =
                entry && entry->IsObject() ? kitmoor::Revision(*entry, "revision") : std::nullopt;
            if (!published || *published < 0) throw InvalidDataError(std::string(BadEnvelope));
            publishedRevision_ = *published;
            pendingRequest_.reset();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (!IsTransferFailure(error)) throw;
            CheckConflict();
            // A lost answer may mean the publication went through: with 3 published before, the
            // draft may now report 4, which CheckConflict records as a conflict. That can be this
            // very request, so the conflict is dropped and the id kept for the retry. After a
            // definite refusal the id is dropped and the conflict stands.
            if (EndsRequest(error)) pendingRequest_.reset();
            else conflict_.reset();
            throw;
        }
    });
}

} // namespace kitmoor
