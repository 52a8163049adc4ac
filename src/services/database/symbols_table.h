#pragma once

#include "services/database/table_schema.h"

namespace kw::db {

// One row of the symbol catalog.
struct Symbol {
  qint64 id = 0;
  QString platform;
  QString type;
  QString mode;
  QString symbol;
  std::optional<QString> prefix;
  std::optional<QString> suffix;
  std::optional<QString> baseAsset;
  std::optional<QString> quoteAsset;
  std::optional<qint64> pricePlace;
  std::optional<double> minTrade;
  std::optional<double> maxTrade;
  std::optional<double> minLever;
  std::optional<double> maxLever;
  std::optional<QString> extra;

  bool operator==(const Symbol&) const = default;
  size_t hashCode() const;
  Value toJson() const;
  QString toString() const;
};

struct SymbolsCompanion {
  Field<qint64> id;
  Field<QString> platform;
  Field<QString> type;
  Field<QString> mode;
  Field<QString> symbol;
  Field<QString> prefix;
  Field<QString> suffix;
  Field<QString> baseAsset;
  Field<QString> quoteAsset;
  Field<qint64> pricePlace;
  Field<double> minTrade;
  Field<double> maxTrade;
  Field<double> minLever;
  Field<double> maxLever;
  Field<QString> extra;

  bool operator==(const SymbolsCompanion&) const = default;
  ValueMap toColumns() const;
  QString toString() const;
};

class SymbolsTable : public TableHandle {
 public:
  using Row = Symbol;
  using Companion = SymbolsCompanion;
  static const TableDefinition& definition();

  explicit SymbolsTable(QString alias = {}) : TableHandle(definition(), std::move(alias)) {}
  SymbolsTable createAlias(const QString& alias) const { return SymbolsTable(alias); }

  Symbol map(const ValueMap& row, const QString& tablePrefix = {}) const;
  std::vector<IntegrityFailure> validateIntegrity(const SymbolsCompanion& change, bool isInserting) const {
    return validateColumns(*definition_, change.toColumns(), isInserting);
  }
};

}  // namespace kw::db
