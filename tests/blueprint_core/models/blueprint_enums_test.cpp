/*
 * Checks the enumerations of the blueprint model through their helper templates: the member list,
 * the index, the name and its reverse look-up, the text form and the translated label. The plain
 * tests fix counts, order and spelling, and run without a locale fixture. The label tests need the
 * fixture, because label() answers from the translation tables in force while labelKey() gives the
 * key that is looked up. A new value type therefore needs a changed count here, a row in the label
 * cases and an entry in both tables.
 */
#include "blueprint_core/models/blueprint_enums.h"

#include "blueprint_core/models/catalog_test_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::CatalogLocaleTest;

// Walks the members in list order and expects each index to equal its position, so a gap, a repeat
// or a swap in the list fails. The name must lead back to the same member through fromName, which
// also catches two members with one name, since a single name cannot yield both.
template <BlueprintEnum E>
void expectNamesRoundTrip() {
  int index = 0;
  for (E member : blueprintEnumMembers<E>()) {
    EXPECT_EQ(blueprintEnumIndex(member), index++);
    EXPECT_EQ(fromName<E>(name(member)), member) << name(member).toStdString();
  }
}

TEST(BlueprintEnumsTest, MembersKeepTheirDeclarationOrderAndNames) {
  // The counts are written out because the round trip below passes for a list of any length, so a
  // member dropped from the list would go unnoticed without them.
  EXPECT_EQ(blueprintEnumMembers<BlueprintNodeCategory>().size(), 11u);
  EXPECT_EQ(blueprintEnumMembers<BlueprintFlowKind>().size(), 3u);
  EXPECT_EQ(blueprintEnumMembers<BlueprintValueType>().size(), 21u);
  EXPECT_EQ(blueprintEnumMembers<BlueprintParamType>().size(), 5u);
  EXPECT_EQ(blueprintEnumMembers<BlueprintIssueSeverity>().size(), 2u);
  EXPECT_EQ(blueprintEnumMembers<BlueprintGraphKind>().size(), 1u);
  expectNamesRoundTrip<BlueprintNodeCategory>();
  expectNamesRoundTrip<BlueprintFlowKind>();
  expectNamesRoundTrip<BlueprintValueType>();
  expectNamesRoundTrip<BlueprintParamType>();
  expectNamesRoundTrip<BlueprintIssueSeverity>();
  expectNamesRoundTrip<BlueprintGraphKind>();

  // The last members: 11 categories end at index 10 and 21 value types end at index 20.
  EXPECT_EQ(blueprintEnumIndex(BlueprintNodeCategory::event), 10);
  EXPECT_EQ(blueprintEnumIndex(BlueprintValueType::account), 20);
  // A member that cannot be called by a C++ keyword carries a suffix, and the suffix is part of
  // its name.
  EXPECT_EQ(name(BlueprintValueType::voidType), "voidType");
  EXPECT_EQ(name(BlueprintParamType::boolType), "boolType");
}

TEST(BlueprintEnumsTest, FromNameIsExact) {
  EXPECT_EQ(fromName<BlueprintFlowKind>("ui"), BlueprintFlowKind::ui);
  // Nothing is folded or trimmed: a capital letter, a leading blank and the empty string all give
  // nullopt.
  EXPECT_EQ(fromName<BlueprintFlowKind>("Data"), std::nullopt);
  EXPECT_EQ(fromName<BlueprintFlowKind>(" data"), std::nullopt);
  EXPECT_EQ(fromName<BlueprintFlowKind>(""), std::nullopt);
  EXPECT_EQ(fromName<BlueprintValueType>("void"), std::nullopt);
  EXPECT_EQ(fromName<BlueprintParamType>("select"), BlueprintParamType::select);
}

TEST(BlueprintEnumsTest, TextFormNamesTheEnumeration) {
  EXPECT_EQ(textForm(BlueprintFlowKind::data), "BlueprintFlowKind.data");
  EXPECT_EQ(textForm(BlueprintValueType::chartHLineRef), "BlueprintValueType.chartHLineRef");
  EXPECT_EQ(textForm(BlueprintNodeCategory::function), "BlueprintNodeCategory.function");
  EXPECT_EQ(textForm(BlueprintIssueSeverity::warning), "BlueprintIssueSeverity.warning");
  EXPECT_EQ(textForm(BlueprintGraphKind::main), "BlueprintGraphKind.main");
}

using BlueprintEnumLabelTest = CatalogLocaleTest;

TEST_F(BlueprintEnumLabelTest, ValueTypeLabels) {
  // The keys are spelled out because they do not follow from the names: voidType has "void" in its
  // key and chartHLineRef has "chart_hline_ref".
  struct Case {
    BlueprintValueType type;
    const char* key;
    const char* english;
  };
  const Case cases[] = {
      {BlueprintValueType::any, "blueprint_value_type_any_label", "Any"},
      {BlueprintValueType::voidType, "blueprint_value_type_void_label", "Void"},
      {BlueprintValueType::number, "blueprint_value_type_number_label", "Number"},
      {BlueprintValueType::integer, "blueprint_value_type_integer_label", "Integer"},
      {BlueprintValueType::doubleType, "blueprint_value_type_double_label", "Double"},
      {BlueprintValueType::boolType, "blueprint_value_type_bool_label", "Boolean"},
      {BlueprintValueType::text, "blueprint_value_type_text_label", "Text"},
      {BlueprintValueType::symbol, "blueprint_value_type_symbol_label", "Symbol"},
      {BlueprintValueType::timeframe, "blueprint_value_type_timeframe_label", "Timeframe"},
      {BlueprintValueType::timestamp, "blueprint_value_type_timestamp_label", "Timestamp"},
      {BlueprintValueType::seriesNumber, "blueprint_value_type_series_number_label", "Series Number"},
      {BlueprintValueType::ohlcvSeries, "blueprint_value_type_ohlcv_series_label", "OHLCV Series"},
      {BlueprintValueType::chartVisualRef, "blueprint_value_type_chart_visual_ref_label", "Chart Visual Ref"},
      {BlueprintValueType::chartPlotRef, "blueprint_value_type_chart_plot_ref_label", "Plot Ref"},
      {BlueprintValueType::chartHLineRef, "blueprint_value_type_chart_hline_ref_label", "HLine Ref"},
      {BlueprintValueType::price, "blueprint_value_type_price_label", "Price"},
      {BlueprintValueType::orderIntent, "blueprint_value_type_order_intent_label", "Order Intent"},
      {BlueprintValueType::orderUpdate, "blueprint_value_type_order_update_label", "Order Update"},
      {BlueprintValueType::position, "blueprint_value_type_position_label", "Position"},
      {BlueprintValueType::balance, "blueprint_value_type_balance_label", "Balance"},
      {BlueprintValueType::account, "blueprint_value_type_account_label", "Account Snapshot"},
  };
  // The loop sees just the rows of this table, so a value type added without a row has to be
  // caught here.
  ASSERT_EQ(std::size(cases), blueprintEnumMembers<BlueprintValueType>().size());
  for (const Case& c : cases) {
    EXPECT_EQ(labelKey(c.type), c.key);
    EXPECT_EQ(label(c.type), c.english) << c.key;
  }
}

TEST_F(BlueprintEnumLabelTest, CategoryAndFlowKindLabels) {
  // In declaration order, since the loop picks the text by blueprintEnumIndex. A category inserted
  // in the middle needs its text at the same place.
  const char* english[] = {"Market", "Indicator", "Chart", "Signal", "Logic", "Risk",
                           "Order",  "Function",  "Tool",  "State",  "Event"};
  for (BlueprintNodeCategory category : blueprintEnumMembers<BlueprintNodeCategory>()) {
    // Category keys, unlike those of the value types, are derived from the name: event gives
    // "blueprint_node_category_event_label".
    EXPECT_EQ(labelKey(category), "blueprint_node_category_" + name(category) + "_label");
    EXPECT_EQ(label(category), english[blueprintEnumIndex(category)]);
  }
  EXPECT_EQ(label(BlueprintFlowKind::data), "Data Flow");
  EXPECT_EQ(label(BlueprintFlowKind::event), "Event Flow");
  EXPECT_EQ(label(BlueprintFlowKind::ui), "UI Flow");
}

TEST_F(BlueprintEnumLabelTest, EveryLabelExistsInBothTables) {
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    // One table is loaded at a time, so that an entry missing in it cannot be covered by the other
    // language.
    useOnlyTableOf(locale, locale == kLocaleEnUs ? localeUsEn() : localeZhCn());
    // The check rests on label() giving back the key itself when no text is found.
    for (auto v : blueprintEnumMembers<BlueprintNodeCategory>()) EXPECT_NE(label(v), labelKey(v));
    for (auto v : blueprintEnumMembers<BlueprintFlowKind>()) EXPECT_NE(label(v), labelKey(v));
    for (auto v : blueprintEnumMembers<BlueprintValueType>()) EXPECT_NE(label(v), labelKey(v));
  }
  useLocale(kLocaleZhCn);
  // A Chinese look-up that fell back to the English text would pass the loop above, but not this
  // line.
  EXPECT_NE(label(BlueprintValueType::account), "Account Snapshot");
}

}  // namespace
}  // namespace kw
