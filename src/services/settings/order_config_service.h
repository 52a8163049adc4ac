#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QSet>

namespace kw {

// The order window's margin mode and leverage, kept in the database's order
// configuration. Usable before init() with cross margin (0) and leverage 10.
class OrderConfigService : public Service {
 public:
  static OrderConfigService& to() { return find<OrderConfigService>(); }

  // The stored names; "acccount_model" is spelled so in existing databases.
  static inline const QString kAccountModelKey = QStringLiteral("acccount_model");
  static inline const QString kLeverKey = QStringLiteral("lever");

  virtual QCoro::Task<void> init();

  ObservableValue<qint64>& accountModel() { return accountModel_; }
  ObservableValue<qint64>& lever() { return lever_; }
  // Every stored order setting by name (a map of texts).
  ObservableValue<Value>& configs() { return configs_; }

  // Set the value and its map entry first, then store it; a failed write
  // reaches the caller with the new value already in place.
  QCoro::Task<void> updateLever(qint64 value);
  QCoro::Task<void> updateAccountModel(qint64 value);

 private:
  QCoro::Task<void> loadFromDb();
  QCoro::Task<void> store(QString name, qint64 value);

  ObservableValue<qint64> accountModel_{0};
  ObservableValue<qint64> lever_{10};
  ObservableValue<Value> configs_{Value::map()};
  // Names set while the stored settings were being read: the read's older
  // values must not overwrite them.
  QSet<QString> setWhileLoading_;
  bool loading_ = false;
};

}  // namespace kw
