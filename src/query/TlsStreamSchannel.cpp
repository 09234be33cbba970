// The TLS layer on Windows: this build has none yet, and says so rather than send the request
// in clear.
#include "platform/Failure.h"
#include "query/TlsStream.h"

std::unique_ptr<TlsStream> TlsStream::over(asio::ip::tcp::socket&, const std::string&,
                                           std::string_view) {
    throw TransferFailure("TLS is not available in this build");
}
