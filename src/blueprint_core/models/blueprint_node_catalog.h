#pragma once

// The one table of node types, built on first read in the current interface
// language and rebuilt when the language changes. A catalog is used only on
// the thread that owns it: instance() is one per thread, so the backtest
// worker gets its own, and nothing is locked.

#include "blueprint_core/models/blueprint_node_schema.h"
#include "foundation/value.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace kw {

class BlueprintNodeInstance;

class BlueprintNodeCatalog {
 public:
  using SchemaListPtr = std::shared_ptr<const BlueprintNodeSchemaList>;

  BlueprintNodeCatalog() = default;
  BlueprintNodeCatalog(const BlueprintNodeCatalog&) = delete;
  BlueprintNodeCatalog& operator=(const BlueprintNodeCatalog&) = delete;

  // This thread's catalog, created empty on first use; it lives until the
  // thread ends.
  static BlueprintNodeCatalog& instance();

  // Locale key the current list was built for ("" before the first build).
  const QString& localeCacheKey() const { return localeCacheKey_; }

  // The 131 schemas in catalog order, built for the current locale. Two reads
  // under one locale give the same list object; a language switch gives a new
  // list and leaves the old one to whoever still holds it.
  SchemaListPtr schemas();
  // First schema with exactly this id, or null; found in an index made with
  // the list.
  BlueprintNodeSchemaPtr schemaById(const QString& id);
  // The schema of a node: the catalog schema itself, or a per-instance schema
  // built anew from the node's params for the dynamic node types; null for an
  // unknown id.
  BlueprintNodeSchemaPtr schemaForNode(const BlueprintNodeInstance& node);
  // The same from a node's schema id and params map.
  BlueprintNodeSchemaPtr schemaFor(const QString& schemaId, const Value& params);

  // A fresh list of every schema, and of the 16 chart schemas, with the
  // texts of the current language.
  static BlueprintNodeSchemaList buildSchemas();
  static BlueprintNodeSchemaList buildChartSchemas();
  // "<language>-<country>", lower case: "en-us", "zh-cn", "en-".
  static QString resolveLocaleCacheKey();

  // --- dynamic node types (key texts are trimmed and lower-cased first) ---
  static bool isDynamicExpressionNode(const QString& schemaId);
  static bool isChartTablesNode(const QString& schemaId);

  static constexpr int kMaxExpressionVariables = 32;
  static constexpr int kMaxChartTableItems = 12;

  static QString expressionVariableKeyForIndex(int index);
  static std::optional<int> expressionVariableIndexForKey(const QString& key);
  static QStringList expressionVariableKeysForCount(int count);
  static int resolveExpressionVariableCount(const Value& value, int fallback = 8);
  static int defaultExpressionVariableCountForSchema(const QString& schemaId);
  static QStringList resolveExpressionVariableKeys(const Value& raw, int count);
  static QStringList resolveDynamicExpressionVariableKeys(const Value& params, const QString& schemaId);
  static int resolveDynamicExpressionVariableCount(const Value& params, const QString& schemaId);
  static QString expressionAliasParamKeyForInputKey(const QString& variableKey);
  static bool isExpressionAliasParamKey(const QString& paramKey);

  static QString chartTableInputKeyForIndex(int index);
  static std::optional<int> chartTableInputIndexForKey(const QString& key);
  static QString chartTableLabelParamKeyForInputKey(const QString& itemKey);
  static bool isChartTableLabelParamKey(const QString& paramKey);
  static int resolveChartTableItemCount(const Value& value);
  static QStringList chartTableItemKeysForCount(int count);
  static QStringList resolveChartTableItemKeyList(const Value& raw, int count);
  static QStringList resolveChartTableItemKeys(const Value& params);

  // Per-instance schemas from a catalog schema and a node's params map.
  static BlueprintNodeSchemaPtr resolveDynamicExpressionSchema(const BlueprintNodeSchemaPtr& schema,
                                                               const QString& schemaId, const Value& params);
  static BlueprintNodeSchemaPtr resolveChartTableSchema(const BlueprintNodeSchemaPtr& schema,
                                                        const Value& params);

 private:
  void ensureLocalizedSchemas();
  // Whether the locale key stands as last worked out: the calling thread's
  // look-up has the version it had then and, when it has no locale, the
  // device's language and territory are those read then. The engines look
  // schemas up at every order, and working the key out afresh reads the
  // device's locale and converts codes each time.
  bool localeKeyStands() const;

  QString localeCacheKey_;
  SchemaListPtr schemas_ = std::make_shared<const BlueprintNodeSchemaList>();
  QHash<QString, BlueprintNodeSchemaPtr> schemasById_;  // the first schema of each id in schemas_
  std::uint64_t keyVersion_ = 0;                        // no look-up has it
  QLocale::Language keyDeviceLanguage_ = QLocale::AnyLanguage;
  QLocale::Territory keyDeviceTerritory_ = QLocale::AnyTerritory;
};

}  // namespace kw
