// Proxies that break their protocol, played by a scripted loopback server:
// each request fails with the proxy named, within the idle timeout, also
// where the proxy drips its replies a byte at a time.
#include "http/HttpClient.h"
#include "http/ProxyError.h"
#include "tests/common/LoopbackServer.h"
#include "tests/http/ProxyEnvironment.h"
#include "tests/http/Replies.h"

#include <chrono>
#include <gtest/gtest.h>

using http::HttpClient;
using http::ProxyError;
using http_testing::errorOf;
using http_testing::throughProxy;
using testing_helpers::LoopbackServer;
using Server = LoopbackServer;
using namespace std::string_literals;

namespace {

// What the proxy's `reply` to the first message makes of a request for an
// https address, and of how long it took.
ProxyError::Problem problemOfReply(const std::string& scheme, const Server::Script& script) {
    Server proxy;
    proxy.addConnection(script);
    HttpClient client(throughProxy(scheme + "://127.0.0.1:" + std::to_string(proxy.port()), 500));
    const auto start = std::chrono::steady_clock::now();
    const ProxyError error =
        errorOf<ProxyError>([&] { client.Get("https://files.example/a.zip"); }).value();
    EXPECT_EQ(error.proxy(), "127.0.0.1:" + std::to_string(proxy.port()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    return error.problem();
}

} // namespace

TEST(ProxyTunnel, BrokenConnectRepliesFailCleanly) {
    using Problem = ProxyError::Problem;
    const std::pair<Server::Script, Problem> cases[] = {
        {{Server::readRequest(), Server::send("HTTP/1.1 200 OK\r\n" + std::string(300'000, 'h'))},
         Problem::Malformed},
        {{Server::readRequest(), Server::send("HTTP/1.1 200 Conn"), Server::close()},
         Problem::Malformed},
        {{Server::readRequest(), Server::send("\x05\x00"s)}, Problem::Malformed},
        {{Server::readRequest(), Server::send("SSH-2.0-OpenSSH\r\n\r\n")}, Problem::Malformed},
        {{Server::readRequest(), Server::send("HTTP/1.1 200 OK\r\n\r\nsurplus")},
         Problem::Malformed},
        {{Server::readRequest(), Server::pause(5000)}, Problem::NotAnswering},
        {{Server::readRequest(),
          Server::drip("HTTP/1.1 200 OK\r\nX: " + std::string(200, 'x'), 20)},
         Problem::TooSlow},
        {{Server::readRequest(), Server::send("HTTP/1.1 403 Forbidden\r\n\r\n")}, Problem::Refused},
    };
    for (const auto& [script, expected] : cases) {
        EXPECT_EQ(problemOfReply("http", script), expected);
    }
}

TEST(ProxyTunnel, BrokenSocksRepliesFailCleanly) {
    using Problem = ProxyError::Problem;
    const std::pair<Server::Script, Problem> cases[] = {
        {{Server::send("\x04\x00"s)}, Problem::Malformed},
        {{Server::send("\x05\x00"s), Server::pause(100),
          Server::send("\x05\x00\x00\x09\x00\x00\x00\x00\x00\x00"s)},
         Problem::Malformed},
        {{Server::send("\x05\x00"s), Server::pause(100), Server::send("\x05\x00\x00\x01\x00"s),
          Server::close()},
         Problem::Malformed},
        {{Server::send("\x05\x00"s), Server::pause(100),
          Server::send("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00"s)},
         Problem::SocksRefused},
        {{Server::send("\x05\x00\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00"s)}, Problem::Malformed},
        {{Server::send("\x05\x02"s)}, Problem::Malformed},
        {{Server::send("\x05\xFF"s)}, Problem::SocksWantsPassword},
        {{Server::pause(5000)}, Problem::NotAnswering},
        // The sign-in and the connection are one exchange, in time as a whole.
        {{Server::drip("\x05\x00"s, 100), Server::pause(100),
          Server::drip("\x05\x00\x00\x03\xFF"s + std::string(255, 'n') + "\x00\x50"s, 20)},
         Problem::TooSlow},
        {{Server::send("HTTP/1.1 400 Bad Request\r\n\r\n")}, Problem::Malformed},
    };
    for (const auto& [script, expected] : cases) {
        EXPECT_EQ(problemOfReply("socks5h", script), expected);
    }
}

// A plain http request through an HTTP proxy names the whole address and
// carries the proxy's credentials; the server's own host stays in Host.
TEST(ProxyTunnel, PlainHttpGoesToAnHttpProxyInAbsoluteForm) {
    Server proxy;
    proxy.addConnection(
        {Server::readRequest(), Server::send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
         Server::readRequest(),
         // Closed at once: still the proxy's refusal, not the server's.
         Server::send("HTTP/1.1 407 Proxy Authentication Required\r\nConnection: close\r\n"
                      "Content-Length: 0\r\n\r\n")});
    HttpClient client(
        throughProxy("http://me:p%40ss@127.0.0.1:" + std::to_string(proxy.port()), 2000));
    EXPECT_EQ(client.Get("http://files.example:8080/a.zip#x"), "ok");
    const ProxyError refusal =
        errorOf<ProxyError>([&] { client.Get("http://files.example:8080/b.zip"); }).value();
    EXPECT_EQ(refusal.problem(), ProxyError::Problem::Refused);
    EXPECT_EQ(refusal.detail(), "407 Proxy Authentication Required");
    EXPECT_EQ(proxy.received(0).substr(0, proxy.received(0).find("\r\n\r\n") + 4),
              "GET http://files.example:8080/a.zip HTTP/1.1\r\nHost: files.example\r\n"
              "Accept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Tolvenka)\r\n"
              "Proxy-Authorization: Basic bWU6cEBzcw==\r\n\r\n");
}
