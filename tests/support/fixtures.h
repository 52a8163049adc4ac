#pragma once

#include "foundation/json_reader.h"
#include "foundation/value.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <map>

namespace kw::test {

// A recorded payload of tests/support/fixtures/<exchange>/<file>.json: each
// file maps a variant's name to one full envelope. Fails the test when the
// file or the variant is missing. Needs the test program's KW_TEST_DATA_DIR.
inline Value fixture(const QString& exchange, const QString& file, const QString& variant) {
  static std::map<QString, Value> files;
  const QString path = QStringLiteral(KW_TEST_DATA_DIR "/support/fixtures/%1/%2.json").arg(exchange, file);
  auto it = files.find(path);
  if (it == files.end()) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
      ADD_FAILURE() << "no fixture file " << path.toStdString();
      return {};
    }
    const json::ParseResult parsed = json::parse(f.readAll());
    if (!parsed.ok()) ADD_FAILURE() << path.toStdString() << ": " << parsed.error.toStdString();
    it = files.emplace(path, parsed.value).first;
  }
  if (!it->second.contains(variant)) {
    ADD_FAILURE() << "no variant " << variant.toStdString() << " in " << path.toStdString();
    return {};
  }
  return it->second.value(variant).deepCopy();
}

}  // namespace kw::test
