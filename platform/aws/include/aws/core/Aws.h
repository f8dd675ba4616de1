// AWS SDK stand-in: SDK start-up and shutdown (the subset this application calls).
#pragma once

#include <aws/core/AwsTypes.h>

namespace Aws
{
    /** SDK options; the defaults are all this application uses. */
    struct SDKOptions
    {
        struct LoggingOptions { int logLevel = 0; } loggingOptions;
    };

    /** Starts the SDK (the HTTP client library). Calls nest: the SDK stays up until the matching
        number of ShutdownAPI calls. */
    void InitAPI (const SDKOptions& options);
    void ShutdownAPI (const SDKOptions& options);
}
