/*
 * Gives the client a credentials type that reports itself as anonymous, since requests here carry
 * no signature.
 */
#pragma once

#include <aws/core/AwsTypes.h>

namespace Aws::Auth
{
    /** Credentials for unsigned (public) requests. */
    class AWSCredentialsProvider
    {
    public:
        virtual ~AWSCredentialsProvider() = default;
        virtual bool isAnonymous() const { return true; }
    };

    class AnonymousAWSCredentialsProvider : public AWSCredentialsProvider {};
}
