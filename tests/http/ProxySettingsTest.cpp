#include "http/ProxySettings.h"

#include "http/NoProxyList.h"
#include "http/ProxyAddress.h"
#include "http/ProxyError.h"
#include "http/Url.h"
#include "tests/http/ProxyEnvironment.h"
#include "tests/http/Replies.h"

#include <gtest/gtest.h>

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

TEST(NoProxyList, MatchesNamesDomainsAndAddressesWithoutCase) {
    const NoProxyList list(" Local.Example, .corp.example ,10.0.0.7,[::1],files.example:8080");
    for (const char* host : {"local.example", "LOCAL.example", "a.local.example", "corp.example",
                             "deep.in.corp.example", "10.0.0.7", "::1", "[::1]"}) {
        EXPECT_TRUE(list.matches(host, 80)) << host;
    }
    for (const char* host : {"notlocal.example", "example", "corp.example.org", "10.0.0.70",
                             "110.0.0.7", "0.0.7", "::2"}) {
        EXPECT_FALSE(list.matches(host, 80)) << host;
    }
    EXPECT_TRUE(list.matches("files.example", 8080));
    EXPECT_FALSE(list.matches("files.example", 80));
}

TEST(NoProxyList, AStarMatchesEveryHostAndNothingMatchesNothing) {
    EXPECT_TRUE(NoProxyList("a.example, *").matches("anything.example", 443));
    EXPECT_FALSE(NoProxyList("").matches("anything.example", 443));
    EXPECT_FALSE(NoProxyList(" , ,.").matches("anything.example", 443));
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
