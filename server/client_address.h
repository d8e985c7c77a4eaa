// The address a request comes from. Behind a proxy every connection comes
// from the proxy; a proxy the server is told to trust names the client it
// serves in the request's X-Real-IP, and that is the address the programs
// and the log see.
#ifndef QUILLOW_SERVER_CLIENT_ADDRESS_H_
#define QUILLOW_SERVER_CLIENT_ADDRESS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/request_checks.h"

namespace quillow::server {

// A numeric IPv4 or IPv6 address in its usual written form ("127.0.0.1",
// "2001:db8::1"), an IPv4 address mapped into IPv6 ("::ffff:127.0.0.1") as
// the IPv4 address it maps, so that the two forms of one address compare
// equal. Nothing for anything else: a host name, a port, a prefix length, a
// zone, blanks.
std::optional<std::string> CanonicalAddress(std::string_view text);

// Whether a connection from peer (an address as the socket gives it) comes
// from one of the trusted proxies (each in its CanonicalAddress form).
bool IsTrustedProxy(std::string_view peer, const std::vector<std::string>& trusted_proxies);

// The client's address of a request that came over a connection from peer:
// peer itself, unless peer is a trusted proxy and the request carries
// exactly one X-Real-IP that is a numeric address; then that address, in
// its CanonicalAddress form.
std::string ClientAddress(const std::string& peer, const HeaderList& headers,
                          const std::vector<std::string>& trusted_proxies);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_CLIENT_ADDRESS_H_
