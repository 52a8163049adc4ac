#include "jov_view_chart/core/visuals/jov_visual_scene_limits.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace kw {
namespace {

using Limits = JovVisualSceneLimits;

bool isBidiControl(char16_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isControl(char16_t c) { return (c < 0x20 && c != u'\n') || (c >= 0x7F && c <= 0x9F); }

bool isFar(const JovVisualAnchor& anchor) {
  return anchor.index && (*anchor.index > Limits::kMaxAnchorIndex || *anchor.index < -Limits::kMaxAnchorIndex);
}
bool isFar(const std::optional<JovVisualAnchor>& anchor) { return anchor && isFar(*anchor); }

// A node whose item list is empty paints nothing, widens no range and
// colours no bar (a cut to the playback window leaves one for every node
// whose items all lie outside it). On an indicator pane it still makes the
// chart keep that pane; a table shows its frame and title without rows.
bool drawsNothing(const JovVisualNode& node) {
  if (node.pane().kind == JovVisualPaneKind::indicator) return false;
  return std::visit(
      [](const auto& kind) {
        if constexpr (requires { kind.points; }) return kind.points.items().empty();
        if constexpr (requires { kind.items; }) return kind.items.items().empty();
        if constexpr (requires { kind.lines; }) return kind.lines.items().empty();
        if constexpr (requires { kind.levels; }) return kind.levels.items().empty();
        if constexpr (requires { kind.boxes; }) return kind.boxes.items().empty();
        if constexpr (requires { kind.spans; }) return kind.spans.items().empty();
        return false;
      },
      node.body());
}

// Walks one scene, counting what it changes.
class SceneLimiter {
 public:
  JovVisualSceneTrim trim;

  // The limited copy of the scene; null when the scene passes unchanged.
  std::shared_ptr<JovVisualScene> limitScene(const JovVisualScenePtr& scene) {
    origins_ = &scene->origins;
    const std::vector<JovVisualLayer>& layers = scene->layers;
    const size_t kept = std::min(layers.size(), size_t(Limits::kMaxLayers));
    bool changed = kept < layers.size();
    for (size_t i = kept; i < layers.size(); ++i) {
      ++trim.layersDropped;
      trim.nodesDropped += std::count_if(layers[i].nodes.begin(), layers[i].nodes.end(),
                                         [](const JovVisualNodePtr& node) { return node && !drawsNothing(*node); });
    }
    // Copied from the first layer the limits change on; a scene that passes
    // them unchanged is not copied at all.
    std::optional<std::vector<JovVisualLayer>> out;
    for (size_t i = 0; i < kept; ++i) {
      std::optional<JovVisualLayer> limited = limitLayer(layers[i]);
      if (limited && !out) {
        out.emplace();
        out->reserve(kept);
        out->assign(layers.begin(), layers.begin() + qsizetype(i));
      }
      if (out) out->push_back(limited ? std::move(*limited) : layers[i]);
    }
    if (!out && !changed) return nullptr;
    if (!out) out.emplace(layers.begin(), layers.begin() + qsizetype(kept));
    auto limited = std::make_shared<JovVisualScene>();
    limited->layers = std::move(*out);
    // A list the limits kept keeps its identity, and so its origin.
    limited->origins = scene->origins;
    return limited;
  }

 private:
  qint64 nodesKept_ = 0;
  const std::vector<JovVisualListOrigin>* origins_ = nullptr;

  // The places [first, second) of the list whose items equal those of a
  // list that passed the limits unchanged (none: an empty range).
  std::pair<size_t, size_t> passedRun(const void* list, size_t size) const {
    if (origins_) {
      for (const JovVisualListOrigin& origin : *origins_) {
        if (origin.list != list || !origin.earlierWithinLimits || origin.at + origin.count > size) continue;
        return {origin.at, origin.at + origin.count};
      }
    }
    return {0, 0};
  }

  // The limited layer; none when it passes the limits unchanged. Its nodes
  // are copied from the first one the limits drop or change.
  std::optional<JovVisualLayer> limitLayer(const JovVisualLayer& layer) {
    std::optional<QString> label = layer.label;
    cleanText(label);
    if (label && label->isEmpty()) label.reset();
    std::optional<std::vector<JovVisualNodePtr>> nodes;
    const auto changeAt = [&](size_t i) {
      if (nodes) return;
      nodes.emplace();
      nodes->reserve(std::min(layer.nodes.size(), size_t(Limits::kMaxNodes)));
      nodes->assign(layer.nodes.begin(), layer.nodes.begin() + qsizetype(i));
    };
    for (size_t i = 0; i < layer.nodes.size(); ++i) {
      const JovVisualNodePtr& node = layer.nodes[i];
      if (!node) {
        changeAt(i);
        continue;
      }
      // The node cap is on what the chart paints: a node that draws nothing
      // is kept without being counted.
      const bool counted = !drawsNothing(*node);
      if (counted && nodesKept_ >= Limits::kMaxNodes) {
        ++trim.nodesDropped;
        changeAt(i);
        continue;
      }
      const JovVisualPaneTarget& pane = node->pane();
      if (pane.kind == JovVisualPaneKind::indicator && pane.index && *pane.index > Limits::kMaxIndicatorPaneIndex) {
        ++trim.paneNodesDropped;
        changeAt(i);
        continue;
      }
      if (counted) ++nodesKept_;
      // What passed once passes again: nothing in a node's own limits
      // depends on the scene around it.
      if (node->withinLimits()) {
        if (nodes) nodes->push_back(node);
        continue;
      }
      std::optional<JovVisualNodeBody> body =
          std::visit([this](const auto& kind) { return limitBody(kind); }, node->body());
      if (!body) {
        node->noteWithinLimits();
        if (nodes) nodes->push_back(node);
        continue;
      }
      changeAt(i);
      nodes->push_back(makeJovVisualNode(node->common(), std::move(*body)));
    }
    if (!nodes && label == layer.label) return std::nullopt;
    return JovVisualLayer{layer.id, std::move(label), layer.visible, layer.zIndex,
                          nodes ? std::move(*nodes) : layer.nodes};
  }

  // The newest `cap` items, each passed through `fix` (false drops it); the
  // same list, identity and all, when nothing changed. A copy is made only
  // from the first change on. Items of a run that passed before pass as
  // they are (fix changes and counts nothing of an item it leaves as it is).
  template <class T, class Fix>
  JovVisualList<T> limitList(const JovVisualList<T>& list, qint64 cap, qint64& overCap, Fix&& fix) {
    const std::vector<T>& items = list.items();
    const size_t first = items.size() > size_t(cap) ? items.size() - size_t(cap) : 0;
    overCap += qint64(first);
    std::optional<std::vector<T>> out;
    if (first > 0) out.emplace();
    const auto [passedFrom, passedTo] = passedRun(list.identity(), items.size());
    for (size_t i = first; i < items.size(); ++i) {
      if (i >= passedFrom && i < passedTo) {
        // The rest of the run at once.
        if (out) out->insert(out->end(), items.begin() + qsizetype(i), items.begin() + qsizetype(passedTo));
        i = passedTo - 1;
        continue;
      }
      T item = items[i];
      const bool keep = fix(item);
      if (!out && (!keep || !(item == items[i]))) {
        out.emplace(items.begin() + qsizetype(first), items.begin() + qsizetype(i));
      }
      if (out && keep) out->push_back(std::move(item));
    }
    return out ? JovVisualList<T>(std::move(*out)) : list;
  }

  // False (and counted) when an anchor lies far out or a value is not finite.
  template <class... Anchors>
  bool anchorsNear(const Anchors&... anchors) {
    if (!(isFar(anchors) || ...)) return true;
    ++trim.farAnchorItemsDropped;
    return false;
  }
  template <class... Values>
  bool valuesFinite(Values... values) {
    if ((std::isfinite(values) && ...)) return true;
    ++trim.nonFiniteItemsDropped;
    return false;
  }

  void resetNonFinite(double& value, double fallback) {
    if (std::isfinite(value)) return;
    value = fallback;
    ++trim.styleNumbersReset;
  }
  void clampNumber(double& value, double fallback, double max, qint64& clamped) {
    resetNonFinite(value, fallback);
    if (value >= 0.0 && value <= max) return;
    value = std::clamp(value, 0.0, max);
    ++clamped;
  }
  void clampWidth(double& width, double fallback) {
    clampNumber(width, fallback, Limits::kMaxWidth, trim.widthsClamped);
  }

  void cleanText(QString& text) {
    QString plain = Limits::plainText(text);
    if (plain.size() == text.size()) return;  // plainText only ever removes
    text = std::move(plain);
    ++trim.textsCleaned;
  }
  void cleanText(std::optional<QString>& text) {
    if (text) cleanText(*text);
  }

  // Placement texts are compared trimmed and lower-cased, so they are kept
  // in that form, and only the two words a placement knows.
  static void normalizePlacement(std::optional<QString>& text, QLatin1StringView first, QLatin1StringView second) {
    if (!text) return;
    const QString word = text->trimmed().toLower();
    if (word == first || word == second) {
      if (word != *text) text = word;
    } else {
      text.reset();
    }
  }

  std::optional<JovVisualNodeBody> limitBody(const JovVisualPlotNode& node) {
    JovVisualPlotNode out = node;
    out.points = limitList(node.points, Limits::kMaxPointsPerNode, trim.pointsDropped,
                           [this](JovVisualValuePoint& p) { return anchorsNear(p.anchor) && valuesFinite(p.value); });
    clampWidth(out.lineWidth, 1.0);
    resetNonFinite(out.histBase, 0.0);
    if (out.points.identity() == node.points.identity() && out.lineWidth == node.lineWidth &&
        out.histBase == node.histBase) {
      return std::nullopt;
    }
    return out;
  }

  // A node kind whose only limited field is one item list.
  template <class Kind, class T, class Fix>
  std::optional<JovVisualNodeBody> limitMember(const Kind& node, JovVisualList<T> Kind::*list, qint64 cap,
                                               qint64& overCap, Fix&& fix) {
    JovVisualList<T> limited = limitList(node.*list, cap, overCap, std::forward<Fix>(fix));
    if (limited.identity() == (node.*list).identity()) return std::nullopt;
    Kind out = node;
    out.*list = std::move(limited);
    return out;
  }

  std::optional<JovVisualNodeBody> limitBody(const JovVisualFillNode& node) {
    return limitMember(
        node, &JovVisualFillNode::points, Limits::kMaxPointsPerNode, trim.pointsDropped,
        [this](JovVisualFillPoint& p) { return anchorsNear(p.anchor) && valuesFinite(p.upper, p.lower); });
  }

  std::optional<JovVisualNodeBody> limitBody(const JovVisualLineNode& node) {
    return limitMember(node, &JovVisualLineNode::lines, Limits::kMaxPointsPerNode, trim.pointsDropped,
                       [this](JovVisualLineSegment& s) {
                         if (!anchorsNear(s.start, s.end) || !valuesFinite(s.startValue, s.endValue)) return false;
                         clampWidth(s.lineWidth, 1.0);
                         return true;
                       });
  }

  std::optional<JovVisualNodeBody> limitBody(const JovVisualLevelNode& node) {
    return limitMember(node, &JovVisualLevelNode::levels, Limits::kMaxPointsPerNode, trim.pointsDropped,
                       [this](JovVisualLevelLine& l) {
                         if (!anchorsNear(l.start, l.end) || !valuesFinite(l.value)) return false;
                         clampWidth(l.lineWidth, 1.0);
                         cleanText(l.label);
                         return true;
                       });
  }

  std::optional<JovVisualNodeBody> limitBody(const JovVisualBoxNode& node) {
    return limitMember(node, &JovVisualBoxNode::boxes, Limits::kMaxPointsPerNode, trim.pointsDropped,
                       [this](JovVisualBoxItem& b) {
                         if (!anchorsNear(b.left, b.right) || !valuesFinite(b.top, b.bottom)) return false;
                         clampWidth(b.borderWidth, 1.0);
                         cleanText(b.text);
                         return true;
                       });
  }

  std::optional<JovVisualNodeBody> limitBody(const JovVisualTextShapeNode& node) {
    return limitMember(
        node, &JovVisualTextShapeNode::items, Limits::kMaxTextShapeItemsPerNode, trim.textShapeItemsDropped,
        [this](JovVisualTextShapeItem& t) {
          if (!anchorsNear(t.anchor) || !valuesFinite(t.value)) return false;
          clampNumber(t.size, 10.0, Limits::kMaxMarkerSize, trim.sizesClamped);
          clampWidth(t.borderWidth, 0.0);
          resetNonFinite(t.barBodyOutsideFraction, 0.0);
          resetNonFinite(t.rotationRadians, 0.0);
          resetNonFinite(t.yOffsetPx, 0.0);
          cleanText(t.icon);
          cleanText(t.text);
          normalizePlacement(t.barBodyPlacement, QLatin1StringView("above"), QLatin1StringView("below"));
          normalizePlacement(t.barBodyHorizontalPlacement, QLatin1StringView("left"), QLatin1StringView("right"));
          normalizePlacement(t.barExtremaPlacement, QLatin1StringView("above"), QLatin1StringView("below"));
          return true;
        });
  }

  std::optional<JovVisualNodeBody> limitBody(const JovVisualBarColorNode& node) {
    return limitMember(node, &JovVisualBarColorNode::points, Limits::kMaxPointsPerNode, trim.pointsDropped,
                       [this](JovVisualBarColorPoint& p) { return anchorsNear(p.anchor); });
  }

  std::optional<JovVisualNodeBody> limitBody(const JovVisualBackgroundNode& node) {
    return limitMember(node, &JovVisualBackgroundNode::spans, Limits::kMaxPointsPerNode, trim.pointsDropped,
                       [this](JovVisualBackgroundSpan& s) { return anchorsNear(s.start, s.end); });
  }

  std::optional<JovVisualNodeBody> limitBody(const JovVisualTableNode& node) {
    JovVisualTableNode out = node;
    if (out.rows.size() > size_t(Limits::kMaxTableRows)) {
      trim.tableRowsDropped += qint64(out.rows.size()) - Limits::kMaxTableRows;
      out.rows.resize(size_t(Limits::kMaxTableRows));
    }
    for (JovVisualTableRow& row : out.rows) {
      if (row.cells.size() > size_t(Limits::kMaxTableCellsPerRow)) {
        trim.tableCellsDropped += qint64(row.cells.size()) - Limits::kMaxTableCellsPerRow;
        row.cells.resize(size_t(Limits::kMaxTableCellsPerRow));
      }
      for (JovVisualTableCell& cell : row.cells) cleanText(cell.text);
    }
    cleanText(out.title);
    if (out.rows == node.rows && out.title == node.title) return std::nullopt;
    return out;
  }
};

}  // namespace

JovVisualSceneLimits::Result JovVisualSceneLimits::apply(const JovVisualScenePtr& scene) {
  if (!scene) return {JovVisualScene::empty(), {}};
  if (scene->limited) return {scene, *scene->limited};
  SceneLimiter limiter;
  std::shared_ptr<JovVisualScene> limited = limiter.limitScene(scene);
  if (!limited) return {scene, limiter.trim};
  limited->limited = limiter.trim;
  return {std::move(limited), limiter.trim};
}

JovVisualScenePtr JovVisualSceneLimits::seal(std::shared_ptr<JovVisualScene> scene) {
  if (!scene) return JovVisualScene::empty();
  SceneLimiter limiter;
  std::shared_ptr<JovVisualScene> limited = limiter.limitScene(scene);
  if (!limited) limited = std::move(scene);
  limited->limited = limiter.trim;
  return limited;
}

QString JovVisualSceneLimits::plainText(const QString& text) {
  // Mostly there is nothing to take out (a text of the full length may end
  // in half a surrogate pair, which the loop cuts).
  if (text.size() < kMaxTextLength && std::none_of(text.begin(), text.end(), [](QChar c) {
        return isControl(c.unicode()) || isBidiControl(c.unicode());
      })) {
    return text;
  }
  QString out;
  out.reserve(std::min(text.size(), kMaxTextLength));
  for (const QChar c : text) {
    if (out.size() >= kMaxTextLength) break;
    const char16_t u = c.unicode();
    if (isControl(u) || isBidiControl(u)) continue;
    out.append(c);
  }
  // A high surrogate whose partner did not fit is cut with it.
  if (out.size() >= kMaxTextLength && out.back().isHighSurrogate()) out.chop(1);
  return out;
}

}  // namespace kw
