#pragma once

#include <aws/core/AwsTypes.h>

namespace Aws::Client
{
    /** Where and how requests go. An endpoint override ("host[:port]") replaces the default
        regional endpoint; the scheme must be HTTPS except for a loopback override. */
    struct ClientConfiguration
    {
        Aws::String region = "us-east-1";
        Aws::String endpointOverride;
        Aws::Http::Scheme scheme = Aws::Http::Scheme::HTTPS;
        long connectTimeoutMs = 1000;
        long requestTimeoutMs = 3000;
        bool verifySSL = true;
    };

    class AWSAuthV4Signer
    {
    public:
        enum class PayloadSigningPolicy { RequestDependent, Always, Never };
    };
}
