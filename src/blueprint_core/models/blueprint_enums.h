#pragma once

// The enumerations of the blueprint model. Values are stored and exchanged by
// member name ("data", "boolType"); logs show them as "<Enum>.<member>".
//
//   name(v)                 member name, e.g. name(BlueprintFlowKind::ui) == "ui"
//   fromName<E>(text)       the member of that exact name, or nullopt
//   textForm(v)             "BlueprintFlowKind.ui"
//   blueprintEnumIndex(v)   declaration position (a member's index)
//   blueprintEnumMembers<E>() every member in declaration order
//   labelKey(v) / label(v)  translation key and translated text (categories,
//                           flow kinds and value types only)

#include <QString>

#include <array>
#include <concepts>
#include <optional>
#include <string_view>

namespace kw {

enum class BlueprintNodeCategory { market, indicator, chart, signal, logic, risk, order, function, tool, state, event };

enum class BlueprintFlowKind { data, event, ui };

enum class BlueprintValueType {
  any,
  voidType,
  number,
  integer,
  doubleType,
  boolType,
  text,
  symbol,
  timeframe,
  timestamp,
  seriesNumber,
  ohlcvSeries,
  chartVisualRef,
  chartPlotRef,
  chartHLineRef,
  price,
  orderIntent,
  orderUpdate,
  position,
  balance,
  account,
};

enum class BlueprintParamType { number, integer, boolType, text, select };

enum class BlueprintIssueSeverity { error, warning };

enum class BlueprintGraphKind { main };

// Member names in declaration order, and the enumeration's own name.
template <class E>
struct BlueprintEnumInfo;

template <>
struct BlueprintEnumInfo<BlueprintNodeCategory> {
  static constexpr std::u16string_view typeName = u"BlueprintNodeCategory";
  static constexpr std::array<std::u16string_view, 11> names{
      u"market", u"indicator", u"chart", u"signal", u"logic", u"risk",
      u"order",  u"function",  u"tool",  u"state",  u"event"};
};

template <>
struct BlueprintEnumInfo<BlueprintFlowKind> {
  static constexpr std::u16string_view typeName = u"BlueprintFlowKind";
  static constexpr std::array<std::u16string_view, 3> names{u"data", u"event", u"ui"};
};

template <>
struct BlueprintEnumInfo<BlueprintValueType> {
  static constexpr std::u16string_view typeName = u"BlueprintValueType";
  static constexpr std::array<std::u16string_view, 21> names{
      u"any",          u"voidType",     u"number",        u"integer",        u"doubleType",
      u"boolType",     u"text",         u"symbol",        u"timeframe",      u"timestamp",
      u"seriesNumber", u"ohlcvSeries",  u"chartVisualRef", u"chartPlotRef",  u"chartHLineRef",
      u"price",        u"orderIntent",  u"orderUpdate",   u"position",       u"balance",
      u"account"};
};

template <>
struct BlueprintEnumInfo<BlueprintParamType> {
  static constexpr std::u16string_view typeName = u"BlueprintParamType";
  static constexpr std::array<std::u16string_view, 5> names{u"number", u"integer", u"boolType", u"text",
                                                            u"select"};
};

template <>
struct BlueprintEnumInfo<BlueprintIssueSeverity> {
  static constexpr std::u16string_view typeName = u"BlueprintIssueSeverity";
  static constexpr std::array<std::u16string_view, 2> names{u"error", u"warning"};
};

template <>
struct BlueprintEnumInfo<BlueprintGraphKind> {
  static constexpr std::u16string_view typeName = u"BlueprintGraphKind";
  static constexpr std::array<std::u16string_view, 1> names{u"main"};
};

template <class E>
concept BlueprintEnum = requires { BlueprintEnumInfo<E>::names; };

template <BlueprintEnum E>
constexpr int blueprintEnumIndex(E value) {
  return static_cast<int>(value);
}

template <BlueprintEnum E>
constexpr auto blueprintEnumMembers() {
  std::array<E, BlueprintEnumInfo<E>::names.size()> members{};
  for (std::size_t i = 0; i < members.size(); ++i) members[i] = static_cast<E>(i);
  return members;
}

template <BlueprintEnum E>
QString name(E value) {
  const auto text = BlueprintEnumInfo<E>::names[static_cast<std::size_t>(value)];
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Exact match of a member name (case matters, no trimming).
template <BlueprintEnum E>
std::optional<E> fromName(const QString& text) {
  const auto& names = BlueprintEnumInfo<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (QStringView(names[i].data(), static_cast<qsizetype>(names[i].size())) == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

template <BlueprintEnum E>
QString textForm(E value) {
  const auto type = BlueprintEnumInfo<E>::typeName;
  return QString::fromUtf16(type.data(), static_cast<qsizetype>(type.size())) + u'.' + name(value);
}

// "blueprint_node_category_<member>_label".
QString labelKey(BlueprintNodeCategory value);
// "blueprint_flow_kind_<member>_label".
QString labelKey(BlueprintFlowKind value);
// "blueprint_value_type_<snake>_label" ("void", "bool", "series_number", ...).
QString labelKey(BlueprintValueType value);

// The label in the current interface language.
QString label(BlueprintNodeCategory value);
QString label(BlueprintFlowKind value);
QString label(BlueprintValueType value);

}  // namespace kw
