#pragma once

#include "foundation/errors.h"

namespace kw {

// A file of the user's that cannot be read as what it should be: a database
// that is no database, a secrets file that does not parse or cannot be
// trusted. Only the user can mend it (by moving it aside), so the error
// names the file's full path beside its text.
class DamagedFileError : public Error {
 public:
  DamagedFileError(QString path, const QString& text) : Error(text), path_(std::move(path)) {}
  const QString& path() const { return path_; }

 private:
  QString path_;
};

}  // namespace kw
