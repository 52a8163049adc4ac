#include "jov_view_chart/core/chart_data_warnings.h"

#include "foundation/diagnostics.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace kw {
namespace {

std::deque<std::pair<QString, size_t>>& printed() {
  static std::deque<std::pair<QString, size_t>> keys;
  return keys;
}

}  // namespace

bool ChartDataWarnings::warnOnce(QStringView topic, size_t signature, const QString& line) {
  auto& keys = printed();
  const auto same = [&](const std::pair<QString, size_t>& key) { return key.second == signature && key.first == topic; };
  if (std::any_of(keys.begin(), keys.end(), same)) return false;
  keys.emplace_back(topic.toString(), signature);
  if (keys.size() > size_t(kRemembered)) keys.pop_front();
  debugPrint(line);
  return true;
}

void ChartDataWarnings::forget() { printed().clear(); }

}  // namespace kw
