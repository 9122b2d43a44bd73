#include "platform/net/ServerAddress.h"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>

namespace engine {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view DefaultPort(std::string_view scheme) {
  if (scheme == "ws" || scheme == "http") return "80";
  if (scheme == "wss" || scheme == "https") return "443";
  return {};
}

// Characters allowed in an HTTP request target (RFC 3986 unreserved, sub-delims, ":", "@", "/",
// "?" and "%" of existing escapes); everything else is escaped so the request line stays valid.
bool AllowedInTarget(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(':
    case ')': case '*': case '+': case ',': case ';': case '=': case ':': case '@': case '/':
    case '?': case '%':
      return true;
    default:
      return false;
  }
}

std::string EncodeTarget(std::string_view raw) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(raw.size() + 1);
  if (raw.empty() || raw.front() != '/') out.push_back('/');
  for (unsigned char c : raw) {
    if (AllowedInTarget(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

}  // namespace

std::string ServerAddress::HostHeader() const {
  std::string out = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (port != DefaultPort(scheme)) out += ":" + port;
  return out;
}

std::optional<ServerAddress> ServerAddress::Parse(std::string_view url, std::string& error) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) {
    error = "not an absolute URL";
    return std::nullopt;
  }
  ServerAddress out;
  out.scheme = Lower(url.substr(0, schemeEnd));
  if (DefaultPort(out.scheme).empty()) {
    error = "unsupported scheme \"" + out.scheme + "\"";
    return std::nullopt;
  }
  out.secure = out.scheme == "wss" || out.scheme == "https";

  std::string_view rest = url.substr(schemeEnd + 3);
  const size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string_view authorityText = rest.substr(0, authorityEnd);
  std::string_view targetText = rest.substr(authorityEnd);
  targetText = targetText.substr(0, std::min(targetText.find('#'), targetText.size()));

  auto authority = boost::urls::parse_authority(authorityText);
  if (!authority) {
    error = "malformed host or port";
    return std::nullopt;
  }
  if (authority->has_userinfo()) {
    error = "user information in the URL is not supported";
    return std::nullopt;
  }
  switch (authority->host_type()) {
    case boost::urls::host_type::ipv4:
    case boost::urls::host_type::ipv6:
      out.hostIsAddress = true;
      break;
    case boost::urls::host_type::name:
      break;
    default:
      error = "unsupported host";
      return std::nullopt;
  }
  out.host = authority->host_address();
  if (out.host.empty()) {
    error = "no host";
    return std::nullopt;
  }
  if (authority->has_port()) {
    const std::string_view port = authority->port();
    const bool digits = !port.empty() && port.size() <= 5 &&
                        std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); });
    const unsigned long number = digits ? std::stoul(std::string(port)) : 0;
    if (number == 0 || number > 65535) {
      error = "invalid port";
      return std::nullopt;
    }
    out.port = std::to_string(number);
  } else {
    out.port = std::string(DefaultPort(out.scheme));
  }
  out.target = EncodeTarget(targetText);
  return out;
}

}  // namespace engine
