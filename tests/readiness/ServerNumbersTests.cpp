/*
 * Checks that a car's calibration survives the server's way of writing numbers, in which 7 comes
 * back as 7.00. The first checks parse hand-made text; the last ones send a calibration through
 * the same change and read it again.
 */
#include "editor/checks/ReadinessTests.h"
#include "shared/catalog/VehicleCalibration.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor {
namespace {

// The release is inserted as raw text, so spellings such as 7.00 or the malformed 7. reach the
// parser as written.
std::string Calibration(const std::string& release)
{
    return R"({"schema":"vokra-spyre-vehicle-calibration@4","vehicleId":"vokra-test_01","sourceRelease":)" + release +
           R"(,"sourceHash":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",)"
           R"("collider":{"size":[1.8,1.2,4.2],"center":[0,0.6,0],"radius":0.9}})";
}

// The server gives whole numbers back with two decimals; a car's calibration must still read.
TEST(ServerNumbersTest, CalibrationReadsWholeNumbersWithAZeroFraction)
{
    EXPECT_EQ(VehicleCalibration::Parse(Calibration("7.00")).SourceRelease, 7);
    EXPECT_EQ(VehicleCalibration::Parse(Calibration("7")).SourceRelease, 7);
    EXPECT_THROW(VehicleCalibration::Parse(Calibration("7.50")), InvalidDataError);
    // JSON requires a digit after the point, so this is not a number at all.
    EXPECT_THROW(VehicleCalibration::Parse(Calibration("7.")), std::exception);

    const VehicleCalibration calibration = VehicleCalibration::Parse(Calibration("7"));
    const JsonPtr written = calibration.Json();
    const JsonPtr served = ReadinessTests::ServerJson(written.get());
    // Shows that the text really changed; without it the comparison below could pass on an
    // untouched document.
    EXPECT_NE(JsonWriter::Compact(served.get()).find("\"sourceRelease\":7.00"), std::string::npos);
    EXPECT_EQ(VehicleCalibration::Parse(JsonWriter::Compact(served.get())), calibration);
}

} // namespace
} // namespace kitmoor
