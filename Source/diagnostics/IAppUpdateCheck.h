#pragma once

/** Asks for an application version check (the settings page's "check for updates"). */
struct IAppUpdateCheck
{
    virtual ~IAppUpdateCheck() = default;
    virtual void checkAppVersionAndIrritateCustomer() = 0;
};
