/*
 * Checks that the built-in templates are packed into archives that are identical on every build,
 * verify, and read back as the library's documents. The fixture builds the packages from the node
 * catalog. The tests then look at them on three levels: the raw zip headers for the stored times,
 * the unpacked JSON entries for the document and its manifest, and the file codec for a full
 * import. Fixed ids and times take the place of the clock, so expected values are derived from the
 * package time constant and the position in the list. The last test changes one number to show
 * that the digest covers the document.
 */
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "blueprint_core/services/blueprint_format_error.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "blueprint_core/services/templates/blueprint_template_packager.h"
#include "foundation/scheduler.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "blueprint_core/services/package_test_support.h"
#include "blueprint_core/services/templates/template_test_support.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace kw {
namespace {

using Packager = BlueprintTemplatePackager;
using Package = BlueprintTemplatePackager::Package;

// Serialised node by node, so the built and the imported document can be compared without their
// ids and metadata.
Value jsonOfNodes(const BlueprintDocument& d) {
  Value out = Value::list();
  for (const BlueprintNodePtr& n : d.nodes()) out.append(n->toJson());
  return out;
}

Value jsonOfConnections(const BlueprintDocument& d) {
  Value out = Value::list();
  for (const BlueprintConnection& c : d.connections()) out.append(c.toJson());
  return out;
}

// Reads byte-wise from any offset, aligned or not, and on a host of either byte order. The offset
// is not checked, so two bytes must be present there; the 32-bit reader below needs four.
quint16 u16At(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}
quint32 u32At(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}

// (DOS time, DOS date) of every central directory entry and of the local
// header it points to.
std::vector<std::pair<quint16, quint16>> entryTimes(const QByteArray& zip) {
  // The end record stands at the end of the archive, hence the search from the back. It holds the
  // entry count at offset 10 and the start of the central directory at offset 16.
  const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
  EXPECT_GE(end, 0);
  std::vector<std::pair<quint16, quint16>> out;
  qsizetype at = u32At(zip, end + 16);
  for (quint16 i = 0, n = u16At(zip, end + 10); i < n; ++i) {
    // Checks the signature at each step, so a wrong jump from the entry before shows up here and
    // not as a strange time.
    EXPECT_EQ(u32At(zip, at), 0x02014b50u);
    out.emplace_back(u16At(zip, at + 12), u16At(zip, at + 14));
    // Offset 42 holds the position of the local header, which stores time and date a second time,
    // two bytes earlier than in the central entry (10 and 12 instead of 12 and 14).
    const qsizetype local = u32At(zip, at + 42);
    EXPECT_EQ(u32At(zip, local), 0x04034b50u);
    out.emplace_back(u16At(zip, local + 10), u16At(zip, local + 12));
    // An entry is 46 fixed bytes followed by name, extra field and comment, whose lengths are
    // added. With a name of 13 bytes and nothing else, the next entry starts 59 bytes on.
    at += 46 + u16At(zip, at + 28) + u16At(zip, at + 30) + u16At(zip, at + 32);
  }
  return out;
}

class BlueprintTemplatePackagerTest : public test::CatalogLocaleTest {
 protected:
  std::vector<Package> build() { return Packager::buildPackages(BlueprintNodeCatalog::instance()); }
};

TEST_F(BlueprintTemplatePackagerTest, PackagesTheFiveTemplatesUnderTheirShippedNames) {
  const std::vector<Package> packages = build();
  ASSERT_EQ(packages.size(), 5u);
  const std::pair<const char*, const char*> expected[] = {
      {"tpl_demo_grid_trading", "Grid Trading.kbpz"},
      {"tpl_simple_trend_trading", "Trend Trading.kbpz"},
      {"tpl_demo_martingale", "Martingale Trading.kbpz"},
      {"tpl_range_oscillation_trading", "Range Strategy.kbpz"},
      {"tpl_breakout_trading", "Breakout Strategy.kbpz"},
  };
  // The position counts as well: the packages come in library order, and the lookup by id must
  // give the same file name as the package itself.
  for (size_t i = 0; i < packages.size(); ++i) {
    EXPECT_EQ(packages[i].templateId, expected[i].first);
    EXPECT_EQ(packages[i].fileName, expected[i].second);
    EXPECT_EQ(Packager::fileNameOf(packages[i].templateId), expected[i].second);
  }
  // An id without a package gives an empty file name and a null document, not an error.
  EXPECT_EQ(Packager::fileNameOf("blank"), "");
  EXPECT_TRUE(Packager::packagedDocument("blank") == nullptr);
}

// The bytes depend on nothing but the sources: not on the clock, not on
// the builds made before in the process.
TEST_F(BlueprintTemplatePackagerTest, PackagesAreTheSameBytesWhateverTheClockAndEarlierBuilds) {
  std::vector<Package> first;
  {
    ScopedManualTime time(1'600'000'000'000);
    first = build();
    // The clock of the caller is back in place afterwards.
    EXPECT_EQ(clock().nowMs(), 1'600'000'000'000);
  }
  {
    ScopedManualTime time(9'500'000'000'000);
    // These builds move the library's last build time forward. If the packager took its ids from
    // there, the second set of bytes would differ from the first.
    for (int i = 0; i < 3; ++i) test::buildTemplate("tpl_demo_grid_trading");
    const std::vector<Package> second = build();
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i].bytes, first[i].bytes) << i;
  }
  for (const Package& p : first) {
    for (const auto& [time, date] : entryTimes(p.bytes)) {
      // The DOS date 0x21 is 1 * 32 + 1: month 1, day 1, and year 0 counted from 1980.
      EXPECT_EQ(time, 0) << p.fileName.toStdString();
      EXPECT_EQ(date, 0x21) << p.fileName.toStdString();  // 1980-01-01
    }
  }
}

TEST_F(BlueprintTemplatePackagerTest, EachPackageVerifiesAndImportsBackToTheLibraryDocument) {
  const std::vector<Package> packages = build();
  for (size_t i = 0; i < packages.size(); ++i) {
    const Package& p = packages[i];
    const std::string where = p.fileName.toStdString();
    // The first package gets the constant itself and each further one a millisecond more, so that
    // the ids differ within the set.
    const qint64 ms = Packager::kPackageTimeMs + static_cast<qint64>(i);
    const BlueprintDocumentPtr library = test::buildTemplate(p.templateId.toUtf8().constData());

    // The archive holds the library's document as it stands, with the
    // package's fixed id and time, and a signed manifest.
    test::ZipEntries entries = test::entriesOf(p.bytes);
    // The order is fixed too: the manifest comes first, and the entries are read by index below.
    ASSERT_EQ(entries.size(), 2u) << where;
    EXPECT_EQ(entries[0].first, "manifest.json");
    EXPECT_EQ(entries[1].first, "blueprint.json");
    const Value blueprint = test::parseJson(entries[1].second);
    // The library document has an id from the running clock, so id and time are replaced before
    // the two are compared as a whole.
    EXPECT_EQ(blueprint, library->copyWith({.id = QStringLiteral("bp_%1").arg(ms), .updatedAtMs = ms})->toJson())
        << where;
    const Value manifest = test::parseJson(entries[0].second);
    EXPECT_EQ(manifest.value("packageType"), Value("source"));
    EXPECT_EQ(manifest.value("exportedAtMs"), Value(ms));
    EXPECT_EQ(manifest.value("signedAtMs"), Value(ms));
    EXPECT_EQ(manifest.value("signature").value("algorithm"), Value("sha256"));

    // Reading verifies the digest.
    const BlueprintDocumentPtr imported = BlueprintFileCodecService::decodeDocumentBytes(p.bytes);
    EXPECT_EQ(imported->id(), QStringLiteral("bp_%1").arg(ms)) << where;
    EXPECT_EQ(imported->updatedAtMs(), ms) << where;
    EXPECT_EQ(imported->name(), library->name());
    EXPECT_EQ(imported->version(), library->version());
    EXPECT_EQ(jsonOfNodes(*imported), jsonOfNodes(*library)) << where;
    EXPECT_EQ(jsonOfConnections(*imported), jsonOfConnections(*library)) << where;
    // Reading a package takes "execution" and the parameter entries from
    // its manifest; every other key of the library's metadata is as built.
    for (const auto& [key, v] : library->metadata().asMap()) {
      if (key == "execution" || key == "customParameters" || key == "parameterSchema") continue;
      EXPECT_EQ(imported->metadata().value(key), v) << where << ": " << key.toStdString();
    }
    // Four keys only: the fees, capital and slippage in the library's own "execution" do not come
    // back from the manifest.
    EXPECT_EQ(imported->metadata().value("execution"),
              Value::object({{"marketType", "futures"}, {"contractMode", "USDT"}, {"mode", "USDT"}, {"interval", "15m"}}));
    const Value libraryEntries = library->metadata().value("customParameters");
    const Value importedEntries = imported->metadata().value("customParameters");
    ASSERT_EQ(importedEntries.size(), libraryEntries.size()) << where;
    for (qsizetype k = 0; k < libraryEntries.size(); ++k) {
      // Compares these six fields of each entry, in list order; the other fields are not compared
      // here.
      for (const char* field : {"id", "nodeId", "paramKey", "label", "value", "description"}) {
        EXPECT_EQ(importedEntries.at(k).value(field), libraryEntries.at(k).value(field)) << where << " " << field;
      }
    }
  }
}

TEST_F(BlueprintTemplatePackagerTest, AChangedDocumentFailsTheDigest) {
  const std::vector<Package> packages = build();
  test::ZipEntries entries = test::entriesOf(packages.front().bytes);
  // Points into the entries, so the edit below changes what is zipped again. The manifest keeps
  // the digest of the unchanged document.
  QByteArray* blueprint = test::entryNamed(entries, "blueprint.json");
  ASSERT_TRUE(blueprint);
  blueprint->replace("\"minQty\": 1e-7", "\"minQty\": 1e-6");
  // The replacement does nothing if the text is not found, for instance after a change of JSON
  // spacing. This makes sure that there is a changed document to reject.
  ASSERT_NE(*blueprint, test::entriesOf(packages.front().bytes)[1].second);
  try {
    BlueprintFileCodecService::decodeDocumentBytes(test::zipOf(entries));
    // Reached only if decoding did not throw. GoogleTest records this failure without an
    // exception, so the handler below doesn't hide it.
    ADD_FAILURE() << "a changed package was read";
  } catch (const BlueprintFormatError& e) {
    EXPECT_EQ(e.text(), BlueprintFileCodecService::kSignatureMismatchMessage);
  }
}

}  // namespace
}  // namespace kw
