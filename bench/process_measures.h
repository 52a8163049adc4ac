#pragma once

// What the benchmarks read of this process: the calling thread's CPU time
// and the resident memory.
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QtGlobal>

#include <time.h>

namespace kw::bench {

// CPU time of the calling thread, in nanoseconds.
inline qint64 threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Resident memory (VmRSS of /proc/<pid>/status; "self" for this process),
// in bytes; 0 when unreadable.
inline qint64 residentBytes(const QByteArray& pid = "self") {
  QFile status(QStringLiteral("/proc/%1/status").arg(QString::fromLatin1(pid)));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  }
  return 0;
}

}  // namespace kw::bench
