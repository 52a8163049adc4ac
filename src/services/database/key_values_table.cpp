#include "services/database/key_values_table.h"

namespace kw::db {

const TableDefinition& KeyValuesTable::definition() {
  static const TableDefinition table{"key_values",
                              {
                                  {"key", "key", SqlType::text},
                                  {"value", "value", SqlType::text},
                                  {"updated_at", "updatedAt", SqlType::dateTime, false, kNowSecondsDefault},
                              },
                              {QStringLiteral("key")},
                              {}};
  return table;
}

}  // namespace kw::db
