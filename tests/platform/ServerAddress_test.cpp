/*
 * Checks how ServerAddress::Parse takes a URL apart. Accepted URLs are compared part by part with
 * a table, together with the Host header built from the parts; refused ones must give no address
 * and a reason in the error string. A last test makes sure that this reason does not repeat the
 * query, which can carry credentials.
 */
#include "platform/net/ServerAddress.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using engine::ServerAddress;

struct GoodCase {
  const char* name;
  const char* url;
  const char* scheme;
  bool secure;
  const char* host;
  // Kept as text. When the URL names no port it comes from the scheme, 443 for wss and https.
  const char* port;
  const char* target;
  // Leaves the port out when it is the scheme's default, even if written in the URL, and puts the
  // brackets back around an IPv6 host.
  const char* hostHeader;
  friend void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }
};

class ServerAddressGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(ServerAddressGood, SplitsTheUrl) {
  const GoodCase& c = GetParam();
  std::string error;
  auto address = ServerAddress::Parse(c.url, error);
  // Stops here on failure, because the lines below dereference the result.
  ASSERT_TRUE(address) << error;
  EXPECT_EQ(address->scheme, c.scheme);
  EXPECT_EQ(address->secure, c.secure);
  EXPECT_EQ(address->host, c.host);
  EXPECT_EQ(address->port, c.port);
  EXPECT_EQ(address->target, c.target);
  EXPECT_EQ(address->HostHeader(), c.hostHeader);
}

// Escapes already in the URL stay as they are, so %2B does not become %252B, while raw spaces and
// non-ASCII bytes are escaped. The scheme is folded to lower case, but the host keeps its case.
INSTANTIATE_TEST_SUITE_P(
    Urls, ServerAddressGood,
    ::testing::Values(
        GoodCase{"PlainWithPort", "ws://127.0.0.1:8080/chat", "ws", false, "127.0.0.1", "8080", "/chat",
                 "127.0.0.1:8080"},
        GoodCase{"SecureDefaultPortNoPath", "wss://tts.example.com", "wss", true, "tts.example.com", "443", "/",
                 "tts.example.com"},
        GoodCase{"SchemeCaseFolded", "WSS://Host.example:443/v2/tts", "wss", true, "Host.example", "443", "/v2/tts",
                 "Host.example"},
        GoodCase{"DefaultPortWrittenOut", "ws://h:80/", "ws", false, "h", "80", "/", "h"},
        GoodCase{"EscapedQueryKeptVerbatim", "wss://h/v2/tts?authorization=YQ%2B%2F%3D&date=Tue%2C%2001&host=h",
                 "wss", true, "h", "443", "/v2/tts?authorization=YQ%2B%2F%3D&date=Tue%2C%2001&host=h", "h"},
        GoodCase{"PlusCommaEqualsKept", "ws://h:1/p?a=b+c,d=e", "ws", false, "h", "1", "/p?a=b+c,d=e", "h:1"},
        GoodCase{"QueryWithoutPath", "ws://h:1?q=1", "ws", false, "h", "1", "/?q=1", "h:1"},
        GoodCase{"RawSpacesEscaped", "ws://h:1/p?date=Tue, 01 Jan", "ws", false, "h", "1", "/p?date=Tue,%2001%20Jan",
                 "h:1"},
        GoodCase{"NonAsciiEscaped", "ws://h:1/p?t=\xE4\xBD\xA0", "ws", false, "h", "1", "/p?t=%E4%BD%A0", "h:1"},
        GoodCase{"FragmentDropped", "ws://h:1/p?q=1#part", "ws", false, "h", "1", "/p?q=1", "h:1"},
        GoodCase{"Ipv6Literal", "ws://[::1]:9000/x", "ws", false, "::1", "9000", "/x", "[::1]:9000"},
        GoodCase{"HttpsForWebRequests", "https://api.example.com/v1?id=3", "https", true, "api.example.com", "443",
                 "/v1?id=3", "api.example.com"}),
    test::RowName());

struct BadCase {
  const char* name;
  const char* url;
  friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

class ServerAddressBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(ServerAddressBad, IsRefusedWithAReason) {
  std::string error;
  EXPECT_FALSE(ServerAddress::Parse(GetParam().url, error));
  EXPECT_FALSE(error.empty());
}

// 65536 is one past the largest port, 65535. An empty port after the colon is refused and does not
// fall back to the default.
INSTANTIATE_TEST_SUITE_P(
    Urls, ServerAddressBad,
    ::testing::Values(BadCase{"Empty", ""}, BadCase{"NoScheme", "127.0.0.1:80/chat"},
                      BadCase{"UnknownScheme", "ftp://h/"}, BadCase{"NoHost", "ws:///chat"},
                      BadCase{"PortZero", "ws://h:0/"}, BadCase{"PortTooLarge", "ws://h:65536/"},
                      BadCase{"PortNotANumber", "ws://h:http/"}, BadCase{"EmptyPort", "ws://h:/"},
                      BadCase{"UserInfo", "ws://user:secret@h/"}, BadCase{"BadIpv6", "ws://[::1/"}),
    test::RowName());

TEST(ServerAddress, ErrorNeverRepeatsTheQuery) {
  std::string error;
  // The unknown scheme forces an error, and a message quoting the whole URL would contain the
  // value searched for below.
  EXPECT_FALSE(ServerAddress::Parse("ftp://h/p?authorization=c2VjcmV0", error));
  EXPECT_EQ(error.find("c2VjcmV0"), std::string::npos) << error;
}

}  // namespace
