#pragma once

#include "services/database/table_schema.h"

namespace kw::db {

// One row of configs.
struct Config {
  QString key;
  QString value;
  QDateTime updatedAt;

  bool operator==(const Config&) const = default;
  size_t hashCode() const;
  Value toJson() const;
  QString toString() const;
};

// A change of configs; rowid is SQLite's row number, never set by the writers.
struct ConfigsCompanion {
  Field<QString> key;
  Field<QString> value;
  Field<QDateTime> updatedAt;
  Field<qint64> rowid;

  bool operator==(const ConfigsCompanion&) const = default;
  ValueMap toColumns() const;
  QString toString() const;
};

class ConfigsTable : public TableHandle {
 public:
  using Row = Config;
  using Companion = ConfigsCompanion;
  static const TableDefinition& definition();

  explicit ConfigsTable(QString alias = {}) : TableHandle(definition(), std::move(alias)) {}
  ConfigsTable createAlias(const QString& alias) const { return ConfigsTable(alias); }

  Config map(const ValueMap& row, const QString& tablePrefix = {}) const;
  std::vector<IntegrityFailure> validateIntegrity(const ConfigsCompanion& change, bool isInserting) const {
    return validateColumns(*definition_, change.toColumns(), isInserting);
  }
};

}  // namespace kw::db
