#pragma once

#include "foundation/value.h"

#include <QByteArray>
#include <QString>

namespace kw::json {

struct WriteOptions {
  // Spaces per level; 0 writes compact JSON.
  int indent = 0;
};

// JSON in the system's forms: keys in insertion order, integers in plain
// decimal, reals in formatDouble's form ("1.0", "1e+21"). Values JSON cannot
// hold are written as null: NaN, the infinities and run objects. Secrets are
// written as "***", series as lists.
QByteArray write(const Value& value, WriteOptions options = {});
QString writeText(const Value& value, WriteOptions options = {});

// The canonical form that package digests are computed over: compact, keys
// sorted by UTF-16 code units at every depth, otherwise as write().
QByteArray writeCanonical(const Value& value);

}  // namespace kw::json
