#pragma once

#include <aws/core/AwsTypes.h>

namespace Aws::S3::Endpoint
{
    /** The built-in endpoint rules: https://<bucket>.s3.<region>.amazonaws.com/<key> with virtual
        addressing, https://s3.<region>.amazonaws.com/<bucket>/<key> without; an endpoint
        override takes the host's place (path style for an address or "localhost"). */
    class S3EndpointProvider
    {
    public:
        virtual ~S3EndpointProvider() = default;
        virtual Aws::String resolve (const Aws::String& bucket, const Aws::String& key, const Aws::String& region,
                                     const Aws::String& endpointOverride, bool https, bool virtualAddressing) const;
    };
}
