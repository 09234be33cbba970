#pragma once
// A server's name against a DNS name of its certificate, as browsers match them: without regard
// to ASCII case, a "*" only as the whole first label of a name with at least two labels after it,
// standing for exactly one label of the host. Neither OpenSSL's nor Schannel's own check is
// relied on for this: the TLS verdict asks it of both programs' certificates.
#include <string_view>

bool dnsNameMatches(std::string_view certificateName, std::string_view host);
