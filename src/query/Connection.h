#pragma once
// What the HTTP client talks through: one connection to the server, opened by whoever made the
// client. The client only frames the request and the reply; every wait belongs to the connection.
#include <functional>
#include <memory>
#include <string>

#include "query/HttpReply.h"

class Connection : public ByteSource {
  public:
    // Sends all of the bytes. Throws TransferFailure.
    virtual void send(const std::string& bytes) = 0;
};

// Where a connection goes: the host as the URL writes it, the port, and whether the bytes go
// through TLS, then trusting besides the system's roots the certificates of a PEM file (empty for
// none; read at each TLS transfer, a file that cannot be read fails it).
struct ConnectionTarget {
    std::string host;
    unsigned short port = 80;
    bool tls = false;
    std::string extraCaFile;
};

// Opens a connection to the target. Throws TransferFailure.
using Connect = std::function<std::unique_ptr<Connection>(const ConnectionTarget& target)>;
