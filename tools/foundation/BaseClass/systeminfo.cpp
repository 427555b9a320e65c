/*
 * Gathers a description of the machine as "Key: Value" lines and turns such lines back into a map.
 * SystemProfileText reads its text files through ReadText, picks values out with OsReleaseValue or
 * ProcField, and leaves out a line when its source gives nothing. NoColon flattens values because
 * ParseProfile takes a line only when it holds exactly one colon. No state is kept between calls.
 */
#include "tools/foundation/BaseClass/systeminfo.h"

#include <sys/utsname.h>

#include <QFile>
#include <QStringList>

namespace vx::foundation {

namespace {

QString ReadText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// A value of "KEY=value" or KEY="value" lines (os-release, meminfo-like).
QString OsReleaseValue(const QString& text, const QString& key)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // The '=' is part of the match, so a search for VERSION does not stop at a VERSION_ID=
        // line.
        if (!line.startsWith(key + QLatin1Char('=')))
            continue;
        QString v = line.mid(key.size() + 1).trimmed();
        if (v.size() >= 2 && (v.startsWith(QLatin1Char('"')) || v.startsWith(QLatin1Char('\''))))
            v = v.mid(1, v.size() - 2);
        return v;
    }
    return {};
}

QString ProcField(const QString& text, const QString& key)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const int colon = line.indexOf(QLatin1Char(':'));
        // /proc/cpuinfo pads its keys with tabs before the colon, hence the trim. The first match
        // wins, so the first processor's entry answers for all.
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// A value that holds a colon would make its line unreadable to ParseProfile.
QString NoColon(QString v) { return v.replace(QLatin1Char(':'), QLatin1Char(' ')).simplified(); }

} // namespace

QString SystemProfileText(const QString& etcRoot, const QString& procRoot)
{
    QStringList lines;
    QString osRelease = ReadText(etcRoot + QStringLiteral("/os-release"));
    if (osRelease.isEmpty())
        osRelease = ReadText(QStringLiteral("/usr/lib/os-release"));
    const QString pretty = OsReleaseValue(osRelease, QStringLiteral("PRETTY_NAME"));
    if (!pretty.isEmpty())
        lines << QStringLiteral("System Version: ") + NoColon(pretty);
    struct utsname u
    {};
    if (::uname(&u) == 0) {
        lines << QStringLiteral("Kernel Version: %1 %2")
                     .arg(QString::fromUtf8(u.sysname), NoColon(QString::fromUtf8(u.release)));
        lines << QStringLiteral("Computer Name: ") + NoColon(QString::fromUtf8(u.nodename));
        lines << QStringLiteral("Architecture: ") + QString::fromUtf8(u.machine);
    }
    const QString cpu = ReadText(procRoot + QStringLiteral("/cpuinfo"));
    const QString model = ProcField(cpu, QStringLiteral("model name"));
    if (!model.isEmpty())
        lines << QStringLiteral("Processor Name: ") + NoColon(model);
    // The first entry opens the text and has no newline before it: with four processors the count
    // finds 3 and the start adds 1.
    const int cores = cpu.count(QStringLiteral("\nprocessor\t")) +
                      (cpu.startsWith(QStringLiteral("processor\t")) ? 1 : 0);
    if (cores > 0)
        lines << QStringLiteral("Total Number of Cores: %1").arg(cores);
    const QString mem =
        ProcField(ReadText(procRoot + QStringLiteral("/meminfo")), QStringLiteral("MemTotal"));
    // "16306532 kB" gives 16306532; a missing MemTotal gives 0 and so no Memory line.
    const qulonglong kb = mem.split(QLatin1Char(' ')).value(0).toULongLong();
    // Half a GiB is added to round to the nearest: 16306532 kB becomes 16830820 / 1048576 = 16,
    // where plain division gives 15.
    if (kb > 0)
        lines << QStringLiteral("Memory: %1 GB").arg((kb + 512 * 1024) / (1024 * 1024));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QMap<QString, QString> ParseProfile(const QString& text)
{
    QMap<QString, QString> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // With "A: 1" above "A: 2" the map first gets 2, then 1 replaces it.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QStringList pieces = it->split(QLatin1Char(':'));
        if (pieces.size() != 2)
            continue;
        const QString value = pieces[1].trimmed();
        if (value.isEmpty())
            continue;
        out[pieces[0].trimmed()] = value;
    }
    return out;
}

} // namespace vx::foundation
