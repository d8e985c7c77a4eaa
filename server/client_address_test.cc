/*
 * Checks which address ClientAddress reports for a request, from the connecting peer, the
 * request's header fields and a list of trusted proxy addresses. Each case pairs a peer and its
 * fields with the address expected. The peer's own address comes back unless that peer is trusted
 * and sends exactly one X-Real-IP field holding a single numeric address. That address is returned
 * trimmed and, for IPv6, in compressed lowercase form.
 */
#include "server/client_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillow::server {
namespace {

TEST(ClientAddress, OnlyATrustedProxyNamesTheClient) {
  const std::vector<std::string> trusted = {"127.0.0.1", "2001:db8::5"};
  struct Case {
    const char* label;
    std::string peer;
    // The fields are name and value pairs, so a case can repeat X-Real-IP, as "two fields" does.
    HeaderList headers;
    std::string client;
  };
  const Case cases[] = {
      {"a client straight", "192.0.2.7", {}, "192.0.2.7"},
      {"a client straight naming another",
       "192.0.2.7",
       {{"X-Real-IP", "198.51.100.1"}},
       "192.0.2.7"},
      {"the proxy names its client", "127.0.0.1", {{"X-Real-IP", "198.51.100.1"}}, "198.51.100.1"},
      {"the field's name in any case",
       "127.0.0.1",
       {{"x-real-ip", "198.51.100.1"}},
       "198.51.100.1"},
      {"an IPv6 client", "127.0.0.1", {{"X-Real-IP", "2001:DB8:0::9"}}, "2001:db8::9"},
      {"blanks around the address",
       "127.0.0.1",
       {{"X-Real-IP", " 198.51.100.1\t"}},
       "198.51.100.1"},
      {"the proxy over IPv6", "2001:db8::5", {{"X-Real-IP", "198.51.100.1"}}, "198.51.100.1"},
      // A server listening on "::" sees IPv4 peers mapped.
      {"the proxy's address mapped",
       "::ffff:127.0.0.1",
       {{"X-Real-IP", "198.51.100.1"}},
       "198.51.100.1"},
      {"the proxy naming nobody", "127.0.0.1", {{"X-Forwarded-For", "198.51.100.1"}}, "127.0.0.1"},
      {"the proxy naming a host", "127.0.0.1", {{"X-Real-IP", "client.example.org"}}, "127.0.0.1"},
      {"the proxy naming an address with a port",
       "127.0.0.1",
       {{"X-Real-IP", "198.51.100.1:80"}},
       "127.0.0.1"},
      {"the proxy naming a list",
       "127.0.0.1",
       {{"X-Real-IP", "198.51.100.1, 198.51.100.2"}},
       "127.0.0.1"},
      {"the proxy naming an empty address", "127.0.0.1", {{"X-Real-IP", ""}}, "127.0.0.1"},
      {"a NUL in the address",
       "127.0.0.1",
       {{"X-Real-IP", std::string("1.2.3.4\0", 8)}},
       "127.0.0.1"},
      // The proxy replaces a client's own field; two mean it has not.
      {"two fields",
       "127.0.0.1",
       {{"X-Real-IP", "198.51.100.1"}, {"X-Real-IP", "198.51.100.2"}},
       "127.0.0.1"},
      {"another loopback address is no proxy",
       "127.0.0.2",
       {{"X-Real-IP", "198.51.100.1"}},
       "127.0.0.2"},
  };
  for (const Case& c : cases) {
    // Every case shares the one EXPECT_EQ below, so the label is what tells a failing case apart.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ClientAddress(c.peer, c.headers, trusted), c.client);
  }
  // With an empty trusted list, the field is ignored even from 127.0.0.1.
  EXPECT_EQ(ClientAddress("127.0.0.1", {{"X-Real-IP", "198.51.100.1"}}, {}), "127.0.0.1")
      << "no proxy is trusted unless named";
}

}  // namespace
}  // namespace quillow::server
