// The canvas body of a 300-card, 400-wire blueprint painted into an image
// at the widest zoom (every card and wire in view): a full repaint, and one
// frame of a 50-card drag (the drag offset moved, then the paint), beside a
// bare QPainter pass that draws the same rounded frames, titles, port dots
// and curves with no caching. The wires alone through the canvas's wire
// painter are timed beside the same bare curves
// (--benchmark_filter=BlueprintCanvasPaint matches all).
#include "blueprint_editor_rig.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_body.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_connection_lines.h"
#include "pages/blueprint/blueprint_canvas/painting/blueprint_connection_painter.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

namespace {

using namespace kw;

constexpr int kCards = 300;
constexpr int kWires = 400;
constexpr int kDraggedCards = 50;
constexpr double kZoom = 0.4;
const QSize kViewSize(1920, 1080);

QPointF cardPosition(int i) { return {(i % 20) * 260.0, (i / 20) * 120.0}; }

// The cards the drag frame moves: every sixth.
bool draggedCard(int i) { return i % 6 == 0 && i / 6 < kDraggedCards; }

BlueprintDocumentPtr canvasDocument() {
  BlueprintNodeList nodes;
  BlueprintConnectionList wires;
  for (int i = 0; i < kCards; ++i) nodes.push_back(bench::gridAddNode(i, Value::object({{"weight", i}})));
  for (int i = 0; i < kWires; ++i) {
    wires.push_back({QStringLiteral("w%1").arg(i), QStringLiteral("n%1").arg(i % kCards), "value",
                     QStringLiteral("n%1").arg((i * 7 + 1) % kCards), i % 2 ? "a" : "b"});
  }
  return bench::benchDocument(QStringLiteral("bp_canvas_bench"), std::move(nodes), std::move(wires));
}

struct CanvasRig : bench::BlueprintEditorRig {
  CanvasRig() : BlueprintEditorRig(canvasDocument()) {
    editor->state().zoom.set(kZoom);
    editor->setCanvasOffset({20, 20});
    body.resize(kViewSize);
    body.show();
    drain();
    (void)body.frame();
  }
  BlueprintCanvasController canvas{*editor};
  DashFlowTicker ticker{kw::scheduler(), kw::clock()};
  BlueprintCanvasBody body{canvas, ticker, nullptr};
  QImage image{kViewSize, QImage::Format_ARGB32_Premultiplied};
};

void BM_BlueprintCanvasPaintFullRepaint(benchmark::State& state) {
  CanvasRig rig;
  for (auto _ : state) {
    rig.body.render(&rig.image);
    benchmark::DoNotOptimize(rig.image.constBits());
  }
}
BENCHMARK(BM_BlueprintCanvasPaintFullRepaint)->Unit(benchmark::kMillisecond);

void BM_BlueprintCanvasPaintDragFrameOf50Cards(benchmark::State& state) {
  CanvasRig rig;
  QStringList dragged;
  for (int i = 0; i < kCards; ++i) {
    if (draggedCard(i)) dragged << QStringLiteral("n%1").arg(i);
  }
  rig.canvas.startNodeDrag(dragged);
  rig.drain();
  (void)rig.body.frame();
  for (auto _ : state) {
    rig.editor->updateNodeDragOffset({0.5, 0.25});
    rig.editor->syncDraggingNodeOffset();
    rig.body.render(&rig.image);
    benchmark::DoNotOptimize(rig.image.constBits());
  }
  rig.canvas.cancelNodeDrag();
}
BENCHMARK(BM_BlueprintCanvasPaintDragFrameOf50Cards)->Unit(benchmark::kMillisecond);

// Opening the blueprint in a tab to its first painted frame: a fresh body
// (no card picture kept) over a new document version (no body cache).
void BM_BlueprintCanvasOpenToFirstFrame(benchmark::State& state) {
  CanvasRig rig;
  qint64 stamp = rig.editor->activeBlueprintSource()->updatedAtMs();
  for (auto _ : state) {
    state.PauseTiming();
    rig.editor->replaceDocument(rig.editor->activeBlueprintSource()->copyWith({.updatedAtMs = ++stamp}), false);
    rig.drain();
    state.ResumeTiming();
    BlueprintCanvasBody body{rig.canvas, rig.ticker, nullptr};
    body.resize(kViewSize);
    body.render(&rig.image);
    benchmark::DoNotOptimize(rig.image.constBits());
  }
}
BENCHMARK(BM_BlueprintCanvasOpenToFirstFrame)->Unit(benchmark::kMillisecond);

// A pointer move while a wire is drawn from an output: the preview line and
// the ports that can take it are marked anew, then the frame is painted.
void BM_BlueprintCanvasPendingConnectionMove(benchmark::State& state) {
  CanvasRig rig;
  rig.canvas.startConnectionFromOutput(QStringLiteral("n0"), QStringLiteral("value"));
  rig.drain();
  (void)rig.body.frame();
  int step = 0;
  for (auto _ : state) {
    rig.canvas.updatePendingConnectionPreview(QPointF(400 + (step++ % 40), 300));
    rig.body.render(&rig.image);
    benchmark::DoNotOptimize(rig.image.constBits());
  }
  rig.canvas.cancelPendingConnection();
}
BENCHMARK(BM_BlueprintCanvasPendingConnectionMove)->Unit(benchmark::kMillisecond);

// The same picture drawn by hand: no cache, no culling; `only` picks wires
// by their end cards.
template <class Pick>
void bareCurvesWhere(QPainter& p, Pick only) {
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < kWires; ++i) {
    if (!only(i % kCards, (i * 7 + 1) % kCards)) continue;
    const QPointF from = cardPosition(i % kCards) + QPointF(228, 47 + 0);
    const QPointF to = cardPosition((i * 7 + 1) % kCards) + QPointF(0, 47 + (i % 2 ? 0 : 22));
    QPainterPath path(from);
    path.cubicTo(from + QPointF(72, 0), to - QPointF(72, 0), to);
    p.setPen(QPen(QColor(50, 165, 228, 184), 1.4));
    p.drawPath(path);
  }
}
void bareCurves(QPainter& p) {
  bareCurvesWhere(p, [](int, int) { return true; });
}

void bareCards(QPainter& p) {
  QFont font = p.font();
  font.setPixelSize(13);
  p.setFont(font);
  for (int i = 0; i < kCards; ++i) {
    const QRectF box(cardPosition(i), QSizeF(228, 36 + 2 * 22 + 10));
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(QColor(0x2A, 0x2A, 0x2A));
    p.drawRoundedRect(box, 10, 10);
    p.setPen(Qt::white);
    p.drawText(box.adjusted(36, 0, -12, -(box.height() - 36)), Qt::AlignVCenter, QStringLiteral("Add %1").arg(i));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 165, 228));
    for (int row = 0; row < 2; ++row) p.drawEllipse(box.topLeft() + QPointF(13, 47 + row * 22), 4, 4);
    p.drawEllipse(box.topLeft() + QPointF(215, 47), 4, 4);
  }
}

// Times `draw` painting into a view-sized image at the bench's transform.
template <class Draw>
void timeWorldPaint(benchmark::State& state, Draw draw) {
  bench::ensureApplication();
  QImage image(kViewSize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(QColor(0x26, 0x26, 0x26));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(20, 20);
    p.scale(kZoom, kZoom);
    draw(p);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_BlueprintCanvasPaintBareQPainterPass(benchmark::State& state) {
  timeWorldPaint(state, [](QPainter& p) {
    bareCurves(p);
    bareCards(p);
  });
}
BENCHMARK(BM_BlueprintCanvasPaintBareQPainterPass)->Unit(benchmark::kMillisecond);

// The wire painter alone over a hand-made frame of the same 400 wires, as
// repainted for a dash tick or a drag (the still wires' layer reused).
BlueprintCanvasFrame wiresFrame() {
  BlueprintCanvasFrame frame;
  for (int i = 0; i < kWires; ++i) {
    CanvasConnectionLine line;
    line.id = QStringLiteral("w%1").arg(i);
    line.fromNodeId = QStringLiteral("n%1").arg(i % kCards);
    line.toNodeId = QStringLiteral("n%1").arg((i * 7 + 1) % kCards);
    line.start = cardPosition(i % kCards) + QPointF(215, 47);
    line.end = cardPosition((i * 7 + 1) % kCards) + QPointF(13, 47 + (i % 2 ? 0 : 22));
    line.color = flowKindColor(BlueprintFlowKind::data);
    frame.lineSets.staticLines.push_back(line);
  }
  return frame;
}

void BM_BlueprintCanvasPaintWirePainter400(benchmark::State& state) {
  const BlueprintCanvasFrame frame = wiresFrame();
  BlueprintConnectionPainter painter;
  timeWorldPaint(state, [&](QPainter& p) { painter.paint(p, frame, {}, {}, 0); });
}
BENCHMARK(BM_BlueprintCanvasPaintWirePainter400)->Unit(benchmark::kMillisecond);

// A new frame's first paint: every curve built and the still layer drawn.
void BM_BlueprintCanvasPaintWirePainter400FirstPaint(benchmark::State& state) {
  const BlueprintCanvasFrame frame = wiresFrame();
  timeWorldPaint(state, [&](QPainter& p) { BlueprintConnectionPainter().paint(p, frame, {}, {}, 0); });
}
BENCHMARK(BM_BlueprintCanvasPaintWirePainter400FirstPaint)->Unit(benchmark::kMillisecond);

void BM_BlueprintCanvasPaintBareCurves400(benchmark::State& state) { timeWorldPaint(state, bareCurves); }
BENCHMARK(BM_BlueprintCanvasPaintBareCurves400)->Unit(benchmark::kMillisecond);

// The wires a 50-card drag frame must draw anew (those touching a dragged
// card, 133 of the 400), by hand: the floor of that frame at equal pixels.
void BM_BlueprintCanvasPaintBareCurvesOfThe50CardDrag(benchmark::State& state) {
  timeWorldPaint(state, [](QPainter& p) {
    bareCurvesWhere(p, [](int from, int to) { return draggedCard(from) || draggedCard(to); });
  });
}
BENCHMARK(BM_BlueprintCanvasPaintBareCurvesOfThe50CardDrag)->Unit(benchmark::kMillisecond);

}  // namespace
