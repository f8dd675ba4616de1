// AWS SDK stand-in: the S3 client's anonymous GetObject over libcurl.
#pragma once

#include <aws/core/auth/AWSCredentialsProvider.h>
#include <aws/s3/S3ClientConfiguration.h>
#include <aws/s3/S3EndpointProvider.h>
#include <aws/s3/S3Errors.h>
#include <aws/s3/model/GetObjectRequest.h>
#include <aws/s3/model/GetObjectResult.h>

#include <atomic>
#include <memory>

namespace Aws::S3
{
    namespace Model
    {
        /** Success with the result, or failure with the error. */
        class GetObjectOutcome
        {
        public:
            GetObjectOutcome (GetObjectResult r) : success (true), result (std::move (r)) {}
            GetObjectOutcome (S3Error e) : success (false), error (std::move (e)) {}

            bool IsSuccess() const { return success; }
            const GetObjectResult& GetResult() const { return result; }
            GetObjectResult& GetResult() { return result; }
            const S3Error& GetError() const { return error; }

        private:
            bool success;
            GetObjectResult result;
            S3Error error;
        };
    }

    class S3Client
    {
    public:
        S3Client (std::shared_ptr<Aws::Auth::AWSCredentialsProvider> credentials,
                  std::shared_ptr<Endpoint::S3EndpointProvider> endpointProvider,
                  const S3ClientConfiguration& configuration);

        /** One blocking request; safe to call from several threads at once. */
        Model::GetObjectOutcome GetObject (const Model::GetObjectRequest& request) const;

        /** Ends requests in progress and refuses new ones (for a quick shutdown). */
        void DisableRequestProcessing();
        void EnableRequestProcessing();

    private:
        std::shared_ptr<Aws::Auth::AWSCredentialsProvider> credentials;
        std::shared_ptr<Endpoint::S3EndpointProvider> endpoints;
        S3ClientConfiguration config;
        std::shared_ptr<std::atomic<bool>> disabled = std::make_shared<std::atomic<bool>> (false);
    };
}
