#pragma once

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace kw {

// The item kept for a platform key, else the one `make` gives now (kept
// only when it gives one, so an exchange registered later still gets its
// own); null when it gives none.
template <class T, class Make>
T* madePerPlatform(std::vector<std::pair<QString, std::unique_ptr<T>>>& made, const QString& key, Make&& make) {
  for (const auto& [name, item] : made) {
    if (name == key) return item.get();
  }
  std::unique_ptr<T> fresh = make();
  if (!fresh) return nullptr;
  made.emplace_back(key, std::move(fresh));
  return made.back().second.get();
}

}  // namespace kw
