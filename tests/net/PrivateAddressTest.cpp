#include "net/PrivateAddress.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/un.h>

namespace whois {
namespace {

struct AddressCase : test::NamedCase {
    const char* address;
    bool isPrivate;
};

class PrivateAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(PrivateAddressTest, TellsAddressesAServerMayNotSendUsTo)
{
    EXPECT_EQ(IsPrivateAddress(GetParam().address), GetParam().isPrivate);
}

INSTANTIATE_TEST_SUITE_P(Public, PrivateAddressTest,
                         testing::Values(AddressCase{{"Ipv4"}, "8.8.8.8", false},
                                         AddressCase{{"BelowSharedSpace"}, "100.63.255.255", false},
                                         AddressCase{{"AboveSharedSpace"}, "100.128.0.0", false},
                                         AddressCase{{"Below172Private"}, "172.15.255.255", false},
                                         AddressCase{{"Above172Private"}, "172.32.0.0", false},
                                         AddressCase{{"Documentation"}, "203.0.113.7", false},
                                         AddressCase{
                                             {"LastBeforeMulticast"}, "223.255.255.255", false},
                                         AddressCase{{"Ipv6"}, "2001:4860:4860::8888", false},
                                         AddressCase{{"MappedPublic"}, "::ffff:8.8.8.8", false},
                                         AddressCase{{"Nat64Public"}, "64:ff9b::808:808", false},
                                         AddressCase{{"SixToFourPublic"}, "2002:808:808::1", false},
                                         AddressCase{{"NotAnAddress"}, "localhost", false},
                                         AddressCase{{"Empty"}, "", false}),
                         test::CaseName());

INSTANTIATE_TEST_SUITE_P(Private, PrivateAddressTest,
                         testing::Values(AddressCase{{"ThisNetwork"}, "0.0.0.0", true},
                                         AddressCase{{"TenNetwork"}, "10.20.30.40", true},
                                         AddressCase{{"SharedSpaceStart"}, "100.64.0.0", true},
                                         AddressCase{{"SharedSpaceEnd"}, "100.127.255.255", true},
                                         AddressCase{{"Loopback"}, "127.0.0.1", true},
                                         AddressCase{{"LoopbackEnd"}, "127.255.255.254", true},
                                         AddressCase{{"CloudMetadata"}, "169.254.169.254", true},
                                         AddressCase{{"Private172Start"}, "172.16.0.0", true},
                                         AddressCase{{"Private172End"}, "172.31.255.255", true},
                                         AddressCase{{"Private192"}, "192.168.1.1", true},
                                         AddressCase{{"Benchmarking"}, "198.19.0.1", true},
                                         AddressCase{{"Multicast"}, "224.0.0.1", true},
                                         AddressCase{{"Broadcast"}, "255.255.255.255", true},
                                         AddressCase{{"Unspecified6"}, "::", true},
                                         AddressCase{{"Loopback6"}, "::1", true},
                                         AddressCase{{"MappedLoopback"}, "::ffff:127.0.0.1", true},
                                         AddressCase{{"MappedPrivate"}, "::ffff:192.168.0.1", true},
                                         AddressCase{{"CompatibleLoopback"}, "::127.0.0.1", true},
                                         AddressCase{
                                             {"TranslatedLoopback"}, "::ffff:0:7f00:1", true},
                                         AddressCase{{"Nat64Private"}, "64:ff9b::a00:1", true},
                                         AddressCase{{"Nat64LocalUse"}, "64:ff9b:1::1", true},
                                         AddressCase{{"SixToFourLoopback"}, "2002:7f00:1::1", true},
                                         AddressCase{{"UniqueLocalFc"}, "fc00::1", true},
                                         AddressCase{{"UniqueLocalFd"}, "fd12:3456::1", true},
                                         AddressCase{{"LinkLocal6"}, "fe80::1", true},
                                         AddressCase{{"LinkLocal6End"}, "febf::1", true},
                                         AddressCase{{"SiteLocal"}, "fec0::1", true},
                                         AddressCase{{"Multicast6"}, "ff02::1", true}),
                         test::CaseName());

TEST(PrivateAddressTest, OtherFamiliesAndCutAddressesCountAsPrivate)
{
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    EXPECT_TRUE(IsPrivateAddress(reinterpret_cast<const sockaddr&>(local), sizeof local));
    sockaddr_in6 cut{};
    cut.sin6_family = AF_INET6;
    cut.sin6_addr.s6_addr[0] = 0x20;
    EXPECT_FALSE(IsPrivateAddress(reinterpret_cast<const sockaddr&>(cut), sizeof cut));
    EXPECT_TRUE(IsPrivateAddress(reinterpret_cast<const sockaddr&>(cut), sizeof(sockaddr_in)));
}

} // namespace
} // namespace whois
