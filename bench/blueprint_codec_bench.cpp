// Blueprint packages at the compiler's limits (300 nodes, 800 connections):
// documents per second read and written as single JSON files and as ZIP
// archives, and the time of the package digest alone.
#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "blueprint_core/services/blueprint_package_signature.h"
#include "foundation/json_reader.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <random>

namespace {

using kw::BlueprintFileCodecService;
using kw::Value;

// Measures how fast one generated blueprint package is encoded, decoded and digested. A document
// built from a fixed seed goes into a shared fixture, which encodes it once to JSON and once to
// ZIP. The decode runs read those stored bytes, the encode runs start again from the document, and
// the digest run parses the stored JSON before its loop. The codec is constructed with stubs: a
// compiler that returns a default result and dialogs that choose no file.
class NoCompiler final : public kw::BlueprintCompilerService {
 public:
  kw::BlueprintCompileResult compile(const kw::BlueprintDocumentPtr&) override { return {}; }
};

// Both requests finish at once with no file chosen, so no window opens during a run.
class NoDialogs final : public kw::BlueprintFileDialogs {
 public:
  QCoro::Task<std::optional<QString>> chooseFileToOpen() override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> chooseFileToSave(QString) override { co_return std::nullopt; }
};

// Indicators, logic and order nodes with their usual parameters, wired at
// random from earlier to later nodes; twenty project parameters and one
// small asset.
kw::BlueprintDocumentPtr largeDocument() {
  // The fixed seed and plain remainders give the same graph on each run, which keeps timings
  // comparable between builds.
  std::mt19937 random(20240601);
  const char* const schemas[] = {"indicator.ema", "indicator.sma", "indicator.rsi", "indicator.atr", "event.on_bar"};
  kw::BlueprintNodeList nodes;
  for (int i = 0; i < 300; ++i) {
    const QString id = QStringLiteral("node_%1").arg(i);
    const Value params = Value::object({{"period", 5 + i % 50}, {"weight", 0.5 + i}, {"source", "close"}});
    nodes.push_back(kw::BlueprintNodeInstance::create(id, schemas[i % 5], {i * 12.5, i * 7.25}, QString(), params));
  }
  kw::BlueprintConnectionList connections;
  for (int i = 0; i < 800; ++i) {
    const int to = 1 + static_cast<int>(random() % 299);
    // The source index is always below the target's, so the graph has no cycle and no node feeds
    // itself. A draw of 300 gives to = 1 + 300 % 299 = 2, and from is then 0 or 1. Two wires may
    // join the same pair; their ids still differ.
    const int from = static_cast<int>(random() % static_cast<unsigned>(to));
    connections.push_back({QStringLiteral("wire_%1").arg(i), nodes[from]->id(), "value", nodes[to]->id(), "series",
                           kw::BlueprintFlowKind::data});
  }
  Value parameters = Value::list();
  for (int i = 0; i < 20; ++i) {
    // Steps of five land on nodes 0 to 95, all of them "indicator.ema", whose params do hold a
    // "period".
    parameters.append(Value::object({{"nodeId", nodes[i * 5]->id()}, {"paramKey", "period"}, {"value", 10 + i}}));
  }
  // The asset travels as base64 text inside the metadata: 4096 bytes become 5464 characters.
  Value metadata =
      Value::object({{"author", "bench"},
                     {"symbol", "BTCUSDT"},
                     {"interval", "1h"},
                     {"customParameters", parameters},
                     {"assets", Value::object({{"img/logo.png", QString(QByteArray(4096, 'x').toBase64())}})}});
  // The nodes are moved only here, after the wires and parameters have read their ids.
  return kw::BlueprintDocument::create({.id = "bench",
                                        .name = "Bench",
                                        .version = "1.0.0",
                                        .updatedAtMs = 1'700'000'000'000,
                                        .nodes = std::move(nodes),
                                        .connections = std::move(connections),
                                        .metadata = metadata});
}

// Member order matters: json and zip are initialized from codec and document, so those two must
// stay declared first.
struct Fixture {
  BlueprintFileCodecService codec{kw::BlueprintNodeCatalog::instance(), std::make_shared<NoCompiler>(),
                                  std::make_shared<NoDialogs>()};
  kw::BlueprintDocumentPtr document = largeDocument();
  QByteArray json = codec.encodeDocumentBytes(document, BlueprintFileCodecService::Container::json);
  QByteArray zip = codec.encodeDocumentBytes(document, BlueprintFileCodecService::Container::zip);
};

// Built on the first call and then kept, so repeated runs share one document. Callers fetch it
// before their timed loop, which leaves the setup out of the results.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void decode(benchmark::State& state, const QByteArray& bytes) {
  // The decoded result is a temporary, so its destruction is part of the measured time too.
  for (auto _ : state) benchmark::DoNotOptimize(BlueprintFileCodecService::decodeDocumentBytes(bytes));
  state.SetItemsProcessed(state.iterations());
  // Counts the container's own size, so the JSON and ZIP byte rates have different bases;
  // documents per second compare directly.
  state.SetBytesProcessed(state.iterations() * bytes.size());
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

void encode(benchmark::State& state, BlueprintFileCodecService::Container container) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.codec.encodeDocumentBytes(f.document, container));
  state.SetItemsProcessed(state.iterations());
}

void BM_BlueprintPackageDecodeJson(benchmark::State& state) { decode(state, fixture().json); }
void BM_BlueprintPackageDecodeZip(benchmark::State& state) { decode(state, fixture().zip); }
void BM_BlueprintPackageEncodeJson(benchmark::State& state) {
  encode(state, BlueprintFileCodecService::Container::json);
}
void BM_BlueprintPackageEncodeZip(benchmark::State& state) { encode(state, BlueprintFileCodecService::Container::zip); }

// The digest over the manifest, the document part and the asset, as the
// reader checks it.
void BM_BlueprintPackageDigest(benchmark::State& state) {
  const Value package = kw::json::parse(fixture().json).value;
  // The same 4096 raw bytes that the document's metadata carries as base64.
  const kw::BlueprintPackageSignature::Assets assets = {{"img/logo.png", QByteArray(4096, 'x')}};
  // The content keeps a pointer to assets, which must therefore outlive the loop.
  const kw::BlueprintPackageSignature::Content content{
      .manifest = package.value("manifest"), .blueprint = package.value("blueprint"), .assets = &assets};
  for (auto _ : state) benchmark::DoNotOptimize(kw::BlueprintPackageSignature::compute(content));
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_BlueprintPackageDecodeJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlueprintPackageDecodeZip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlueprintPackageEncodeJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlueprintPackageEncodeZip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlueprintPackageDigest)->Unit(benchmark::kMillisecond);

}  // namespace
