/*
 * Runs S3 downloads against a local HTTP server and checks the outcome of good, missing, cut-off,
 * refused and cancelled requests. The fixture gives the server fixed answers by path, and get()
 * asks for a key in the one bucket. Clients are locals of the test bodies, so they are gone before
 * TearDown shuts the SDK down. The last test uses no server and checks only the URLs that the
 * endpoint rules build.
 */
#include "LoopbackHttpServer.h"

#include <aws/core/Aws.h>
#include <aws/s3/S3Client.h>
#include <gtest/gtest.h>
#include <thread>

using olvex::test::LoopbackHttpServer;

namespace
{
    struct S3 : ::testing::Test
    {
        Aws::SDKOptions options;
        // Paths are compared in the escaped form in which they arrive. The last value of a
        // response is the length to declare: -1 declares the real body size, while 10 with "abc"
        // promises seven bytes that never come.
        LoopbackHttpServer server { [] (const LoopbackHttpServer::Request& r) -> LoopbackHttpServer::Response {
            if (r.path == "/bucket/manifest.xml")
                return { 200, "<products/>", {}, -1 };
            if (r.path == "/bucket/dir/My%20App%2B1.pkg")
                return { 200, "pkg", {}, -1 };
            if (r.path == "/bucket/short")
                return { 200, "abc", {}, 10 };
            return { 404, "<Error><Code>NoSuchKey</Code><Message>The specified key does not exist.</Message></Error>", {}, -1 };
        } };

        void SetUp() override { Aws::InitAPI (options); }
        void TearDown() override { Aws::ShutdownAPI (options); }

        Aws::S3::S3Client client (const std::string& endpoint, Aws::Http::Scheme scheme = Aws::Http::Scheme::HTTP)
        {
            Aws::Client::ClientConfiguration config;
            config.region = "us-west-1";
            config.endpointOverride = endpoint;
            config.scheme = scheme;
            // The final true asks for the bucket in the host name, yet the handler above expects
            // "/bucket/..." because a loopback endpoint keeps the bucket in the path.
            return Aws::S3::S3Client (std::make_shared<Aws::Auth::AnonymousAWSCredentialsProvider>(),
                                      std::make_shared<Aws::S3::Endpoint::S3EndpointProvider>(),
                                      Aws::S3::S3ClientConfiguration (config, Aws::Client::AWSAuthV4Signer::PayloadSigningPolicy::Never, true));
        }

        Aws::S3::Model::GetObjectOutcome get (const Aws::S3::S3Client& c, const char* key)
        {
            Aws::S3::Model::GetObjectRequest request;
            request.SetBucket ("bucket");
            request.SetKey (key);
            return c.GetObject (request);
        }

        std::string endpoint() const { return "127.0.0.1:" + std::to_string (server.port()); }
    };
}

TEST_F (S3, GetObjectReturnsBodyAndLength)
{
    // The endpoint carries the port the server was given at run time, so it can't be a constant.
    auto c = client (endpoint());
    auto outcome = get (c, "manifest.xml");
    ASSERT_TRUE (outcome.IsSuccess());
    EXPECT_EQ (outcome.GetResult().GetContentLength(), 11);
    std::string body (11, '\0');
    outcome.GetResult().GetBody().read (body.data(), 11);
    EXPECT_EQ (body, "<products/>");

    auto spaced = get (c, "dir/My App+1.pkg");   // path segments escaped, folders kept
    ASSERT_TRUE (spaced.IsSuccess());
    EXPECT_EQ (spaced.GetResult().GetContentLength(), 3);
    EXPECT_EQ (server.requests().back().method, "GET");
}

TEST_F (S3, FailuresCarryCodeNameAndMessage)
{
    auto c = client (endpoint());
    auto missing = get (c, "nothing");
    ASSERT_FALSE (missing.IsSuccess());
    EXPECT_EQ ((int) missing.GetError().GetResponseCode(), 404);
    EXPECT_EQ (missing.GetError().GetExceptionName(), "NoSuchKey");
    EXPECT_EQ (missing.GetError().GetMessage(), "The specified key does not exist.");

    auto cut = get (c, "short");   // the body ends before its declared length
    EXPECT_FALSE (cut.IsSuccess());

    // Nothing is expected to listen on port 1, so the error has to come from connecting and
    // carries REQUEST_NOT_MADE instead of an HTTP status.
    auto refused = get (client ("127.0.0.1:1"), "manifest.xml");
    ASSERT_FALSE (refused.IsSuccess());
    EXPECT_EQ (refused.GetError().GetResponseCode(), Aws::Http::HttpResponseCode::REQUEST_NOT_MADE);
    EXPECT_FALSE (refused.GetError().GetMessage().empty());
}

TEST_F (S3, DisabledClientEndsRequestsAtOnce)
{
    std::atomic<bool> release { false };
    server.setHandler ([&] (const LoopbackHttpServer::Request&) -> LoopbackHttpServer::Response {
        // Ten of 1000 declared bytes are sent and the connection is then held, so the client is
        // stuck in the middle of the body until it is cancelled.
        return { 200, std::string (10, 'x'), {}, 1000, [&] { return ! release.load(); } };
    });
    auto c = client (endpoint());
    std::thread canceller ([&] {
        // The server counts a request before it answers, so leaving this loop means the download
        // is under way. Disabling earlier would test a request that never started.
        while (server.requestCount() == 0)
            std::this_thread::yield();
        c.DisableRequestProcessing();
    });
    auto outcome = get (c, "slow");   // would wait for the server's 10 s otherwise
    canceller.join();
    release = true;
    EXPECT_FALSE (outcome.IsSuccess());
    EXPECT_FALSE (get (c, "next").IsSuccess());
    EXPECT_EQ (get (c, "next").GetError().GetExceptionName(), "RequestCancelled");
    // Still the one slow request: both "next" calls failed in the client without reaching the
    // server.
    EXPECT_EQ (server.requestCount(), 1u);
}

TEST_F (S3, PlainHttpOnlyForLoopbackEndpoints)
{
    // client() defaults to plain HTTP, which is refused here for a host that isn't loopback.
    auto outcome = get (client ("updates.example.com"), "manifest.xml");
    ASSERT_FALSE (outcome.IsSuccess());
    EXPECT_EQ (outcome.GetError().GetExceptionName(), "InvalidEndpoint");
    EXPECT_EQ (server.requestCount(), 0u);
}

TEST (S3Endpoints, ResolveByRules)
{
    Aws::S3::Endpoint::S3EndpointProvider p;
    // The fifth argument picks https or http, the sixth puts the bucket in the host or in the
    // path. The last case asks for the host form but gets the path form, because its endpoint is a
    // loopback address.
    EXPECT_EQ (p.resolve ("b", "manifest.xml", "us-west-1", "", true, true), "https://b.s3.us-west-1.amazonaws.com/manifest.xml");
    EXPECT_EQ (p.resolve ("b", "a b", "eu-west-1", "", true, false), "https://s3.eu-west-1.amazonaws.com/b/a%20b");
    EXPECT_EQ (p.resolve ("b", "k", "x", "storage.example.com", true, true), "https://b.storage.example.com/k");
    EXPECT_EQ (p.resolve ("b", "k", "x", "127.0.0.1:9000", false, true), "http://127.0.0.1:9000/b/k");
}
