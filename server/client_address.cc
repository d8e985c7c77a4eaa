// Client addresses, and the X-Real-IP of a trusted proxy.
#include "server/client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "server/text.h"

namespace quillow::server {

std::optional<std::string> CanonicalAddress(std::string_view text) {
  // inet_pton reads a C string: a NUL inside would cut the text short.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN ||
      text.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string address(text);
  char written[INET6_ADDRSTRLEN] = "";
  in_addr v4{};
  if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    ::inet_ntop(AF_INET, &v4, written, sizeof written);
    return written;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1) return std::nullopt;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    std::memcpy(&v4, &v6.s6_addr[12], sizeof v4);
    ::inet_ntop(AF_INET, &v4, written, sizeof written);
  } else {
    ::inet_ntop(AF_INET6, &v6, written, sizeof written);
  }
  return written;
}

bool IsTrustedProxy(std::string_view peer, const std::vector<std::string>& trusted_proxies) {
  if (trusted_proxies.empty()) return false;
  std::optional<std::string> address = CanonicalAddress(peer);
  return address && std::find(trusted_proxies.begin(), trusted_proxies.end(), *address) !=
                        trusted_proxies.end();
}

std::string ClientAddress(const std::string& peer, const HeaderList& headers,
                          const std::vector<std::string>& trusted_proxies) {
  if (!IsTrustedProxy(peer, trusted_proxies)) return peer;
  // The proxy sets the field itself and drops the one a client sent; two of
  // them mean it did not, and neither is taken.
  std::optional<std::string> named;
  int fields = 0;
  for (const auto& [name, value] : headers) {
    if (Lower(name) != "x-real-ip") continue;
    ++fields;
    named = CanonicalAddress(Trimmed(value));
  }
  return fields == 1 && named ? *named : peer;
}

}  // namespace quillow::server
