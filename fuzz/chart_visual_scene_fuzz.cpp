// Feeds arbitrary strategy scenes to the chart's intake of them: the scene
// limits every scene passes before the chart holds it
// (JovVisualSceneLimits::apply, through JovVisualController::setScene) and
// the controller's readings that layout and painting make over a candle
// list (visible nodes, pane counts, price bounds, bar styles). The scene is
// built from the bytes field by field, so that every node kind, anchor,
// number (NaN, infinities, huge indices) and text reaches the limits. The
// limits must be a fixed point (a limited scene passes unchanged). Bounds
// may come out non-finite (finite values far apart overflow); the painter
// and the coordinate mapper leave such bounds out.
#include "jov_view_chart/core/visuals/jov_visual_controller.h"
#include "jov_view_chart/core/visuals/jov_visual_scene_limits.h"
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <limits>

namespace {

using namespace kw;

class SceneReader {
 public:
  explicit SceneReader(FuzzedDataProvider& in) : in_(in) {}

  JovVisualScenePtr scene() {
    auto scene = std::make_shared<JovVisualScene>();
    const int layers = in_.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < layers && in_.remaining_bytes() > 0; ++i) {
      const qint64 layerStart = spent_;
      JovVisualLayer layer;
      layer.id = text();
      if (in_.ConsumeBool()) layer.label = text();
      layer.visible = in_.ConsumeIntegralInRange(0, 7) != 0;
      layer.zIndex = in_.ConsumeIntegral<int>();
      const int nodes = in_.ConsumeIntegralInRange(0, 8);
      for (int n = 0; n < nodes && in_.remaining_bytes() > 0; ++n) {
        const qint64 nodeStart = spent_;
        const JovVisualNodePtr made = node();
        // Copies of one node (shared, as a producer may share them) reach
        // the node cap for few bytes.
        const int copies = copiesOf(spent_ - nodeStart + 1, 320);
        for (int c = 0; c < copies; ++c) layer.nodes.push_back(made);
      }
      const int copies = copiesOf(spent_ - layerStart + 1, 320);
      for (int c = 0; c < copies; ++c) scene->layers.push_back(layer);
    }
    return scene;
  }

 private:
  double number() {
    switch (in_.ConsumeIntegralInRange(0, 7)) {
      case 0: return std::numeric_limits<double>::quiet_NaN();
      case 1: return std::numeric_limits<double>::infinity();
      case 2: return -std::numeric_limits<double>::infinity();
      case 3: return in_.ConsumeFloatingPoint<double>();
      default: return in_.ConsumeFloatingPointInRange<double>(-1000.0, 1000.0);
    }
  }
  quint32 color() { return in_.ConsumeIntegral<quint32>(); }
  std::optional<quint32> maybeColor() { return in_.ConsumeBool() ? std::optional<quint32>(color()) : std::nullopt; }
  QString text() {
    const std::string bytes = in_.ConsumeRandomLengthString(300);
    spent_ += static_cast<qint64>(bytes.size()) / 16;
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }
  std::optional<QString> maybeText() { return in_.ConsumeBool() ? std::optional<QString>(text()) : std::nullopt; }
  template <class E>
  E pick(int count) {
    return static_cast<E>(in_.ConsumeIntegralInRange(0, count - 1));
  }
  JovVisualAnchor anchor() {
    JovVisualAnchor a;
    switch (in_.ConsumeIntegralInRange(0, 4)) {
      case 0: break;  // neither field
      case 1: a.index = in_.ConsumeIntegral<qint64>(); break;
      case 2: a.timestamp = in_.ConsumeIntegral<qint64>(); break;
      case 3: a.timestamp = kFirstCandleMs + in_.ConsumeIntegralInRange<qint64>(-5, 70) * kCandleMs; break;
      default: a.index = in_.ConsumeIntegralInRange<qint64>(-3, 70); break;
    }
    a.snap = pick<JovVisualAnchorSnap>(4);
    return a;
  }
  std::optional<int> maybeCount() {
    return in_.ConsumeBool() ? std::optional<int>(in_.ConsumeIntegral<int>()) : std::nullopt;
  }
  template <class T, class Make>
  std::vector<T> items(Make make) {
    std::vector<T> out;
    const int count = in_.ConsumeIntegralInRange(0, 40);
    for (int i = 0; i < count && in_.remaining_bytes() > 0; ++i) {
      const qint64 itemStart = spent_++;
      const T made = make();
      // Runs of one item reach the per-node caps for few bytes.
      const int copies = copiesOf(spent_ - itemStart, 7000);
      out.insert(out.end(), static_cast<size_t>(copies), made);
    }
    return out;
  }

  JovVisualNodeBody body() {
    switch (in_.ConsumeIntegralInRange(0, 8)) {
      case 0: {
        JovVisualPlotNode plot;
        plot.style = pick<JovVisualPlotStyle>(8);
        plot.points = items<JovVisualValuePoint>([&] { return JovVisualValuePoint{anchor(), number(), maybeColor()}; });
        plot.color = color();
        plot.lineWidth = number();
        plot.histBase = number();
        plot.showLast = maybeCount();
        plot.trackPrice = in_.ConsumeBool();
        return plot;
      }
      case 1: {
        JovVisualFillNode fill;
        fill.points = items<JovVisualFillPoint>([&] { return JovVisualFillPoint{anchor(), number(), number()}; });
        fill.color = color();
        fill.showLast = maybeCount();
        fill.fillGaps = in_.ConsumeBool();
        fill.fullWidth = in_.ConsumeBool();
        fill.affectsBounds = in_.ConsumeBool();
        return fill;
      }
      case 2: {
        JovVisualLineNode line;
        line.lines = items<JovVisualLineSegment>([&] {
          return JovVisualLineSegment{anchor(), anchor(), number(), number(), color(), number(),
                                      pick<JovVisualStrokeStyle>(3)};
        });
        line.affectsBounds = in_.ConsumeBool();
        return line;
      }
      case 3: {
        JovVisualLevelNode level;
        level.levels = items<JovVisualLevelLine>([&] {
          JovVisualLevelLine l;
          l.value = number();
          if (in_.ConsumeBool()) l.start = anchor();
          if (in_.ConsumeBool()) l.end = anchor();
          l.color = color();
          l.lineWidth = number();
          l.strokeStyle = pick<JovVisualStrokeStyle>(3);
          l.label = maybeText();
          l.fullWidth = in_.ConsumeBool();
          l.affectsBounds = in_.ConsumeBool();
          return l;
        });
        return level;
      }
      case 4: {
        JovVisualBoxNode box;
        box.boxes = items<JovVisualBoxItem>([&] {
          return JovVisualBoxItem{anchor(), anchor(), number(), number(), maybeColor(), color(), number(),
                                  pick<JovVisualStrokeStyle>(3), maybeText(), maybeColor()};
        });
        box.affectsBounds = in_.ConsumeBool();
        return box;
      }
      case 5: {
        JovVisualTextShapeNode shapes;
        shapes.items = items<JovVisualTextShapeItem>([&] {
          JovVisualTextShapeItem s;
          s.anchor = anchor();
          s.value = number();
          s.shape = pick<JovVisualTextShape>(12);
          s.icon = maybeText();
          s.color = color();
          s.borderColor = maybeColor();
          s.borderWidth = number();
          s.scaleWithBar = in_.ConsumeBool();
          s.barBodyPlacement = maybeText();
          s.barBodyHorizontalPlacement = maybeText();
          s.barExtremaPlacement = maybeText();
          s.barBodyOutsideFraction = number();
          s.rotationRadians = number();
          s.yOffsetPx = number();
          s.text = maybeText();
          s.textColor = maybeColor();
          s.size = number();
          return s;
        });
        shapes.affectsBounds = in_.ConsumeBool();
        return shapes;
      }
      case 6: {
        JovVisualBarColorNode bars;
        bars.points = items<JovVisualBarColorPoint>([&] {
          JovVisualBarStyle style{maybeColor(), maybeColor(), maybeColor(), maybeColor(), maybeColor(),
                                  pick<JovVisualBarColorMode>(3)};
          return JovVisualBarColorPoint{anchor(), style};
        });
        return bars;
      }
      case 7: {
        JovVisualBackgroundNode background;
        background.spans = items<JovVisualBackgroundSpan>(
            [&] { return JovVisualBackgroundSpan{anchor(), anchor(), color(), in_.ConsumeBool()}; });
        return background;
      }
      default: {
        JovVisualTableNode table;
        table.placement = pick<JovVisualTablePlacement>(6);
        const int rows = in_.ConsumeIntegralInRange(0, 16);
        for (int r = 0; r < rows && in_.remaining_bytes() > 0; ++r) {
          JovVisualTableRow row;
          row.cells = items<JovVisualTableCell>([&] {
            return JovVisualTableCell{text(), maybeColor(), maybeColor(), pick<JovVisualTextAlign>(3),
                                      in_.ConsumeBool()};
          });
          table.rows.push_back(std::move(row));
        }
        table.title = maybeText();
        table.backgroundColor = maybeColor();
        table.borderColor = maybeColor();
        return table;
      }
    }
  }

  JovVisualNodePtr node() {
    JovVisualNodeCommon common;
    common.id = text();
    common.visible = in_.ConsumeIntegralInRange(0, 7) != 0;
    common.zIndex = in_.ConsumeIntegral<int>();
    common.layer = pick<JovVisualRenderLayer>(4);
    switch (in_.ConsumeIntegralInRange(0, 4)) {
      case 0: common.pane = JovVisualPaneTarget::chart(); break;
      case 1: common.pane = JovVisualPaneTarget::volume(); break;
      case 2: common.pane = JovVisualPaneTarget::indicator(in_.ConsumeIntegral<int>()); break;
      case 3: common.pane = JovVisualPaneTarget::indicator(std::nullopt); break;
      default: break;
    }
    JovVisualNodeBody b = body();
    return makeJovVisualNode(std::move(common), std::move(b));
  }

  // Usually 1; now and then up to `most` copies of something that costs
  // `weight`, while the scene stays within the budget.
  int copiesOf(qint64 weight, int most) {
    if (in_.ConsumeIntegralInRange(0, 15) != 0) return 1;
    const int wanted = in_.ConsumeIntegralInRange(1, most);
    const qint64 affordable = 1 + (kBudget - spent_) / std::max<qint64>(weight, 1);
    const int copies = static_cast<int>(std::clamp<qint64>(affordable, 1, wanted));
    spent_ += (copies - 1) * weight;
    return copies;
  }

  // What the limits spend on a scene: an item, or 16 characters of text to
  // clean. A scene at every cap at once takes many seconds in this build;
  // each cap is reachable within the budget.
  static constexpr qint64 kBudget = 100'000;
  qint64 spent_ = 0;
  static constexpr qint64 kFirstCandleMs = 1'700'000'000'000;
  static constexpr qint64 kCandleMs = 60'000;
  FuzzedDataProvider& in_;

 public:
  static std::vector<KLineEntity> candles() {
    std::vector<KLineEntity> out;
    for (int i = 0; i < 64; ++i) {
      const double base = 100.0 + i;
      out.push_back({base, base + 2, base - 2, base + 1, 10.0, kFirstCandleMs + i * kCandleMs});
    }
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<KLineEntity> candles = SceneReader::candles();
  FuzzedDataProvider in(data, size);
  const qint64 start = in.ConsumeIntegralInRange<qint64>(-10, 80);
  const qint64 end = in.ConsumeIntegralInRange<qint64>(-10, 80);
  SceneReader reader(in);
  const JovVisualScenePtr scene = reader.scene();

  const JovVisualSceneLimits::Result limited = JovVisualSceneLimits::apply(scene);
  // A scene the limits made is handed back as it is, with what they
  // changed; the same layers unmarked are within the limits already.
  const JovVisualSceneLimits::Result handedBack = JovVisualSceneLimits::apply(limited.scene);
  if (handedBack.scene != limited.scene || handedBack.trim != limited.trim) {
    kw::fuzz::fail("a limited scene is not handed back as it is", handedBack.trim.describe());
  }
  auto unmarked = std::make_shared<JovVisualScene>(*limited.scene);
  unmarked->limited.reset();
  const JovVisualSceneLimits::Result again = JovVisualSceneLimits::apply(unmarked);
  if (again.trim.any()) kw::fuzz::fail("a limited scene is limited again", again.trim.describe());

  JovVisualController controller;
  controller.setScene(scene);
  for (const JovVisualRenderLayer layer : {JovVisualRenderLayer::background, JovVisualRenderLayer::underlay,
                                           JovVisualRenderLayer::overlay, JovVisualRenderLayer::annotation}) {
    (void)controller.sortedVisibleNodes(layer);
  }
  (void)controller.hasCanvasContent();
  const int panes = controller.requiredIndicatorPaneCount();
  if (panes < 0 || panes > JovVisualSceneLimits::kMaxIndicatorPaneIndex + 1) {
    kw::fuzz::fail("more indicator panes than the limits allow");
  }
  (void)controller.tables();
  (void)controller.priceBoundsForVisibleRange(candles, start, end);
  for (const JovVisualPaneTarget& pane : {JovVisualPaneTarget::main(), JovVisualPaneTarget::volume(), JovVisualPaneTarget::indicator(0),
                                          JovVisualPaneTarget::indicator(std::nullopt)}) {
    (void)controller.boundsForVisibleRange(candles, start, end, pane);
    (void)controller.auxiliaryBoundsForPane(candles, start, end, pane);
  }
  (void)controller.buildMainBarStyleMap(candles, start, end);
  return 0;
}
