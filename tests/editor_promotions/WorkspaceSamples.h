#pragma once

#include "CardSamples.h"
#include "editor/promotions/PromotionFixture.h"
#include "editor/promotions/PromotionWorkspace.h"
#include "services/NativeServiceClient.h"
#include "tests/fixtures/ImageSamples.h"

#include <functional>
#include <type_traits>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor::testing {

// A publishable card without a picture, under its own id.
inline PromotionCardDraft PlainShop(const std::string& id = "shop-1")
{
    PromotionCardDraft card = ShopDraft();
    card.Id = id;
    card.Image.reset();
    card.EndsAt.reset();
    return card;
}

inline JsonPtr DocumentOf(const std::vector<PromotionCardDraft>& cards, std::string_view schema = "vokra-spyre-home-promotions@2")
{
    JsonPtr document = JsonNode::Object();
    document->Set("schema", schema);
    JsonPtr list = JsonNode::Array();
    for (const PromotionCardDraft& card : cards) list->Push(card.Json());
    document->Set("cards", std::move(list));
    return document;
}

// A PNG whose content-addressed name ends in `extension`.
struct NamedImage {
    std::vector<std::uint8_t> Bytes;
    std::string Name;
};

inline NamedImage PngImage(std::uint32_t side = 4)
{
    NamedImage image{ImageSamples::Png(side, side), ""};
    image.Name = NativeServiceClient::Hash(image.Bytes) + ".png";
    return image;
}

// The fixture behind a transport whose calls can be made to fail or to switch the account.
class ScriptedTransport : public IPromotionTransport {
public:
    explicit ScriptedTransport(std::shared_ptr<PromotionFixture> backend) : Backend(std::move(backend)) {}

    std::string Account() const override { return Backend->Account(); }
    JsonPtr Draft() override { return Call("Draft", [&] { return Backend->Draft(); }); }
    JsonPtr Save(std::int64_t expected, const JsonNode& document) override
    {
        return Call("Save", [&] { return Backend->Save(expected, document); });
    }
    JsonPtr Publish(const Guid& id, std::int64_t draft, std::int64_t published) override
    {
        return Call("Publish", [&] { return Backend->Publish(id, draft, published); });
    }
    JsonPtr History() override { return Call("History", [&] { return Backend->History(); }); }
    void Upload(std::string_view name, std::span<const std::uint8_t> bytes) override
    {
        Call("Upload", [&] {
            Backend->Upload(name, bytes);
            return 0;
        });
    }
    std::vector<std::uint8_t> Image(std::string_view name) override
    {
        return Call("Image", [&] { return Backend->Image(name); });
    }

    std::shared_ptr<PromotionFixture> Backend;
    // The call during whose wait the account switches to "other-editor".
    std::string SwitchDuring;
    // Raised by the next Publish; after the backend recorded it when RecordFirst is set.
    std::function<void()> PublishFailure;
    bool RecordFirst = false;

private:
    template <typename Body> std::invoke_result_t<Body> Call(const std::string& name, Body body)
    {
        if (name == "Publish" && PublishFailure) {
            std::function<void()> failure = std::exchange(PublishFailure, nullptr);
            if (RecordFirst) body();
            failure();
        }
        auto result = body();
        if (name == SwitchDuring) Backend->SetAccount("other-editor");
        return result;
    }
};

} // namespace kitmoor::testing
