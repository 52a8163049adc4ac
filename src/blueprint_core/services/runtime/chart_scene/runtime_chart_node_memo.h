#pragma once
// What a chart node reads from its parameters alone (its header, styles,
// state keys), made once per node and found again at every bar. A node's
// parameters never change (editing makes a new node), so an entry holds
// the node's parameter map and is found by that map's identity with the
// node's id and schema; a node made anew gets a new entry. Each thread has
// its own entries; past the bound the oldest goes (a caller's handle
// stays valid). `tag` tells apart callers that prepare other things of
// the same type for one node.
#include "blueprint_core/models/blueprint_node_instance.h"
#include "foundation/value.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kw::runtime {

template <class Prepared>
std::shared_ptr<const Prepared> preparedChartNode(const BlueprintNodeInstance& node,
                                                  Prepared (*make)(const BlueprintNodeInstance&),
                                                  std::uintptr_t tag = 0) {
  struct Entry {
    std::uintptr_t tag;
    Value params;  // keeps the map alive, so its identity names only it
    QString id;
    QString schemaId;
    std::shared_ptr<const Prepared> prepared;
  };
  constexpr size_t kBound = 64;
  thread_local std::vector<Entry> entries;
  thread_local size_t next = 0;
  thread_local size_t after = 0;  // just past the entry found last
  const auto matches = [&](const Entry& entry) {
    return entry.tag == tag && entry.params.sameRef(node.params()) && entry.id == node.id() &&
           entry.schemaId == node.schemaId();
  };
  // A run asks for its nodes in one order at every bar: the entry after
  // the one found last is tried first.
  if (after < entries.size() && matches(entries[after])) return entries[after++].prepared;
  // Then the newest entries first: a run's nodes are prepared at its first
  // bar and asked for at every bar after, while the entries before them
  // are mostly nodes of runs that are over (a plan compiled again has
  // nodes of its own), which a look from the oldest would pass at every
  // call.
  size_t at = entries.size() < kBound ? entries.size() : next;  // just past the newest
  for (size_t left = entries.size(); left > 0; --left) {
    at = (at == 0 ? entries.size() : at) - 1;
    if (matches(entries[at])) {
      after = at + 1;
      return entries[at].prepared;
    }
  }
  Entry fresh{tag, node.params(), node.id(), node.schemaId(), std::make_shared<const Prepared>(make(node))};
  std::shared_ptr<const Prepared> prepared = fresh.prepared;
  if (entries.size() < kBound) {
    entries.push_back(std::move(fresh));
    after = entries.size();
  } else {
    entries[next] = std::move(fresh);
    next = (next + 1) % kBound;
    after = next;
  }
  return prepared;
}

}  // namespace kw::runtime
