#pragma once

#include "foundation/value.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace kw {

// The package digest: SHA-256 over the canonical JSON of the manifest and the
// parts and over the asset bytes, as 64 lowercase hexadecimal digits. It is
// unkeyed, so it shows damage or an edit, not who made the package.
class BlueprintPackageSignature {
 public:
  // Asset path (already sanitized) and its bytes.
  using Assets = std::vector<std::pair<QString, QByteArray>>;

  // A part that is null is not in the package; the manifest's "signature"
  // member is never covered.
  struct Content {
    Value manifest = Value::map();
    Value blueprint{};
    Value preview{};
    Value bundle{};
    const Assets* assets = nullptr;
  };

  static QString compute(const Content& content);
  // The older form: the document part alone, without its entry name, and
  // no preview or bundle part.
  static QString computeLegacy(const Content& content);
};

}  // namespace kw
