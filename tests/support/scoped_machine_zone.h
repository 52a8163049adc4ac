#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace kw::test {

// Pins the machine's local time zone (TZ) for a scope, so local times read
// the same on every machine.
class ScopedMachineZone {
 public:
  explicit ScopedMachineZone(const char* zone) : wasSet_(qEnvironmentVariableIsSet("TZ")), saved_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ScopedMachineZone() {
    if (wasSet_)
      qputenv("TZ", saved_);
    else
      qunsetenv("TZ");
    tzset();
  }
  ScopedMachineZone(const ScopedMachineZone&) = delete;
  ScopedMachineZone& operator=(const ScopedMachineZone&) = delete;

 private:
  bool wasSet_;
  QByteArray saved_;
};

}  // namespace kw::test
