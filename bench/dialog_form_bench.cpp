// Build and first paint of a 400-px order form: a titled dialog holding four
// titled text fields, a select, and confirm and cancel buttons. The kit's
// form (AppDialog, InputWidget, SelectWidget, ButtonWidget) runs beside the
// same layout of plain Qt widgets (QLabel, QLineEdit, QComboBox,
// QPushButton). One iteration builds the form inside a shown window, shows
// and lays it out, and paints it into an image; tearing it down afterwards
// is not timed. The aim is the kit within 1.5x of the plain form.
#include "bench_application.h"
#include "dialog_paint_bench.h"
#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/fields/select_widget.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <functional>

namespace {

using namespace kw;

constexpr int kFormWidth = 400;
const char* const kFieldTitles[] = {"price", "quantity", "trigger_price", "remark"};
const char* const kChoices[] = {"limit", "market", "stop_loss", "take_profit"};

QWidget* kitForm() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  for (const char* title : kFieldTitles) {
    column->addWidget(new InputWidget({.type = InputWidgetType::textBorder,
                                       .hintText = QString::fromLatin1(title),
                                       .title = QString::fromLatin1(title)}));
  }
  std::vector<AppDropdownItem> items;
  for (const char* choice : kChoices) items.push_back({.value = Value(QString::fromLatin1(choice)), .text = QString::fromLatin1(choice)});
  column->addWidget(new SelectWidget({.label = QStringLiteral("order_type"),
                                      .value = Value(QStringLiteral("limit")),
                                      .items = std::move(items),
                                      .width = kFormWidth - 32}));
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  buttons->addWidget(new ButtonWidget({.type = ButtonWidgetType::secondary, .text = QStringLiteral("cancel"), .height = 36}));
  buttons->addWidget(new ButtonWidget({.type = ButtonWidgetType::primary, .text = QStringLiteral("confirm"), .height = 36}));
  column->addLayout(buttons);
  return new AppDialog(content, {.width = kFormWidth, .title = QStringLiteral("order_type")});
}

// The same rows of plain widgets; the dialog's title bar is a label over
// them, and the form fills its ground as the kit's dialog body does.
QWidget* plainForm() {
  auto* form = new QWidget;
  form->setFixedWidth(kFormWidth);
  form->setAutoFillBackground(true);
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(16, 0, 16, 16);
  column->setSpacing(12);
  column->addWidget(new QLabel(kw::tr(QStringLiteral("order_type"))));
  for (const char* title : kFieldTitles) {
    column->addWidget(new QLabel(kw::tr(QString::fromLatin1(title))));
    auto* field = new QLineEdit;
    field->setPlaceholderText(kw::tr(QString::fromLatin1(title)));
    column->addWidget(field);
  }
  column->addWidget(new QLabel(kw::tr(QStringLiteral("order_type"))));
  auto* select = new QComboBox;
  for (const char* choice : kChoices) select->addItem(kw::tr(QString::fromLatin1(choice)));
  column->addWidget(select);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  buttons->addWidget(new QPushButton(kw::tr(QStringLiteral("cancel"))));
  buttons->addWidget(new QPushButton(kw::tr(QStringLiteral("confirm"))));
  column->addLayout(buttons);
  return form;
}

void runFormBench(benchmark::State& state, const std::function<QWidget*()>& build) {
  const bench::DialogPaintShape shape = bench::runDialogPaintBench(state, kFormWidth, build);
  state.counters["form_height"] = shape.height;
  state.counters["widgets"] = shape.widgets;
}

void BM_DialogFormKit(benchmark::State& state) { runFormBench(state, kitForm); }
void BM_DialogFormPlainQt(benchmark::State& state) { runFormBench(state, plainForm); }
BENCHMARK(BM_DialogFormKit)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DialogFormPlainQt)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
