// The five built-in templates over the seeded year (15-minute bars, seed
// 2024) with the engine's own chart nodes drawing the scene, stepped as the
// backtest host steps them, against the run recorded in
// fixtures/template_year/<template>.json: the account figures of the last
// state, every intent the steps returned (the trade's own fields as rows,
// all of its fields by the SHA-256 and length of their text) and the scene's
// text by its SHA-256 and length. On a difference the run's texts are left
// in temporary files to diff. KWELT_UPDATE_FIXTURE=1 records the fixtures.
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/backtest/backtest_steps.h"
#include "blueprint_core/services/runtime/backtest/blueprint_backtest_runtime_gateway.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_nodes.h"
#include "blueprint_core/services/runtime/runtime_test_plans.h"
#include "blueprint_core/services/sha256.h"
#include "blueprint_core/services/templates/template_test_support.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "support/blueprint/backtest_candle_generator.h"
#include "support/scoped_locale.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>

namespace kw::test {
namespace {

namespace keys = runtime::keys;

constexpr quint64 kSeed = 2024;

struct YearRun {
  QByteArray text;     // the fixture's form
  QByteArray intents;  // every returned intent with all its fields, one a line
  QByteArray scene;    // the scene's JSON text
  QStringList errors;
};

// A text's SHA-256 and length: how the fixture holds what is too large to keep.
Value digestOf(const QByteArray& text) {
  Sha256 digest;
  digest.update(text);
  return Value::object(
      {{QStringLiteral("sha256"), digest.finishHex()}, {QStringLiteral("length"), static_cast<qint64>(text.size())}});
}

// The template stepped over the year with the engine's own chart nodes.
YearRun runYear(const char* templateId) {
  const auto bars = BacktestCandleGenerator::kYearBars;
  const BacktestCandles candles = BacktestCandleGenerator::generate(static_cast<size_t>(bars), kSeed);
  const auto plan = compilePlan(buildTemplate(templateId));
  runtime::BlueprintBacktestRuntimeGateway gateway;
  ManualScheduler clock{candles.time[0]};
  runtime::BlueprintRuntimeService service{gateway, runtime::BlueprintRuntimeChartNodes::shared(), clock};
  YearRun out;
  QByteArray trades;
  const Value state = stepBacktestBars(service, plan, candles, bars, [&](qint64 bar, const auto& result) {
    for (const auto& d : result.diagnostics)
      if (d.level == QStringLiteral("ERROR")) out.errors << d.message;
    for (const auto& intent : result.orderIntents) {
      Value row = Value::object({{QStringLiteral("bar"), bar}, {QStringLiteral("timeMs"), result.timeMs}});
      const Value fields = intent.toJson();
      for (const auto& [key, v] : fields.asMap()) row.insert(key, v);
      out.intents += json::write(row) + '\n';
      const Value trade(ValueList{bar, result.timeMs, intent.sourceNodeId, intent.side, intent.qty, intent.fillPrice,
                                  intent.fee, intent.realizedPnl, intent.status});
      trades += (trades.isEmpty() ? "\n" : ",\n") + json::write(trade);
    }
  });

  Value statistics = Value::map();
  for (const auto& [key, v] : state.asMap())
    if (key.startsWith(QStringLiteral("stats.")) || key.startsWith(QStringLiteral("position.")) ||
        key.startsWith(QStringLiteral("balance.")))
      statistics.insert(key, v);
  out.scene = json::write(state.value(keys::chartVisualScene));

  out.text = "{\"template\":" + json::write(Value(QString::fromUtf8(templateId))) + ",\"bars\":" +
             QByteArray::number(bars) + ",\"seed\":" + QByteArray::number(kSeed) + ",\n\"statistics\":" +
             json::write(statistics, {.indent = 1}) + ",\n\"scene\":" + json::write(digestOf(out.scene)) +
             ",\n\"intents\":" + json::write(digestOf(out.intents)) + ",\n\"tradeColumns\":" +
             json::write(Value(ValueList{QStringLiteral("bar"), QStringLiteral("timeMs"), QStringLiteral("sourceNodeId"),
                                         QStringLiteral("side"), QStringLiteral("qty"), QStringLiteral("fillPrice"),
                                         QStringLiteral("fee"), QStringLiteral("realizedPnl"),
                                         QStringLiteral("status")})) +
             ",\n\"trades\":[" + trades + "\n]}\n";
  return out;
}

// The first line where two texts part, both sides shown.
std::string firstDifference(const QByteArray& expected, const QByteArray& actual) {
  const QList<QByteArray> e = expected.split('\n');
  const QList<QByteArray> a = actual.split('\n');
  for (qsizetype i = 0; i < std::max(e.size(), a.size()); ++i) {
    const QByteArray left = i < e.size() ? e[i] : QByteArray("(end)");
    const QByteArray right = i < a.size() ? a[i] : QByteArray("(end)");
    if (left != right)
      return "line " + std::to_string(i + 1) + "\n  recorded: " + left.left(600).toStdString() +
             "\n  this run: " + right.left(600).toStdString();
  }
  return "no line differs";
}

// Keeps a text in a temporary file that outlives the test; its path.
QString keepInTemporaryFile(const QString& name, const QByteArray& text) {
  QTemporaryFile file(QDir::temp().filePath(name + QStringLiteral("-XXXXXX.json")));
  file.setAutoRemove(false);
  if (!file.open() || file.write(text) != text.size()) return QStringLiteral("(cannot write a temporary file)");
  return QFileInfo(file).absoluteFilePath();
}

class TemplateYearTest : public ::testing::TestWithParam<BuiltInTemplateCase> {
 protected:
  ScopedLocale locale_{kLocaleEnUs};
};

TEST_P(TemplateYearTest, TradesStatisticsAndSceneEqualTheRecordedRun) {
  const char* templateId = GetParam().templateId;
  const QString path = QStringLiteral(KW_TEST_DATA_DIR "/blueprint_core/services/runtime/fixtures/template_year/") +
                       QString::fromUtf8(templateId) + QStringLiteral(".json");
  const YearRun run = runYear(templateId);
  ASSERT_EQ(run.errors, QStringList{});

  if (qEnvironmentVariableIntValue("KWELT_UPDATE_FIXTURE") == 1) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(run.text) == run.text.size())
        << "cannot write " << path.toStdString();
    std::cout << "wrote " << path.toStdString() << "\n";
    return;
  }
  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "no fixture " << path.toStdString()
                                            << " (run with KWELT_UPDATE_FIXTURE=1 to record it)";
  const QByteArray recorded = in.readAll();
  if (recorded == run.text) return;
  const QString name = QStringLiteral("kwelt-template-year-") + QString::fromUtf8(templateId);
  ADD_FAILURE() << "the run differs from " << path.toStdString() << " at " << firstDifference(recorded, run.text)
                << "\nthis run: " << keepInTemporaryFile(name, run.text).toStdString()
                << "\nits intents: " << keepInTemporaryFile(name + QStringLiteral("-intents"), run.intents).toStdString()
                << "\nits scene: " << keepInTemporaryFile(name + QStringLiteral("-scene"), run.scene).toStdString();
}

INSTANTIATE_TEST_SUITE_P(BuiltIns, TemplateYearTest, ::testing::ValuesIn(kBuiltInTemplateCases),
                         [](const auto& info) { return std::string(info.param.templateId); });

}  // namespace
}  // namespace kw::test
