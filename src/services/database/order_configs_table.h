#pragma once

#include "services/database/table_schema.h"

namespace kw::db {

// One row of order_config.
struct OrderConfig {
  QString name;
  QString value;
  QDateTime updatedAt;

  bool operator==(const OrderConfig&) const = default;
  size_t hashCode() const;
  Value toJson() const;
  QString toString() const;
};

// A change of order_config; rowid is SQLite's row number, never set by the writers.
struct OrderConfigsCompanion {
  Field<QString> name;
  Field<QString> value;
  Field<QDateTime> updatedAt;
  Field<qint64> rowid;

  bool operator==(const OrderConfigsCompanion&) const = default;
  ValueMap toColumns() const;
  QString toString() const;
};

class OrderConfigsTable : public TableHandle {
 public:
  using Row = OrderConfig;
  using Companion = OrderConfigsCompanion;
  static const TableDefinition& definition();

  explicit OrderConfigsTable(QString alias = {}) : TableHandle(definition(), std::move(alias)) {}
  OrderConfigsTable createAlias(const QString& alias) const { return OrderConfigsTable(alias); }

  OrderConfig map(const ValueMap& row, const QString& tablePrefix = {}) const;
  std::vector<IntegrityFailure> validateIntegrity(const OrderConfigsCompanion& change, bool isInserting) const {
    return validateColumns(*definition_, change.toColumns(), isInserting);
  }
};

}  // namespace kw::db
