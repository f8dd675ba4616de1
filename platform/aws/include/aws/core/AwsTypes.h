/*
 * Supplies the basic aliases, the shared-pointer helper and the HTTP enums that the other SDK
 * headers build on.
 */
#pragma once

#include <iostream>
#include <memory>
#include <string>

namespace Aws
{
    using String = std::string;
    using IOStream = std::iostream;

    /* The tag is ignored; the arguments are forwarded, so move-only ones work too. */
    template <typename T, typename... Args>
    std::shared_ptr<T> MakeShared (const char* /*allocationTag*/, Args&&... args)
    {
        return std::make_shared<T> (std::forward<Args> (args)...);
    }

    namespace Http
    {
        enum class Scheme { HTTP, HTTPS };

        /** Status codes; REQUEST_NOT_MADE when no answer came (connection failed). */
        enum class HttpResponseCode : int
        {
            REQUEST_NOT_MADE = -1,
            OK = 200,
            NOT_FOUND = 404,
            FORBIDDEN = 403,
            INTERNAL_SERVER_ERROR = 500,
        };
    }
}
