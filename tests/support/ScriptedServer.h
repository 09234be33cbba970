#pragma once
// A server's part played without a socket, for the tests of what a reply's bytes lead to: every
// connection the client opens takes the request and gives the scripted reply, in pieces if asked,
// then the end of the stream; or the opening fails, as a refused connection or a passed limit
// makes a transfer fail. The connector points at the server, which must outlive what uses it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "query/Connection.h"
#include "text/Failure.h"

struct ScriptedServer {
    std::string reply = "";
    std::string failure = "";  // not empty: every connection fails to open, with this text
    size_t pieceSize = 0;      // 0: the whole reply at once
    std::vector<ConnectionTarget> targets = {};  // where each connection went
    std::vector<std::string> requests = {};      // what each connection sent

    Connect connector() {
        return [this](const ConnectionTarget& target) -> std::unique_ptr<Connection> {
            targets.push_back(target);
            if (!failure.empty()) throw TransferFailure(failure);
            requests.emplace_back();
            return std::make_unique<Scripted>(*this, requests.size() - 1);
        };
    }

  private:
    class Scripted : public Connection {
      public:
        Scripted(ScriptedServer& server, size_t request) : server_(server), request_(request) {}
        void send(const std::string& bytes) override { server_.requests[request_] += bytes; }
        std::string_view readSome() override {
            const size_t piece =
                server_.pieceSize == 0 ? kReceivePiece : std::min(kReceivePiece, server_.pieceSize);
            const std::string_view bytes = std::string_view(server_.reply).substr(sent_, piece);
            sent_ += bytes.size();
            return bytes;
        }

      private:
        ScriptedServer& server_;
        size_t request_;
        size_t sent_ = 0;
    };
};
