#pragma once

#include <aws/core/AwsTypes.h>

namespace Aws::S3
{
    /** A failed request: the HTTP status (REQUEST_NOT_MADE without an answer), the service's
        error code as exception name ("NoSuchKey", "AccessDenied", ...) and its message. */
    class S3Error
    {
    public:
        S3Error() = default;
        S3Error (Aws::Http::HttpResponseCode code, Aws::String name, Aws::String text)
            : responseCode (code), exceptionName (std::move (name)), message (std::move (text)) {}

        Aws::Http::HttpResponseCode GetResponseCode() const { return responseCode; }
        const Aws::String& GetExceptionName() const { return exceptionName; }
        const Aws::String& GetMessage() const { return message; }

    private:
        Aws::Http::HttpResponseCode responseCode = Aws::Http::HttpResponseCode::REQUEST_NOT_MADE;
        Aws::String exceptionName, message;
    };
}
