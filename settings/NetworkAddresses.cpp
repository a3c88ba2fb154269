#include "settings/NetworkAddresses.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <pugixml.hpp>

namespace orvanta {

namespace {

bool Loopback(const in_addr& address) { return (ntohl(address.s_addr) >> 24) == 127; }

std::string Dotted(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

// Example: "soap:Envelope" gives "Envelope"; a name without a colon is returned unchanged.
std::string LocalName(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

// The first element below `node` (itself included) whose name without prefix is `localName`.
pugi::xml_node FindLocal(pugi::xml_node node, const char* localName) {
  // Searches depth-first in document order, so the first match in that order wins.
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (LocalName(child.name()) == localName) return child;
    if (pugi::xml_node found = FindLocal(child, localName)) return found;
  }
  return {};
}

// The namespace in force for an element without prefix: the nearest xmlns attribute.
std::string DefaultNamespace(pugi::xml_node node) {
  // Walks up the ancestors; the nearest plain xmlns wins, and prefixed declarations are not
  // considered.
  for (; node; node = node.parent()) {
    if (pugi::xml_attribute ns = node.attribute("xmlns")) return ns.value();
  }
  return {};
}

std::string Trim(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  // When the callback returns less than it was given, curl aborts the transfer with an error, so
  // curl_easy_perform fails and the caller returns empty.
  if (body->size() + size * count > 64 * 1024) return 0;  // an answer that big is no address
  body->append(data, size * count);
  return size * count;
}

} // namespace

std::string FindLocalAddress() {
  char host[256] = {};
  // One byte of the buffer is held back, so the name stays terminated even if gethostname
  // truncates it.
  if (gethostname(host, sizeof host - 1) == 0) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) == 0) {
      std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);
      for (addrinfo* a = found; a; a = a->ai_next) {
        // Every entry is an IPv4 socket address, because the lookup asked for AF_INET only.
        const auto& address = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr;
        if (!Loopback(address)) return Dotted(address);
      }
    }
  }
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return {};
  std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(interfaces, freeifaddrs);
  for (ifaddrs* i = interfaces; i; i = i->ifa_next) {
    // Some interfaces carry no address, and those have a null ifa_addr.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    const auto& address = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
    if (!Loopback(address)) return Dotted(address);
  }
  return {};
}

std::string BroadcastUrl(const std::string& address, std::uint32_t port) {
  char text[320];
  // An address that does not fit in the buffer is cut off by snprintf.
  std::snprintf(text, sizeof text, "mms://%s:%lu", address.c_str(), static_cast<unsigned long>(port));
  return text;
}

std::string GetPublicAddress(const WebServiceSettings& service) {
  static std::once_flag once;
  // call_once runs curl's global setup a single time per process, even when several threads call
  // this function.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl || service.endpoint.empty()) return {};
  const std::string envelope =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<soap:Body><getIP xmlns=\"" + service.ns + "\" /></soap:Body></soap:Envelope>";
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
  headers = curl_slist_append(headers, ("SOAPAction: \"" + service.ns + "getIP\"").c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, curl_slist_free_all);
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_URL, service.endpoint.c_str());
  // Only http and https are allowed, so an endpoint with any other scheme fails to perform.
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, envelope.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(envelope.size()));
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, service.timeoutMs);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, service.timeoutMs);
  // Without signals, curl can apply its timeouts in any thread of the program.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  if (curl_easy_perform(curl.get()) != CURLE_OK) return {};
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return {};  // a SOAP fault comes with 500
  pugi::xml_document document;
  if (!document.load_buffer(body.data(), body.size())) return {};
  pugi::xml_node envelopeNode = document.document_element();
  if (LocalName(envelopeNode.name()) != "Envelope") return {};
  pugi::xml_node response = FindLocal(envelopeNode, "getIPResponse");
  // The namespace check accepts only an answer from the expected service.
  if (!response || DefaultNamespace(response) != service.ns) return {};
  pugi::xml_node result = FindLocal(response, "getIPResult");
  if (!result) return {};
  // Returns the result text with blanks trimmed; it is not checked to be an address.
  return Trim(result.text().as_string());
}

} // namespace orvanta
