/*
 * Adds the S3-specific settings to the general client configuration, from which it inherits the
 * region, endpoint, timeouts and TLS check. The client passes the addressing flag to the endpoint
 * provider, which then puts the bucket in the host name or in the path.
 */
#pragma once

#include <aws/core/client/ClientConfiguration.h>

namespace Aws::S3
{
    enum class US_EAST_1_REGIONAL_ENDPOINT_OPTION { NOT_SET, LEGACY, REGIONAL };

    struct S3ClientConfiguration : Aws::Client::ClientConfiguration
    {
        S3ClientConfiguration() = default;
        /* The defaults here repeat the member initialisers below; change both together, or the two
           constructors will disagree. */
        S3ClientConfiguration (const Aws::Client::ClientConfiguration& config,
                               Aws::Client::AWSAuthV4Signer::PayloadSigningPolicy signPayloads,
                               bool useVirtualAddressing = true,
                               US_EAST_1_REGIONAL_ENDPOINT_OPTION usEast1 = US_EAST_1_REGIONAL_ENDPOINT_OPTION::NOT_SET)
            : Aws::Client::ClientConfiguration (config),
              payloadSigningPolicy (signPayloads),
              useVirtualAddressing (useVirtualAddressing),
              usEast1RegionalEndPointOption (usEast1)
        {
        }

        Aws::Client::AWSAuthV4Signer::PayloadSigningPolicy payloadSigningPolicy =
            Aws::Client::AWSAuthV4Signer::PayloadSigningPolicy::Never;
        bool useVirtualAddressing = true;
        US_EAST_1_REGIONAL_ENDPOINT_OPTION usEast1RegionalEndPointOption = US_EAST_1_REGIONAL_ENDPOINT_OPTION::NOT_SET;
    };
}
