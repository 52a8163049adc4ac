#pragma once

#include "services/database/table_schema.h"

namespace kw::db {

// Kept so that existing files and the schema stay complete; no operation
// reads or writes it.
class KeyValuesTable : public TableHandle {
 public:
  static const TableDefinition& definition();

  explicit KeyValuesTable(QString alias = {}) : TableHandle(definition(), std::move(alias)) {}
  KeyValuesTable createAlias(const QString& alias) const { return KeyValuesTable(alias); }
};

}  // namespace kw::db
