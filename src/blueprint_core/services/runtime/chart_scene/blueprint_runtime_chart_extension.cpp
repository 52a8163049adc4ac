#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"

#include "blueprint_core/services/runtime/chart_scene/runtime_chart_colors.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_order_plots.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <QDateTime>
#include <cmath>

namespace kw::runtime {

namespace {

// Integer parts above this are milliseconds; smaller ones are seconds.
constexpr qint64 kMillisecondThreshold = 99'999'999'999;

std::optional<qint64> timestampFromInteger(qint64 value) {
  if (value <= 0) return std::nullopt;
  if (value > kMillisecondThreshold) return value;
  return value * 1000;
}

Value paramOr(const BlueprintNodeInstance& node, const QString& key, const Value& fallback) {
  const Value value = node.params().value(key);
  return value.isNull() ? fallback : value;
}

// The stand-in's template outputs from the parameters.
Value buildStandInOrderPlotTemplate(const QString& location, const BlueprintNodeInstance& node, const QString& kind) {
  const QString templateType = kind.isEmpty() ? node.schemaId() : kind;
  const bool exit = kind == QStringLiteral("exit");
  Value plotRef = Value::object({{QStringLiteral("kind"), QStringLiteral("order_plot")},
                                 {QStringLiteral("nodeId"), node.id()},
                                 {QStringLiteral("templateType"), templateType}});
  Value shapeStyles = Value::object(
      {{QStringLiteral("shape"), paramOr(node, QStringLiteral("shape"),
                                         exit ? QStringLiteral("arrow_left_sharp") : QStringLiteral("arrow_right_sharp"))},
       {QStringLiteral("size"), paramOr(node, QStringLiteral("size"), 12.0)}});
  Value plotTemplate = Value::object({{QStringLiteral("kind"), QStringLiteral("order_plot_template")},
                                      {QStringLiteral("nodeId"), node.id()},
                                      {QStringLiteral("templateType"), templateType},
                                      {QStringLiteral("location"), location},
                                      {QStringLiteral("pane"), paramOr(node, QStringLiteral("pane"), "main")},
                                      {QStringLiteral("visible"), toBool(node.params().value(QStringLiteral("visible")), true)},
                                      {QStringLiteral("zIndex"), paramOr(node, QStringLiteral("zIndex"), 55)},
                                      {QStringLiteral("layer"), paramOr(node, QStringLiteral("layer"), "annotation")},
                                      {QStringLiteral("shapeStyles"), shapeStyles},
                                      {QStringLiteral("textSize"), paramOr(node, QStringLiteral("textSize"), 12.0)}});
  const Value text = node.params().value(QStringLiteral("text"));
  if (BlueprintRuntimeChartExtension::hasUsableInputValue(text))
    plotTemplate.insert(QStringLiteral("text"), valueText(text).trimmed());
  return Value::object({{QStringLiteral("plotRef"), plotRef}, {QStringLiteral("plotTemplate"), plotTemplate}});
}

}  // namespace

Value BlueprintRuntimeChartExtension::evaluateChartColor(const BlueprintNodeInstance& node) const {
  return runtime::evaluateChartColor(node);
}

Value BlueprintRuntimeChartExtension::evaluateChartOrderPlotTemplate(const QString& location, const Value& inputs,
                                                                     const BlueprintNodeInstance& node,
                                                                     const QString& kind) const {
  Q_UNUSED(inputs);
  return rememberedOrderPlotTemplate(&buildStandInOrderPlotTemplate, location, node, kind);
}

bool BlueprintRuntimeChartExtension::hasUsableInputValue(const Value& value) {
  if (value.isNull()) return false;
  if (value.isString()) return !value.stringRef().trimmed().isEmpty();
  return true;
}

std::optional<qint64> BlueprintRuntimeChartExtension::resolveChartRangeTimestamp(const Value& value) {
  if (value.isNull()) return std::nullopt;
  if (value.isInt()) return timestampFromInteger(value.toInt());
  if (value.isNumber()) {
    const double real = value.toDouble();
    // Beyond 64 bits no time is meant; NaN is not above 0.
    if (!(real > 0) || !(real < 9.2e18)) return std::nullopt;
    return timestampFromInteger(static_cast<qint64>(std::trunc(real)));
  }
  if (!value.isString()) return std::nullopt;
  const QString text = value.stringRef().trimmed();
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const qint64 integer = text.toLongLong(&ok);
  if (ok) return timestampFromInteger(integer);
  QString iso = text;
  const qsizetype space = iso.indexOf(u' ');
  if (space >= 0) iso[space] = u'T';
  QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
  if (!parsed.isValid()) parsed = QDateTime::fromString(iso, Qt::ISODate);
  if (!parsed.isValid()) return std::nullopt;
  return parsed.toMSecsSinceEpoch();
}

}  // namespace kw::runtime
