#include "blueprint_app/services/mounts/blueprint_mount_binding.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_runtime_bundle.h"
#include "blueprint_core/services/blueprint_bundle_plan_check.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "common/i18n/translation.h"
#include "common/utils/account_key_utils.h"
#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "services/accounts/api_account_service.h"
#include "services/settings/config_service.h"

#include <QCryptographicHash>

namespace kw {

namespace {

// Absence reads as empty text; any other value as its text form.
QString plainText(const Value& value) { return value.isNull() ? QString() : textForm(value); }

QString trimmedText(const Value& value) { return plainText(value).trimmed(); }

}  // namespace

// ---- Registry view ---------------------------------------------------------

std::optional<Value> BlueprintMountBindingServices::currentLoggedInAccount() const {
  if (auto* accounts = tryFind<ApiAccountService>()) return accounts->currentLoggedInAccount();
  return std::nullopt;
}

ValueList BlueprintMountBindingServices::accounts() const { return AppConstants::apiAccount().items(); }

std::optional<QString> BlueprintMountBindingServices::defaultInterval() const {
  if (auto* config = tryFind<ConfigService>()) return config->defaultInterval().current();
  return std::nullopt;
}

// ---- Binding ------------------------------------------------------------------

BlueprintMountBinding::BlueprintMountBinding(std::shared_ptr<const BlueprintMountBindingServices> services,
                                             BlueprintCompilerService* compiler)
    : services_(services ? std::move(services) : std::make_shared<const BlueprintMountBindingServices>()),
      ownCompiler_(compiler ? nullptr : std::make_unique<BlueprintCompilerService>(BlueprintNodeCatalog::instance())),
      compiler_(compiler ? compiler : ownCompiler_.get()) {}

BlueprintMountBinding::~BlueprintMountBinding() = default;

QString BlueprintMountBinding::blueprintDisplayName(const BlueprintDocument& document) {
  const QString display = trimmedText(document.metadata().value(QStringLiteral("displayName")));
  return display.isEmpty() ? document.name() : display;
}

QString BlueprintMountBinding::mountBlueprintDisplayName(const BlueprintDocument& document,
                                                         const QString& mountBlueprintName) {
  for (const QString& candidate : {trimmedText(document.metadata().value(QStringLiteral("displayName"))),
                                   document.name().trimmed(), mountBlueprintName.trimmed()}) {
    if (!candidate.isEmpty()) return candidate;
  }
  return tr(QStringLiteral("untitled_blueprint_name"));
}

QString BlueprintMountBinding::blueprintDocumentHash(const BlueprintDocument& document) {
  return QString::fromLatin1(QCryptographicHash::hash(document.encode(), QCryptographicHash::Sha1).toHex());
}

std::optional<BlueprintTradeRuntimeBinding> BlueprintMountBinding::resolveRuntimeBinding(
    const BlueprintDocument& document, const BlueprintMountBindingSubject& mount) const {
  const std::optional<Value> current = services_->currentLoggedInAccount();
  const QString currentKey = current ? AccountKeyUtils::resolve(*current) : QString();
  const QString mountKey = mount.accountKey.trimmed();
  // A live mount trades only the account it names: falling back to whoever
  // is logged in would send its orders to an account the user never chose.
  if (mount.live && mountKey.isEmpty()) return std::nullopt;
  QString key = mountKey.isEmpty() ? currentKey : mountKey;

  const QString mountPlatform = mount.accountPlatform.trimmed();
  const QString currentPlatform = current ? trimmedText(current->value(ApiAccountService::kPlatform)) : QString();
  if (mount.live && !AccountKeyUtils::keysReferToSameAccount(mountKey, currentKey, mountPlatform, currentPlatform)) {
    debugPrint(QStringLiteral("[BlueprintLiveRuntime][account-mismatch] mountId=") + mount.mountId +
               QStringLiteral(" mountAccountKey=") + mountKey + QStringLiteral(" mountPlatform=") + mountPlatform +
               QStringLiteral(" currentAccountKey=") + currentKey + QStringLiteral(" currentPlatform=") +
               currentPlatform);
    return std::nullopt;
  }

  const std::optional<Value> account = mountKey.isEmpty() ? current : findAccountByKey(mountKey, mountPlatform);
  const QString runtimePlatform = account ? trimmedText(account->value(ApiAccountService::kPlatform)) : QString();
  if (mount.live && !mountPlatform.isEmpty() && !runtimePlatform.isEmpty() &&
      mountPlatform.toUpper() != runtimePlatform.toUpper()) {
    debugPrint(QStringLiteral("[BlueprintLiveRuntime][platform-mismatch] mountId=") + mount.mountId +
               QStringLiteral(" accountKey=") + key + QStringLiteral(" snapshotPlatform=") + mountPlatform +
               QStringLiteral(" runtimePlatform=") + runtimePlatform);
    return std::nullopt;
  }
  if (account) key = AccountKeyUtils::resolve(*account);
  return BlueprintTradeRuntimeBinding{key.isEmpty() ? kPaperAccountKey : key, runtimePlatform,
                                      resolveBlueprintInterval(document), mount.marketType};
}

std::optional<Value> BlueprintMountBinding::findAccountByKey(const QString& key, const QString& platformHint) const {
  const QString trimmed = key.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  for (const Value& row : services_->accounts()) {
    if (AccountKeyUtils::matchesAccount(row, trimmed, platformHint)) return row;
  }
  return std::nullopt;
}

QString BlueprintMountBinding::resolveBlueprintInterval(const BlueprintDocument& document) const {
  const Value& metadata = document.metadata();
  QString interval = trimmedText(metadata.value(QStringLiteral("interval")));
  if (interval.isEmpty()) {
    const Value execution = metadata.value(QStringLiteral("execution"));
    if (execution.isMap()) interval = trimmedText(execution.value(QStringLiteral("interval")));
  }
  if (!interval.isEmpty()) return interval;
  if (const std::optional<QString> setting = services_->defaultInterval()) {
    if (!setting->trimmed().isEmpty()) return setting->trimmed();
  }
  return QStringLiteral("1m");
}

int BlueprintMountBinding::mountRuntimeLeverage(const BlueprintMountBindingSubject& mount,
                                                const BlueprintTradeRuntimeBinding& binding) {
  return binding.isFutures() ? mount.leverage : 1;
}

// ---- Compilation ----------------------------------------------------------------

std::optional<CompiledBlueprint> BlueprintMountBinding::compileForMount(
    const BlueprintDocumentPtr& document, const BlueprintMountBindingSubject& mount,
    const BlueprintTradeRuntimeBinding& binding) const {
  const ValueList parameters = projectParameterMapsWithMountValues(document->metadata(), mount.parameterValues);
  const Value mountMetadata = metadataForMount(document->metadata(), mount, parameters, binding);

  const Value bundleJson = document->metadata().value(QStringLiteral("runtimeBundle"));
  if (bundleJson.isMap()) {
    const CompiledBlueprint plan = BlueprintRuntimeBundle::fromJson(bundleJson).toCompiledBlueprint(parameters);
    if (const std::optional<QString> problem = checkBundlePlan(plan, BlueprintNodeCatalog::instance())) {
      debugPrint(QStringLiteral("[BlueprintLiveRuntime][bundle-rejected] mountId=") + mount.mountId +
                 QStringLiteral(" reason=") + *problem);
      return std::nullopt;
    }
    return replaceCompiledMetadata(plan, mountMetadata);
  }

  const BlueprintDocumentPtr applied = applyParameterMapsToDocument(document, parameters);
  BlueprintDocument::Changes changes;
  changes.metadata = mountMetadata;
  BlueprintCompileResult result = compiler_->compile(applied->copyWith(changes));
  if (!result.ok || !result.compiled) return std::nullopt;
  return std::move(*result.compiled);
}

ValueList BlueprintMountBinding::projectParameterMapsWithMountValues(const Value& metadata,
                                                                     const Value& parameterValues) {
  // An empty list of the newer key counts as absent: older files keep their
  // parameters under "parameterSchema" beside an empty "customParameters".
  const Value custom = metadata.value(QStringLiteral("customParameters"));
  Value source = metadata;
  if (custom.isList() && custom.size() == 0) {
    source = metadata.shallowCopy();
    source.remove(QStringLiteral("customParameters"));
  }

  ValueList result = BlueprintCompilerService::projectCustomParameterMaps(source);
  for (Value& entry : result) {
    const QString id = entry.value(QStringLiteral("id")).toString();
    Value value;
    if (parameterValues.contains(id)) {
      value = parameterValues.value(id);
    } else if (entry.contains(QStringLiteral("value"))) {
      value = entry.value(QStringLiteral("value"));
    } else {
      value = entry.value(QStringLiteral("defaultValue"));
    }
    const Value mapping = entry.value(QStringLiteral("mapping"));
    Value mappingCopy = mapping.isMap() ? mapping.shallowCopy() : entry.shallowCopy();
    if (!mapping.isMap()) mappingCopy.remove(QStringLiteral("id"));
    mappingCopy.insert(QStringLiteral("nodeId"), entry.value(QStringLiteral("nodeId")));
    mappingCopy.insert(QStringLiteral("paramKey"), entry.value(QStringLiteral("paramKey")));
    entry.insert(QStringLiteral("value"), value);
    entry.insert(QStringLiteral("defaultValue"), value);
    entry.insert(QStringLiteral("mapping"), mappingCopy);
  }
  return result;
}

Value BlueprintMountBinding::metadataForMount(const Value& metadata, const BlueprintMountBindingSubject& mount,
                                              const ValueList& parameters,
                                              const BlueprintTradeRuntimeBinding& binding) {
  const qint64 leverage = mountRuntimeLeverage(mount, binding);
  const Value identity = Value::object({{QStringLiteral("mountId"), mount.mountId},
                                        {QStringLiteral("symbol"), mount.symbol},
                                        {QStringLiteral("leverage"), leverage},
                                        {QStringLiteral("lever"), leverage},
                                        {QStringLiteral("mountLeverage"), leverage},
                                        {QStringLiteral("accountKey"), binding.accountKey},
                                        {QStringLiteral("marketType"), binding.marketType},
                                        {QStringLiteral("interval"), binding.interval}});
  const Value executionSource = metadata.value(QStringLiteral("execution"));
  Value execution = executionSource.isMap() ? executionSource.shallowCopy() : Value::map();
  for (const auto& [key, value] : identity.asMap()) execution.insert(key, value);

  Value result = metadata.isMap() ? metadata.shallowCopy() : Value::map();
  result.insert(QStringLiteral("runtimeMode"), mount.live ? QStringLiteral("live") : QStringLiteral("paper"));
  for (const auto& [key, value] : identity.asMap()) result.insert(key, value);
  result.insert(QStringLiteral("customParameters"), Value(parameters));
  result.insert(QStringLiteral("parameterSchema"), Value(parameters));
  result.insert(QStringLiteral("execution"), execution);
  return result;
}

BlueprintDocumentPtr BlueprintMountBinding::applyParameterMapsToDocument(const BlueprintDocumentPtr& document,
                                                                         const ValueList& parameters) {
  Value overrides = Value::map();
  for (const Value& parameter : parameters) {
    const QString nodeId = plainText(parameter.value(QStringLiteral("nodeId")));
    const QString paramKey = plainText(parameter.value(QStringLiteral("paramKey")));
    if (nodeId.isEmpty() || paramKey.isEmpty()) continue;
    const Value value = parameter.contains(QStringLiteral("value")) ? parameter.value(QStringLiteral("value"))
                                                                    : parameter.value(QStringLiteral("defaultValue"));
    if (!overrides.contains(nodeId)) overrides.insert(nodeId, Value::map());
    overrides.member(nodeId).insert(paramKey, value);
  }
  if (overrides.size() == 0) return document;

  // The main graph mirrors the document's node list, so replacing that list
  // reaches every node the document runs.
  BlueprintNodeList nodes;
  nodes.reserve(document->nodes().size());
  for (const BlueprintNodePtr& node : document->nodes()) {
    const Value nodeOverrides = overrides.value(node->id());
    if (nodeOverrides.size() == 0) {
      nodes.push_back(node);
      continue;
    }
    Value params = node->params().shallowCopy();
    for (const auto& [key, value] : nodeOverrides.asMap()) params.insert(key, value);
    BlueprintNodeInstance::Changes changes;
    changes.params = params;
    nodes.push_back(node->copyWith(changes));
  }
  BlueprintDocument::Changes changes;
  changes.nodes = std::move(nodes);
  return document->copyWith(changes);
}

CompiledBlueprint BlueprintMountBinding::replaceCompiledMetadata(const CompiledBlueprint& compiled,
                                                                 const Value& metadata) {
  CompiledBlueprint result = compiled;
  BlueprintDocument::Changes changes;
  changes.metadata = metadata;
  result.document = compiled.document->copyWith(changes);
  return result;
}

}  // namespace kw
