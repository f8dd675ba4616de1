#pragma once

#include <aws/core/AwsTypes.h>
#include <sstream>

namespace Aws::S3::Model
{
    /** A fetched object: its body stream and the content length the server declared. */
    class GetObjectResult
    {
    public:
        GetObjectResult() : body (std::make_shared<std::stringstream>()) {}

        Aws::IOStream& GetBody() const { return *body; }
        long long GetContentLength() const { return contentLength; }
        void SetContentLength (long long length) { contentLength = length; }
        void SetBody (const std::string& bytes) { body->str (bytes); }

    private:
        std::shared_ptr<std::stringstream> body;
        long long contentLength = 0;
    };
}
