#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

// What one read of a packed file gives: its bytes, or why it failed.
struct AssetRead {
  QByteArray bytes;
  std::optional<QString> error;
};

// The files packed with the application, read by their path
// ("assets/svg/close.svg"), asynchronously. The application's own bundle is
// its Qt resources, which answer at once; tests install bundles that answer
// late, fail or give bad bytes.
class AssetBundle {
 public:
  virtual ~AssetBundle() = default;
  virtual QCoro::Task<AssetRead> read(QString path) = 0;

  // The bundle the kit reads from.
  static AssetBundle& current();
  // Installs a bundle (nullptr: the Qt resources again). What the kit kept
  // from the bundle before is forgotten with it.
  static void setCurrent(AssetBundle* bundle);
  // Counts setCurrent() calls: a read that started under another bundle
  // keeps nothing.
  static quint64 generation();
};

}  // namespace kw
