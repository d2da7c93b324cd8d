#include "editor/checks/ItemPaintTests.h"
#include "services/fake/FakeService.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kitmoor::testing {
namespace {

// The path is joined straight onto the backend URL, so callers pass it without a leading slash.
HttpRequest Request(std::string method, std::string_view path)
{
    return HttpRequest(std::move(method), Url::Parse(std::string(FakeService::BackendUrl) + std::string(path)));
}

// One Read may return less than the whole body, so it repeats until Read gives 0. This uses up the
// stream.
std::string Body(HttpResponse& response)
{
    std::string text;
    std::array<std::uint8_t, 256> buffer{};
    while (const std::size_t read = response.Body->Read(buffer, {})) text.append(buffer.begin(), buffer.begin() + read);
    return text;
}

TEST(ItemPaintReadOnlyService, AnswersTheInfoAndReleaseReads)
{
    const Guid instance = Guid::NewGuid();
    ItemPaintTests::ReadOnlyService service(instance);

    HttpResponse info = service.Send(Request("POST", "rest/v1/rpc/vs_native_info"), {});
    EXPECT_EQ(info.Status, 200);
    const JsonPtr answer = JsonReader::Parse(Body(info));
    EXPECT_EQ(answer->Get("product")->GetString(), "vokra-spyre-native");
    EXPECT_EQ(answer->Get("instance")->GetString(), instance.ToString("D"));
    EXPECT_EQ(answer->Get("head")->GetDouble(), 0);

    HttpResponse releases = service.Send(Request("GET", "rest/v1/vs_native_releases?select=*"), {});
    EXPECT_EQ(releases.Status, 200);
    EXPECT_EQ(Body(releases), "[]");
}

TEST(ItemPaintReadOnlyService, FailsEveryOtherRequest)
{
    ItemPaintTests::ReadOnlyService service(Guid::NewGuid());
    for (const char* path : {"rest/v1/rpc/vs_native_save_draft", "rest/v1/rpc/vs_native_publish", "storage/v1/object/x"}) {
        // The refusal is an exception, not an HTTP status. Checking its wording keeps an IoError
        // with another cause from passing.
        const std::string message = MessageOf<IoError>([&] { service.Send(Request("POST", path), {}); });
        EXPECT_NE(message.find("unexpected network operation"), std::string::npos) << path << ": " << message;
    }
}

} // namespace
} // namespace kitmoor::testing
