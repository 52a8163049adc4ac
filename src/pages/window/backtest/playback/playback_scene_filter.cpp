#include "pages/window/backtest/playback/playback_scene_filter.h"

#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"
#include "common/utils/value_readers.h"
#include "foundation/errors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kw::playback_scene {
namespace {

const Key kLayers("layers");
const Key kNodes("nodes");
const Key kKind("kind");
const Key kType("type");
const Key kValue("value");
const Key kFillPane("fillPane");
const Key kAnchor("anchor");
const Key kLeft("left");
const Key kRight("right");
const Key kStart("start");
const Key kEnd("end");
const Key kRows("rows");
const Key kScene("chart.visual.scene");

const QString kTable = QStringLiteral("table");

bool isItemListKey(const QString& key) {
  static const QString keys[] = {QStringLiteral("spans"), QStringLiteral("points"), QStringLiteral("levels"),
                                 QStringLiteral("lines"), QStringLiteral("boxes"),  QStringLiteral("bars"),
                                 QStringLiteral("rows"),  QStringLiteral("items")};
  return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// An anchor that limits the item: index or time, and its value. Anchors that
// are not maps, or whose value is negative or unreadable, limit nothing.
struct Limit {
  bool index = false;
  qint64 value = 0;
};

// The anchor type "index", in any case and with blanks around it; only a
// text can spell it (the text form of anything else is never that word).
bool isIndexType(const Value& type) {
  if (!type.isString()) return false;
  const QString& text = type.stringRef();
  if (text.size() == 5 && text == QLatin1String("index")) return true;  // as scenes spell it
  return QStringView(text).trimmed().compare(u"index", Qt::CaseInsensitive) == 0;
}

std::optional<Limit> anchorLimit(const Value& anchor) {
  if (!anchor.isMap()) return std::nullopt;
  const Value* type = nullptr;
  const Value* value = nullptr;
  for (const auto& [key, member] : anchor.asMap()) {
    if (key == kType.text()) type = &member;
    else if (key == kValue.text()) value = &member;
  }
  const qint64 at = value ? backtest_replay::toInt(*value, -1) : -1;
  if (at < 0) return std::nullopt;
  return Limit{type && isIndexType(*type), at};
}

// The keys both tests read, found in one walk over the item (items hold a
// handful of keys, so this beats a look-up per key).
struct ItemKeys {
  const Value* fillPane = nullptr;
  const Value* anchor = nullptr;
  const Value* left = nullptr;
  const Value* start = nullptr;
  const Value* end = nullptr;
  const Value* right = nullptr;

  explicit ItemKeys(const Value& item) {
    // Told apart by length first: most keys of an item are none of these.
    for (const auto& [key, value] : item.asMap()) {
      switch (key.size()) {
        case 3: if (key == kEnd.text()) end = &value; break;
        case 4: if (key == kLeft.text()) left = &value; break;
        case 5:
          if (key == kStart.text()) start = &value;
          else if (key == kRight.text()) right = &value;
          break;
        case 6: if (key == kAnchor.text()) anchor = &value; break;
        case 8: if (key == kFillPane.text()) fillPane = &value; break;
        default: break;
      }
    }
  }
  bool fillsPane() const { return fillPane && value_readers::toBool(*fillPane); }
};

bool visibleAt(const ItemKeys& keys, qint64 barIndex, qint64 displayTimeMs) {
  const Value* anchor = keys.anchor ? keys.anchor : keys.left ? keys.left : keys.start;
  if (!anchor) return true;
  const std::optional<Limit> limit = anchorLimit(*anchor);
  if (!limit) return true;
  return limit->value <= (limit->index ? barIndex : displayTimeMs);
}

bool overlaps(const ItemKeys& keys, const VisualWindow& window) {
  for (const Value* anchor : {keys.end, keys.right, keys.anchor, keys.start, keys.left}) {
    if (!anchor || anchor->isNull()) continue;
    const std::optional<Limit> limit = anchorLimit(*anchor);
    if (!limit) return true;
    return limit->value >= (limit->index ? window.startIndex : window.startTimeMs);
  }
  return true;
}

Value copied(const Value& value, bool deep) { return deep ? value.deepCopy() : value; }

[[noreturn]] void notAList(const QString& key) {
  throw Error(QStringLiteral("strategy scene: \"%1\" is not a list").arg(key));
}

// The elements of a container value, or nothing for null; anything else
// that is not a list is an error.
const ValueList* listOrNull(const Value& value, const QString& key) {
  if (value.isNull()) return nullptr;
  if (!value.isList()) notAList(key);
  return &value.asList();
}

Value filterItems(const Value& items, const QString& kind, const QString& key, const Cursor& cursor,
                  const StrategyRunChartPolicy& policy) {
  if (items.isRealSeries() || items.isIntSeries()) return Value::list();  // numbers are no items
  const ValueList* list = listOrNull(items, key);
  if (!list || list->empty()) return Value::list();
  const int limit = itemLimit(policy.itemLimits, cursor.historyBars, kind, key);
  // Scanned from the newest item, so a long list stops at the cap.
  ValueList kept;
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    if (limit > 0 && kept.size() >= size_t(limit)) break;
    if (!it->isMap()) continue;
    const ItemKeys keys(*it);
    if (!keys.fillsPane() &&
        (!visibleAt(keys, cursor.barIndex, cursor.displayTimeMs) || !overlaps(keys, cursor.window))) {
      continue;
    }
    kept.push_back(copied(*it, policy.deepCopyScene));
  }
  std::reverse(kept.begin(), kept.end());
  return Value(std::move(kept));
}

Value filterNode(const Value& node, const Cursor& cursor, const StrategyRunChartPolicy& policy) {
  const Value* kindValue = node.find(kKind);
  const QString kind = kindValue ? textForm(*kindValue).trimmed() : QString();
  const bool table = kind == kTable;
  ValueMap out;
  out.reserve(node.asMap().size());
  for (const auto& [key, value] : node.asMap()) {
    if (isItemListKey(key) && !(table && key == kRows.text())) {
      out.insert_or_assign(key, filterItems(value, kind, key, cursor, policy));
    } else {
      out.insert_or_assign(key, copied(value, policy.deepCopyScene));
    }
  }
  return Value(std::move(out));
}

// A scene or a layer: every key copied but the list of children (layers,
// nodes), whose map elements are filtered; absent or null, an empty list.
template <class FilterChild>
Value filterParent(const Value& parent, const Key& childrenKey, const StrategyRunChartPolicy& policy,
                   FilterChild&& filterChild) {
  ValueMap out;
  bool sawChildren = false;
  if (parent.isMap()) {
    out.reserve(parent.asMap().size());
    for (const auto& [key, value] : parent.asMap()) {
      if (key != childrenKey.text()) {
        out.insert_or_assign(key, copied(value, policy.deepCopyScene));
        continue;
      }
      sawChildren = true;
      ValueList children;
      if (const ValueList* list = listOrNull(value, key)) {
        children.reserve(list->size());
        for (const Value& child : *list)
          if (child.isMap()) children.push_back(filterChild(child));
      }
      out.insert_or_assign(key, Value(std::move(children)));
    }
  }
  if (!sawChildren) out.insert_or_assign(childrenKey.text(), Value::list());
  return Value(std::move(out));
}

// ---- Signature ------------------------------------------------------------------

constexpr quint64 mix(quint64 h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 31;
  return h;
}

constexpr quint64 combine(quint64 h, quint64 v) { return mix(h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2))); }

quint64 textHash(const QString& text) { return quint64(QStringHasher{}(text)); }

// Tags keep values of different kinds apart.
constexpr quint64 kNull = 523058251, kTrue = 1540483477, kFalse = 668265261;
constexpr quint64 kNumber = 0x6e756d, kInteger = 0x696e74, kText = 0x737472, kList = 0x6c6973, kMap = 0x6d6170,
                  kOther = 0x6f7468;

quint64 realHash(double d) {
  if (d == 0.0) d = 0.0;           // -0.0 and 0.0 alike
  if (std::isnan(d)) d = std::nan("");  // one NaN
  return combine(kNumber, std::bit_cast<quint64>(d));
}

}  // namespace

int historyBars(const StrategyRunChartPolicy& policy, bool closed, std::optional<double> viewportWidth,
                double candleWidth) {
  if (closed) return policy.closedHistoryBars;
  if (!viewportWidth || !(*viewportWidth > 0)) return policy.unlaidHistoryBars;
  const double width = candleWidth > 0 ? candleWidth : 1.0;
  const double candles = std::ceil(*viewportWidth / width);
  if (!std::isfinite(candles)) return policy.maxHistoryBars;
  const double bars = std::max(24.0, candles) * policy.historyBarsPerViewport;
  return int(std::clamp(bars, double(policy.minHistoryBars), double(policy.maxHistoryBars)));
}

VisualWindow visualWindow(qint64 barIndex, int historyBars, const std::vector<KLineEntity>& candles,
                          qint64 candleStartIndex) {
  if (candles.empty() || barIndex < candleStartIndex) {
    return {barIndex < 0 ? 0 : std::max<qint64>(0, barIndex - historyBars), 0};
  }
  qint64 local = std::clamp<qint64>(barIndex - candleStartIndex, 0, qint64(candles.size()) - 1);
  local = std::max<qint64>(0, local - historyBars);
  return {candleStartIndex + local, candles[size_t(local)].timestamp};
}

int itemLimit(const StrategyRunChartPolicy::ItemLimits& limits, int historyBars, const QString& kind,
              const QString& listKey) {
  const QString joined = kind + QLatin1Char('.') + listKey;
  if (joined == QLatin1String("textShape.items")) {
    return std::clamp(historyBars / limits.textShapeDivisor, limits.textShapeMin, limits.textShapeMax);
  }
  if (joined == QLatin1String("line.lines") || joined == QLatin1String("box.boxes") ||
      joined == QLatin1String("background.spans")) {
    return std::clamp(historyBars / limits.spanDivisor, limits.spanMin, limits.spanMax);
  }
  if (joined == QLatin1String("level.levels")) return limits.levels;
  return historyBars + 2;  // plots, fills, bar colours and anything else
}

bool isItemVisibleAt(const Value& item, qint64 barIndex, qint64 displayTimeMs) {
  if (!item.isMap()) return true;
  const ItemKeys keys(item);
  return keys.fillsPane() || visibleAt(keys, barIndex, displayTimeMs);
}

bool doesItemOverlapWindow(const Value& item, const VisualWindow& window) {
  if (!item.isMap()) return true;
  const ItemKeys keys(item);
  return keys.fillsPane() || overlaps(keys, window);
}

Value filterScene(const Value& scene, const Cursor& cursor, const StrategyRunChartPolicy& policy) {
  return filterParent(scene, kLayers, policy, [&](const Value& layer) {
    return filterParent(layer, kNodes, policy, [&](const Value& node) { return filterNode(node, cursor, policy); });
  });
}

quint64 signature(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      return kNull;
    case Value::Kind::boolean:
      return value.toBool() ? kTrue : kFalse;
    case Value::Kind::integer:
      return combine(kInteger, quint64(value.toInt()));
    case Value::Kind::real:
    case Value::Kind::bigInteger:
      return realHash(value.toDouble());
    case Value::Kind::string:
      return combine(kText, textHash(value.stringRef()));
    case Value::Kind::list: {
      quint64 h = combine(kList, value.asList().size());
      for (const Value& item : value.asList()) h = combine(h, signature(item));
      return h;
    }
    case Value::Kind::realSeries: {
      quint64 h = combine(kList, value.asRealSeries().size());
      for (const double d : value.asRealSeries()) h = combine(h, realHash(d));
      return h;
    }
    case Value::Kind::intSeries: {
      quint64 h = combine(kList, value.asIntSeries().size());
      for (const qint64 n : value.asIntSeries()) h = combine(h, combine(kInteger, quint64(n)));
      return h;
    }
    case Value::Kind::map: {
      // Entries are mixed one by one and added up, so the key order does
      // not matter and nothing has to be sorted.
      const ValueMap& map = value.asMap();
      quint64 sum = 0;
      for (const auto& [key, member] : map) sum += mix(combine(textHash(key), signature(member)));
      return combine(combine(kMap, map.size()), sum);
    }
    default:
      return combine(combine(kOther, quint64(value.kind())), textHash(textForm(value)));
  }
}

Value extractScene(const Value& state) {
  const Value& scene = state.get(kScene);
  return scene.isMap() ? scene : Value::map();
}

Value freezeScene(const Value& scene) { return scene.isMap() ? scene.deepCopy() : Value::map(); }

}  // namespace kw::playback_scene
