#include "blueprint_core/services/templates/blueprint_template_library.h"

#include <atomic>

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"

namespace kw {
namespace {

struct VersionEntry {
  const char* templateId;
  qint64 version;
};

constexpr VersionEntry kVersions[] = {
    {"tpl_demo_grid_trading", 2026052302}, {"tpl_simple_trend_trading", 2026052305},
    {"tpl_demo_martingale", 2026052302},   {"tpl_range_oscillation_trading", 2026052303},
    {"tpl_breakout_trading", 2026052301},
};

}  // namespace

std::optional<std::pair<QString, QString>> BlueprintTemplateLibrary::builtInTextKeys(const QString& templateId) {
  if (!builtInVersionOf(templateId)) return std::nullopt;
  // The id with "blueprint_template_" for "tpl_".
  const QString key = QStringLiteral("blueprint_template_") + templateId.mid(4);
  return std::pair{key + QStringLiteral("_name"), key + QStringLiteral("_desc")};
}

const std::vector<BlueprintTemplate>& BlueprintTemplateLibrary::builtIns() {
  static const std::vector<BlueprintTemplate> list = [] {
    const auto entry = [](const char* id, std::function<BlueprintDocumentPtr()> build) {
      const QString templateId = QString::fromLatin1(id);
      const auto [name, description] = *builtInTextKeys(templateId);
      return BlueprintTemplate{templateId, tr(name), tr(description), std::move(build)};
    };
    return std::vector<BlueprintTemplate>{
        entry("tpl_demo_grid_trading", &buildDemoGridTradingTemplate),
        entry("tpl_simple_trend_trading", &buildSimpleTrendTradingTemplate),
        entry("tpl_demo_martingale", &buildDemoMartingaleTemplate),
        entry("tpl_range_oscillation_trading", &buildRangeOscillationTradingTemplate),
        entry("tpl_breakout_trading", &buildBreakoutTradingTemplate),
    };
  }();
  return list;
}

std::optional<qint64> BlueprintTemplateLibrary::builtInVersionOf(const QString& templateId) {
  for (const VersionEntry& e : kVersions) {
    if (templateId == QLatin1String(e.templateId)) return e.version;
  }
  return std::nullopt;
}

Value BlueprintTemplateLibrary::defaultMetadata(const QString& templateId) {
  return Value::object({{"template", templateId},
                        {"templateVersion", builtInVersionOf(templateId).value_or(1)},
                        {"runtimeMode", "paper"},
                        {"author", ""},
                        {"description", ""}});
}

qint64 BlueprintTemplateLibrary::nextBuildTimeMs() {
  static std::atomic<qint64> last{0};
  const qint64 nowUs = clock().nowUs();
  // Whole milliseconds, rounded down also before the epoch.
  const qint64 now = nowUs >= 0 ? nowUs / 1000 : -((-nowUs + 999) / 1000);
  qint64 previous = last.load();
  qint64 chosen = 0;
  do {
    chosen = now > previous ? now : previous + 1;
  } while (!last.compare_exchange_weak(previous, chosen));
  return chosen;
}

BlueprintDocumentPtr BlueprintTemplateLibrary::buildBlank() {
  const qint64 buildMs = nextBuildTimeMs();
  return BlueprintDocument::create({
      .id = QStringLiteral("bp_") + QString::number(buildMs),
      .name = tr(QStringLiteral("blueprint_template_blank_name")),
      .version = QStringLiteral("0.1.0"),
      .updatedAtMs = buildMs,
      .nodes = {BlueprintNodeInstance::create(QStringLiteral("node_onbar"), QStringLiteral("event.on_bar"),
                                              QPointF(80.0, 120.0), QString(), Value::object({{"timeframe", "1m"}}))},
      .metadata = defaultMetadata(QStringLiteral("blank")),
  });
}

}  // namespace kw
