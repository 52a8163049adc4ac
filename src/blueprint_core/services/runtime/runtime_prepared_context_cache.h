#pragma once
// The service's cache of prepared plans: at most eight, the oldest inserted
// evicted first. A plan is known by its object: each object seen gets the
// next serial, held beside a weak pointer, so an equal copy gets a context
// of its own and a freed plan's address never finds another plan's entry.
//
// An entry comes in two parts. What reads the gateway (the base context,
// and the candles and symbols that follow from it) is resolved by the
// look-up, on the thread that steps: a live gateway reads services of the
// UI thread. The prepared context (the graphs' tables, their compiled
// formulas) reads only the plan and the node table, so a host may build it
// where it evaluates the graphs; it is built once and every later step of
// the plan shares it.
#include "blueprint_core/services/runtime/runtime_prepared_context.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kw::runtime {

using CompiledBlueprintPtr = std::shared_ptr<const CompiledBlueprint>;

class RuntimePreparedPlan {
 public:
  RuntimePreparedPlan(const CompiledBlueprint& plan, BlueprintRuntimeGatewayContext baseContext);
  RuntimePreparedPlan(const RuntimePreparedPlan&) = delete;
  RuntimePreparedPlan& operator=(const RuntimePreparedPlan&) = delete;

  const QStringList& staticSymbols() const { return staticSymbols_; }
  const OhlcvRequests& ohlcvRequests() const { return ohlcvRequests_; }
  // Whether the prepared context will have a main graph: some graph of the
  // document has the plan's entry graph id.
  bool hasMainGraph() const { return hasMainGraph_; }

  // The prepared context of `plan`, the plan this entry was looked up for:
  // built by the first call, on its thread, and the same object for every
  // call after it. A build that throws leaves it to the next call.
  RuntimePreparedContextPtr context(const CompiledBlueprint& plan, BlueprintNodeCatalog& catalog) const;
  // The context once built, else null; never waits for a build.
  RuntimePreparedContextPtr built() const;

 private:
  BlueprintRuntimeGatewayContext baseContext_;
  QStringList staticSymbols_;
  OhlcvRequests ohlcvRequests_;
  bool hasMainGraph_ = false;
  mutable std::mutex mutex_;
  mutable RuntimePreparedContextPtr context_;
  // Set once context_ is, which then never changes: a step of a built plan
  // reads context_ without the lock.
  mutable std::atomic<bool> built_ = false;
};

using RuntimePreparedPlanPtr = std::shared_ptr<const RuntimePreparedPlan>;

// Looked up from one thread at a time; an entry it hands out may build its
// context on another.
class RuntimePreparedContextCache {
 public:
  static constexpr std::size_t kCapacity = 8;

  // The plan's entry, its gateway part resolved here on first sight.
  RuntimePreparedPlanPtr lookup(const CompiledBlueprintPtr& plan, const BlueprintRuntimeGatewayService& gateway);
  // The plan's prepared context, looked up and built on this thread.
  RuntimePreparedContextPtr resolve(const CompiledBlueprintPtr& plan, BlueprintNodeCatalog& catalog,
                                    const BlueprintRuntimeGatewayService& gateway);

  std::size_t size() const { return entries_.size(); }
  // The entries whose context is built.
  std::size_t preparedCount() const;
  // The serial the plan object has, giving it the next one on first sight.
  qint64 planId(const CompiledBlueprintPtr& plan);

 private:
  struct KnownPlan {
    std::weak_ptr<const CompiledBlueprint> plan;
    qint64 id = 0;
    QString key;  // its entry's key, made on its first look-up
  };
  // The plan object's record, made with the next serial on first sight.
  KnownPlan& known(const CompiledBlueprintPtr& plan);
  // The plan's entry, made on first sight of its key.
  RuntimePreparedPlanPtr find(const CompiledBlueprintPtr& plan, const BlueprintRuntimeGatewayService& gateway);
  struct Entry {
    QString key;
    RuntimePreparedPlanPtr plan;
  };

  std::vector<KnownPlan> plans_;
  std::vector<Entry> entries_;  // oldest first
  qint64 nextPlanId_ = 0;
  // The plan object of the last look-up and its entry: the steps of a run
  // look one plan up again and again, and its entry stays until a look-up
  // of another plan, which replaces these.
  std::weak_ptr<const CompiledBlueprint> lastPlan_;
  RuntimePreparedPlanPtr lastEntry_;
};

}  // namespace kw::runtime
