#include "platform/location/location.h"

namespace vx::location {

namespace {

// Nothing gates the Wi-Fi list here: always authorised.
class SystemPermission final : public Permission
{
public:
    int CurrentStatus() override { return kAuthorized; }
    void RequestWhenInUse() override {}
    void Watch(std::function<void(int)> onChange) override
    {
        if (onChange)
            onChange(kAuthorized);
    }
};

} // namespace

std::unique_ptr<Permission> MakeSystemPermission() { return std::make_unique<SystemPermission>(); }

} // namespace vx::location
