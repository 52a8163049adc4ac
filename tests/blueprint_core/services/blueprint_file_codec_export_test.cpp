#include "blueprint_core/models/blueprint_graph_json.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_runtime_bundle.h"
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "blueprint_core/services/blueprint_format_error.h"
#include "blueprint_core/services/blueprint_state_error.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "blueprint_core/services/package_test_support.h"
#include "support/await_sync.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kw {
namespace {

using Codec = BlueprintFileCodecService;
using test::awaitSync;
using test::parseJson;

// The length is given because the data holds a zero byte: built from the literal alone, the array
// would stop after the first four bytes.
const QByteArray kLogo("\x89PNG\x00\x01", 6);

// Three nodes, two wires, an account binding, a project parameter, a canvas
// group and one asset.
BlueprintDocumentPtr sourceDocument(const char* extraMetadata = "{}") {
  // The account and mount ids appear both at the top level and inside execution, so an export has
  // to drop them in both places. The custom parameter's value 34 differs from the ema node's own
  // period of 21, which shows which of the two a result came from.
  Value md = parseJson(R"({"author":"Ann","description":"Cross","projectMarketScope":"futures",
      "runtimeMode":"paper","symbol":"BTCUSDT","accountKey":"id:7","mountId":"m-1",
      "execution":{"accountKey":"id:7","mountId":"m-1","marketType":"futures","mode":"USDT","interval":"1h"},
      "customParameters":[{"nodeId":"ema","paramKey":"period","label":"EMA length","value":34}],
      "canvasGroups":[{"id":"g1","title":"Entry"}]})");
  md.insert("assets", Value::object({{"Img/Logo.png", QString::fromLatin1(kLogo.toBase64())}}));
  const Value extra = parseJson(extraMetadata);
  // Extra keys replace whole top-level values and are not merged into them: passing
  // customParameters, for example, discards the list above.
  for (const auto& [key, v] : extra.asMap()) md.insert(key, v);
  return BlueprintDocument::create({
      .id = "bp-7",
      .name = "My/Strategy: 2",
      .version = "1.2.0",
      .updatedAtMs = 1'690'000'000'000,
      .nodes = {BlueprintNodeInstance::create("bar", "event.on_bar", {10, 20}, "start"),
                BlueprintNodeInstance::create("ema", "indicator.ema", {30, 40}, {}, Value::object({{"period", 21}})),
                BlueprintNodeInstance::create("sma", "indicator.sma", {50, 60}, {},
                                              Value::object({{"period", 20}, {"weight", 2.0}}))},
      .connections = {{"w-1", "bar", "out", "ema", "series", BlueprintFlowKind::data},
                      {"w-2", "ema", "value", "sma", "series", BlueprintFlowKind::data}},
      .metadata = md,
  });
}

// What the compiler stand-in hands back for a protected export.
CompiledBlueprint planOf(const BlueprintDocumentPtr& document) {
  // Built by hand from the document, so its node ids are still the original ones such as "ema".
  // The neutral ids the tests look for, such as n_2, appear only in the exported package.
  CompiledBlueprint plan;
  plan.document = document;
  plan.entryGraphId = "graph_main";
  plan.graphs = {{"graph_main", document->name(), BlueprintGraphKind::main, {"ema", "sma"}, Value::map()}};
  plan.dataTopoOrder = {"ema", "sma"};
  plan.eventSubscriptions = Value::object({{"bar", Value(ValueList{"ema"})}});
  plan.exposedParameters = {{"ema", "EMA", "period", "EMA length", 34, "indicator.ema", "integer", 34, "", {}, 2, 500}};
  return plan;
}

// The keys the reader sets from the manifest and the package.
const char* const kReaderKeys[] = {"author",
                                   "description",
                                   "template",
                                   "runtimeMode",
                                   "projectMarketScope",
                                   "visibility",
                                   "packageType",
                                   "sourceAvailable",
                                   "protectedMessage",
                                   "execution",
                                   "accountKey",
                                   "marketType",
                                   "contractMode",
                                   "mode",
                                   "interval",
                                   "customParameters",
                                   "parameterSchema",
                                   "assets",
                                   "runtimeBundle",
                                   "mountId"};

// Removes these keys from a deep copy, leaving the document's own metadata intact. Applied to both
// sides of a comparison, it leaves the keys that must survive unchanged, such as symbol and
// canvasGroups.
Value withoutReaderKeys(const Value& metadata) {
  Value out = metadata.deepCopy();
  for (const char* key : kReaderKeys) out.remove(key);
  return out;
}

class BlueprintFileCodecExportTest : public test::CatalogLocaleTest {
 protected:
  // The base class is set up first. A failed ASSERT here keeps the test body from running without
  // a usable directory.
  void SetUp() override {
    CatalogLocaleTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
  }

  QString pathIn(const QString& name) const { return dir_.filePath(name); }

  // Plays a user who picks the given path in the save dialog. The result is the path actually
  // written, which can differ from the chosen one because the codec normalizes it; it is empty
  // when the dialog is cancelled.
  std::optional<QString> exportTo(const QString& chosen, const BlueprintDocumentPtr& document) {
    dialogs_->savePath = chosen;
    return awaitSync(codec_.exportToFile(document));
  }

  BlueprintDocumentPtr importFrom(const QString& path) {
    dialogs_->openPath = path;
    return awaitSync(codec_.importFromFile());
  }

  QByteArray exportBytes(const BlueprintDocumentPtr& document, Codec::Container container = Codec::Container::zip) {
    return codec_.encodeDocumentBytes(document, container);
  }

  static QByteArray fileBytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
  }

  // Also keeps the archive's entries in entries_, so the entry found stays alive while it is
  // parsed and a test can look at the other parts afterwards. Each call replaces the entries of
  // the one before.
  Value manifestOf(const QByteArray& zip) {
    return parseJson(*test::entryNamed(entries_ = test::entriesOf(zip), "manifest.json"));
  }

  ScopedManualTime time_{1'700'000'000'000};
  QTemporaryDir dir_;
  std::shared_ptr<test::FixedPathDialogs> dialogs_ = std::make_shared<test::FixedPathDialogs>();
  std::shared_ptr<test::FixedPlanCompiler> compiler_ = std::make_shared<test::FixedPlanCompiler>();
  // Must stay below dialogs_ and compiler_: members are initialized in declaration order, and this
  // initializer uses both.
  Codec codec_{BlueprintNodeCatalog::instance(), compiler_, dialogs_};
  test::ZipEntries entries_;
};

TEST_F(BlueprintFileCodecExportTest, SourcePackageRoundTripsThroughBothContainers) {
  const BlueprintDocumentPtr source = sourceDocument();
  // The first name has no extension and so becomes a .kbpz zip; the second selects the JSON
  // container.
  for (const char* chosen : {"cross", "cross.json"}) {
    const std::optional<QString> path = exportTo(pathIn(chosen), source);
    ASSERT_TRUE(path) << chosen;
    const QByteArray written = fileBytes(*path);
    // A zip archive that has entries starts with these four bytes. The comparison works both ways:
    // the zip must have them and the JSON file must not.
    EXPECT_EQ(written.startsWith("PK\x03\x04"), !path->endsWith(".json")) << chosen;
    // No trace of the account or the mount in any part.
    EXPECT_FALSE(written.contains("id:7")) << chosen;
    EXPECT_FALSE(written.contains("m-1")) << chosen;

    const BlueprintDocumentPtr back = importFrom(*path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id(), source->id());
    EXPECT_EQ(back->name(), source->name());
    EXPECT_EQ(back->version(), source->version());
    EXPECT_EQ(back->updatedAtMs(), source->updatedAtMs());
    // Comparing the written JSON checks the nodes with their parameters in one step, and their
    // order as well.
    EXPECT_EQ(json::write(bpjson::nodesToJson(back->nodes())), json::write(bpjson::nodesToJson(source->nodes())));
    EXPECT_EQ(json::write(bpjson::connectionsToJson(back->connections())),
              json::write(bpjson::connectionsToJson(source->connections())));
    EXPECT_EQ(withoutReaderKeys(back->metadata()), withoutReaderKeys(source->metadata()));

    const Value& md = back->metadata();
    EXPECT_EQ(md.value("assets"), source->metadata().value("assets"));
    EXPECT_EQ(md.value("author"), Value("Ann"));
    EXPECT_EQ(md.value("projectMarketScope"), Value("futures"));
    EXPECT_EQ(md.value("visibility"), Value("public"));
    EXPECT_EQ(md.value("sourceAvailable"), Value(true));
    // The source sets only mode, yet the result carries USDT under both contractMode and mode. The
    // text comparison fixes the order of the keys too.
    EXPECT_EQ(json::write(md.value("execution")),
              R"({"marketType":"futures","contractMode":"USDT","mode":"USDT","interval":"1h"})");
    EXPECT_FALSE(md.contains("accountKey"));
    EXPECT_FALSE(md.contains("mountId"));
    const Value parameter = md.value("customParameters").at(0);
    EXPECT_EQ(parameter.value("nodeId"), Value("ema"));
    // 34 is the custom parameter's own value; the ema node's period, 21, has not replaced it.
    EXPECT_EQ(parameter.value("value"), Value(34));
    EXPECT_EQ(parameter.value("label"), Value("EMA length"));
  }
}

TEST_F(BlueprintFileCodecExportTest, ProtectedPackageReadsBackAsItsPreviewAndTheSamePlan) {
  const BlueprintDocumentPtr source = sourceDocument(R"({"visibility":"protected"})");
  compiler_->plan = planOf(source);
  BlueprintRuntimeBundle exported = BlueprintRuntimeBundle::fromCompiled(*compiler_->plan);
  // The account binding is left out of the package.
  exported.metadata.remove("accountKey");
  exported.metadata.remove("mountId");
  // member() gives a reference, so the two removals below change the bundle's metadata itself and
  // not a copy.
  Value& execution = exported.metadata.member("execution");
  execution.remove("accountKey");
  execution.remove("mountId");

  for (const char* chosen : {"closed.kbpz", "closed.json"}) {
    const std::optional<QString> path = exportTo(pathIn(chosen), source);
    ASSERT_TRUE(path) << chosen;
    const QByteArray written = fileBytes(*path);
    EXPECT_FALSE(written.contains("id:7")) << chosen;
    EXPECT_FALSE(written.contains("m-1")) << chosen;

    const BlueprintDocumentPtr preview = importFrom(*path);
    // A protected package gives away no graph: the nodes and wires are empty, and what can be run
    // travels in the runtimeBundle metadata instead.
    EXPECT_TRUE(preview->nodes().empty());
    EXPECT_TRUE(preview->connections().empty());
    const Value& md = preview->metadata();
    EXPECT_EQ(md.value("visibility"), Value("protected"));
    EXPECT_EQ(md.value("packageType"), Value("runtime"));
    EXPECT_EQ(md.value("sourceAvailable"), Value(false));
    EXPECT_FALSE(md.contains("canvasGroups"));
    ASSERT_TRUE(md.value("runtimeBundle").isMap());

    const BlueprintRuntimeBundle bundle = BlueprintRuntimeBundle::fromJson(md.value("runtimeBundle"));
    // Both sides go through toCompiledBlueprint(), so the plans are compared with the same neutral
    // ids.
    EXPECT_EQ(json::write(bundle.toCompiledBlueprint().toJson()), json::write(exported.toCompiledBlueprint().toJson()));
    // The parameter entries name the bundle's neutral ids and override the
    // right node.
    const ValueList& entries = md.get("customParameters").asList();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].value("nodeId"), Value("n_2"));
    const CompiledBlueprint overridden = bundle.toCompiledBlueprint(entries);
    EXPECT_EQ(json::write(overridden.toJson()), json::write(exported.toCompiledBlueprint(entries).toJson()));
    // Index 1 is ema, known as n_2 in the bundle. Its period was 21 in the source document, and
    // the entry sets it to 34.
    EXPECT_EQ(overridden.document->nodes()[1]->params().value("period"), Value(34));
  }
  // One compilation for each of the two exports; the imports in between add none.
  EXPECT_EQ(compiler_->calls, 2);
}

TEST_F(BlueprintFileCodecExportTest, ProtectedZipHoldsPreviewBundleAndNeutralIds) {
  compiler_->plan = planOf(sourceDocument());
  // manifestOf() has to run before entries_ is read below, since it is what fills them.
  const Value manifest = manifestOf(exportBytes(sourceDocument(R"({"visibility":"protected"})")));
  QStringList names;
  for (const auto& [name, data] : entries_) names << name;
  EXPECT_EQ(names,
            QStringList({"manifest.json", "blueprint.preview.json", "runtime.bundle.json", "assets/Img/Logo.png"}));

  EXPECT_EQ(manifest.value("visibility"), Value("protected"));
  EXPECT_EQ(manifest.value("packageType"), Value("runtime"));
  EXPECT_EQ(manifest.value("sourceAvailable"), Value(false));
  const Value entry = manifest.value("parameterSchema").at(0);
  // The id joins node and parameter as "node::param". ema is second in the document, so it becomes
  // n_2 here and in the mapping.
  EXPECT_EQ(entry.value("id"), Value("n_2::period"));
  EXPECT_EQ(json::write(entry.value("mapping")),
            R"({"nodeId":"n_2","nodeSchemaId":"indicator.ema","nodeName":"EMA","paramKey":"period"})");

  const Value bundle = parseJson(*test::entryNamed(entries_, "runtime.bundle.json"));
  EXPECT_EQ(bundle.value("nodes").at(0).value("id"), Value("n_1"));
  const Value preview = parseJson(*test::entryNamed(entries_, "blueprint.preview.json"));
  // The lists must be present and empty; a preview that left the keys out would not match.
  EXPECT_EQ(preview.value("nodes"), Value::list());
  EXPECT_EQ(preview.value("connections"), Value::list());
  EXPECT_EQ(preview.value("metadata").value("customParameters"), manifest.value("parameterSchema"));
  EXPECT_FALSE(preview.value("metadata").contains("canvasGroups"));
}

TEST_F(BlueprintFileCodecExportTest, ImportedProtectedBlueprintIsExportedAgainWithoutCompiling) {
  compiler_->plan = planOf(sourceDocument());
  const QByteArray first = exportBytes(sourceDocument(R"({"visibility":"protected"})"));
  const BlueprintDocumentPtr imported = Codec::decodeDocumentBytes(first);
  compiler_->plan.reset();  // compiling now would fail
  const int callsBefore = compiler_->calls;

  const QByteArray second = exportBytes(imported);
  EXPECT_EQ(compiler_->calls, callsBefore);
  test::ZipEntries before = test::entriesOf(first);
  test::ZipEntries after = test::entriesOf(second);
  // The bundle must be the same byte for byte, so exporting again neither renumbers the nodes nor
  // reformats the text.
  EXPECT_EQ(*test::entryNamed(after, "runtime.bundle.json"), *test::entryNamed(before, "runtime.bundle.json"));
  EXPECT_TRUE(Codec::decodeDocumentBytes(second)->metadata().value("runtimeBundle").isMap());
}

TEST_F(BlueprintFileCodecExportTest, ProtectedExportThatDoesNotCompileWritesNothing) {
  const QString path = pathIn("closed.kbpz");
  {
    // The inner scope closes the file, which flushes "old" to disk, before the export is given the
    // same path.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  try {
    exportTo(path, sourceDocument(R"({"visibility":"protected"})"));
    ADD_FAILURE() << "exported";
  } catch (const BlueprintStateError& e) {
    EXPECT_EQ(e.text(), Codec::kMustCompileMessage);
  }
  EXPECT_EQ(fileBytes(path), "old");
  // The old file is the only one in the directory, so the refused export left no temporary file
  // beside it either.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList({"closed.kbpz"}));
}

TEST_F(BlueprintFileCodecExportTest, BundleMetadataThatCannotBeReadFailsTheExport) {
  // nodes is a map here where a bundle holds a list. The document sets no visibility, and the
  // unreadable bundle still stops the export instead of being skipped.
  EXPECT_THROW(exportBytes(sourceDocument(R"({"runtimeBundle":{"nodes":{}}})")), Error);
}

TEST_F(BlueprintFileCodecExportTest, TamperedZipFailsTheSignatureCheck) {
  const QByteArray zip = exportBytes(sourceDocument());
  struct Case {
    const char* what;
    std::function<void(test::ZipEntries&)> change;
    QString error;  // empty: still accepted
  };
  // Edits one JSON entry in place: data points into entries, so assigning through it changes the
  // archive that is zipped later. The "indentation" case shows that a mere change of layout is
  // accepted, so a mismatch after such an edit comes from the changed value.
  const auto editJson = [](test::ZipEntries& entries, const char* name, const std::function<void(Value&)>& edit) {
    QByteArray* data = test::entryNamed(entries, name);
    Value v = parseJson(*data);
    edit(v);
    *data = json::write(v, {.indent = 2});
  };
  const Case cases[] = {
      {"asset byte", [](test::ZipEntries& e) { (*test::entryNamed(e, "assets/Img/Logo.png"))[0] = 'X'; },
       Codec::kSignatureMismatchMessage},
      {"document value",
       [&](test::ZipEntries& e) {
         // Element 1 is the ema node; its period goes from 21 to 22, a change that leaves the
         // document valid and only breaks the signature.
         editJson(e, "blueprint.json", [](Value& v) { v.member("nodes").element(1).member("params").insert("period", 22); });
       },
       Codec::kSignatureMismatchMessage},
      {"signedAtMs",
       [&](test::ZipEntries& e) { editJson(e, "manifest.json", [](Value& v) { v.insert("signedAtMs", 1); }); },
       Codec::kSignatureMismatchMessage},
      {"signature's own keys",
       [&](test::ZipEntries& e) {
         // Extra keys inside the signature object are not covered by the signature, while
         // signedAtMs, which sits beside it in the manifest, is.
         editJson(e, "manifest.json", [](Value& v) { v.member("signature").insert("by", "someone"); });
       },
       {}},
      {"indentation",
       [](test::ZipEntries& e) {
         for (auto& [name, data] : e) {
           if (name.endsWith(".json")) data = json::write(parseJson(data));
         }
       },
       {}},
  };
  for (const Case& c : cases) {
    // Every case starts from fresh entries, so one case's edit cannot affect the next.
    test::ZipEntries entries = test::entriesOf(zip);
    c.change(entries);
    // Stays empty when decoding succeeds, which is what the cases without an expected error
    // compare against.
    QString error;
    try {
      Codec::decodeDocumentBytes(test::zipOf(entries));
    } catch (const BlueprintFormatError& e) {
      error = e.text();
    }
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST_F(BlueprintFileCodecExportTest, SuggestedFileNames) {
  // Outer blanks are trimmed and each character listed here, such as a slash, colon or asterisk,
  // becomes one underscore, while inner blanks stay: "My/Strategy: 2" gives "My_Strategy_ 2". A
  // name with nothing but blanks falls back to "blueprint".
  const std::pair<const char*, const char*> cases[] = {
      {"My/Strategy: 2", "My_Strategy_ 2"}, {"   ", "blueprint"}, {" a*b?c\"d<e>f|g\\h ", "a_b_c_d_e_f_g_h"}};
  for (const auto& [name, want] : cases) EXPECT_EQ(Codec::suggestedFileName(name), want) << name;

  // An unset path stands for a cancelled dialog. The name was still suggested, but no path comes
  // back and nothing is written.
  dialogs_->savePath.reset();
  EXPECT_FALSE(awaitSync(codec_.exportToFile(sourceDocument())).has_value());
  EXPECT_EQ(dialogs_->suggestedName, "My_Strategy_ 2");
  EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}

TEST_F(BlueprintFileCodecExportTest, ExportPaths) {
  // Outer blanks are trimmed and a repeated extension shrinks to one, whatever its case, while a
  // single one keeps its spelling. Other endings are kept and extended: "x.txt" becomes
  // "x.txt.kbpz". "x.json.kbpz" is left alone because its two extensions differ, and its last one
  // makes it a zip.
  const std::pair<const char*, const char*> cases[] = {
      {"x", "x.kbpz"},           {"x.KBPZ", "x.KBPZ"},   {"x.kbpz.kbpz", "x.kbpz"}, {"x.kbpz.KBPZ.kbpz", "x.kbpz"},
      {"x.json.json", "x.json"}, {" x.Json ", "x.Json"}, {"x.txt", "x.txt.kbpz"},   {"x.json.kbpz", "x.json.kbpz"},
  };
  for (const auto& [chosen, want] : cases) EXPECT_EQ(Codec::normalizeExportPath(chosen), want) << chosen;
  EXPECT_TRUE(Codec::isJsonExportPath("x.JSON"));
  EXPECT_FALSE(Codec::isJsonExportPath("x.json.kbpz"));

  // The same rule applied to a real export: the returned path is the shortened one, and the file
  // there is plain JSON with the blueprint at its top level.
  const std::optional<QString> written = exportTo(pathIn("x.json.json"), sourceDocument());
  EXPECT_EQ(written, pathIn("x.json"));
  EXPECT_TRUE(parseJson(fileBytes(*written)).value("blueprint").isMap());
}

TEST_F(BlueprintFileCodecExportTest, ExistingFileIsReplaced) {
  const QString path = pathIn("x.kbpz");
  ASSERT_TRUE(exportTo(path, sourceDocument()));
  ASSERT_TRUE(exportTo(path, sourceDocument(R"({"author":"Bo"})")));
  EXPECT_EQ(importFrom(path)->metadata().value("author"), Value("Bo"));
  // Replacing the file must leave just the one, with no backup or temporary file next to it.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList({"x.kbpz"}));
}

TEST_F(BlueprintFileCodecExportTest, FileFailuresAndCancelsReachTheCaller) {
  // The directory "missing" does not exist, and the export reports that instead of creating it.
  EXPECT_THROW(exportTo(pathIn("missing/x.kbpz"), sourceDocument()), Error);
  EXPECT_THROW(importFrom(pathIn("nothing.kbpz")), Error);
  dialogs_->openPath.reset();
  // Cancelling is no error: the import yields a null document, unlike the missing file above,
  // which throws.
  EXPECT_EQ(awaitSync(codec_.importFromFile()), nullptr);
}

TEST_F(BlueprintFileCodecExportTest, SourceManifestIsPublicWhateverTheVisibilityText) {
  // The match is exact: "Protected" with a capital letter does not count as "protected", so this
  // becomes an ordinary source package.
  const Value manifest = manifestOf(exportBytes(sourceDocument(R"({"visibility":"Protected"})")));
  EXPECT_EQ(manifest.value("visibility"), Value("public"));
  EXPECT_EQ(manifest.value("packageType"), Value("source"));
  EXPECT_EQ(manifest.value("sourceAvailable"), Value(true));
  EXPECT_EQ(manifest.value("format"), Value("zevadov-blueprint-v4"));
  EXPECT_EQ(manifest.value("schemaVersion"), Value(4));
  // This is the time held by time_, not the document's own updatedAtMs.
  EXPECT_EQ(manifest.value("exportedAtMs"), Value(1'700'000'000'000));
  EXPECT_EQ(manifest.value("protectedMessage"), Value(Codec::kDefaultProtectedMessage));
  EXPECT_EQ(manifest.value("runtimeMode"), Value("paper"));
  EXPECT_EQ(manifest.value("template"), Value(""));
  EXPECT_EQ(manifest.value("marketScope"), Value("futures"));
  // The manifest comes first and the document second. A protected package has
  // blueprint.preview.json in this place.
  EXPECT_EQ(test::entriesOf(exportBytes(sourceDocument())).at(1).first, "blueprint.json");
}

TEST_F(BlueprintFileCodecExportTest, JsonExportWithoutAssets) {
  Value md = sourceDocument()->metadata().deepCopy();
  md.remove("assets");
  const BlueprintDocumentPtr document = sourceDocument()->copyWith({.metadata = md});
  const Value out = parseJson(exportBytes(document, Codec::Container::json));
  QStringList keys;
  for (const auto& [key, v] : out.asMap()) keys << key;
  // Without assets the top-level assets key is left out altogether, while the manifest still lists
  // them as an empty array.
  EXPECT_EQ(keys, QStringList({"manifest", "blueprint"}));
  EXPECT_EQ(out.value("manifest").value("assets"), Value::list());
  // The manifest says "zip" in a JSON export too, so this field does not tell how a package was
  // written.
  EXPECT_EQ(out.value("manifest").value("container"), Value("zip"));
}

TEST_F(BlueprintFileCodecExportTest, ParameterSchemaOfASourcePackage) {
  // Of these five entries two remain. The first has a null value and takes its default, 5, and its
  // blank label gives way to the schema's. The second repeats the same node and parameter and is
  // dropped, as are the unknown node and the unknown parameter. The last finds its node through
  // mapping, with the blanks around "sma" trimmed, and having neither value nor default it ends up
  // with 20, the period set on that node.
  const BlueprintDocumentPtr document = sourceDocument(R"({"customParameters":[
      {"nodeId":"ema","paramKey":"period","value":null,"defaultValue":5,"label":"  "},
      {"nodeId":"ema","paramKey":"period","value":99},
      {"nodeId":"ghost","paramKey":"period"},
      {"nodeId":"ema","paramKey":"nope"},
      {"mapping":{"nodeId":" sma ","paramKey":"period"},"value":null,"description":" Slow "}]})");
  const Value schema = manifestOf(exportBytes(document)).value("parameterSchema");
  ASSERT_EQ(schema.size(), 2);
  // The expected labels come from the catalog, so the test does not depend on their wording.
  const BlueprintNodeSchemaPtr sma = BlueprintNodeCatalog::instance().schemaById("indicator.sma");
  const BlueprintParamSchemaPtr period = sma->params.front();
  EXPECT_EQ(schema.at(0).value("value"), Value(5));
  EXPECT_EQ(schema.at(0).value("defaultValue"), Value(5));
  EXPECT_EQ(schema.at(0).value("label").toString(),
            BlueprintNodeCatalog::instance().schemaById("indicator.ema")->params.front()->label);
  const Value want = Value::object({
      {"id", "sma::period"},
      {"nodeId", "sma"},
      {"nodeSchemaId", "indicator.sma"},
      {"nodeName", "SMA"},
      {"paramKey", "period"},
      {"label", period->label},
      {"type", "integer"},
      {"defaultValue", 20},
      {"value", 20},
      {"description", " Slow "},
      {"options", Value::list()},
      {"min", 2},
      {"max", 500},
      {"mapping",
       Value::object(
           {{"nodeId", "sma"}, {"nodeSchemaId", "indicator.sma"}, {"nodeName", "SMA"}, {"paramKey", "period"}})},
  });
  EXPECT_EQ(json::write(schema.at(1)), json::write(want));
}

TEST_F(BlueprintFileCodecExportTest, ExecutionConfigurationLeavesTheAccountOut) {
  struct Case {
    const char* metadata;
    const char* want;
  };
  // A top-level text wins over execution even when it is empty, so "" hides "spot"; null does not
  // count and lets execution supply the value. Results are trimmed. contractMode and mode always
  // carry one shared value: top-level contractMode comes first, then top-level mode, then
  // execution, which is why COIN beats USDT in the last case. All four keys are written even when
  // blank.
  const Case cases[] = {
      {R"({"execution":{"mode":"COIN"}})", R"({"marketType":"","contractMode":"COIN","mode":"COIN","interval":""})"},
      {R"({"accountKey":"","execution":{"accountKey":"id:1","mountId":"m"}})",
       R"({"marketType":"","contractMode":"","mode":"","interval":""})"},
      {R"({"marketType":"","execution":{"marketType":"spot"}})",
       R"({"marketType":"","contractMode":"","mode":"","interval":""})"},
      {R"({"marketType":null,"interval":" 4h ","execution":{"marketType":" spot "}})",
       R"({"marketType":"spot","contractMode":"","mode":"","interval":"4h"})"},
      {R"({"contractMode":"USDT","mode":"COIN"})",
       R"({"marketType":"","contractMode":"USDT","mode":"USDT","interval":""})"},
      {R"({"mode":" COIN ","execution":{"contractMode":"USDT"}})",
       R"({"marketType":"","contractMode":"COIN","mode":"COIN","interval":""})"},
  };
  for (const Case& c : cases) {
    // copyWith() swaps the whole metadata, so none of sourceDocument()'s own execution settings
    // reach the result.
    const BlueprintDocumentPtr document = sourceDocument()->copyWith({.metadata = parseJson(c.metadata)});
    EXPECT_EQ(json::write(manifestOf(exportBytes(document)).value("execution")), c.want) << c.metadata;
  }
}

TEST_F(BlueprintFileCodecExportTest, AssetsFromTheMetadata) {
  // "/x" comes down to the same path as "x", so its B replaces the A but keeps the first position.
  // "a%b" is not base64 and "QQ" lacks its padding, so both are stored as plain text. "..",
  // "a/./b" and the object are left out.
  const BlueprintDocumentPtr document = sourceDocument()->copyWith({.metadata = parseJson(R"({"assets":{
      "x": "QQ==", "pct": "a%b", "..": "QQ==", "list": [65, 66, 300, "x", 1.9, 1e300], "obj": {}, "/x": "Qg==",
      "a/./b": "QQ==", "nopad": "QQ"}})")});
  // Has to exist before the export runs in order to capture the warning about the unsafe path.
  CapturedDiagnostics diagnostics;
  const Value manifest = manifestOf(exportBytes(document));
  EXPECT_EQ(diagnostics.count("unsafe path \"a/./b\""), 1);
  EXPECT_EQ(json::write(manifest.value("assets")), R"(["x","pct","list","nopad"])");
  const test::ZipEntries want = {{"manifest.json", {}},
                                 {"blueprint.json", {}},
                                 {"assets/x", "B"},
                                 {"assets/pct", "a%b"},
                                 {"assets/list", QByteArray("AB,\0\x01\0", 6)},
                                 {"assets/nopad", "QQ"}};
  ASSERT_EQ(entries_.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(entries_[i].first, want[i].first);
    // The first two entries are the manifest and the document, for which only name and position
    // are checked here.
    if (i >= 2) {
      EXPECT_EQ(entries_[i].second, want[i].second) << want[i].first.toStdString();
    }
  }
}

}  // namespace
}  // namespace kw
