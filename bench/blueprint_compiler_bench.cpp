// Compiling a blueprint at the compiler's limits (300 nodes, 800
// connections): every check and the whole plan, per document.
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "common/i18n/translation.h"

#include <benchmark/benchmark.h>

namespace {

// Times a full compile of one valid 300-node, 800-wire document, after an untimed first compile
// has built the catalog and shown that the input is fit to measure.
void BM_BlueprintCompileAtLimits(benchmark::State& state) {
  kw::Translation::ensureRegistered();
  kw::BlueprintNodeCatalog& catalog = kw::BlueprintNodeCatalog::instance();
  kw::BlueprintCompilerService compiler(catalog);
  const kw::BlueprintDocumentPtr document = kw::test::largeValidDocument(300, 800);
  const kw::BlueprintCompileResult first = compiler.compile(document);  // also builds the catalog
  // An ok result is not enough: a single reported issue also skips the run, so the timing stands
  // for a document without findings. SkipWithError does not leave the function, hence the return.
  if (document->nodes().size() != 300 || document->connections().size() != 800 || !first.ok ||
      !first.issues.empty()) {
    state.SkipWithError("the benchmark document is not a clean document at the limits");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(compiler.compile(document));
  // One compile per iteration, so the item rate reads as documents per second.
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_BlueprintCompileAtLimits)->Unit(benchmark::kMillisecond);

}  // namespace
