/*
 * Checks dnsNameMatches, which compares a certificate's name with a host name regardless of case
 * and lets a leading star stand for exactly one label.
 */
#include "query/DnsNameMatch.h"

#include <gtest/gtest.h>

TEST(DnsNameMatch, AsBrowsersMatchNames) {
    // The star must be the whole first label, must cover a non-empty one and needs at least two
    // labels after it: *.shop.example takes crm.shop.example, but *.example does not take
    // shop.example.
    const struct {
        const char* certificateName;
        const char* host;
        bool matches;
    } cases[] = {
        {"localhost", "localhost", true},
        {"LocalHost", "LOCALHOST", true},
        {"crm.shop.example", "crm.shop.example", true},
        {"crm.shop.example", "crm.shop.example.other", false},
        {"crm.shop.example", "shop.example", false},
        {"*.shop.example", "crm.shop.example", true},
        {"*.Shop.Example", "CRM.shop.example", true},
        {"*.shop.example", "shop.example", false},
        {"*.shop.example", "a.crm.shop.example", false},
        {"*.shop.example", ".shop.example", false},
        {"*.example", "shop.example", false},
        {"*.localhost", "crm.localhost", false},
        {"*", "localhost", false},
        {"c*.shop.example", "crm.shop.example", false},
        {"crm.*.example", "crm.shop.example", false},
        {"", "localhost", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.certificateName << " for " << c.host);
        EXPECT_EQ(dnsNameMatches(c.certificateName, c.host), c.matches)
            << c.certificateName << " for " << c.host;
    }
}
