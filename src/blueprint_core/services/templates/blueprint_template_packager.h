#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "blueprint_core/models/blueprint_document.h"

namespace kw {

class BlueprintNodeCatalog;

// The built-in templates as the signed source packages (".kbpz") the
// application ships. The build runs this once and bundles the files, so
// they always hold what the library builds; every time in them is fixed,
// so the same sources give the same bytes.
class BlueprintTemplatePackager {
 public:
  struct Package {
    QString templateId;
    QString fileName;  // such as "Grid Trading.kbpz"
    QByteArray bytes;
  };

  // 2026-05-23T00:00:00Z. Template i of the library (from 0) is built and
  // exported at this time plus i ms, which is also its document id and
  // modification time; ZIP entries carry the earliest DOS time.
  static constexpr qint64 kPackageTimeMs = 1'779'494'400'000;

  // The five packages, in library order. The process clock is replaced for
  // the duration and restored afterwards. Throws kw::Error when a package
  // cannot be written.
  static std::vector<Package> buildPackages(BlueprintNodeCatalog& catalog);

  // The shipped file name of a built-in template; empty for other ids.
  static QString fileNameOf(const QString& templateId);

  // The document of a built-in template as it is packaged: the library's
  // build with the package's fixed id and time. Null for other ids.
  static BlueprintDocumentPtr packagedDocument(const QString& templateId);
};

}  // namespace kw
