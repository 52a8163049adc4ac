#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace kw {

// Builds a ZIP archive in memory (libzip): regular files with mode 0644,
// UTF-8 names, deflated, in the order added.
class BlueprintZipWriter {
 public:
  void add(const QString& name, QByteArray content);
  // The archive bytes; throws kw::Error when the library fails.
  QByteArray finish() const;

 private:
  std::vector<std::pair<QString, QByteArray>> entries_;
};

}  // namespace kw
