#pragma once
// A plan analysed for stepping: the tables of every graph, the schemas of
// all graphs by node id and the backtest base context (the symbols and
// candles a step asks the gateway for are the cache entry's, resolved before
// this is built: runtime_prepared_context_cache.h). Built once per plan
// object and shared by every step of it; immutable once built, apart from
// the window each indicator node keeps to extend its series and the intent
// order, made on first use.
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/compiled_blueprint.h"
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_gateway_service.h"
#include "blueprint_core/services/runtime/runtime_graph_context.h"
#include <QHash>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

namespace kw::runtime {

struct RuntimePreparedContext {
  std::vector<RuntimeGraphContext> graphContexts;  // in the document's graph order
  int mainGraphIndex = -1;  // the plan's entry graph, -1 when no graph has its id
  QHash<QString, BlueprintNodeSchemaPtr> schemasByNodeId;  // later graphs win
  BlueprintRuntimeGatewayContext baseContext;
  // The node id of each output slot (RuntimeNodeEntry::outputSlot).
  std::vector<QString> outputSlotIds;
  QHash<QString, int> outputSlotById;
  int entryCount = 0;  // the entries of all graphs (RuntimeNodeEntry::entrySlot)
  // The output slots a kernel may leave its output in its kept map for
  // (RuntimeNodeEntry::StepRead::ownsOutputSlot): the only slots whose
  // reads a step points elsewhere (RuntimeRunScratch::outputReads).
  std::vector<int> keptReadSlots;
  // The entries whose kept output maps (RuntimeRunScratch::outputMaps) a
  // step lets go of the values of (releaseHeldValues): all but the
  // kernels', whose every output is a number and so holds nothing.
  std::vector<int> heldOutputMaps;
  // The order and function node ids whose intents a step collects, in the
  // order it reads them (see intentNodeOrder); worked out by the first step
  // that collects an intent, once for all threads.
  struct IntentOrder {
    std::once_flag made;
    std::vector<Key> ids;
  };
  mutable IntentOrder intentOrder;

  const RuntimeGraphContext* mainGraph() const {
    return mainGraphIndex < 0 ? nullptr : &graphContexts[static_cast<std::size_t>(mainGraphIndex)];
  }

  // The plan prepared over the base context the gateway gives its metadata
  // (resolveBaseContext), on the calling thread.
  static std::shared_ptr<const RuntimePreparedContext> build(const CompiledBlueprint& plan,
                                                             BlueprintNodeCatalog& catalog,
                                                             const BlueprintRuntimeGatewayService& gateway);
  // The same over the base context resolved before (resolveBaseContext):
  // reads only the plan and the catalog, so it may run off the thread whose
  // services the gateway reads.
  static std::shared_ptr<const RuntimePreparedContext> build(const CompiledBlueprint& plan,
                                                             BlueprintNodeCatalog& catalog,
                                                             BlueprintRuntimeGatewayContext baseContext);
  // The gateway's context of the plan's metadata as a backtest.
  static BlueprintRuntimeGatewayContext resolveBaseContext(const CompiledBlueprint& plan,
                                                           const BlueprintRuntimeGatewayService& gateway);
};

using RuntimePreparedContextPtr = std::shared_ptr<const RuntimePreparedContext>;

// Candle counts per timeframe of the document's "market.get_ohlcv" nodes:
// "limit" clamped to 20..1500 (200 when unreadable), the timeframe against
// `defaultInterval`.
OhlcvRequests collectDocumentOhlcvRequests(const QString& defaultInterval, const BlueprintDocument& document);
// The metadata's "symbol" (else the execution map's) and "defaultSymbols",
// normalised, each once.
QStringList collectDocumentStaticSymbols(const BlueprintDocument& document);

}  // namespace kw::runtime
