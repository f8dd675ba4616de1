/*
 * Holds the bucket and key of one GetObject call, stored as given; S3Client::GetObject checks the
 * bucket before sending. The With forms return the request itself for chaining.
 */
#pragma once

#include <aws/core/AwsTypes.h>

namespace Aws::S3::Model
{
    class GetObjectRequest
    {
    public:
        void SetBucket (const Aws::String& b) { bucket = b; }
        void SetKey (const Aws::String& k) { key = k; }
        GetObjectRequest& WithBucket (const Aws::String& b) { bucket = b; return *this; }
        GetObjectRequest& WithKey (const Aws::String& k) { key = k; return *this; }
        const Aws::String& GetBucket() const { return bucket; }
        const Aws::String& GetKey() const { return key; }

    private:
        Aws::String bucket, key;
    };
}
