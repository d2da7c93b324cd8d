#pragma once

#include "tests/cloud/NativeDraftSyncFixture.h"

#include "support/Sha256.h"

namespace kitmoor::testing {

// A local catalog whose shared drafts carry their asset files in the drafts bucket.
class SharedDraftTest : public DraftSyncTest {
protected:
    // A shared row of the id holding the document, with the local bytes of its files.
    void Share(const std::string& id, std::int64_t revision, const JsonNode& document)
    {
        JsonPtr row = JsonNode::Object();
        row->Set("id", id);
        row->Set("revision", revision);
        row->Set("document", document.Clone());
        JsonPtr assets = JsonNode::Array();
        for (const std::string& name : NativeDraftSync::Files(document, store)) {
            assets->Push(name);
            service().Objects.Set("vs-native-drafts/" + name, Files::ReadAllBytes(store.Asset(name)));
        }
        row->Set("assets", std::move(assets));
        service().Drafts[id] = std::move(row);
    }

    // Asset bytes held only by the backend; the name.
    std::string Remote(const std::string& bytes, const std::string& extension)
    {
        const std::string name = Sha256::Hash(bytes) + extension;
        service().Objects.Set("vs-native-drafts/" + name, FakeService::Bytes(bytes.begin(), bytes.end()));
        return name;
    }

    // The shared draft of the id renamed at the revision, with a new thumbnail only the backend has.
    void ShareWithNewFile(const std::string& id, std::int64_t revision)
    {
        JsonPtr shared = Local(id);
        shared->Set("name", "Compartido");
        const std::string thumbnail = Remote("a new thumbnail of " + id, ".png");
        Share(id, revision, *Local(id));
        shared->Set("thumbnail", thumbnail);
        service().Drafts[id]->Set("document", std::move(shared));
        service().Drafts[id]->Get("assets")->Push(thumbnail);
    }

    void Acknowledge(const std::string& id, std::int64_t revision)
    {
        NativeDraftSync::StateChanges changes;
        changes.Set(id, NativeDraftSync::Acknowledged(revision, *Local(id)));
        NativeDraftSync::SaveState(StatePath(), changes);
    }
};

} // namespace kitmoor::testing
