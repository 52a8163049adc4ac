#pragma once

#include <QString>

namespace kw {

// What stopped the start-up, as the failure page shows it.
enum class StartupFailureKind {
  keyStore,     // the secure key store could not answer
  damagedFile,  // a file of the user's cannot be read: file names it
  folderInUse,  // another terminal holds the data folder: file names the folder
  other,
};

struct StartupFailureState {
  StartupFailureKind kind = StartupFailureKind::other;
  QString text;  // the error's text, as printed
  QString file;  // the damaged file's or the held folder's full path; empty for the other kinds

  bool operator==(const StartupFailureState&) const = default;
};

}  // namespace kw
