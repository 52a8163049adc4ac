#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"

#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/number_format.h"
#include "foundation/value_memo.h"
#include "jov_view_chart/core/visuals/jov_visual_scene_limits.h"
#include "jov_view_chart/visuals/jov_visual_icon_table.h"
#include "pages/window/backtest/back_test_chart_visual_scene_colors.h"
#include "trading/chart_window/back_test_chart_visual_scene_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <type_traits>
#include <unordered_map>

namespace kw {
namespace {

using runtime::chartVisualString;
using runtime::resolveOptionalText;

const Key kLayers{"layers"};
const Key kNodes{"nodes"};
const Key kId{"id"};
const Key kLabel{"label"};
const Key kVisible{"visible"};
const Key kZIndex{"zIndex"};
const Key kKind{"kind"};
const Key kPane{"pane"};
const Key kLayer{"layer"};
const Key kStyle{"style"};
const Key kPoints{"points"};
const Key kColor{"color"};
const Key kLineWidth{"lineWidth"};
const Key kHistBase{"histBase"};
const Key kShowLast{"showLast"};
const Key kTrackPrice{"trackPrice"};
const Key kFillGaps{"fillGaps"};
const Key kFullWidth{"fullWidth"};
const Key kAffectsBounds{"affectsBounds"};
const Key kLevels{"levels"};
const Key kLines{"lines"};
const Key kBoxes{"boxes"};
const Key kItems{"items"};
const Key kSpans{"spans"};
const Key kPlacement{"placement"};
const Key kRows{"rows"};
const Key kCells{"cells"};
const Key kTitle{"title"};
const Key kBackgroundColor{"backgroundColor"};
const Key kBorderColor{"borderColor"};
const Key kAnchor{"anchor"};
const Key kValue{"value"};
const Key kUpper{"upper"};
const Key kLower{"lower"};
const Key kStart{"start"};
const Key kEnd{"end"};
const Key kStrokeStyle{"strokeStyle"};
const Key kStartValue{"startValue"};
const Key kEndValue{"endValue"};
const Key kLeft{"left"};
const Key kRight{"right"};
const Key kTop{"top"};
const Key kBottom{"bottom"};
const Key kFillColor{"fillColor"};
const Key kBorderWidth{"borderWidth"};
const Key kText{"text"};
const Key kTextColor{"textColor"};
const Key kShape{"shape"};
const Key kScaleWithBar{"scaleWithBar"};
const Key kBarBodyPlacement{"barBodyPlacement"};
const Key kBarBodyHorizontalPlacement{"barBodyHorizontalPlacement"};
const Key kBarExtremaPlacement{"barExtremaPlacement"};
const Key kBarBodyOutsideFraction{"barBodyOutsideFraction"};
const Key kRotationRadians{"rotationRadians"};
const Key kYOffsetPx{"yOffsetPx"};
const Key kSize{"size"};
const Key kBodyColor{"bodyColor"};
const Key kWickColor{"wickColor"};
const Key kUpColor{"upColor"};
const Key kDownColor{"downColor"};
const Key kColorMode{"colorMode"};
const Key kFillPane{"fillPane"};
const Key kAlign{"align"};
const Key kEmphasize{"emphasize"};
const Key kType{"type"};
const Key kSnap{"snap"};

// The ASCII characters QString::trimmed takes for spaces.
bool isAsciiSpace(QChar ch) { return ch == u' ' || (ch >= u'\t' && ch <= u'\r'); }

// Whether a text is its own trimmed, lower-cased form: ASCII alone (where
// only 'A' to 'Z' change case), no upper-case letter, and no space at
// either end.
bool isOwnNormalText(QStringView text) {
  if (!text.isEmpty() && (isAsciiSpace(text.front()) || isAsciiSpace(text.back()))) return false;
  for (const QChar ch : text) {
    if (ch.unicode() > 0x7F || (ch >= u'A' && ch <= u'Z')) return false;
  }
  return true;
}

// The trimmed, lower-cased text form of a value.
QString normalText(const Value& value) {
  if (value.isString() && isOwnNormalText(value.stringRef())) return value.stringRef();
  return chartVisualString(value).trimmed().toLower();
}

std::optional<QString> optionalText(const Value& value) {
  const Value text = resolveOptionalText(value);
  if (!text.isString()) return std::nullopt;
  return text.stringRef();
}

int clampToInt(qint64 value) {
  return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A real cut toward zero; 0 for a value no integer holds.
qint64 truncated(double value) {
  if (!std::isfinite(value)) return 0;
  const double cut = std::trunc(value);
  if (cut >= 9.2e18) return std::numeric_limits<qint64>::max();
  if (cut <= -9.2e18) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(cut);
}

[[noreturn]] void wrongKind(const Key& key, const char* expected) {
  throw Error(QStringLiteral("chart scene: \"%1\" must be a %2").arg(key.text(), QLatin1String(expected)));
}

// The member an enumeration reader gives for one accepted text.
template <class E>
struct Word {
  const char16_t* text;
  E member;
};

template <class E, size_t N>
E pick(const QString& text, const Word<E> (&words)[N], E otherwise) {
  for (const Word<E>& word : words) {
    if (text == QStringView(word.text)) return word.member;
  }
  return otherwise;
}

// pick over a value's normal text, for words that are normal texts
// themselves (trimmed, lower-case): a text that is one of them already is
// its own normal text, taken as it stands; an absent value (an empty text)
// is none of them.
template <class E, size_t N>
E pickNormal(const Value& value, const Word<E> (&words)[N], E otherwise) {
  if (value.isNull()) return otherwise;
  if (value.isString()) {
    for (const Word<E>& word : words) {
      if (value.stringRef() == QStringView(word.text)) return word.member;
    }
  }
  return pick(normalText(value), words, otherwise);
}

template <class T, class Tuple>
struct TupleHolds;
template <class T, class... K>
struct TupleHolds<T, std::tuple<K...>> : std::bool_constant<(std::is_same_v<T, K> || ...)> {};

// The colour of a text of ASCII alone as parseSceneColor reads it, read in
// place: `decided` is false for any other text.
struct AsciiColor {
  bool decided = false;
  std::optional<quint32> color{};
};

AsciiColor asciiSceneColor(QStringView text) {
  // parseSceneColor trims, upper-cases, drops a leading "0X" and then a
  // leading '#', and reads six digits (opaque) or eight. Only ASCII letters
  // upper-case to ASCII letters, so a text of ASCII alone is read here the
  // same; any other is left to it.
  for (const QChar ch : text) {
    if (ch.unicode() > 0x7F) return {};
  }
  while (!text.isEmpty() && isAsciiSpace(text.front())) text = text.sliced(1);
  while (!text.isEmpty() && isAsciiSpace(text.back())) text = text.chopped(1);
  if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) text = text.sliced(2);
  if (!text.isEmpty() && text.front() == u'#') text = text.sliced(1);
  if (text.size() != 6 && text.size() != 8) return {true, std::nullopt};
  quint32 argb = text.size() == 6 ? 0xFFu : 0u;
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    quint32 digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = quint32(c - u'0');
    } else if (c >= u'A' && c <= u'F') {
      digit = quint32(c - u'A' + 10);
    } else if (c >= u'a' && c <= u'f') {
      digit = quint32(c - u'a' + 10);
    } else {
      return {true, std::nullopt};
    }
    argb = (argb << 4) | digit;
  }
  return {true, static_cast<quint32>(QColor::fromRgba(static_cast<QRgb>(argb)).rgba())};
}

// The memory builds on this thread read through, if any.
thread_local ChartVisualSceneBuildMemory* currentMemory = nullptr;

}  // namespace

struct ChartVisualSceneBuildMemory::Store {
  // Table rows are few and hold their cells, so they are read anew.
  using Kept = std::tuple<ValueMemo<JovVisualValuePoint>, ValueMemo<JovVisualFillPoint>,
                          ValueMemo<JovVisualLevelLine>, ValueMemo<JovVisualLineSegment>,
                          ValueMemo<JovVisualBoxItem>, ValueMemo<JovVisualTextShapeItem>,
                          ValueMemo<JovVisualBarColorPoint>, ValueMemo<JovVisualBackgroundSpan>>;
  template <class T>
  static constexpr bool keeps = TupleHolds<ValueMemo<T>, Kept>::value;

  Kept records;
  // Whole nodes, by node map: a cut hands an unchanged node on as the same map.
  ValueMemo<JovVisualNodePtr> nodes;

  // The last records read for a node's item list (by node id and list key),
  // with the maps they were read from; `list` keeps those maps, so that no
  // other map takes their place.
  struct LastList {
    Value list;
    std::vector<const ValueMap*> maps;
    std::shared_ptr<const void> records;  // a std::vector of the record type below
    const void* type = nullptr;
    quint64 round = 0;
    // The records' list passed the scene limits unchanged.
    bool withinLimits = false;
  };
  std::unordered_map<QString, LastList, QStringHasher, QStringEqual> lastLists;
  quint64 round = 0;
  // The runs of records this build took from the last lists, for the scene.
  std::vector<JovVisualListOrigin> origins;

  // The nodes this build read anew (the scene holds them while it lasts).
  std::vector<const JovVisualNode*> readNow;

  // Which of this build's lists passed the limits unchanged: the lists of
  // the nodes the limits found within them. The last lists are those of the
  // nodes read anew, mostly a few of the scene's, so they are the ones
  // sorted and looked up; and only a node read anew holds a list read in
  // this build (every read makes its list anew), so only those are asked.
  // A node the limits let pass unchanged is marked within them.
  void noteWithinLimits() {
    std::vector<std::pair<const void*, LastList*>> lists;
    lists.reserve(lastLists.size());
    for (auto& [key, last] : lastLists) {
      last.withinLimits = false;
      lists.emplace_back(last.records.get(), &last);
    }
    if (lists.empty()) return;
    std::sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
    for (const JovVisualNode* node : readNow) {
      if (!node->withinLimits()) continue;
      const void* identity = node->listIdentity();
      auto found = std::lower_bound(lists.begin(), lists.end(), identity,
                                    [](const auto& entry, const void* at) { return std::less<>()(entry.first, at); });
      // Records of several lists may share one identity (none: no list).
      for (; found != lists.end() && found->first == identity; ++found) found->second->withinLimits = true;
    }
  }

  // The stacked form of each marker node the last build moved, by the node
  // it was stacked from (which it keeps): a build that stacks that node
  // alike takes the same stacked node, so that what holds it (a chart's
  // sorted indexes) knows it already.
  struct Stacked {
    JovVisualNodePtr from;
    JovVisualNodePtr to;
    quint64 round = 0;
  };
  std::unordered_map<const JovVisualNode*, Stacked> stacked;
  // The group keys of the marker nodes the last build stacked.
  std::shared_ptr<TextShapeStackingMemo> stacking = ChartVisualSceneBuilder::makeTextShapeStackingMemo();

  // `before` holds the layers as they were before the stacking (which
  // changes only nodes).
  void keepStacked(std::vector<JovVisualLayer>& layers, const std::vector<JovVisualLayer>& before) {
    for (size_t at = 0; at < layers.size(); ++at) {
      std::vector<JovVisualNodePtr>& nodes = layers[at].nodes;
      for (size_t n = 0; n < nodes.size(); ++n) {
        JovVisualNodePtr& node = nodes[n];
        const JovVisualNodePtr& unstacked = before[at].nodes[n];
        if (node == unstacked) continue;
        auto known = stacked.find(unstacked.get());
        if (known != stacked.end() && sameMarkers(*known->second.to, *node)) {
          node = known->second.to;
        } else {
          known = stacked.insert_or_assign(unstacked.get(), Stacked{unstacked, node}).first;
        }
        known->second.round = round;
      }
    }
    std::erase_if(stacked, [this](const auto& entry) { return entry.second.round != round; });
  }
  // Stacked from one node, two nodes differ only in their markers.
  static bool sameMarkers(const JovVisualNode& a, const JovVisualNode& b) {
    const auto* left = a.as<JovVisualTextShapeNode>();
    const auto* right = b.as<JovVisualTextShapeNode>();
    return left && right && left->items.items() == right->items.items();
  }

  template <class T>
  static const void* typeTag() {
    static const char tag = 0;
    return &tag;
  }

  template <class T>
  ValueMemo<T>& of() {
    return std::get<ValueMemo<T>>(records);
  }
  size_t size() const {
    return nodes.size() + std::apply([](const auto&... kind) { return (kind.size() + ...); }, records);
  }
  void beginRound() {
    ++round;
    origins.clear();
    readNow.clear();
    nodes.beginRound();
    std::apply([](auto&... kind) { (kind.beginRound(), ...); }, records);
  }
  void sweep() {
    nodes.sweep();
    std::apply([](auto&... kind) { (kind.sweep(), ...); }, records);
    std::erase_if(lastLists, [this](const auto& entry) { return entry.second.round != round; });
  }
};

ChartVisualSceneBuildMemory::ChartVisualSceneBuildMemory() : store_(std::make_unique<Store>()) {}
ChartVisualSceneBuildMemory::~ChartVisualSceneBuildMemory() = default;
size_t ChartVisualSceneBuildMemory::size() const { return store_->size(); }
void ChartVisualSceneBuildMemory::clear() { *store_ = Store{}; }

ChartVisualSceneBuildMemory::Scope::Scope(ChartVisualSceneBuildMemory& memory) : outer_(currentMemory) {
  currentMemory = &memory;
}
ChartVisualSceneBuildMemory::Scope::~Scope() { currentMemory = outer_; }

JovVisualScenePtr ChartVisualSceneBuilder::build(const Value& scene, std::span<const KLineEntity> candles) {
  ChartVisualSceneBuildMemory::Store* memory = currentMemory ? currentMemory->store_.get() : nullptr;
  if (memory) memory->beginRound();
  auto read = std::make_shared<JovVisualScene>();
  for (const Value* layer : mapList(scene, kLayers)) read->layers.push_back(buildLayer(*layer));
  if (memory) {
    memory->sweep();
    // The limits pass the runs taken from lists that passed them as they are.
    read->origins = std::move(memory->origins);
  }
  // Scenes come from strategies, downloaded ones included: what leaves here
  // is within the chart's limits, with plain texts. The limits come first,
  // so that no marker they drop pushes the markers they keep; the stacking
  // changes only offsets, which keeps the scene within them. The controller
  // that shows it tells what the limits changed.
  const JovVisualScenePtr limited = JovVisualSceneLimits::seal(std::move(read));
  if (memory) {
    memory->noteWithinLimits();
    memory->readNow.clear();
  }
  std::optional<std::vector<JovVisualLayer>> stacked =
      stackTextShapes(limited->layers, candles, memory ? memory->stacking.get() : nullptr);
  if (!stacked) {
    // No marker moved: the sealed scene is the built one, and no stacked
    // node is kept.
    if (memory) memory->stacked.clear();
    return limited;
  }
  auto built = std::make_shared<JovVisualScene>();
  built->layers = std::move(*stacked);
  if (memory) memory->keepStacked(built->layers, limited->layers);
  built->limited = limited->limited;
  built->origins = limited->origins;
  return built;
}

std::optional<quint32> ChartVisualSceneBuilder::parseColor(const Value& value) {
  // Scene colours are mostly plain ASCII texts: those are read in place,
  // as parseSceneColor reads them, without its copies.
  if (value.isNull()) return std::nullopt;
  if (value.isString()) {
    if (const AsciiColor ascii = asciiSceneColor(value.stringRef()); ascii.decided) return ascii.color;
  }
  const std::optional<QColor> color = parseSceneColor(chartVisualString(value));
  if (!color) return std::nullopt;
  return static_cast<quint32>(color->rgba());
}

void ChartVisualSceneBuilder::install() {
  BackTestChartVisualSceneBuilder::install(
      [](const Value& scene, const std::vector<KLineEntity>& candles) { return build(scene, candles); });
}

JovVisualLayer ChartVisualSceneBuilder::buildLayer(const Value& map) {
  JovVisualLayer layer;
  layer.id = chartVisualString(map.get(kId));
  layer.label = optionalText(map.get(kLabel));
  layer.visible = toBool(map.get(kVisible), true);
  layer.zIndex = clampToInt(toInt(map.get(kZIndex)));
  ChartVisualSceneBuildMemory::Store* memory =
      currentMemory && ValueMemo<JovVisualNodePtr>::enabled() ? currentMemory->store_.get() : nullptr;
  for (const Value* node : mapList(map, kNodes)) {
    JovVisualNodePtr built = memory ? memory->nodes.of(*node,
                                                       [memory](const Value& element) {
                                                         JovVisualNodePtr read = buildNode(element);
                                                         if (read) memory->readNow.push_back(read.get());
                                                         return read;
                                                       })
                                    : buildNode(*node);
    if (built) layer.nodes.push_back(std::move(built));
  }
  return layer;
}

JovVisualNodePtr ChartVisualSceneBuilder::buildNode(const Value& map) {
  const QString kind = chartVisualString(map.get(kKind));
  const auto showLast = [&]() -> std::optional<int> {
    const Value& value = map.get(kShowLast);
    if (!value.isNumber()) return std::nullopt;
    if (value.isInt()) return clampToInt(value.toInt());
    const double real = value.toDouble();
    if (!std::isfinite(real)) return std::nullopt;
    return clampToInt(truncated(real));
  };
  const auto affectsBounds = [&](bool fallback) { return toBool(map.get(kAffectsBounds), fallback); };

  std::optional<JovVisualNodeBody> body;
  if (kind == u"plot") {
    body = JovVisualPlotNode{.style = parsePlotStyle(map.get(kStyle)),
                             .points = parseValuePoints(map),
                             .color = parseColor(map.get(kColor)).value_or(JovVisualPlotNode{}.color),
                             .lineWidth = toDouble(map.get(kLineWidth), 1.0),
                             .histBase = toDouble(map.get(kHistBase)),
                             .showLast = showLast(),
                             .trackPrice = toBool(map.get(kTrackPrice), false)};
  } else if (kind == u"fill") {
    body = JovVisualFillNode{.points = parseFillPoints(map),
                             .color = parseColor(map.get(kColor)).value_or(JovVisualFillNode{}.color),
                             .showLast = showLast(),
                             .fillGaps = toBool(map.get(kFillGaps), true),
                             .fullWidth = toBool(map.get(kFullWidth), false),
                             .affectsBounds = affectsBounds(true)};
  } else if (kind == u"level" || kind == u"hline") {
    body = JovVisualLevelNode{.levels = parseLevelLines(map)};
  } else if (kind == u"line") {
    body = JovVisualLineNode{.lines = parseLineSegments(map), .affectsBounds = affectsBounds(true)};
  } else if (kind == u"box") {
    body = JovVisualBoxNode{.boxes = parseBoxes(map), .affectsBounds = affectsBounds(true)};
  } else if (kind == u"textShape") {
    body = JovVisualTextShapeNode{.items = parseTextShapeItems(map), .affectsBounds = affectsBounds(false)};
  } else if (kind == u"barColor") {
    body = JovVisualBarColorNode{.points = parseBarColorPoints(map)};
  } else if (kind == u"background") {
    body = JovVisualBackgroundNode{.spans = parseBackgroundSpans(map)};
  } else if (kind == u"table") {
    body = JovVisualTableNode{.placement = parseTablePlacement(map.get(kPlacement)),
                              .rows = parseTableRows(map),
                              .title = optionalText(map.get(kTitle)),
                              .backgroundColor = parseColor(map.get(kBackgroundColor)),
                              .borderColor = parseColor(map.get(kBorderColor))};
  }
  if (!body) return nullptr;
  // The node record itself puts bar colours in overlay and tables in
  // annotation, whatever "layer" says.
  JovVisualNodeCommon common{.id = chartVisualString(map.get(kId)),
                             .visible = toBool(map.get(kVisible), true),
                             .zIndex = clampToInt(toInt(map.get(kZIndex))),
                             .layer = parseRenderLayer(map.get(kLayer)),
                             .pane = parsePane(map.get(kPane))};
  return makeJovVisualNode(std::move(common), std::move(*body));
}

qint64 ChartVisualSceneBuilder::toInt(const Value& value) {
  if (value.isInt()) return value.toInt();
  if (value.isNumber()) return truncated(value.toDouble());
  if (!value.isString()) return 0;
  bool ok = false;
  const qint64 parsed = value.stringRef().trimmed().toLongLong(&ok, 10);
  return ok ? parsed : 0;
}

double ChartVisualSceneBuilder::toDouble(const Value& value, double fallback) {
  if (value.isNumber()) return value.toDouble();
  if (!value.isString()) return fallback;
  return num::tryParseDouble(value.stringRef().trimmed()).value_or(fallback);
}

bool ChartVisualSceneBuilder::toBool(const Value& value, bool fallback) {
  if (value.isBool()) return value.toBool();
  if (value.isNumber()) return value.toDouble() != 0.0;
  if (!value.isString()) return fallback;
  const QString text = value.stringRef().trimmed().toLower();
  if (text == u"true" || text == u"1") return true;
  if (text == u"false" || text == u"0") return false;
  return fallback;
}

const ValueList* ChartVisualSceneBuilder::listElements(const Value& list, const Key& key) {
  if (list.isNull() || list.isRealSeries() || list.isIntSeries()) return nullptr;
  if (!list.isList()) wrongKind(key, "list");
  return &list.asList();
}

std::vector<const Value*> ChartVisualSceneBuilder::mapList(const Value& map, const Key& key) {
  std::vector<const Value*> maps;
  const ValueList* elements = listElements(map.get(key), key);
  if (!elements) return maps;
  maps.reserve(elements->size());
  for (const Value& element : *elements) {
    if (element.isMap()) maps.push_back(&element);
  }
  return maps;
}

template <class T, class Reader>
std::vector<T> ChartVisualSceneBuilder::mapList(const Value& map, const Key& key, Reader reader) {
  const std::vector<const Value*> maps = mapList(map, key);
  std::vector<T> out;
  out.reserve(maps.size());
  for (const Value* element : maps) out.push_back(reader(*element));
  return out;
}

template <class T, class Reader>
JovVisualList<T> ChartVisualSceneBuilder::itemList(const Value& map, const Key& key, Reader reader) {
  static_assert(ChartVisualSceneBuildMemory::Store::keeps<T>);
  if (currentMemory && ValueMemo<T>::enabled()) {
    return JovVisualList<T>(rememberedList<T>(map, key, *currentMemory->store_, reader));
  }
  return JovVisualList<T>(mapList<T>(map, key, reader));
}

template <class T, class Reader>
std::shared_ptr<const std::vector<T>> ChartVisualSceneBuilder::rememberedList(
    const Value& node, const Key& key, ChartVisualSceneBuildMemory::Store& memory, Reader reader) {
  using Store = ChartVisualSceneBuildMemory::Store;
  // The map elements and their maps, read as mapList reads them in one walk;
  // the elements are taken from the list itself while every one is a map.
  const Value& list = node.get(key);
  const ValueList* elements = listElements(list, key);
  std::vector<const ValueMap*> now;
  std::vector<const Value*> maps;  // only when some element is not a map
  if (elements) {
    now.reserve(elements->size());
    for (const Value& element : *elements) {
      if (element.isMap()) now.push_back(&element.asMap());
    }
    if (now.size() != elements->size()) maps = mapList(node, key);
  }
  const auto mapAt = [&](size_t i) -> const Value& { return maps.empty() ? (*elements)[i] : *maps[i]; };
  std::vector<T> out;
  out.reserve(now.size());
  ValueMemo<T>& records = memory.of<T>();
  Store::LastList& last = memory.lastLists[chartVisualString(node.get(kId)) + QChar(0x1F) + key.text()];
  const auto* lastRecords = last.type == Store::typeTag<T>() ? static_cast<const std::vector<T>*>(last.records.get())
                                                             : nullptr;
  // Where the two lists meet: the first map in the last list, else the last
  // list's first map in this one; from there they go along together.
  const std::vector<const ValueMap*>& before = last.maps;
  size_t from = now.size();
  size_t at = 0;
  if (lastRecords && !now.empty() && !before.empty()) {
    const auto met = std::find(before.begin(), before.end(), now.front());
    if (met != before.end()) {
      from = 0;
      at = size_t(met - before.begin());
    } else {
      from = size_t(std::find(now.begin(), now.end(), before.front()) - now.begin());
    }
  }
  const size_t metAt = at;
  size_t i = 0;
  for (; i < from; ++i) out.push_back(records.of(mapAt(i), reader));
  // The records taken in one run from place `from` on, the last list's from
  // `metAt` on, copied as one range (a list cut a few bars further along
  // shares all but its ends with the last one).
  size_t run = 0;
  if (from < now.size()) {
    // Mostly the two go along together to the end of one of them: the maps
    // are compared as one block first.
    const size_t most = std::min(now.size() - from, before.size() - metAt);
    if (std::memcmp(now.data() + from, before.data() + metAt, most * sizeof(const ValueMap*)) == 0) {
      run = most;
    } else {
      const auto ends =
          std::mismatch(now.begin() + qsizetype(from), now.end(), before.begin() + qsizetype(metAt), before.end())
              .first;
      run = size_t(ends - now.begin()) - from;
    }
  }
  if (run > 0) {
    out.insert(out.end(), lastRecords->begin() + qsizetype(metAt), lastRecords->begin() + qsizetype(metAt + run));
    i += run;
    at = metAt + run;
  }
  // A map met after one that differs is still taken from the last list
  // where the two go along together again.
  for (; i < now.size(); ++i) {
    if (at < before.size() && before[at] == now[i]) {
      out.push_back((*lastRecords)[at++]);
    } else {
      out.push_back(records.of(mapAt(i), reader));
    }
  }
  // The records are the scene list's own storage as well, not a copy of it.
  auto kept = std::make_shared<const std::vector<T>>(std::move(out));
  // The chart keeps what it resolved of that run in the last list.
  if (run > 0) memory.origins.push_back({kept.get(), last.records, from, metAt, run, last.withinLimits});
  last.list = list;
  last.maps = std::move(now);
  last.records = kept;
  last.type = Store::typeTag<T>();
  last.round = memory.round;
  last.withinLimits = false;
  return kept;
}

JovVisualAnchor ChartVisualSceneBuilder::parseAnchor(const Value& owner, const Key& key) {
  const Value& map = owner.get(key);
  if (!map.isNull() && !map.isMap()) wrongKind(key, "map");
  // Absent, the type is "time"; "index" and "time" are their own normal
  // texts.
  const auto byIndex = [](const Value& type) {
    if (type.isNull()) return false;
    if (type.isString() && type.stringRef() == u"index") return true;
    if (type.isString() && type.stringRef() == u"time") return false;
    return normalText(type) == u"index";
  };
  const bool indexed = byIndex(map.get(kType));
  const JovVisualAnchorSnap snap = parseAnchorSnap(map.get(kSnap));
  const qint64 at = toInt(map.get(kValue));
  if (indexed) return JovVisualAnchor{.index = at, .snap = snap};
  return JovVisualAnchor::atTime(at, snap);
}

JovVisualAnchorSnap ChartVisualSceneBuilder::parseAnchorSnap(const Value& value) {
  static constexpr Word<JovVisualAnchorSnap> kWords[] = {
      {u"left", JovVisualAnchorSnap::left}, {u"right", JovVisualAnchorSnap::right}, {u"exact", JovVisualAnchorSnap::exact}};
  return pickNormal(value, kWords, JovVisualAnchorSnap::nearest);
}

JovVisualPaneTarget ChartVisualSceneBuilder::parsePane(const Value& value) {
  if (value.isNull() || (value.isString() && value.stringRef() == u"main")) return JovVisualPaneTarget::main();
  const QString text = normalText(value);
  if (text == u"chart") return JovVisualPaneTarget::chart();
  if (text == u"volume") return JovVisualPaneTarget::volume();
  if (text.startsWith(u"indicator:")) {
    bool ok = false;
    const int index = text.mid(text.lastIndexOf(u':') + 1).toInt(&ok, 10);
    return JovVisualPaneTarget::indicator(ok ? index : 0);
  }
  return JovVisualPaneTarget::main();
}

JovVisualRenderLayer ChartVisualSceneBuilder::parseRenderLayer(const Value& value) {
  static constexpr Word<JovVisualRenderLayer> kWords[] = {{u"background", JovVisualRenderLayer::background},
                                                          {u"underlay", JovVisualRenderLayer::underlay},
                                                          {u"annotation", JovVisualRenderLayer::annotation}};
  return pickNormal(value, kWords, JovVisualRenderLayer::overlay);
}

JovVisualPlotStyle ChartVisualSceneBuilder::parsePlotStyle(const Value& value) {
  static constexpr Word<JovVisualPlotStyle> kWords[] = {
      {u"linebr", JovVisualPlotStyle::lineBreak},     {u"stepline", JovVisualPlotStyle::stepLine},
      {u"stepLine", JovVisualPlotStyle::stepLine},    {u"area", JovVisualPlotStyle::area},
      {u"histogram", JovVisualPlotStyle::histogram}, {u"columns", JovVisualPlotStyle::columns},
      {u"circles", JovVisualPlotStyle::circles},     {u"cross", JovVisualPlotStyle::cross}};
  return pick(chartVisualString(value).trimmed(), kWords, JovVisualPlotStyle::line);
}

JovVisualStrokeStyle ChartVisualSceneBuilder::parseStrokeStyle(const Value& value) {
  static constexpr Word<JovVisualStrokeStyle> kWords[] = {{u"dashed", JovVisualStrokeStyle::dashed},
                                                          {u"dotted", JovVisualStrokeStyle::dotted}};
  return pickNormal(value, kWords, JovVisualStrokeStyle::solid);
}

JovVisualBarColorMode ChartVisualSceneBuilder::parseBarColorMode(const Value& value) {
  static constexpr Word<JovVisualBarColorMode> kWords[] = {{u"trend", JovVisualBarColorMode::trend},
                                                           {u"theme", JovVisualBarColorMode::theme}};
  return pickNormal(value, kWords, JovVisualBarColorMode::single);
}

JovVisualTextAlign ChartVisualSceneBuilder::parseTextAlign(const Value& value) {
  static constexpr Word<JovVisualTextAlign> kWords[] = {{u"center", JovVisualTextAlign::center},
                                                        {u"end", JovVisualTextAlign::end}};
  return pickNormal(value, kWords, JovVisualTextAlign::start);
}

JovVisualTablePlacement ChartVisualSceneBuilder::parseTablePlacement(const Value& value) {
  static constexpr Word<JovVisualTablePlacement> kWords[] = {
      {u"topLeft", JovVisualTablePlacement::topLeft},
      {u"bottomLeft", JovVisualTablePlacement::bottomLeft},
      {u"bottomRight", JovVisualTablePlacement::bottomRight},
      {u"paneHeaderStart", JovVisualTablePlacement::paneHeaderStart},
      {u"paneHeaderEnd", JovVisualTablePlacement::paneHeaderEnd}};
  return pick(chartVisualString(value).trimmed(), kWords, JovVisualTablePlacement::topRight);
}

ChartVisualSceneBuilder::ParsedTextShape ChartVisualSceneBuilder::parseTextShape(const Value& value) {
  // `icon` stands for "none of these".
  static constexpr Word<JovVisualTextShape> kDrawn[] = {
      {u"circle", JovVisualTextShape::circle},       {u"square", JovVisualTextShape::square},
      {u"diamond", JovVisualTextShape::diamond},     {u"triangleUp", JovVisualTextShape::triangleUp},
      {u"triangleDown", JovVisualTextShape::triangleDown}, {u"arrowUp", JovVisualTextShape::arrowUp},
      {u"arrowDown", JovVisualTextShape::arrowDown}, {u"labelUp", JovVisualTextShape::labelUp},
      {u"labelDown", JovVisualTextShape::labelDown}, {u"text", JovVisualTextShape::text}};
  const QString text = chartVisualString(value).trimmed();
  const JovVisualTextShape drawn = pick(text, kDrawn, JovVisualTextShape::icon);
  if (drawn != JovVisualTextShape::icon) return {drawn, std::nullopt};
  // The icon names are the chart painter's own glyph table.
  if (JovVisualIconTable::codepoint(text)) return {JovVisualTextShape::icon, text};
  return {};
}

JovVisualList<JovVisualValuePoint> ChartVisualSceneBuilder::parseValuePoints(const Value& node) {
  return itemList<JovVisualValuePoint>(node, kPoints, [](const Value& item) {
    return JovVisualValuePoint{.anchor = parseAnchor(item, kAnchor),
                               .value = toDouble(item.get(kValue)),
                               .color = parseColor(item.get(kColor))};
  });
}

JovVisualList<JovVisualFillPoint> ChartVisualSceneBuilder::parseFillPoints(const Value& node) {
  return itemList<JovVisualFillPoint>(node, kPoints, [](const Value& item) {
    return JovVisualFillPoint{.anchor = parseAnchor(item, kAnchor),
                              .upper = toDouble(item.get(kUpper)),
                              .lower = toDouble(item.get(kLower))};
  });
}

JovVisualList<JovVisualLevelLine> ChartVisualSceneBuilder::parseLevelLines(const Value& node) {
  return itemList<JovVisualLevelLine>(node, kLevels, [](const Value& item) {
    const auto anchorIfSet = [&](const Key& key) -> std::optional<JovVisualAnchor> {
      if (item.get(key).isNull()) return std::nullopt;
      return parseAnchor(item, key);
    };
    return JovVisualLevelLine{.value = toDouble(item.get(kValue)),
                              .start = anchorIfSet(kStart),
                              .end = anchorIfSet(kEnd),
                              .color = parseColor(item.get(kColor)).value_or(JovVisualLevelLine{}.color),
                              .lineWidth = toDouble(item.get(kLineWidth), 1.0),
                              .strokeStyle = parseStrokeStyle(item.get(kStrokeStyle)),
                              .label = optionalText(item.get(kLabel)),
                              .fullWidth = toBool(item.get(kFullWidth), false),
                              .affectsBounds = toBool(item.get(kAffectsBounds), true)};
  });
}

JovVisualList<JovVisualLineSegment> ChartVisualSceneBuilder::parseLineSegments(const Value& node) {
  return itemList<JovVisualLineSegment>(node, kLines, [](const Value& item) {
    return JovVisualLineSegment{.start = parseAnchor(item, kStart),
                                .end = parseAnchor(item, kEnd),
                                .startValue = toDouble(item.get(kStartValue)),
                                .endValue = toDouble(item.get(kEndValue)),
                                .color = parseColor(item.get(kColor)).value_or(JovVisualLineSegment{}.color),
                                .lineWidth = toDouble(item.get(kLineWidth), 1.0),
                                .strokeStyle = parseStrokeStyle(item.get(kStrokeStyle))};
  });
}

JovVisualList<JovVisualBoxItem> ChartVisualSceneBuilder::parseBoxes(const Value& node) {
  return itemList<JovVisualBoxItem>(node, kBoxes, [](const Value& item) {
    return JovVisualBoxItem{.left = parseAnchor(item, kLeft),
                            .right = parseAnchor(item, kRight),
                            .top = toDouble(item.get(kTop)),
                            .bottom = toDouble(item.get(kBottom)),
                            .fillColor = parseColor(item.get(kFillColor)),
                            .borderColor = parseColor(item.get(kBorderColor)).value_or(JovVisualBoxItem{}.borderColor),
                            .borderWidth = toDouble(item.get(kBorderWidth), 1.0),
                            .strokeStyle = parseStrokeStyle(item.get(kStrokeStyle)),
                            .text = optionalText(item.get(kText)),
                            .textColor = parseColor(item.get(kTextColor))};
  });
}

JovVisualList<JovVisualTextShapeItem> ChartVisualSceneBuilder::parseTextShapeItems(const Value& node) {
  return itemList<JovVisualTextShapeItem>(node, kItems, [](const Value& item) {
    ParsedTextShape shape = parseTextShape(item.get(kShape));
    return JovVisualTextShapeItem{.anchor = parseAnchor(item, kAnchor),
                                  .value = toDouble(item.get(kValue)),
                                  .shape = shape.shape,
                                  .icon = std::move(shape.icon),
                                  .color = parseColor(item.get(kColor)).value_or(JovVisualTextShapeItem{}.color),
                                  .borderColor = parseColor(item.get(kBorderColor)),
                                  .borderWidth = toDouble(item.get(kBorderWidth)),
                                  .scaleWithBar = toBool(item.get(kScaleWithBar), false),
                                  .barBodyPlacement = optionalText(item.get(kBarBodyPlacement)),
                                  .barBodyHorizontalPlacement = optionalText(item.get(kBarBodyHorizontalPlacement)),
                                  .barExtremaPlacement = optionalText(item.get(kBarExtremaPlacement)),
                                  .barBodyOutsideFraction = toDouble(item.get(kBarBodyOutsideFraction)),
                                  .rotationRadians = toDouble(item.get(kRotationRadians)),
                                  .yOffsetPx = toDouble(item.get(kYOffsetPx)),
                                  .text = optionalText(item.get(kText)),
                                  .textColor = parseColor(item.get(kTextColor)),
                                  .size = toDouble(item.get(kSize), 10.0)};
  });
}

JovVisualList<JovVisualBarColorPoint> ChartVisualSceneBuilder::parseBarColorPoints(const Value& node) {
  return itemList<JovVisualBarColorPoint>(node, kPoints, [](const Value& item) {
    const Value& style = item.get(kStyle);
    if (!style.isNull() && !style.isMap()) wrongKind(kStyle, "map");
    return JovVisualBarColorPoint{.anchor = parseAnchor(item, kAnchor),
                                  .style = {.bodyColor = parseColor(style.get(kBodyColor)),
                                            .wickColor = parseColor(style.get(kWickColor)),
                                            .borderColor = parseColor(style.get(kBorderColor)),
                                            .upColor = parseColor(style.get(kUpColor)),
                                            .downColor = parseColor(style.get(kDownColor)),
                                            .colorMode = parseBarColorMode(style.get(kColorMode))}};
  });
}

JovVisualList<JovVisualBackgroundSpan> ChartVisualSceneBuilder::parseBackgroundSpans(const Value& node) {
  return itemList<JovVisualBackgroundSpan>(node, kSpans, [](const Value& item) {
    return JovVisualBackgroundSpan{.start = parseAnchor(item, kStart),
                                   .end = parseAnchor(item, kEnd),
                                   .color = parseColor(item.get(kColor)).value_or(JovVisualBackgroundSpan{}.color),
                                   .fillPane = toBool(item.get(kFillPane), false)};
  });
}

std::vector<JovVisualTableRow> ChartVisualSceneBuilder::parseTableRows(const Value& node) {
  return mapList<JovVisualTableRow>(node, kRows,
                                    [](const Value& item) { return JovVisualTableRow{.cells = parseTableCells(item)}; });
}

std::vector<JovVisualTableCell> ChartVisualSceneBuilder::parseTableCells(const Value& row) {
  return mapList<JovVisualTableCell>(row, kCells, [](const Value& item) {
    return JovVisualTableCell{.text = chartVisualString(item.get(kText)),
                              .backgroundColor = parseColor(item.get(kBackgroundColor)),
                              .textColor = parseColor(item.get(kTextColor)),
                              .align = parseTextAlign(item.get(kAlign)),
                              .emphasize = toBool(item.get(kEmphasize), false)};
  });
}

}  // namespace kw
