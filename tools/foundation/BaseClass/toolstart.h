// What every windowed tool does first: log to the system log and to a rolling
// file (a new file each day or past 100 MiB, seven kept), and install the
// crash report, which writes to that file's descriptor.
#pragma once

#include <QString>

#include <memory>

#include "tools/foundation/BaseClass/vxexception.h"
#include "tools/foundation/BaseClass/vxlog.h"

namespace vx::foundation {

struct ToolLogging
{
    std::shared_ptr<RollingFileSink> file;
    std::shared_ptr<SyslogSink> system;
};

// logFolder "" means "~/Library/Logs/<toolName>" under the package's root.
// withSyslog false keeps tests out of the machine's log.
ToolLogging StartToolLogging(const QString& toolName, const VXExceptionHandler::Info& info,
                             const QString& logFolder = QString(), bool withSyslog = true);

} // namespace vx::foundation
