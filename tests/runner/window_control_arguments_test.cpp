#include "runner/window_control_arguments.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace kw {
namespace {

struct ViewIdCase {
  const char* name;
  Value value;  // under "targetViewId"; a null value means the key is missing
  std::optional<qint64> expected;
};

void PrintTo(const ViewIdCase& c, std::ostream* os) { *os << c.name; }

class ReadViewIdArgumentTest : public ::testing::TestWithParam<ViewIdCase> {};

TEST_P(ReadViewIdArgumentTest, ReadsTheKey) {
  const ViewIdCase& c = GetParam();
  Value arguments = Value::map();
  if (!c.value.isNull()) arguments.insert(QStringLiteral("targetViewId"), c.value);
  EXPECT_EQ(readViewIdArgument(arguments, QStringLiteral("targetViewId")), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadViewIdArgumentTest,
    ::testing::Values(ViewIdCase{"SmallInteger", Value(7), 7},
                      ViewIdCase{"Zero", Value(0), 0},
                      ViewIdCase{"Negative", Value(-3), -3},
                      ViewIdCase{"Beyond32Bits", Value(qint64(1) << 40), qint64(1) << 40},
                      ViewIdCase{"Int64Max", Value(std::numeric_limits<qint64>::max()),
                                 std::numeric_limits<qint64>::max()},
                      ViewIdCase{"RealReadsItsIntegerPart", Value(3.9), 3},
                      ViewIdCase{"NegativeRealTruncatesTowardZero", Value(-2.5), -2},
                      ViewIdCase{"WholeReal", Value(12.0), 12},
                      ViewIdCase{"RealOutOfRange", Value(1e30), std::nullopt},
                      ViewIdCase{"NaN", Value(std::nan("")), std::nullopt},
                      ViewIdCase{"Infinity", Value(std::numeric_limits<double>::infinity()), std::nullopt},
                      ViewIdCase{"NumericString", Value("7"), std::nullopt},
                      ViewIdCase{"Boolean", Value(true), std::nullopt},
                      ViewIdCase{"List", Value(ValueList{Value(1)}), std::nullopt},
                      ViewIdCase{"Missing", Value(), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadViewIdArgument, ArgumentsThatAreNoMapHaveNoKeys) {
  for (const Value& arguments : {Value(), Value(5), Value("targetViewId"), Value(ValueList{Value(1)})}) {
    EXPECT_EQ(readViewIdArgument(arguments, QStringLiteral("targetViewId")), std::nullopt);
  }
}

TEST(ReadFlagArgument, BooleansAsGivenOtherwiseTheFlagsDefault) {
  const QStringList falseByDefault{"fullscreen", "fixedSize", "disableMaximizeButton", "darkWindowTitleBar"};
  for (const QString& key : falseByDefault) {
    EXPECT_FALSE(readFlagArgument(Value(), key)) << key.toStdString();
    EXPECT_FALSE(readFlagArgument(Value::object({{key, 1}}), key)) << key.toStdString();
    EXPECT_TRUE(readFlagArgument(Value::object({{key, true}}), key)) << key.toStdString();
  }
  const QString title = QStringLiteral("showSystemTitleBar");
  EXPECT_TRUE(readFlagArgument(Value(), title));
  EXPECT_TRUE(readFlagArgument(Value::object({{title, "false"}}), title));
  EXPECT_TRUE(readFlagArgument(Value::object({{title, 0}}), title));
  EXPECT_FALSE(readFlagArgument(Value::object({{title, false}}), title));
}

TEST(ReadChromeFlags, DefaultsAreResizableWithEnabledMaximiseAndTheSystemTitleBar) {
  EXPECT_EQ(readChromeFlags(Value()), (ChromeFlags{false, false, true, false}));
  EXPECT_EQ(readChromeFlags(Value::object({{"fixedSize", true},
                                           {"disableMaximizeButton", true},
                                           {"showSystemTitleBar", false},
                                           {"darkWindowTitleBar", true}})),
            (ChromeFlags{true, true, false, true}));
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST(ReadWindowChrome, ReadsTheDialogHintAndSizeHintsOnlyWhenBothNumbersAreSane) {
  EXPECT_EQ(readWindowChrome(Value()), WindowChrome{});
  const WindowChrome full = readWindowChrome(Value::object({{"showSystemTitleBar", false},
                                                            {"linuxUseDialogTypeHint", true},
                                                            {"preferredWidth", 1181},
                                                            {"preferredHeight", 760},
                                                            {"minWidth", 400.0},
                                                            {"minHeight", 300}}));
  EXPECT_EQ(full.flags, (ChromeFlags{false, false, false, false}));
  EXPECT_TRUE(full.dialogTypeHint);
  EXPECT_EQ(full.preferredSize, QSize(1181, 760));
  EXPECT_EQ(full.minimumSize, QSize(400, 300));

  struct Case {
    const char* name;
    Value arguments;
  };
  const Case absent[] = {
      {"OnlyWidth", Value::object({{"minWidth", 400}})},
      {"Negative", Value::object({{"minWidth", -1}, {"minHeight", 300}})},
      {"Huge", Value::object({{"minWidth", qint64(1) << 40}, {"minHeight", 300}})},
      {"String", Value::object({{"minWidth", "400"}, {"minHeight", 300}})},
  };
  for (const Case& c : absent) {
    EXPECT_EQ(readWindowChrome(c.arguments).minimumSize, std::nullopt) << c.name;
  }
}

TEST(ReadEdgesArgument, ASideOrACornerElseNothing) {
  struct Case {
    Value edges;
    std::optional<Qt::Edges> expected;
  };
  const Case cases[] = {
      {Value(int(Qt::LeftEdge)), Qt::LeftEdge},
      {Value(int(Qt::TopEdge | Qt::RightEdge)), Qt::TopEdge | Qt::RightEdge},
      {Value(int(Qt::BottomEdge | Qt::LeftEdge)), Qt::BottomEdge | Qt::LeftEdge},
      {Value(int(Qt::LeftEdge | Qt::RightEdge)), std::nullopt},
      {Value(int(Qt::TopEdge | Qt::BottomEdge)), std::nullopt},
      {Value(0), std::nullopt},
      {Value(16), std::nullopt},
      {Value(-1), std::nullopt},
      {Value(2.0), std::nullopt},
      {Value("left"), std::nullopt},
      {Value(), std::nullopt},
  };
  for (const Case& c : cases) {
    Value arguments = Value::map();
    if (!c.edges.isNull()) arguments.insert(QStringLiteral("edges"), c.edges);
    EXPECT_EQ(readEdgesArgument(arguments), c.expected) << c.edges.debugString().toStdString();
  }
}

}  // namespace
}  // namespace kw
