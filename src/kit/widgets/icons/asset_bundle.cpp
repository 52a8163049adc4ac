#include "kit/widgets/icons/asset_bundle.h"

#include <QFile>

namespace kw {
namespace {

// The packed files are Qt resources under their relative paths.
class QtResourceBundle final : public AssetBundle {
 public:
  QCoro::Task<AssetRead> read(QString path) override {
    QFile file(QStringLiteral(":/") + path);
    if (!file.open(QIODevice::ReadOnly)) co_return AssetRead{{}, QStringLiteral("Asset not found: ") + path};
    co_return AssetRead{file.readAll(), std::nullopt};
  }
};

AssetBundle* g_bundle = nullptr;
quint64 g_generation = 0;

}  // namespace

AssetBundle& AssetBundle::current() {
  static QtResourceBundle resources;
  return g_bundle ? *g_bundle : resources;
}

void AssetBundle::setCurrent(AssetBundle* bundle) {
  g_bundle = bundle;
  ++g_generation;
}

quint64 AssetBundle::generation() { return g_generation; }

}  // namespace kw
