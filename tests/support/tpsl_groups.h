#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace kw::test {

// A take-profit and stop-loss group the terminal opens carries its time and
// a count that differs between runs ("jv_otsl_<time>_<count>", both in base
// 36); read through these it is "jv_otsl_new". Hand-made groups such as
// "jv_otsl_7" stay as they are.
inline const QString kFreshTpSlGroup = QStringLiteral("jv_otsl_new");

inline QString namingFreshGroups(QString text) {
  static const QRegularExpression fresh(QStringLiteral("jv_otsl_[0-9a-z]{6,}_[0-9a-z]+"));
  return text.replace(fresh, kFreshTpSlGroup);
}

inline QStringList namingFreshGroups(QStringList texts) {
  for (QString& text : texts) text = namingFreshGroups(std::move(text));
  return texts;
}

}  // namespace kw::test
