// Installing a market package of about 1 MB into a workspace of 100 local
// blueprints, the transfer left out, beside decoding the same bytes alone.
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "foundation/json_writer.h"
#include "services/system/market_package_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

class NoDialogs final : public kw::BlueprintFileDialogs {
 public:
  QCoro::Task<std::optional<QString>> chooseFileToOpen() override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> chooseFileToSave(QString) override { co_return std::nullopt; }
};

// A compiling strategy with an asset of random bytes, so that the ZIP
// package stays near 1 MB.
QByteArray megabytePackage() {
  std::mt19937 random(20260101);
  QByteArray asset(500 * 1024, Qt::Uninitialized);
  for (char& c : asset) c = static_cast<char>(random());
  const kw::BlueprintDocumentPtr strategy = kw::test::largeValidDocument(300, 800);
  kw::BlueprintDocument::Changes changes;
  changes.id = QStringLiteral("bp_market");
  changes.metadata = kw::Value::object({{"assets", kw::Value::object({{"img/cover.bin", QString(asset.toBase64())}})}});
  kw::BlueprintFileCodecService codec(kw::BlueprintNodeCatalog::instance(), std::make_shared<NoDialogs>());
  return codec.encodeDocumentBytes(strategy->copyWith(changes), kw::BlueprintFileCodecService::Container::zip);
}

struct Workspace {
  QTemporaryDir data;
  QString market = data.path() + QStringLiteral("/blueprint/market");
  QByteArray package = megabytePackage();

  Workspace() {
    QDir().mkpath(market);
    const QByteArray local = kw::json::write(kw::test::largeValidDocument(60, 40)->toJson());
    for (int i = 0; i < 100; ++i) {
      const QString id = QStringLiteral("\"local_%1\"").arg(i);
      QFile file(data.path() + QStringLiteral("/blueprint/local_%1.blueprint").arg(i));
      if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(local).replace("\"bp-test\"", id.toUtf8()));
    }
  }
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

void BM_MarketPackageDecodeAlone(benchmark::State& state) {
  const QByteArray& bytes = workspace().package;
  for (auto _ : state) benchmark::DoNotOptimize(kw::BlueprintFileCodecService::decodeDocumentBytes(bytes));
  state.counters["package_kb"] = static_cast<double>(bytes.size()) / 1024;
}
BENCHMARK(BM_MarketPackageDecodeAlone)->Unit(benchmark::kMillisecond);

// An upgrade (range 1) replaces the copy the run before wrote; a fresh
// install (range 0) reads the ids of the 100 local files once and its file
// is removed again outside the timing.
void BM_MarketPackageInstall(benchmark::State& state) {
  Workspace& w = workspace();
  const bool upgrade = state.range(0) == 1;
  const kw::MarketPackageExtension extension{.id = QStringLiteral("e1"), .pid = QStringLiteral("p1")};
  const kw::MarketPackageDownloadInfo info{.title = upgrade ? QStringLiteral("Upgrade") : QStringLiteral("Fresh"),
                                           .version = QStringLiteral("1.0.0")};
  const QString preserve = upgrade ? QStringLiteral("market_p1") : QString();
  qint64 nowUs = 1'700'000'000'000'000;
  for (auto _ : state) {
    auto result = kw::market_package::writeMarketBlueprintWorkspaceFile(
        w.package, upgrade, w.market, info, extension, preserve, ++nowUs, kw::MarketFileOperations::standard());
    if (!result) {
      state.SkipWithError("install failed");
      break;
    }
    if (!upgrade) {
      state.PauseTiming();
      QFile::remove(result->file);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_MarketPackageInstall)->ArgName("upgrade")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
