#include "pages/blueprint/property_panel/blueprint_param_texts.h"

#include "common/i18n/translation.h"
#include "common/utils/number_format_utils.h"
#include "kit/widgets/icons/icon_widget.h"
#include "pages/window/blueprint_trade_mount/blueprint_mount_param_values.h"

#include <QHBoxLayout>
#include <QStringView>

#include <array>
#include <utility>

namespace kw {
namespace {

using TextPair = std::pair<QStringView, QStringView>;

constexpr std::array<TextPair, 10> kShapeGlyphs{{
    {u"circle", u"○"},
    {u"square", u"□"},
    {u"diamond", u"◆"},
    {u"triangleUp", u"▲"},
    {u"triangleDown", u"▼"},
    {u"arrowUp", u"↑"},
    {u"arrowDown", u"↓"},
    {u"labelUp", u"⬒"},
    {u"labelDown", u"⬓"},
    {u"flag", u"⚑"},
}};

constexpr std::array<TextPair, 5> kPaneNotes{{
    {u"main", u"show_on_main_price_pane"},
    {u"chart", u"show_on_chart_main_area"},
    {u"volume", u"show_on_volume_area"},
    {u"indicator:0", u"show_on_indicator_pane_1"},
    {u"indicator:1", u"show_on_indicator_pane_2"},
}};

constexpr std::array<TextPair, 4> kLayerNotes{{
    {u"background", u"draw_at_bottom_layer"},
    {u"underlay", u"draw_under_main_elements"},
    {u"overlay", u"draw_on_price_layer"},
    {u"annotation", u"draw_on_top_layer"},
}};

// Keys with a description of their own, whatever their type.
constexpr std::array<TextPair, 7> kKeyDescriptions{{
    {u"pane", u"assign_to_pane"},
    {u"visible", u"control_node_visibility"},
    {u"zindex", u"z_index_description"},
    {u"layer", u"layer_description"},
    {u"shape", u"select_shape_marker"},
    {u"barsago", u"bars_ago_description"},
    {u"textfallback", u"text_fallback_description"},
}};

template <size_t N>
std::optional<QStringView> lookUp(const std::array<TextPair, N>& table, QStringView value) {
  for (const auto& [from, to] : table) {
    if (from == value) return to;
  }
  return std::nullopt;
}

template <size_t N>
QString translatedNote(const std::array<TextPair, N>& table, const QString& value) {
  const auto key = lookUp(table, value);
  return key ? tr(key->toString()) : QString();
}

QString normalizedKey(const BlueprintParamSchema& param) { return param.key.trimmed().toLower(); }

bool isNumeric(BlueprintParamType type) {
  return type == BlueprintParamType::number || type == BlueprintParamType::integer;
}

}  // namespace

QString formatBlueprintParamDisplayText(const BlueprintParamSchema& param, const Value& value) {
  if (value.isNull()) return {};
  if (isNumeric(param.type)) return trimBlueprintTrailingZeros(NumberFormatUtils::formatPlain(value));
  return textForm(value);
}

QString resolveBlueprintParamHelpText(const BlueprintParamSchema& param, const QString& valueText) {
  const QString description = param.description.trimmed();
  const QString base = description.isEmpty() ? resolveBlueprintGenericParamDescription(param) : description;
  const QString note = valueText.trimmed().isEmpty() ? QString() : resolveBlueprintOptionNote(param, valueText);
  if (base.isEmpty()) return note;
  if (note.isEmpty()) return base;
  return base + u' ' + tr(QStringLiteral("current_value_note"), {{QStringLiteral("note"), note}});
}

QString resolveBlueprintGenericParamDescription(const BlueprintParamSchema& param) {
  if (const auto key = lookUp(kKeyDescriptions, normalizedKey(param))) return tr(key->toString());
  if (isMountColorParam(param)) return tr(QStringLiteral("color_value_description"));
  const TranslationParams label{{QStringLiteral("label"), param.label}};
  switch (param.type) {
    case BlueprintParamType::number:
    case BlueprintParamType::integer:
      return tr(QStringLiteral("input_number_value"), label);
    case BlueprintParamType::boolType:
      return tr(QStringLiteral("toggle_field"), label);
    case BlueprintParamType::text:
      return tr(QStringLiteral("input_field_content"), label);
    case BlueprintParamType::select:
      return tr(QStringLiteral("select_field"), label);
  }
  return {};
}

QString resolveBlueprintOptionNote(const BlueprintParamSchema& param, const QString& valueText) {
  const QString key = normalizedKey(param);
  if (key == u"layer") return resolveBlueprintLayerOptionNote(valueText);
  if (key == u"pane") return resolveBlueprintPaneOptionNote(valueText);
  if (key == u"shape") {
    const auto glyph = resolveBlueprintShapeGlyph(valueText);
    if (!glyph) return {};
    return tr(QStringLiteral("current_shape_preview"), {{QStringLiteral("glyph"), *glyph}});
  }
  return {};
}

QString resolveBlueprintPaneOptionNote(const QString& valueText) { return translatedNote(kPaneNotes, valueText); }

QString resolveBlueprintLayerOptionNote(const QString& valueText) { return translatedNote(kLayerNotes, valueText); }

std::optional<QString> resolveBlueprintShapeGlyph(const QString& valueText) {
  const auto glyph = lookUp(kShapeGlyphs, valueText);
  if (!glyph) return std::nullopt;
  return glyph->toString();
}

QString resolveBlueprintOptionDisplayText(const BlueprintParamSchema& param, const QString& valueText) {
  if (normalizedKey(param) == u"shape") {
    if (const auto glyph = resolveBlueprintShapeGlyph(valueText)) return valueText + u' ' + *glyph;
  }
  return formatBlueprintSelectOptionLabel(valueText, param);
}

QWidget* buildBlueprintShapeIconPreview(const BlueprintParamSchema& param, const QString& valueText,
                                        QWidget* parent) {
  if (normalizedKey(param) != u"shape") return nullptr;
  const auto glyph = resolveMountShapeIconData(valueText);
  if (!glyph) return nullptr;
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(IconWidget::glyph(*glyph, kShapeIconPreviewSize, KitColorRole::bodyText), 0,
                 Qt::AlignLeft | Qt::AlignVCenter);
  row->addStretch(1);
  return box;
}

BlueprintParamEditorKind blueprintParamEditorKind(const BlueprintParamSchema& param) {
  switch (param.type) {
    case BlueprintParamType::boolType:
      return BlueprintParamEditorKind::toggle;
    case BlueprintParamType::select:
      return param.options.isEmpty() ? BlueprintParamEditorKind::noOptions : BlueprintParamEditorKind::select;
    case BlueprintParamType::number:
    case BlueprintParamType::integer:
      return BlueprintParamEditorKind::number;
    case BlueprintParamType::text:
      return isMountColorParam(param) ? BlueprintParamEditorKind::color : BlueprintParamEditorKind::text;
  }
  return BlueprintParamEditorKind::text;
}

QString shownBlueprintParamValue(const BlueprintParamSchema& param, const QString& displayText) {
  if (param.type == BlueprintParamType::boolType) {
    return displayText == u"true" ? QStringLiteral("true") : QStringLiteral("false");
  }
  if (param.type == BlueprintParamType::select && !param.options.isEmpty() && !param.options.contains(displayText)) {
    return param.options.first();
  }
  return displayText;
}

}  // namespace kw
