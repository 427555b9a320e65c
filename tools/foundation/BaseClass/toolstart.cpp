#include "tools/foundation/BaseClass/toolstart.h"

#include "platform/paths/paths.h"

namespace vx::foundation {

ToolLogging StartToolLogging(const QString& toolName, const VXExceptionHandler::Info& info,
                             const QString& logFolder, bool withSyslog)
{
    ToolLogging out;
    const QString folder = logFolder.isEmpty() ? QString::fromStdString(vx::paths::HomeDir()) +
                                                     QStringLiteral("/Library/Logs/") + toolName
                                               : logFolder;
    RollingFileSink::Limits limits;
    limits.rollSeconds = 86400;
    limits.maxBytes = 104857600;
    limits.maxFiles = 7;
    out.file = std::make_shared<RollingFileSink>(folder, toolName, limits);
    out.file->OpenNow(QDateTime::currentDateTime());
    // The crash report follows the file when it rolls.
    out.file->SetOnRoll([](int fd) { VXExceptionHandler::SetReportFd(fd); });
    Logger::Shared().AddSink(out.file);
    if (withSyslog) {
        out.system = std::make_shared<SyslogSink>(toolName);
        Logger::Shared().AddSink(out.system);
    }
    VXExceptionHandler::uncaughtExceptionHandler(info, out.file->CurrentFd());
    return out;
}

} // namespace vx::foundation
