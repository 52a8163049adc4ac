#pragma once

#include "services/database/table_schema.h"

namespace kw::db {

// One row of the log table; note its column create_at.
struct Log {
  qint64 id = 0;
  QString type;
  std::optional<qint64> statusCode;
  QString message;
  QDateTime createAt;

  bool operator==(const Log&) const = default;
  size_t hashCode() const;
  Value toJson() const;
  QString toString() const;
};

class LogsTable : public TableHandle {
 public:
  using Row = Log;
  static const TableDefinition& definition();

  explicit LogsTable(QString alias = {}) : TableHandle(definition(), std::move(alias)) {}
  LogsTable createAlias(const QString& alias) const { return LogsTable(alias); }

  Log map(const ValueMap& row, const QString& tablePrefix = {}) const;
};

}  // namespace kw::db
