#pragma once
// Where viewers reach the broadcast: this machine's address in the local network, and its
// public address as a web service sees it.
#include <cstdint>
#include <string>

namespace orvanta {

// The first IPv4 address of this host that is not a loopback one: from the host-name lookup,
// else from the network interfaces (Debian maps the host name to 127.0.1.1, which no viewer
// can reach). Empty when there is none.
std::string FindLocalAddress();

// "mms://ADDRESS:PORT".
std::string BroadcastUrl(const std::string& address, std::uint32_t port);

struct WebServiceSettings {
  std::string endpoint;                          // http://SERVER/WebService.asmx
  std::string ns = "http://tempuri.org/";        // the ASP.NET default namespace
  long timeoutMs = 4000;                         // the window waits no longer than this
};

// Calls getIP on the SOAP web service (SOAP 1.1, document/literal); the public address it
// answers, or empty on any failure (no network, error reply, malformed answer, time-out).
std::string GetPublicAddress(const WebServiceSettings& service);

} // namespace orvanta
