#include "blueprint_core/services/blueprint_package_signature.h"
#include "blueprint_core/services/sha256.h"
#include "blueprint_core/services/package_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace kw {
namespace {

using namespace std::string_literals;

using test::parseJson;

// The digest input written out by hand: canonical manifest (keys sorted,
// "signature" left out, 12.0 keeping its fraction, "é/" unescaped), the
// document part under its entry name, then the assets by path.
const QByteArray kHandInput = QByteArray::fromStdString(
    "{\"b\":true,\"n\":12.0,\"name\":\"\xc3\xa9/\"}\0"
    "blueprint.json\0{\"id\":\"d\",\"v\":[1,0.5]}\0"
    "a.txt\0A\0"
    "b/c.bin\0\x01\x02\0"s);
// sha256sum of that byte string.
const QString kHandDigest = "fd83c9f1a79d46948f7113d90ebb356f60a436f856909df9f370a264561ac8d2";
// The same without the entry name: the legacy form.
const QString kHandLegacyDigest = "c260020264784dcc2113cd1b873c30f7dfec5b109b9a45459ce569eb6c252d87";

TEST(BlueprintPackageSignatureTest, HandComputedInputHashesToTheKnownDigest) {
  EXPECT_EQ(Sha256::hexOf(kHandInput), kHandDigest);
}

TEST(BlueprintPackageSignatureTest, MatchesHandComputedVectors) {
  // Keys out of order and a signature that must not be covered.
  const Value manifest = parseJson(R"({"signature":{"algorithm":"sha256","value":"x"},"name":"é/","n":12.0,"b":true})");
  const Value blueprint = parseJson(R"({"v":[1,0.5],"id":"d"})");
  // Given out of path order: the digest sorts them.
  const BlueprintPackageSignature::Assets assets = {{"b/c.bin", QByteArray("\x01\x02", 2)}, {"a.txt", "A"}};
  const BlueprintPackageSignature::Content content{.manifest = manifest, .blueprint = blueprint, .assets = &assets};
  EXPECT_EQ(BlueprintPackageSignature::compute(content), kHandDigest);
  EXPECT_EQ(BlueprintPackageSignature::computeLegacy(content), kHandLegacyDigest);
}

TEST(BlueprintPackageSignatureTest, IntegersBeyondSixtyFourBitsAreHashedAsTheDocumentWritesThem) {
  const Value blueprint = parseJson(
      R"({"id":"d","nodes":[],"connections":[],"metadata":{"wide":[9223372036854775808,-9223372036854775809,)"
      R"(123456789012345678901234567890],"max":9223372036854775807,"min":-9223372036854775808}})");
  // printf '{}\0blueprint.json\0{"connections":[],"id":"d","metadata":{"max":9223372036854775807,
  //   "min":-9223372036854775808,"wide":[9223372036854775808,-9223372036854775809,
  //   123456789012345678901234567890]},"nodes":[]}\0' | sha256sum   (one line, no blanks)
  EXPECT_EQ(BlueprintPackageSignature::compute({.blueprint = blueprint}),
            "9ec6f6ed9005cffc8082de8b74e46c3a63ff34aa3f9d8bbdba6fe32973b16845");
}

TEST(BlueprintPackageSignatureTest, ProtectedPartsFollowInNameOrder) {
  const BlueprintPackageSignature::Content content{
      .manifest = Value::map(), .preview = Value::map(), .bundle = Value::object({{"format", "f"}})};
  // printf '{}\0blueprint.preview.json\0{}\0runtime.bundle.json\0{"format":"f"}\0' | sha256sum
  EXPECT_EQ(BlueprintPackageSignature::compute(content),
            "461246ba70c432b503bcea01cad2a1d1fe271feab309973dbebde2b12b7347ed");
}

TEST(BlueprintPackageSignatureTest, EmptyInputIsTheEmptyManifestAlone) {
  EXPECT_EQ(BlueprintPackageSignature::compute({}), Sha256::hexOf(QByteArray("{}\0", 3)));
}

}  // namespace
}  // namespace kw
