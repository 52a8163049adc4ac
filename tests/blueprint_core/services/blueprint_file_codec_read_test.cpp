/*
 * Feeds the codec's reader with packages built in memory, ZIP archives and single JSON files, and
 * checks the document, the metadata or the error that comes out. Most tests go through decode()
 * for readings that succeed and formatError() for refusals. ZIP packages are assembled by zipOf()
 * from a manifest signed over the same parsed values that are packed beside it, so a mismatch
 * arises only where a test brings it about. Later tests cover how manifest keys are carried into
 * the metadata and the size limits, using helpers that make poorly compressible bytes and rewrite
 * declared sizes.
 */
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "blueprint_core/services/blueprint_format_error.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "blueprint_core/services/package_test_support.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <limits>

namespace kw {
namespace {

using Codec = BlueprintFileCodecService;
using test::parseJson;
using test::signedManifest;
using test::zipOf;

// The metadata matters to many tests: "author" is "Old" so that a manifest's author can be told
// from the document's own, and the key order shows in the comparisons of written JSON.
const char* const kDocJson =
    R"({"id":"bp1","name":"Trend","version":"1.0.0","updatedAtMs":1700000000000,)"
    R"("nodes":[{"id":"a","schemaId":"indicator.ema","params":{"period":21}}],"connections":[],)"
    R"("metadata":{"keep":1,"author":"Old"}})";

// Parses again on each call, so a test that edits its document does not change the one another
// call gets.
Value doc() { return parseJson(kDocJson); }

// The layout chosen here does not affect signatures: signedManifest() takes parsed values, not
// file text. One test packs compact bytes signed the same way.
QByteArray text(const Value& v) { return json::write(v, {.indent = 2}); }

BlueprintDocumentPtr decode(QByteArrayView bytes, const Codec::Limits& limits = {}) {
  return Codec::decodeDocumentBytes(bytes, limits);
}

// The message of the format error that reading fails with ("" when it does
// not fail that way).
QString formatError(QByteArrayView bytes, const Codec::Limits& limits = {}) {
  // Catches nothing but the format error. Any other exception leaves this function and fails the
  // test, so "" does mean that decoding succeeded.
  try {
    decode(bytes, limits);
  } catch (const BlueprintFormatError& e) {
    return e.text();
  }
  return {};
}

// A signed source package with the given entry names for the two parts.
QByteArray sourceZip(const QString& manifestName, const QString& blueprintName, Value manifest = Value::map()) {
  // The signed document and the packed one are parsed from the same text, so the digest matches
  // and a failure must come from the entry names or the manifest under test.
  return zipOf({{manifestName, text(signedManifest(manifest, doc()))}, {blueprintName, text(doc())}});
}

class BlueprintFileCodecReadTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so this object is constructed before the test body
  // and destroyed after it, and no state passes between tests.
  ScopedManualTime time_;
};

TEST_F(BlueprintFileCodecReadTest, ZipPartsAreFoundWhateverTheirCaseOrFolder) {
  const std::pair<const char*, const char*> names[] = {
      {"manifest.json", "blueprint.json"},
      {"Manifest.JSON", "Blueprint.json"},
      {"pkg/manifest.json", "pkg/blueprint.json"},
      {"pkg\\MANIFEST.json", "pkg\\blueprint.JSON"},
  };
  for (const auto& [manifestName, blueprintName] : names) {
    const BlueprintDocumentPtr d =
        decode(sourceZip(manifestName, blueprintName, Value::object({{"author", "  Ann "}})));
    EXPECT_EQ(d->id(), "bp1") << manifestName;
    ASSERT_EQ(d->nodes().size(), 1u) << manifestName;
    // The manifest's author is trimmed and replaces the document's "Old". This also proves that
    // the manifest entry was recognised, since otherwise "Old" would remain.
    EXPECT_EQ(d->metadata().value("author"), Value("Ann")) << manifestName;
  }
}

TEST_F(BlueprintFileCodecReadTest, OtherNamesAreNotParts) {
  // "xblueprint.json" is not "blueprint.json" inside a folder.
  EXPECT_EQ(formatError(sourceZip("manifest.json", "xblueprint.json")), Codec::kZipMissingBlueprintMessage);
}

TEST_F(BlueprintFileCodecReadTest, AssetEntriesKeepTheirCaseAndReachTheMetadataAsBase64) {
  const QByteArray png("\x89PNG\r\n", 6);
  // The signed path is the part after "assets/", without the package folder and with its case
  // kept. A reader that lowered the case of asset names would compute another digest and refuse
  // the package.
  const Value manifest = signedManifest(Value::map(), doc(), {}, {}, {{"Img/Logo.png", png}});
  const BlueprintDocumentPtr d = decode(zipOf(
      {{"pkg/manifest.json", text(manifest)}, {"pkg/blueprint.json", text(doc())}, {"pkg/assets/Img/Logo.png", png}}));
  EXPECT_EQ(json::write(d->metadata().value("assets")), R"({"Img/Logo.png":")" + png.toBase64() + R"("})");
}

TEST_F(BlueprintFileCodecReadTest, AssetPathsAreSanitizedAndEmptyOnesCountOnlyInTheDigest) {
  // "assets/.." sanitizes to the empty path: signed, then dropped.
  const Value manifest = signedManifest(Value::map(), doc(), {}, {}, {{"x.txt", "x"}, {"", "dots"}});
  const BlueprintDocumentPtr d = decode(zipOf({{"manifest.json", text(manifest)},
                                               {"blueprint.json", text(doc())},
                                               {"assets/../../x.txt", "x"},
                                               {"assets/..", "dots"}}));
  EXPECT_EQ(json::write(d->metadata().value("assets")), R"({"x.txt":"eA=="})");
}

TEST_F(BlueprintFileCodecReadTest, UnsafeAssetPathsAreDroppedWithAWarningWhileTheDigestCoversThem) {
  // "..//y" sanitizes to "/y", which a second pass would change again.
  const test::ZipEntries assetEntries = {{"assets/x/..", "1"},
                                         {"assets/a//b", "2"},
                                         {"assets/C:/w.txt", "3"},
                                         {"assets/..//y", "5"},
                                         {"assets/ok.txt", "4"}};
  // The same five assets as above, named as the digest sees them: four keep their spelling after
  // "assets/", while "..//y" has become "/y".
  const BlueprintPackageSignature::Assets all = {
      {"x/..", "1"}, {"a//b", "2"}, {"C:/w.txt", "3"}, {"/y", "5"}, {"ok.txt", "4"}};
  const BlueprintPackageSignature::Assets safeOnly = {{"ok.txt", "4"}};
  // The archive holds all five assets whichever list is signed, so the two calls below differ in
  // nothing but the digest.
  const auto package = [&](const BlueprintPackageSignature::Assets& signedAssets) {
    test::ZipEntries entries = {{"manifest.json", text(signedManifest(Value::map(), doc(), {}, {}, signedAssets))},
                                {"blueprint.json", text(doc())}};
    entries.insert(entries.end(), assetEntries.begin(), assetEntries.end());
    return zipOf(entries);
  };

  // Must exist before decode() runs in order to record its warnings.
  CapturedDiagnostics diagnostics;
  const BlueprintDocumentPtr d = decode(package(all));
  // Only ok.txt is left; "NA==" is the Base64 of its content "4". The other four each give one
  // warning.
  EXPECT_EQ(json::write(d->metadata().value("assets")), R"({"ok.txt":"NA=="})");
  EXPECT_EQ(diagnostics.count("unsafe path"), 4) << diagnostics.joined().toStdString();

  // Signing just the asset that survives is refused, which shows that the digest is computed over
  // the assets before the unsafe ones are dropped.
  EXPECT_EQ(formatError(package(safeOnly)), Codec::kSignatureMismatchMessage);
}

TEST_F(BlueprintFileCodecReadTest, UnsafeAssetKeysOfAJsonPackageAreDropped) {
  // Five keys with three outcomes: "../../etc/x" is kept as "etc/x", ".." becomes empty and
  // vanishes silently, and "a/./b" and "..//y" (now "/y") are dropped with one warning each. The
  // null content of "k" is kept as an empty string.
  const Value payload = Value::object(
      {{"manifest", Value::object({{"name", "x"}})},
       {"blueprint", doc()},
       {"assets", Value::object({{"../../etc/x", "QQ=="},
                                 {"a/./b", "Qg=="},
                                 {"..", "Qw=="},
                                 {"..//y", "RA=="},
                                 {"k", Value()}})}});
  CapturedDiagnostics diagnostics;
  const BlueprintDocumentPtr d = decode(text(payload));
  EXPECT_EQ(json::write(d->metadata().value("assets")), R"({"etc/x":"QQ==","k":""})");
  EXPECT_EQ(diagnostics.count("unsafe path"), 2);
}

TEST_F(BlueprintFileCodecReadTest, MissingOrEmptySignatureIsNotChecked) {
  // The part does not match any digest; nothing is checked.
  for (const Value& manifest : {Value::object({{"name", "x"}}), Value::object({{"signature", Value::map()}}),
                                Value::object({{"signature", Value()}})}) {
    const QByteArray zip = zipOf({{"manifest.json", text(manifest)}, {"blueprint.json", text(doc())}});
    EXPECT_EQ(decode(zip)->id(), "bp1") << json::write(manifest).toStdString();
  }
}

TEST_F(BlueprintFileCodecReadTest, SignatureFieldRules) {
  // Computed for an empty manifest, yet it matches manifests below whose sole key is "signature",
  // so the signature itself takes no part in the digest.
  const QString digest = signedManifest(Value::map(), doc()).value("signature").value("value").toString();
  struct Case {
    Value algorithm;
    Value value;
    QString error;  // empty: accepted
  };
  // The algorithm is compared without regard to case or outer spaces. The value is trimmed too,
  // but its case counts: the upper-case digest is well formed and still a mismatch. A missing or
  // empty field is a field error, reported as such and not as a mismatch.
  const Case cases[] = {
      {"sha256", digest, {}},
      {"SHA256 ", digest, {}},
      {"sha256", "  " + digest + " ", {}},
      {"md5", digest, Codec::kInvalidSignatureFieldMessage},
      {Value(), digest, Codec::kInvalidSignatureFieldMessage},
      {"sha256", "", Codec::kInvalidSignatureFieldMessage},
      {"sha256", Value(), Codec::kInvalidSignatureFieldMessage},
      {"sha256", digest.toUpper(), Codec::kSignatureMismatchMessage},
      {"sha256", QString(64, QLatin1Char('0')), Codec::kSignatureMismatchMessage},
  };
  for (const Case& c : cases) {
    Value signature = Value::map();
    // A null in the table means the field is left out of the signature, not written as null.
    if (!c.algorithm.isNull()) signature.insert("algorithm", c.algorithm);
    if (!c.value.isNull()) signature.insert("value", c.value);
    const QByteArray zip =
        zipOf({{"manifest.json", text(Value::object({{"signature", signature}}))}, {"blueprint.json", text(doc())}});
    EXPECT_EQ(formatError(zip), c.error) << json::write(signature).toStdString();
  }
}

TEST_F(BlueprintFileCodecReadTest, LegacyDigestIsAcceptedForSourcePackagesOnly) {
  const Value manifest = Value::object({{"name", "x"}});
  // Computed before the signature is added, on the manifest alone, as the digest cannot cover
  // itself.
  const QString legacy = BlueprintPackageSignature::computeLegacy({.manifest = manifest, .blueprint = doc()});
  Value signedOne = manifest.deepCopy();
  signedOne.insert("signature", Value::object({{"algorithm", "sha256"}, {"value", legacy}}));
  EXPECT_EQ(decode(zipOf({{"manifest.json", text(signedOne)}, {"blueprint.json", text(doc())}}))->id(), "bp1");
  // The manifest and digest are the ones just accepted. The added runtime.bundle.json is enough to
  // stop the package from passing as a source package, and its "{}" is valid JSON, so the refusal
  // cannot be a parse error.
  EXPECT_EQ(formatError(zipOf(
                {{"manifest.json", text(signedOne)}, {"blueprint.json", text(doc())}, {"runtime.bundle.json", "{}"}})),
            Codec::kSignatureMismatchMessage);
}

TEST_F(BlueprintFileCodecReadTest, IntegersBeyondSixtyFourBitsKeepTheirDigitsThroughASignedPackage) {
  // The first number is one above the largest 64-bit signed integer and the second one below the
  // smallest; as doubles they would lose digits. "max" is the largest that still fits and must
  // stay an ordinary integer.
  const QByteArray blueprint =
      R"({"id":"bp1","nodes":[],"connections":[],"metadata":{"wide":[9223372036854775808,)"
      R"(-9223372036854775809,123456789012345678901234567890],"max":9223372036854775807}})";
  const QByteArray zip =
      zipOf({{"manifest.json", text(signedManifest(Value::map(), parseJson(blueprint)))}, {"blueprint.json", blueprint}});
  const BlueprintDocumentPtr d = decode(zip);
  ASSERT_TRUE(d);
  EXPECT_EQ(json::write(d->metadata().value("wide")),
            "[9223372036854775808,-9223372036854775809,123456789012345678901234567890]");
  EXPECT_EQ(d->metadata().value("max"), Value(std::numeric_limits<qint64>::max()));
}

TEST_F(BlueprintFileCodecReadTest, NonJsonFileOutsideTheAssetsFailsTheRead) {
  const QByteArray manifest = text(Value::map());
  // The manifest carries no signature, so the additional files cannot cause a digest mismatch and
  // the parse error is what shows. Its text starts with the entry's name, so the user can tell
  // which file is at fault.
  const QString error =
      formatError(zipOf({{"manifest.json", manifest}, {"blueprint.json", text(doc())}, {"readme.txt", "plain text"}}));
  EXPECT_TRUE(error.startsWith("readme.txt: JSON:")) << error.toStdString();
  // Empty files and JSON values other than objects are passed over.
  const BlueprintDocumentPtr d = decode(
      zipOf({{"readme.txt", ""}, {"list.json", "[1]"}, {"manifest.json", manifest}, {"blueprint.json", text(doc())}}));
  EXPECT_EQ(d->id(), "bp1");
}

TEST_F(BlueprintFileCodecReadTest, ProtectedZipReadsAsItsPreviewWithTheBundle) {
  const Value preview = parseJson(R"({"id":"bp1","name":"Trend","nodes":[],"connections":[],"metadata":{}})");
  const Value bundle = parseJson(R"({"format":"zevadov-blueprint-runtime-v1","nodes":[{"id":"n_1"}]})");
  // The blueprint argument is left null because the archive has no blueprint.json; the preview and
  // the bundle are signed in its place.
  const Value manifest = signedManifest(Value::object({{"visibility", "protected"}}), {}, preview, bundle);
  const BlueprintDocumentPtr d = decode(zipOf({{"manifest.json", text(manifest)},
                                               {"blueprint.preview.json", text(preview)},
                                               {"runtime.bundle.json", text(bundle)}}));
  // The preview has no nodes while the bundle has one, so an empty list shows that the document
  // comes from the preview and the bundle is merely attached to the metadata.
  EXPECT_TRUE(d->nodes().empty());
  const Value& md = d->metadata();
  EXPECT_EQ(md.value("runtimeBundle"), bundle);
  EXPECT_EQ(md.value("visibility"), Value("protected"));
  EXPECT_EQ(md.value("packageType"), Value("runtime"));
  EXPECT_EQ(md.value("sourceAvailable"), Value(false));
}

TEST_F(BlueprintFileCodecReadTest, ContainerAndStructureFailures) {
  struct Case {
    QByteArray bytes;
    QString startsWith;
  };
  // Expectations are prefixes because parser and archive errors go on with details. The order of
  // attempts shows here: bytes that begin with a local header signature are opened as a ZIP, and
  // the others are read as JSON text.
  const Case cases[] = {
      {zipOf({{"manifest.json", "{}"}}), Codec::kZipMissingBlueprintMessage},
      {"[1, 2]", Codec::kRootNotObjectMessage},
      {R"({"manifest": {}, "nodes": []})", Codec::kMissingBlueprintMessage},
      {"not json", "JSON:"},
      {QByteArray("{\"a\":\"\xff\"}"), "JSON:"},
      {"\xEF\xBB\xBF" + QByteArray(kDocJson), "JSON: byte-order mark (save the file as UTF-8 without BOM)"},
      // "PK" without the local header signature is text.
      {QByteArray("PK\x05\x06{}", 6), "JSON:"},
      // The signature of a local header but no archive.
      {QByteArray("PK\x03\x04garbage", 11), "zip:"},
      // A "signature" that is not an object gives up the ZIP reading; the
      // archive bytes then fail as text.
      {zipOf({{"manifest.json", R"({"signature":"abc"})"}, {"blueprint.json", text(doc())}}), "JSON:"},
  };
  for (const Case& c : cases) {
    const QString error = formatError(c.bytes);
    EXPECT_TRUE(error.startsWith(c.startsWith)) << c.bytes.left(20).toStdString() << " -> " << error.toStdString();
  }
}

TEST_F(BlueprintFileCodecReadTest, DamagedArchiveContentFailsWithTheArchiveError) {
  const QByteArray manifest = text(Value::object({{"description", QString(2000, QLatin1Char('d'))}}));
  QByteArray zip = zipOf({{"manifest.json", manifest}, {"blueprint.json", text(doc())}});
  BlueprintZipReader::Entry first;
  {
    const BlueprintZipReader reader(zip);
    first = reader.entries().front();
  }
  // Inside the manifest's compressed bytes, which follow the 30-byte local
  // header and the 13-byte name.
  const qsizetype at = 43 + first.compressedSize / 2;
  // XOR with a non-zero mask changes the byte whatever it was; writing a fixed value could happen
  // to leave it the same.
  zip[at] = static_cast<char>(zip[at] ^ 0x5A);
  const QString error = formatError(zip);
  EXPECT_TRUE(error.startsWith("zip: manifest.json")) << error.toStdString();
}

TEST_F(BlueprintFileCodecReadTest, MembersOfTheWrongKindFailWithTheTypeError) {
  for (const char* payload :
       {R"({"blueprint":{"id":"x"},"manifest":[1]})", R"({"blueprint":{"id":"x"},"runtimeBundle":"b"})",
        R"({"blueprint":{"id":"x","nodes":{}}})", R"({"blueprint":{"id":"x"},"manifest":{"execution":"e"}})"}) {
    // The handlers are tried in order, so only an Error that is not a BlueprintFormatError reaches
    // the empty one, which is the passing case. Callers that catch just the format error will not
    // catch these.
    try {
      decode(QByteArray(payload));
      ADD_FAILURE() << payload;
    } catch (const BlueprintFormatError& e) {
      ADD_FAILURE() << payload << " gave a format error: " << e.text().toStdString();
    } catch (const Error&) {
    }
  }
}

TEST_F(BlueprintFileCodecReadTest, JsonWithoutManifestIsTheDocumentAsRead) {
  // The runtimeBundle beside the blueprint has no effect without a manifest: the metadata gains
  // neither the bundle nor any package keys.
  const BlueprintDocumentPtr d = decode(text(Value::object({{"blueprint", doc()}, {"runtimeBundle", Value::map()}})));
  EXPECT_EQ(json::write(d->metadata()), R"({"keep":1,"author":"Old"})");
  EXPECT_EQ(json::write(d->toJson()), json::write(BlueprintDocument::fromJson(doc())->toJson()));
  // A bare document file reads the same.
  EXPECT_EQ(json::write(decode(kDocJson)->metadata()), R"({"keep":1,"author":"Old"})");
}

TEST_F(BlueprintFileCodecReadTest, JsonPackagesAreNotVerified) {
  // A digest of 64 "f" characters is not the real one. In a ZIP a wrong digest of this length is a
  // mismatch; in a JSON package the signature is not looked at.
  const Value manifest = Value::object(
      {{"signature", Value::object({{"algorithm", "sha256"}, {"value", QString(64, QLatin1Char('f'))}})}});
  EXPECT_EQ(decode(text(Value::object({{"manifest", manifest}, {"blueprint", doc()}})))->id(), "bp1");
}

TEST_F(BlueprintFileCodecReadTest, ManifestKeysReachTheMetadata) {
  struct Case {
    const char* manifest;
    const char* key;
    Value want;
  };
  // For sourceAvailable, the string "false" and an explicit null both give true; when the key is
  // absent, packageType "runtime" gives false. Visibility is matched by exact case and otherwise
  // falls back to "public". A blank author leaves the document's "Old" in place. Fields of
  // "execution" are also copied, trimmed, to the top of the metadata, and an empty one is left
  // out.
  const Case cases[] = {
      {R"({"sourceAvailable":"false"})", "sourceAvailable", true},
      {R"({"sourceAvailable":"false"})", "packageType", "source"},
      {R"({"packageType":"runtime"})", "sourceAvailable", false},
      {R"({"packageType":" runtime "})", "packageType", "runtime"},
      {R"({"packageType":"runtime","sourceAvailable":null})", "sourceAvailable", true},
      {R"({"visibility":"Protected"})", "visibility", "public"},
      {R"({"visibility":"protected"})", "visibility", "protected"},
      {R"({"protectedMessage":"   "})", "protectedMessage", Codec::kDefaultProtectedMessage},
      {R"({"protectedMessage":" Closed "})", "protectedMessage", "Closed"},
      {R"({"author":"  "})", "author", "Old"},
      {R"({"author":7})", "author", "7"},
      {R"({"marketScope":"spot"})", "projectMarketScope", "spot"},
      {R"({"runtimeMode":"live"})", "runtimeMode", "live"},
      {R"({"template":"grid"})", "template", "grid"},
      {R"({"execution":{"marketType":"futures","mode":" USDT ","interval":""}})", "mode", "USDT"},
      {R"({"execution":{"marketType":"futures","mode":" USDT ","interval":""}})", "interval", Value()},
      {R"({"execution":{"marketType":"futures"}})", "execution", Value::object({{"marketType", "futures"}})},
  };
  for (const Case& c : cases) {
    const Value payload = Value::object({{"manifest", parseJson(c.manifest)}, {"blueprint", doc()}});
    EXPECT_EQ(decode(text(payload))->metadata().value(c.key), c.want) << c.manifest << " " << c.key;
  }
}

TEST_F(BlueprintFileCodecReadTest, ManifestParameterSchemaKeepsItsObjects) {
  Value withList = doc();
  // An older list in the document, so the test can tell replacing from leaving alone.
  withList.member("metadata").insert("customParameters", parseJson(R"([{"old":1}])"));
  const auto read = [&](const char* schema) {
    const Value payload =
        Value::object({{"manifest", Value::object({{"parameterSchema", parseJson(schema)}})}, {"blueprint", withList}});
    return decode(text(payload))->metadata();
  };
  // The number 1 is filtered out and the object stays; the result replaces the old list and is
  // stored under both keys.
  const Value md = read(R"([1, {"nodeId": "n_1", "paramKey": "len"}])");
  EXPECT_EQ(json::write(md.value("customParameters")), R"([{"nodeId":"n_1","paramKey":"len"}])");
  EXPECT_EQ(md.value("parameterSchema"), md.value("customParameters"));
  // A schema with no objects counts as none: the document's list survives and no parameterSchema
  // key is added.
  const Value unchanged = read("[]");
  EXPECT_EQ(json::write(unchanged.value("customParameters")), R"([{"old":1}])");
  EXPECT_FALSE(unchanged.contains("parameterSchema"));
}

// A package never picks the trading account or the mount: whoever installs
// it does.
TEST_F(BlueprintFileCodecReadTest, AccountAndMountAreNeverTakenFromAPackage) {
  Value d = doc();
  d.insert("metadata", parseJson(R"({"accountKey":"id:1","mountId":"m-1","runtimeMode":"live",
      "execution":{"accountKey":"id:1","mountId":"m-1","interval":"1h"}})"));
  const Value manifest = parseJson(R"({"execution":{"accountKey":"id:9","mountId":"m-9","marketType":"futures"},
      "runtimeMode":"live"})");
  const Value bundle =
      parseJson(R"({"metadata":{"accountKey":"id:2","mountId":"m-2","execution":{"accountKey":"id:2"}}})");

  // Three forms of input, because the account and mount keys must be removed on each path,
  // including those where no manifest is merged.
  const Value payloads[] = {
      Value::object({{"manifest", manifest}, {"blueprint", d}, {"runtimeBundle", bundle}}),
      Value::object({{"blueprint", d}}),  // no manifest
      d,                                  // a bare document
  };
  for (const Value& payload : payloads) {
    const Value md = decode(text(payload))->metadata();
    // Searching the written text finds the keys at any depth, including inside "execution" and the
    // runtime bundle.
    const QByteArray all = json::write(md);
    EXPECT_FALSE(all.contains("accountKey")) << all.toStdString();
    EXPECT_FALSE(all.contains("mountId")) << all.toStdString();
    // Guards against removing too much: the run mode next to the removed keys has to survive.
    EXPECT_EQ(md.value("runtimeMode"), Value("live"));
  }
  const Value md = decode(text(payloads[0]))->metadata();
  // The manifest's execution replaces the document's as a whole instead of merging with it, so the
  // document's "interval" of "1h" is gone.
  EXPECT_EQ(json::write(md.value("execution")), R"({"marketType":"futures"})");
  EXPECT_EQ(md.value("marketType"), Value("futures"));
  // Stripping reaches nested objects of the bundle and leaves "execution" behind as an empty
  // object.
  EXPECT_EQ(json::write(md.value("runtimeBundle")), R"({"metadata":{"execution":{}}})");
}

// Bytes that deflate barely shrinks, the same on every run.
QByteArray incompressible(qsizetype size) {
  QByteArray out(size, Qt::Uninitialized);
  // The seed must not be zero: shifts and XORs of zero give zero, and the output would be all zero
  // bytes, which compress very well.
  quint32 x = 2463534242u;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

// Sets the uncompressed size that the central directory declares for the
// entry at `index`, leaving its content as it is.
void declareSize(QByteArray& zip, int index, quint32 size) {
  const QByteArray record("PK\x01\x02", 4);
  qsizetype at = zip.indexOf(record);
  // Steps past the four signature bytes to find the next record. The check on "at" stops the loop
  // after a failed search; otherwise -1 + 4 would restart it at offset 3, near the front of the
  // archive.
  for (int i = 0; i < index && at >= 0; ++i) at = zip.indexOf(record, at + 4);
  // A fatal assertion returns from this helper alone, which is why the helper returns void; the
  // calling test carries on.
  ASSERT_GE(at, 0);
  // The uncompressed size is a little-endian field 24 bytes into a central directory record. The
  // local header is not touched, so the two can disagree.
  qToLittleEndian<quint32>(size, reinterpret_cast<uchar*>(zip.data()) + at + 24);
}

TEST_F(BlueprintFileCodecReadTest, ZipContentsAreCappedBeforeAnyEntryIsInflated) {
  // First in every refused package: an entry that fails the read as soon as
  // it is inflated and parsed, so a refusal shows nothing was read before.
  const std::pair<QString, QByteArray> notJson = {"notes.txt", "plain text"};
  const QByteArray manifest = text(Value::map());
  const QByteArray blueprint = text(doc());
  // The bytes of the three entries present in every refused package. With a cap of fixed + 2, an
  // extra entry of 3 bytes is over by exactly one.
  const qint64 fixed = notJson.second.size() + manifest.size() + blueprint.size();
  const QByteArray zeros2k = "[" + QByteArray("0,").repeated(1023) + "0]";
  test::ZipEntries smallZeros;
  // Sixteen entries of 4 KiB zeros, 64 KiB in total. The same set is refused under an archive
  // ratio of 10 and accepted under the default limits.
  for (int i = 0; i < 16; ++i) smallZeros.push_back({QStringLiteral("assets/z%1").arg(i), QByteArray(4 << 10, '\0')});
  struct Case {
    const char* what;
    Codec::Limits limits;
    test::ZipEntries extra;
    QString error;
  };
  // Each row breaks one limit. In "entries", three fixed entries and two assets make 5 against a
  // cap of 4. In "entry ratio", the noise stays near 64 KiB when compressed, so the archive as a
  // whole is around 2 to 1 and just the zeros entry can be the cause.
  const Case cases[] = {
      {"entries", {.maxEntries = 4}, {{"assets/a", "1"}, {"assets/b", "2"}}, Codec::kTooManyEntriesMessage},
      {"total", {.maxTotalBytes = fixed + 2}, {{"assets/a", "123"}}, Codec::kTooLargeMessage},
      {"asset", {.maxAssetBytes = 10}, {{"assets/a", QByteArray(11, 'x')}}, Codec::kAssetTooLargeMessage},
      // Every entry outside the assets counts, whatever its name.
      {"json", {.maxJsonBytes = fixed + 2}, {{"pkg/other.json", "{}\n"}}, Codec::kJsonTooLargeMessage},
      // Random bytes keep the whole archive's ratio low.
      {"entry ratio",
       {},
       {{"assets/noise", incompressible(64 << 10)}, {"assets/zeros", QByteArray(64 << 10, '\0')}},
       Codec::kCompressionRatioMessage},
      // Each entry is at the floor, free on its own; together they pass the
      // archive's ratio.
      {"archive ratio", {.maxArchiveRatio = 10}, smallZeros, Codec::kCompressionRatioMessage},
  };
  for (const Case& c : cases) {
    test::ZipEntries entries = {notJson, {"manifest.json", manifest}, {"blueprint.json", blueprint}};
    entries.insert(entries.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(formatError(zipOf(entries), c.limits), c.error) << c.what;
  }

  // The limits are inclusive: two fixed entries and two assets make exactly 4, and an 11-byte
  // asset meets its cap of 11.
  const Case within[] = {
      {"at the caps",
       {.maxEntries = 4, .maxAssetBytes = 11},
       {{"assets/a", QByteArray(11, 'x')}, {"assets/b", "2"}},
       {}},
      {"tiny entries may have any ratio",
       {},
       {{"pkg/zeros.json", zeros2k}, {"assets/zeros", QByteArray(2048, '\0')}},
       {}},
      {"at the floor, within the archive's ratio", {}, smallZeros, {}},
  };
  for (const Case& c : within) {
    // notes.txt is left out here, because these packages are really read and it would fail them.
    test::ZipEntries entries = {{"manifest.json", manifest}, {"blueprint.json", blueprint}};
    entries.insert(entries.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(formatError(zipOf(entries), c.limits), "") << c.what;
  }
}

TEST_F(BlueprintFileCodecReadTest, DeclaredSizesAreCheckedFirstAndHeldWhileReading) {
  // The order fixes the indexes used with declareSize(): the assets a to e are entries 2 to 6.
  const auto package = [](const QByteArray& first) {
    return zipOf({{"notes.txt", first},
                  {"blueprint.json", text(doc())},
                  {"assets/a", "a"},
                  {"assets/b", "b"},
                  {"assets/c", "c"},
                  {"assets/d", "d"},
                  {"assets/e", QByteArray(8000, 'x')}});
  };
  // Five assets of 60 MiB, each under the asset cap, pass the total of
  // 256 MiB together: refused at once (the text entry before them is not
  // read), not after 240 MiB are inflated.
  QByteArray large = package("plain text");
  for (int i = 2; i < 7; ++i) declareSize(large, i, 60u << 20);
  EXPECT_EQ(formatError(large), Codec::kTooLargeMessage);

  // A directory that declares less than an entry holds: inflating stops
  // one byte past the declared size.
  QByteArray lying = package("{}");
  // Entry 6 is assets/e with 8000 real bytes. Declared as 100, it passes the checks made on
  // declared sizes and is caught at byte 101 while inflating.
  declareSize(lying, 6, 100);
  const QString error = formatError(lying);
  EXPECT_TRUE(error.startsWith("zip: assets/e") && error.contains("longer than declared")) << error.toStdString();
}

TEST_F(BlueprintFileCodecReadTest, SingleJsonFileHasTheJsonCap) {
  const qsizetype cap = Codec::Limits{}.maxJsonBytes;
  // The two braces and cap - 2 spaces make a file of exactly the cap. It is parsed and fails only
  // for lacking a blueprint, so the cap itself is allowed.
  QByteArray bytes = "{" + QByteArray(cap - 2, ' ') + "}";
  EXPECT_EQ(formatError(bytes), Codec::kMissingBlueprintMessage);
  // One more space inside the braces keeps the JSON valid, so size is the sole difference between
  // the two results.
  bytes.insert(1, ' ');
  EXPECT_EQ(formatError(bytes), Codec::kJsonTooLargeMessage);
}

}  // namespace
}  // namespace kw
