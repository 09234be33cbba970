#include "query/CertificatePolicy.h"

#include <gtest/gtest.h>

namespace {

using Key = CertificateFacts::Key;

// The bounds of the policy at each place of a chain, the same for both builds: the platforms'
// verifiers refuse some of these before the policy is asked, or never meet them in a handshake.
TEST(CertificatePolicy, KeySizesSignaturesAndRolesAtEachPlaceOfTheChain) {
    const struct {
        CertificateFacts certificate;
        bool server, root;
        const char* failure;
    } cases[] = {
        {{Key::Rsa, 2048}, true, false, ""},
        {{Key::Rsa, 2047}, true, false, "EE certificate key too weak"},
        {{Key::Rsa, 1024}, false, false, "CA certificate key too weak"},
        {{Key::Rsa, 1024}, false, true, "CA certificate key too weak"},
        {{Key::Ec, 256}, true, false, ""},
        {{Key::Ec, 224}, true, false, "EE certificate key too weak"},
        {{Key::Ec, 224}, false, false, "CA certificate key too weak"},
        {{Key::Other, 0}, true, false, ""},
        {{Key::Ec, 256, true}, true, false, "CA signature digest algorithm too weak"},
        {{Key::Ec, 256, true}, false, false, "CA signature digest algorithm too weak"},
        {{Key::Ec, 256, true}, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.certificate.keyBits << (c.server ? " server" : "")
                                        << (c.root ? " root" : ""));
        EXPECT_EQ(weakAlgorithm(c.certificate, c.server, c.root), c.failure)
            << c.certificate.keyBits << (c.server ? " server" : "") << (c.root ? " root" : "");
    }
}

TEST(CertificatePolicy, OnlyTheServersCertificateMayNotBeACa) {
    const CertificateFacts ca{Key::Ec, 256, false, true};
    EXPECT_EQ(wrongRole(ca, true), "the server's certificate is a CA certificate");
    EXPECT_EQ(wrongRole(ca, false), "");
    EXPECT_EQ(wrongRole({Key::Ec, 256}, true), "");
}

}  // namespace
