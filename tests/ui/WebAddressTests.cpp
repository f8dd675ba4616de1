// Web addresses reach the browser only as https (http only for a loopback test server).

#include "ui/WebAddress.h"

#include <AppEnvironment/EnvironmentTesting.h>

#include <gtest/gtest.h>

TEST (WebAddress, OnlyHttpsAddressesAreOpenedAndAsGiven)
{
    // Records what openWebAddress() hands to the browser, though it is never passed in, so it has
    // to exist before the first call.
    olvex::appenv::FakeURLOpener browser;
    const std::pair<const char*, bool> cases[] = {
        { "https://example.com/help", true },  { "HTTPS://example.com", true },      { "http://example.com", false },
        { "http://127.0.0.1:8080/notes", true }, { "file:///etc/passwd", false },   { "-https://x", false },
        { "javascript:alert(1)", false },       { "https://x.com/a b", false },      { "", false },
    };
    std::vector<std::string> expected;
    for (auto& [address, opens] : cases)
    {
        EXPECT_EQ (openWebAddress (address), opens) << address;
        if (opens) expected.push_back (address);
    }
    EXPECT_EQ (browser.opened(), expected);
}
