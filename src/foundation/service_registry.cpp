#include "foundation/service_registry.h"

#include <QHashFunctions>

#include <algorithm>

namespace kw {

namespace {

quint64 nextGeneration() {
  static std::atomic<quint64> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

ServiceRegistry& ServiceRegistry::instance() {
  static ServiceRegistry registry;
  return registry;
}

ServiceRegistry::ServiceRegistry() : generation_(nextGeneration()) {}

void ServiceRegistry::changed() { generation_.store(nextGeneration(), std::memory_order_release); }

size_t ServiceRegistry::KeyHash::operator()(const Key& k) const {
  return k.type.hash_code() ^ (qHash(k.tag) * 31u);
}

Service* ServiceRegistry::putImpl(const Key& k, std::unique_ptr<Service> s, bool permanent) {
  auto it = entries_.find(k);
  if (it != entries_.end() && it->second.instance) {
    // The first instance of a type stays; the new one is discarded unopened.
    return it->second.instance.get();
  }
  Entry& e = entries_[k];
  e.instance = std::move(s);
  e.permanent = e.permanent || permanent;
  e.order = nextOrder_++;
  changed();
  Service* raw = e.instance.get();
  raw->onInit();
  return raw;
}

void ServiceRegistry::lazyPutImpl(const Key& k, std::function<std::unique_ptr<Service>()> f,
                                  bool permanent) {
  auto it = entries_.find(k);
  if (it != entries_.end() && (it->second.instance || it->second.factory)) return;
  Entry& e = entries_[k];
  e.factory = std::move(f);
  e.permanent = permanent;
  changed();
}

Service* ServiceRegistry::findImpl(const Key& k, bool create) {
  auto it = entries_.find(k);
  if (it == entries_.end()) return nullptr;
  if (it->second.instance) return it->second.instance.get();
  if (!create || !it->second.factory) return nullptr;
  // The factory may look up (and so create) other services, which can
  // rehash the map: keep the factory by value and find the entry again.
  auto factory = it->second.factory;
  std::unique_ptr<Service> made = factory();
  auto again = entries_.find(k);
  if (again == entries_.end()) return nullptr;
  if (again->second.instance) return again->second.instance.get();
  again->second.instance = std::move(made);
  again->second.order = nextOrder_++;
  changed();
  Service* raw = again->second.instance.get();
  raw->onInit();
  return raw;
}

bool ServiceRegistry::isRegisteredImpl(const Key& k) const {
  auto it = entries_.find(k);
  return it != entries_.end() && (it->second.instance || it->second.factory);
}

bool ServiceRegistry::hasInstanceImpl(const Key& k) const {
  auto it = entries_.find(k);
  return it != entries_.end() && it->second.instance;
}

bool ServiceRegistry::removeImpl(const Key& k, bool force) {
  auto it = entries_.find(k);
  if (it == entries_.end() || !it->second.instance) return false;
  if (it->second.permanent && !force) return false;
  std::unique_ptr<Service> taken = std::move(it->second.instance);
  if (!it->second.factory) entries_.erase(it);
  changed();
  taken->onClose();
  return true;
}

std::vector<std::type_index> ServiceRegistry::instanceOrder() const {
  std::vector<std::pair<quint64, std::type_index>> live;
  for (const auto& [k, e] : entries_) {
    if (e.instance) live.emplace_back(e.order, k.type);
  }
  std::sort(live.begin(), live.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<std::type_index> out;
  out.reserve(live.size());
  for (auto& p : live) out.push_back(p.second);
  return out;
}

void ServiceRegistry::removeOrdinary() {
  std::vector<std::pair<quint64, Key>> victims;
  for (const auto& [k, e] : entries_) {
    if (e.instance && !e.permanent) victims.emplace_back(e.order, k);
  }
  std::sort(victims.begin(), victims.end(), [](auto& a, auto& b) { return a.first > b.first; });
  for (auto& v : victims) removeImpl(v.second, false);
}

void ServiceRegistry::reset() {
  std::vector<std::pair<quint64, Key>> all;
  for (const auto& [k, e] : entries_) {
    if (e.instance) all.emplace_back(e.order, k);
  }
  std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.first > b.first; });
  for (auto& v : all) removeImpl(v.second, true);
  entries_.clear();
  changed();
}

}  // namespace kw
