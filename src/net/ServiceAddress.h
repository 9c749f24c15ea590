#pragma once
// Service addresses the environment may replace (the tests point them at
// local servers). A replacement must be https://, or plain http:// to this
// machine; anything else is ignored and the built-in address is used, so the
// environment cannot send requests over the network in the clear.
#include <string>
#include <string_view>

// 127.0.0.0/8, ::1 or localhost (brackets around an IPv6 literal allowed).
bool IsLoopbackHost(std::string_view host);

// An https:// URL, or an http:// one whose host is a loopback address.
bool IsAcceptedServiceUrl(const std::string& url);

// The variable's value without trailing slashes when it is accepted, else
// `fallback`.
std::string ServiceBaseUrl(const char* variable, const char* fallback);
