/*
 * Builds the translation keys of three blueprint enumerations and looks their texts up with tr().
 * Categories and flow kinds put the member name straight into the key, while value types go
 * through a table of their own, because their keys are spelled differently.
 */
#include "blueprint_core/models/blueprint_enums.h"

#include "common/i18n/translation.h"

namespace kw {

QString labelKey(BlueprintNodeCategory value) {
  return QStringLiteral("blueprint_node_category_") + name(value) + QStringLiteral("_label");
}

QString labelKey(BlueprintFlowKind value) {
  return QStringLiteral("blueprint_flow_kind_") + name(value) + QStringLiteral("_label");
}

QString labelKey(BlueprintValueType value) {
  // The keys use snake case and drop the "Type" suffix of voidType, boolType
  // and doubleType.
  static constexpr std::array<std::u16string_view, 21> kKeys{
      u"any",          u"void",         u"number",           u"integer",         u"double",
      u"bool",         u"text",         u"symbol",           u"timeframe",       u"timestamp",
      u"series_number", u"ohlcv_series", u"chart_visual_ref", u"chart_plot_ref", u"chart_hline_ref",
      u"price",        u"order_intent", u"order_update",     u"position",        u"balance",
      u"account"};
  // Indexed by declaration position, so a member added to or moved within BlueprintValueType needs
  // the same change in the table: seriesNumber, at position 10, picks "series_number".
  const auto key = kKeys[static_cast<std::size_t>(value)];
  return QStringLiteral("blueprint_value_type_") +
         QString::fromUtf16(key.data(), static_cast<qsizetype>(key.size())) + QStringLiteral("_label");
}

QString label(BlueprintNodeCategory value) { return tr(labelKey(value)); }
QString label(BlueprintFlowKind value) { return tr(labelKey(value)); }
QString label(BlueprintValueType value) { return tr(labelKey(value)); }

}  // namespace kw
