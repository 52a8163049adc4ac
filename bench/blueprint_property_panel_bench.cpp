// The property panel's parameter editors.
//   - One keystroke in a number field of a 300-node blueprint: the key in the
//     field, the command, the write hand-off, the panel's rebuild and the
//     canvas body painted into an image (the body shown beside the section).
//   - The parameter section built for a node with 30 parameters, shown, laid
//     out and painted, beside a plain QFormLayout of the same 30 rows (a label,
//     a QLineEdit and the wrapped help line) built the same way (the aim is the section within 1.5x).
// (--benchmark_filter=BlueprintPropertyPanel matches all).
#include "blueprint_editor_rig.h"
#include "dialog_paint_bench.h"
#include "kit/widgets/fields/input_widget.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_body.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_connection_lines.h"
#include "pages/blueprint/property_panel/blueprint_param_texts.h"
#include "pages/blueprint/property_panel/param_editors/blueprint_param_section.h"
#include "pages/blueprint/property_panel/param_editors/param_editor_tile.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <benchmark/benchmark.h>

namespace {

using namespace kw;

constexpr int kNodes = 300;
constexpr int kParams = 30;
constexpr int kSectionWidth = 320;
const QSize kCanvasSize(1200, 800);

BlueprintDocumentPtr keystrokeDocument() {
  BlueprintNodeList nodes;
  nodes.push_back(BlueprintNodeInstance::create(QStringLiteral("cmp"), QStringLiteral("logic.compare"), {0, 0}, {},
                                                Value::object({{"rightConst", "5"}})));
  for (int i = 1; i < kNodes; ++i) nodes.push_back(bench::gridAddNode(i, Value::object({{"weight", i}})));
  return bench::benchDocument(QStringLiteral("bp_panel_bench"), std::move(nodes), {});
}

struct KeystrokeRig : bench::BlueprintEditorRig {
  KeystrokeRig() : BlueprintEditorRig(keystrokeDocument()) {
    editor->selectNode(QStringLiteral("cmp"));
    auto* row = new QHBoxLayout(&window);
    body = new BlueprintCanvasBody(canvas, ticker, nullptr, &window);
    body->setFixedSize(kCanvasSize);
    row->addWidget(body);
    section = new BlueprintParamSection(panel, &window);
    section->setFixedWidth(kSectionWidth);
    row->addWidget(section);
    // The page's rebuild: every property update shows the node anew.
    editor->updates().subscribe(
        [this](const QSet<QString>& ids) {
          if (ids.contains(BlueprintController::kProperty)) showSelected();
        },
        subscriptions);
    showSelected();
    window.show();
    drain();
    (void)body->frame();
    field = section->tileByKey(QStringLiteral("rightConst"))->input()->editor();
    field->setFocus();
    drain();
  }
  ~KeystrokeRig() { subscriptions.release(); }
  void showSelected() {
    if (const BlueprintNodePtr node = editor->selectedNode()) section->showNode(*editor->selectedNodeSchema(), *node);
  }
  void key(int code, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &release);
  }

  Lifetime subscriptions;
  PropertyPanelController panel{*editor};
  BlueprintCanvasController canvas{*editor};
  DashFlowTicker ticker{kw::scheduler(), kw::clock()};
  QWidget window;
  BlueprintCanvasBody* body = nullptr;
  BlueprintParamSection* section = nullptr;
  QWidget* field = nullptr;
  QImage image{kCanvasSize, QImage::Format_ARGB32_Premultiplied};
};

// Alternately a digit and a backspace: "5" and "51", each a new value.
void BM_BlueprintPropertyPanelNumberKeystroke(benchmark::State& state) {
  KeystrokeRig rig;
  bool digit = true;
  for (auto _ : state) {
    if (digit) {
      rig.key(Qt::Key_1, QStringLiteral("1"));
    } else {
      rig.key(Qt::Key_Backspace, QString());
    }
    digit = !digit;
    bench::BlueprintEditorRig::drain();
    rig.body->render(&rig.image);
    benchmark::DoNotOptimize(rig.image.constBits());
  }
  state.counters["undo_steps"] = rig.editor->graphEdit().history().undoDepth().current();
}
BENCHMARK(BM_BlueprintPropertyPanelNumberKeystroke)->Unit(benchmark::kMillisecond);

// A node of 30 number and text parameters.
struct WideNode {
  BlueprintNodeSchema schema;
  BlueprintNodePtr node;
  WideNode() {
    schema.id = QStringLiteral("bench.wide");
    Value params = Value::map();
    for (int i = 0; i < kParams; ++i) {
      const QString key = QStringLiteral("p%1").arg(i);
      const bool number = i % 2 == 0;
      schema.params.push_back(std::make_shared<const BlueprintParamSchema>(
          BlueprintParamSchema{.key = key,
                               .label = QStringLiteral("Parameter %1").arg(i + 1),
                               .type = number ? BlueprintParamType::number : BlueprintParamType::text,
                               .defaultValue = number ? Value(1.0) : Value(QString())}));
      params.insert(key, number ? Value(double(i)) : Value(QStringLiteral("text %1").arg(i)));
    }
    node = BlueprintNodeInstance::create(QStringLiteral("wide"), schema.id, {}, {}, params);
  }
};

void BM_BlueprintPropertyPanelSectionOf30Params(benchmark::State& state) {
  bench::BlueprintEditorRig rig(bench::benchDocument(QStringLiteral("bp_wide"), {}, {}));
  PropertyPanelController panel(*rig.editor);
  const WideNode wide;
  const bench::DialogPaintShape shape = bench::runDialogPaintBench(state, kSectionWidth, [&] {
    auto* section = new BlueprintParamSection(panel);
    section->showNode(wide.schema, *wide.node);
    return section;
  });
  state.counters["height"] = shape.height;
  state.counters["widgets"] = shape.widgets;
}
BENCHMARK(BM_BlueprintPropertyPanelSectionOf30Params)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BlueprintPropertyPanelPlainQtFormOf30Rows(benchmark::State& state) {
  const WideNode wide;
  const bench::DialogPaintShape shape = bench::runDialogPaintBench(state, kSectionWidth, [&] {
    auto* form = new QWidget;
    auto* layout = new QFormLayout(form);
    layout->setRowWrapPolicy(QFormLayout::WrapAllRows);
    for (const BlueprintParamSchemaPtr& param : wide.schema.params) {
      const Value value = wide.node->params().value(param->key);
      auto* field = new QLineEdit(formatBlueprintParamDisplayText(*param, value));
      layout->addRow(new QLabel(param->label), field);
      // The same help line under it, wrapped.
      auto* help = new QLabel(resolveBlueprintParamHelpText(*param, formatBlueprintParamDisplayText(*param, value)));
      help->setWordWrap(true);
      layout->addRow(help);
    }
    return form;
  });
  state.counters["height"] = shape.height;
  state.counters["widgets"] = shape.widgets;
}
BENCHMARK(BM_BlueprintPropertyPanelPlainQtFormOf30Rows)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
