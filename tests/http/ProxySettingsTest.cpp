#include "http/ProxySettings.h"

#include "http/NoProxyList.h"
#include "http/ProxyAddress.h"
#include "http/ProxyError.h"
#include "http/Url.h"
#include "tests/http/ProxyEnvironment.h"
#include "tests/http/Replies.h"

#include <gtest/gtest.h>
#include <tuple>
#include <vector>

using http::NoProxyList;
using http::ProxyAddress;
using http::ProxyError;
using http::ProxySettings;
using http::Url;
using http_testing::errorOf;
using http_testing::proxiesOf;

namespace {

// "host:port" of the proxy for `address`, or "direct".
std::string routeOf(const ProxySettings& settings, const std::string& address) {
    const ProxyAddress* proxy = settings.proxyFor(Url::parse(address));
    return proxy ? proxy->name() : "direct";
}

} // namespace

TEST(ProxyAddress, ReadsKindHostPortAndDecodedCredentials) {
    const auto proxy = ProxyAddress::parse(" socks5h://us%65r:p%40ss:word@Proxy.Example:1081/ ");
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->kind, ProxyAddress::Kind::Socks5WithRemoteNames);
    EXPECT_EQ(proxy->host, "Proxy.Example");
    EXPECT_EQ(proxy->port, 1081);
    EXPECT_TRUE(proxy->hasCredentials);
    EXPECT_EQ(proxy->user, "user");
    EXPECT_EQ(proxy->password, "p@ss:word");
    EXPECT_EQ(proxy->name(), "Proxy.Example:1081");
    EXPECT_EQ(ProxyAddress::parse("user:secret@127.0.0.1:3128")->basicAuthorization(),
              "Basic dXNlcjpzZWNyZXQ=");
}

TEST(ProxyAddress, DefaultsToHttpOnPort1080) {
    const auto bare = ProxyAddress::parse("proxy.example");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->kind, ProxyAddress::Kind::Http);
    EXPECT_EQ(bare->port, 1080);
    EXPECT_FALSE(bare->hasCredentials);
    EXPECT_EQ(ProxyAddress::parse("HTTP://proxy.example:3128")->port, 3128);
    EXPECT_EQ(ProxyAddress::parse("SOCKS5://proxy.example")->kind, ProxyAddress::Kind::Socks5);
    const auto ipv6 = ProxyAddress::parse("http://[::1]:3128");
    ASSERT_TRUE(ipv6);
    EXPECT_EQ(ipv6->host, "::1");
    EXPECT_EQ(ipv6->name(), "[::1]:3128");
}

TEST(ProxyAddress, RefusesWhatCannotBeUsed) {
    for (const char* text :
         {"", "https://proxy.example", "socks4://proxy.example", "ftp://p", "http://",
          "http://user@", "proxy.example:", "proxy.example:0", "proxy.example:65536",
          "proxy.example:31x", "[::1", "[::1]x", "prox y.example", "proxy\r\n.example"}) {
        EXPECT_FALSE(ProxyAddress::parse(text)) << text;
    }
}

// The cases of curl's manual and its own tests: a name matches itself and
// what lies in its domain, an address itself or its network; commas and
// blanks part the entries; "*" alone is everything.
TEST(NoProxyList, ReadsAListAsCurlDoes) {
    using Hosts = std::vector<const char*>;
    // A list, the hosts it sends direct and those it leaves to the proxy.
    const std::tuple<const char*, Hosts, Hosts> cases[] = {
        {"example.com",
         {"example.com", "www.example.com", "EXAMPLE.com."},
         {"nonexample.com", "example.com.org", "com"}},
        {".Example.COM.", {"example.com", "a.b.example.com"}, {"xexample.com"}},
        {"  a.example\tb.example , ,c.example  ",
         {"a.example", "b.example", "c.example"},
         {"d.example"}},
        {"*", {"anything.example", "10.0.0.1"}, {}},
        {"*, a.example", {"a.example"}, {"anything.example"}},
        {"a.example *", {"a.example"}, {"anything.example"}},
        {" , ,.", {}, {"anything.example"}},
        {"192.168.0.1 0.0.7", {"192.168.0.1"}, {"192.168.0.10", "10.0.0.7"}},
        {"192.168.0.0/16,10.128.0.0/9",
         {"192.168.255.1", "10.200.0.1"},
         {"192.169.0.1", "10.100.0.1", "ten.example"}},
        {"10.0.0.0/33 0.0.0.0/0", {"0.0.0.0"}, {"10.0.0.0", "10.0.0.1"}},
        {"::1/128", {"::1", "[::1]"}, {"::2"}},
        {"fe80::/10,2001:db8::/32", {"febf::1", "2001:db8:1::5"}, {"fec0::1", "2001:db9::5"}},
        {"10.0.0.0/8", {"10.1.2.3"}, {"::ffff:10.0.0.1", "11.0.0.1"}},
    };
    for (const auto& [list, direct, proxied] : cases) {
        for (const char* host : direct) {
            EXPECT_TRUE(NoProxyList(list).matches(host, 80)) << list << " " << host;
        }
        for (const char* host : proxied) {
            EXPECT_FALSE(NoProxyList(list).matches(host, 80)) << list << " " << host;
        }
    }
    // Ports on entries are ours (curl has none); an entry without one
    // matches any.
    const NoProxyList ported("files.example:8080 [::1]:8080 plain.example");
    EXPECT_TRUE(ported.matches("files.example", 8080));
    EXPECT_FALSE(ported.matches("files.example", 80));
    EXPECT_TRUE(ported.matches("::1", 8080));
    EXPECT_FALSE(ported.matches("::1", 80));
    EXPECT_TRUE(ported.matches("plain.example", 8080));
}

TEST(ProxySettings, ChoosesTheVariableOfTheSchemeAsCurlDoes) {
    EXPECT_EQ(routeOf(proxiesOf({}), "http://a.example/"), "direct");

    const ProxySettings specific = proxiesOf({{"http_proxy", "http://h.example:1"},
                                              {"HTTPS_PROXY", "http://s.example:2"},
                                              {"all_proxy", "socks5://all.example:3"}});
    EXPECT_EQ(routeOf(specific, "http://a.example/"), "h.example:1");
    EXPECT_EQ(routeOf(specific, "https://a.example/"), "s.example:2");

    // Upper-case HTTP_PROXY is not read; the catch-all fills in.
    const ProxySettings catchAll =
        proxiesOf({{"HTTP_PROXY", "http://ignored.example:1"}, {"ALL_PROXY", "all.example:3"}});
    EXPECT_EQ(routeOf(catchAll, "http://a.example/"), "all.example:3");
    EXPECT_EQ(routeOf(catchAll, "https://a.example/"), "all.example:3");

    const ProxySettings lowerWins = proxiesOf({{"https_proxy", "lower.example:1"},
                                               {"HTTPS_PROXY", "upper.example:2"},
                                               {"http_proxy", ""}});
    EXPECT_EQ(routeOf(lowerWins, "https://a.example/"), "lower.example:1");
    EXPECT_EQ(routeOf(lowerWins, "http://a.example/"), "direct");
}

TEST(ProxySettings, NoProxyHostsGoDirect) {
    const ProxySettings settings =
        proxiesOf({{"all_proxy", "proxy.example:3128"}, {"NO_PROXY", "127.0.0.1,.inside.example"}});
    EXPECT_EQ(routeOf(settings, "http://127.0.0.1:8080/"), "direct");
    EXPECT_EQ(routeOf(settings, "https://www.inside.example/"), "direct");
    EXPECT_EQ(routeOf(settings, "https://outside.example/"), "proxy.example:3128");
    EXPECT_EQ(
        routeOf(proxiesOf(
                    {{"all_proxy", "proxy.example"}, {"no_proxy", "a.example"}, {"NO_PROXY", "*"}}),
                "http://b.example/"),
        "proxy.example:1080");
}

// A request meant for a proxy never goes out without it, and the message
// keeps the address's password to itself.
TEST(ProxySettings, AnAddressNotUnderstoodFailsTheRequestsItApplies) {
    const ProxySettings settings =
        proxiesOf({{"https_proxy", "ftp://user:secret@proxy.example"}, {"no_proxy", "a.example"}});
    const ProxyError error =
        errorOf<ProxyError>([&] { settings.proxyFor(Url::parse("https://b.example/")); }).value();
    EXPECT_EQ(error.problem(), ProxyError::Problem::BadAddress);
    EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
    EXPECT_EQ(routeOf(settings, "https://a.example/"), "direct");
    EXPECT_EQ(routeOf(settings, "http://b.example/"), "direct");
}
