// Writes the built-in blueprint templates as the signed ".kbpz" packages the
// application bundles. Run by the build; the output depends only on the
// sources, so two runs give the same bytes.
//
//   kw_template_packager <output folder>

#include <QDir>
#include <QSaveFile>
#include <QString>
#include <cstdio>
#include <exception>

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/templates/blueprint_template_packager.h"
#include "common/i18n/translation.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  try {
    // The catalog's texts follow the interface language; fix it so that the
    // packages do not depend on the build machine.
    kw::Translation::ensureRegistered();
    kw::Translations::instance().setLocale(kw::kLocaleEnUs);

    if (!QDir().mkpath(folder)) {
      std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
      return 1;
    }
    kw::BlueprintNodeCatalog catalog;
    for (const kw::BlueprintTemplatePackager::Package& package :
         kw::BlueprintTemplatePackager::buildPackages(catalog)) {
      const QString path = QDir(folder).filePath(package.fileName);
      QSaveFile file(path);
      if (!file.open(QIODevice::WriteOnly) || file.write(package.bytes) != package.bytes.size() || !file.commit()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "template packaging failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
