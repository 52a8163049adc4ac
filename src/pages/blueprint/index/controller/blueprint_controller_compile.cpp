// The compile gate and what a run compiles.
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include "blueprint_app/services/mounts/blueprint_mount_binding.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/blueprint_bundle_plan_check.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "common/i18n/translation.h"
#include "foundation/errors.h"
#include "pages/blueprint/index/project/blueprint_metadata.h"

#include <QSet>

namespace kw {

namespace {

constexpr int kLoggedIssueLimit = 8;
constexpr int kAlertMessageLimit = 3;
constexpr qint64 kPulseIntervalMs = 140;

BlueprintCompileResult failedResult(const QString& message) {
  BlueprintCompileResult result;
  result.ok = false;
  result.issues.push_back({BlueprintIssueSeverity::error, message, std::nullopt, std::nullopt});
  return result;
}

// `prefix`, then the first distinct messages of the errors (of every issue
// when there is no error), and how many more there are; `fallback` when
// no issue has a message.
QString compileFailureMessage(const BlueprintCompileResult& result, const QString& prefix, const QString& fallback) {
  const bool anyError = std::any_of(result.issues.begin(), result.issues.end(), [](const BlueprintCompileIssue& i) {
    return i.severity == BlueprintIssueSeverity::error;
  });
  QStringList distinct;
  for (const BlueprintCompileIssue& issue : result.issues) {
    if (anyError && issue.severity != BlueprintIssueSeverity::error) continue;
    const QString message = issue.message.trimmed();
    if (!message.isEmpty() && !distinct.contains(message)) distinct.append(message);
  }
  if (distinct.isEmpty()) return fallback;
  const QStringList listed = distinct.mid(0, kAlertMessageLimit);
  QString text = prefix + u'\n' + listed.join(u'\n');
  if (distinct.size() > listed.size()) {
    text += u'\n' + tr(QStringLiteral("blueprint_backtest_compile_failed_more_items"),
                       {{QStringLiteral("count"), QString::number(distinct.size() - listed.size())}});
  }
  return text;
}

}  // namespace

QCoro::Task<bool> BlueprintController::validateBacktestLaunchCompile(QObject* context) {
  auto gate = runCompileGate(activeBlueprintSource(),
                             {tr(QStringLiteral("blueprint_backtest_stage_label")),
                              QStringLiteral("blueprint_backtest_compile_failed_log"),
                              QStringLiteral("blueprint_no_active_cannot_start_backtest_log"),
                              QStringLiteral("please_select_blueprint"), false},
                             context);
  co_return co_await gate;
}

QCoro::Task<bool> BlueprintController::validateBlueprintTradeMountCompile(QString blueprintId, QObject* context) {
  auto gate = runCompileGate(blueprintById(blueprintId),
                             {tr(QStringLiteral("mount_blueprint")), QStringLiteral("blueprint_stage_compile_failed_log"),
                              QStringLiteral("blueprint_trade_mount_blueprint_missing"),
                              QStringLiteral("blueprint_trade_mount_blueprint_missing"), true},
                             context);
  co_return co_await gate;
}

QCoro::Task<bool> BlueprintController::runCompileGate(BlueprintDocumentPtr document, CompileGateTexts texts,
                                                      QObject* context) {
  if (!document) {
    appendLog(QStringLiteral("WARN"), tr(texts.missingLogKey));
    showAlertSafely(texts.missingAlertKey, AppAlertType::warning, context);
    co_return false;
  }
  const LifetimeGuard guard = lifetime_.guard();
  const QString blueprintId = document->id();
  const QString& stage = texts.stage;
  const TranslationParams nameParams{{QStringLiteral("stage"), stage}, {QStringLiteral("name"), document->name()}};
  clearCompileErrorConnectionPulse();
  const quint64 generation = bumpOperationGeneration(blueprintId);
  ++compileChecksRunning_;
  isCompileChecking_.set(true);
  const auto finish = [this](bool answer) {
    compileChecksRunning_ = std::max(0, compileChecksRunning_ - 1);
    isCompileChecking_.set(compileChecksRunning_ > 0);
    return answer;
  };
  // A newer edit, check or run of the blueprint owns what is shown now.
  const auto overtaken = [&] {
    if (operationGeneration(blueprintId) == generation) return false;
    appendLog(QStringLiteral("INFO"), tr(QStringLiteral("blueprint_compile_check_superseded_log"), nameParams));
    return true;
  };

  co_await scheduler().delay(1);
  if (!guard) co_return false;
  if (overtaken()) co_return finish(false);

  BlueprintCompileResult result;
  try {
    result = compileDocumentForExecution(document);
  } catch (...) {
    // The gate is the edge: a compiler fault becomes a failed check.
    const QString error = describeException(std::current_exception());
    TranslationParams params = nameParams;
    params.push_back({QStringLiteral("error"), error});
    const QString message = tr(QStringLiteral("blueprint_compile_check_exception_log"), params);
    appendLog(QStringLiteral("ERROR"), message);
    showAlertSafely(message, AppAlertType::error, context);
    update({kBottomPanel, kCanvas, kProperty});
    co_return finish(false);
  }
  if (overtaken()) co_return finish(false);

  state_.lastCompileResult.set(std::make_shared<const BlueprintCompileResult>(result));
  const BlueprintDocumentPtr active = activeBlueprintSource();
  if (active && active->id() == blueprintId) syncCompileErrorConnectionPulse(*document, result);

  if (result.ok && result.compiled) {
    update({kBottomPanel, kCanvas, kProperty});
    co_return finish(true);
  }
  appendLog(QStringLiteral("ERROR"), tr(texts.failedLogKey, nameParams));
  appendCompileIssuesToLog(result, stage);
  const QString alert =
      texts.mountAlert ? compileFailureMessage(result, tr(QStringLiteral("blueprint_stage_compile_failed_log"), nameParams),
                                         tr(QStringLiteral("blueprint_stage_compile_failed_log"), nameParams))
                 : buildBacktestCompileFailureMessage(result);
  showAlertSafely(alert, AppAlertType::error, context);
  update({kBottomPanel, kCanvas, kProperty});
  co_return finish(false);
}

BlueprintCompileResult BlueprintController::compileDocumentForExecution(const BlueprintDocumentPtr& document) {
  if (!blueprint_metadata::isProtectedMetadata(document->metadata())) {
    return compiler_->compile(applyProjectParameterValuesToDocument(document));
  }
  const std::optional<BlueprintRuntimeBundle> bundle = runtimeBundleFromDocument(*document);
  if (!bundle) return failedResult(tr(QStringLiteral("blueprint_protected_package_missing_runtime")));
  const Value entries = blueprint_metadata::projectCustomParameterMapsFromMetadata(document->metadata());
  CompiledBlueprint compiled = bundle->toCompiledBlueprint(entries.asList());
  // A stored plan runs without the compiler: it must pass the hosting's own
  // check of such plans before it counts as compiled.
  if (const std::optional<QString> problem = checkBundlePlan(compiled, *catalog_)) {
    return failedResult(
        tr(QStringLiteral("blueprint_protected_package_runtime_invalid"), {{QStringLiteral("reason"), *problem}}));
  }
  BlueprintCompileResult result;
  result.ok = true;
  result.compiled = std::move(compiled);
  return result;
}

std::optional<BlueprintRuntimeBundle> BlueprintController::runtimeBundleFromDocument(const BlueprintDocument& document) {
  const Value bundle = document.metadata().value(QStringLiteral("runtimeBundle"));
  if (!bundle.isMap()) return std::nullopt;
  try {
    return BlueprintRuntimeBundle::fromJson(bundle);
  } catch (...) {
    return std::nullopt;
  }
}

BlueprintDocumentPtr BlueprintController::applyProjectParameterValuesToDocument(
    const BlueprintDocumentPtr& document) const {
  const Value entries = blueprint_metadata::projectCustomParameterMapsFromMetadata(document->metadata());
  return BlueprintMountBinding::applyParameterMapsToDocument(document, entries.asList());
}

void BlueprintController::appendCompileIssuesToLog(const BlueprintCompileResult& result, const QString& stage) {
  const int count = static_cast<int>(result.issues.size());
  for (int i = 0; i < std::min(count, kLoggedIssueLimit); ++i) {
    const BlueprintCompileIssue& issue = result.issues[static_cast<size_t>(i)];
    const QString level =
        issue.severity == BlueprintIssueSeverity::error ? QStringLiteral("ERROR") : QStringLiteral("WARN");
    const QString nodeId = issue.nodeId.value_or(QString());
    const QString location =
        nodeId.isEmpty() ? QString()
                         : tr(QStringLiteral("blueprint_compile_diagnostic_node_location"), {{QStringLiteral("nodeId"), nodeId}});
    appendLog(level, tr(QStringLiteral("blueprint_compile_diagnostic_log"), {{QStringLiteral("stage"), stage},
                                                                             {QStringLiteral("location"), location},
                                                                             {QStringLiteral("message"), issue.message}}));
  }
  if (count > kLoggedIssueLimit) {
    appendLog(QStringLiteral("INFO"), tr(QStringLiteral("blueprint_compile_diagnostic_folded_remaining_log"),
                                         {{QStringLiteral("stage"), stage},
                                          {QStringLiteral("count"), QString::number(count - kLoggedIssueLimit)}}));
  }
}

QString BlueprintController::buildBacktestCompileFailureMessage(const BlueprintCompileResult& result) {
  return compileFailureMessage(result, tr(QStringLiteral("blueprint_backtest_compile_failed_prefix")),
                               tr(QStringLiteral("blueprint_backtest_compile_failed_check_config")));
}

void BlueprintController::syncCompileErrorConnectionPulse(const BlueprintDocument& document,
                                                          const BlueprintCompileResult& result) {
  QSet<QString> connectionIds;
  QSet<QString> nodeIds;
  for (const BlueprintCompileIssue& issue : result.issues) {
    if (issue.severity != BlueprintIssueSeverity::error) continue;
    const QString connectionId = issue.connectionId.value_or(QString()).trimmed();
    const QString nodeId = issue.nodeId.value_or(QString()).trimmed();
    if (!nodeId.isEmpty()) nodeIds.insert(nodeId);
    if (connectionId.isEmpty()) continue;
    connectionIds.insert(connectionId);
    for (const BlueprintConnection& connection : document.connections()) {
      if (connection.id != connectionId) continue;
      nodeIds.insert(connection.fromNodeId);
      nodeIds.insert(connection.toNodeId);
      break;
    }
  }
  clearCompileErrorConnectionPulse();
  if (connectionIds.isEmpty() && nodeIds.isEmpty()) return;
  state_.compileErrorConnectionIds.set(state_.compileErrorConnectionIds.current() + connectionIds);
  state_.compileErrorNodeIds.set(state_.compileErrorNodeIds.current() + nodeIds);
  state_.compileErrorPulseOn.set(false);
  const LifetimeGuard guard = lifetime_.guard();
  compileErrorPulseTimer_ = scheduler().periodic(kPulseIntervalMs, [this, guard] {
    if (!guard) return;
    state_.compileErrorPulseOn.set(!state_.compileErrorPulseOn.current());
  });
}

void BlueprintController::clearCompileErrorConnectionPulse() {
  compileErrorPulseTimer_.cancel();
  compileErrorPulseTimer_ = {};
  state_.compileErrorPulseOn.set(false);
  if (!state_.compileErrorConnectionIds.current().isEmpty()) state_.compileErrorConnectionIds.set({});
  if (!state_.compileErrorNodeIds.current().isEmpty()) state_.compileErrorNodeIds.set({});
}

}  // namespace kw
