/*
 * Builds one process-wide service from ProcessSources() when shared() is first called.
 */
#include "tools/mac_uninstaller/Manager/uitestservice.h"

namespace vx::removaltool {

VXUITestService& VXUITestService::shared()
{
    static VXUITestService service(ProcessSources());
    return service;
}

} // namespace vx::removaltool
