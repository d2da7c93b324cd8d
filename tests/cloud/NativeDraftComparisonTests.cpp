/*
 * Checks how the differences between a local and a shared draft are listed for display: which keys
 * count, the order they come in, and the wording of paths and values. The table feeds pairs of
 * JSON texts through Compare and expects the complete list, so an extra or reordered entry fails
 * too. The label lookup is tested separately at the end.
 */
#include "shared/cloud/NativeDraftComparison.h"

#include "support/JsonReader.h"

#include <gtest/gtest.h>

namespace kitmoor {
namespace {

using Difference = NativeDraftComparison::Difference;

// The parsed trees are gone once this returns, so a Difference has to carry its own text.
std::vector<Difference> Compare(std::string_view local, std::string_view shared)
{
    const JsonPtr a = JsonReader::Parse(local);
    const JsonPtr b = JsonReader::Parse(shared);
    return NativeDraftComparison::Differences(a.get(), b.get());
}

struct Case {
    const char* Name;
    const char* Local;
    const char* Shared;
    // Holds the label path, the local value and the shared value, in that order; an empty list
    // means the drafts count as equal.
    std::vector<Difference> Expected;
};

class DraftComparison : public ::testing::TestWithParam<Case> {};

TEST_P(DraftComparison, ListsTheDifferencesInWalkOrder)
{
    EXPECT_EQ(Compare(GetParam().Local, GetParam().Shared), GetParam().Expected);
}

// The keys version, schema and id are skipped at the top level, but a nested id is compared. The
// numbers 1 and 1.0 are equal, while the string "1" differs from the number 1 although both are
// displayed as 1. List positions count from one, so a missing third emitter is "Partículas 3". A
// change between object and array is reported once, with both sides as JSON.
INSTANTIATE_TEST_SUITE_P(
    Cases, DraftComparison,
    ::testing::Values(
        Case{"TopLevelBookkeeping", R"({"version":1,"schema":"a","id":"x","name":"N"})",
             R"({"version":2,"schema":"b","id":"y","name":"N"})", {}},
        Case{"NestedBookkeeping", R"({"entry":{"id":"x","version":1}})", R"({"entry":{"id":"y","version":1}})",
             {{"Contenido compilado / id", "x", "y"}}},
        Case{"EqualDecimals", R"({"price":1})", R"({"price":1.0})", {}},
        Case{"StringAgainstNumber", R"({"price":"1"})", R"({"price":1})", {{"Precio en espyras", "1", "1"}}},
        Case{"ShorterLayerList", R"({"emitters":[{"rate":1},{"rate":2}]})",
             R"({"emitters":[{"rate":1},{"rate":2},{"rate":3}]})",
             {{"Partículas 3 / " + NativeDraftComparison::Label("rate", "Partículas 3"), "Sin valor", "3"}}},
        Case{"KeyOnOneSide", R"({"name":"N"})", R"({"name":"N","description":"D"})",
             {{"Descripción", "Sin valor", "D"}}},
        Case{"ObjectOnOneSide", R"({})", R"({"body":{"height":2,"width":3}})",
             {{"Carrocería / Altura", "Sin valor", "2"}, {"Carrocería / Ancho", "Sin valor", "3"}}},
        Case{"Booleans", R"({"enabled":true})", R"({"enabled":false})", {{"Activado", "Sí", "No"}}},
        Case{"Status", R"({"status":"draft"})", R"({"status":"ready"})",
             {{"Estado editorial", "Borrador", "Incluir en publicación"}}},
        Case{"WordsAndEmpty", R"({"rarity":"epico","description":"","zz":null})",
             R"({"rarity":"legendario","description":"d","zz":[1]})",
             {{"Rareza", "Épico", "Legendario"}, {"Descripción", "Vacío", "d"}, {"zz 1", "Sin valor", "1"}}},
        Case{"KindChange", R"({"model":{"a":1}})", R"({"model":[1]})", {{"Modelo", R"({"a":1})", "[1]"}}},
        Case{"UnknownKeyKeepsItsName", R"({"zzz":1})", R"({"zzz":2})", {{"zzz", "1", "2"}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

TEST(DraftComparisonLabels, FixedLabelsComeBeforeTheFieldTables)
{
    EXPECT_EQ(NativeDraftComparison::Label("sound", "Sonido"), "Audio");
    EXPECT_EQ(NativeDraftComparison::Label("sourceHash", ""), "Modelo fuente");
    // The second argument matters: the bare key x gets this label as part of a model.
    EXPECT_EQ(NativeDraftComparison::Label("x", "Modelo"), "CENTRO X");
    // A key without a label is returned as it is, so it still appears in the list.
    EXPECT_EQ(NativeDraftComparison::Label("nothing-like-it", "Partículas 1"), "nothing-like-it");
}

} // namespace
} // namespace kitmoor
