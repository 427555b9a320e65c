// The computer's hardware and software description as "Key: Value" lines,
// gathered from /etc/os-release, uname(2), /proc/cpuinfo and /proc/meminfo,
// and the parser that turns such lines into a dictionary.
#pragma once

#include <QMap>
#include <QString>

namespace vx::foundation {

// Lines such as "System Version: Debian GNU/Linux 12 (bookworm)", "Kernel
// Version: Linux 6.1.0", "Computer Name: host", "Processor Name: ...",
// "Memory: 16 GB". etcRoot/procRoot are "/etc" and "/proc" outside tests.
QString SystemProfileText(const QString& etcRoot = QStringLiteral("/etc"),
                          const QString& procRoot = QStringLiteral("/proc"));

// Lines taken from the last to the first; a line splitting at ':' into
// exactly two pieces with a non-blank value sets map[key trimmed] = value
// trimmed, so the first line wins for a key given twice. Lines without a
// colon, with more than one, or with a blank value are skipped.
QMap<QString, QString> ParseProfile(const QString& text);

} // namespace vx::foundation
