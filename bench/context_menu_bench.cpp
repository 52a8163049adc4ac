// A 16-row context menu of tinted SVG icons with the pointer moving from
// row to row: one hover frame is the move (the hover update, the two rows
// that change colour) and the repaint of the panel. The icons' pictures are
// cached per path, size and colour, so once every row has been drawn a
// hover frame renders no SVG: "svg_renders_per_frame" must stay 0.
#include "bench_application.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "kit/widgets/icons/safe_svg_asset.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/menus/context_menu_panel.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QWidget>

#include <vector>

namespace {

using namespace kw;

constexpr int kRows = 16;

std::vector<ContextMenuItem> tintedRows() {
  const QString icons[] = {QStringLiteral("assets/svg/search.svg"), QStringLiteral("assets/svg/close.svg")};
  std::vector<ContextMenuItem> items;
  for (int i = 0; i < kRows; ++i) {
    items.push_back({.label = QStringLiteral("row %1").arg(i),
                     .icon = IconWidgetOptions{.type = IconWidgetType::svg,
                                               .assetPath = icons[i % 2],
                                               .size = 13,
                                               .color = KitColorRole::bodyText},
                     .shortcut = QStringLiteral("Ctrl+%1").arg(i)});
  }
  return items;
}

void BM_ContextMenuHoverFrame(benchmark::State& state) {
  bench::ensureApplication();
  ManualScheduler time;
  setTime(&time, &time);
  {
    QWidget window;
    window.resize(800, 900);
    auto* host = new ContextMenuHost(new QWidget, {.menuWidth = 230}, &window);
    host->resize(window.size());
    window.show();
    spawn(host->showAt(window.mapToGlobal(QPoint(40, 40)), tintedRows()));
    time.advance(ContextMenuHost::kActivationSettleMs);
    detail::ContextMenuPanel* menu = host->menu();
    if (!menu) {
      state.SkipWithError("the menu did not open");
      setTime(nullptr, nullptr);
      return;
    }
    QImage frame(menu->size(), QImage::Format_ARGB32_Premultiplied);
    int row = 0;
    const auto hoverFrame = [&] {
      const QPointF at(60, 5 + row * 36 + 18);
      QMouseEvent move(QEvent::MouseMove, at, menu->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(menu, &move);
      menu->render(&frame);
      row = (row + 1) % kRows;
    };
    QPixmapCache::clear();  // each run draws its icons once
    const quint64 rendersAtOpen = detail::SafeSvgAsset::renderCount();
    for (int i = 0; i < kRows; ++i) hoverFrame();  // every row drawn once, hovered and not
    const quint64 rendersBefore = detail::SafeSvgAsset::renderCount();
    // The first pass draws the two icons, one picture each.
    state.counters["svg_renders_first_pass"] = double(rendersBefore - rendersAtOpen);
    for (auto _ : state) hoverFrame();
    const double renders = double(detail::SafeSvgAsset::renderCount() - rendersBefore);
    state.counters["svg_renders_per_frame"] = state.iterations() ? renders / double(state.iterations()) : 0;
    state.counters["frames"] = double(state.iterations());
  }
  setTime(nullptr, nullptr);
}
BENCHMARK(BM_ContextMenuHoverFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
