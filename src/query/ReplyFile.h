#pragma once
// The reply file: the reply's non-blank lines, byte for byte, each ended by CR LF.
#include <functional>
#include <string>
#include <string_view>

#include "query/HttpClient.h"

inline constexpr const char* kReplyFileName = "temp.adpheadlines.xml";

// The reply file's bytes for a body, handed to `emit` piece by piece: the body's lines, each
// ended by CR LF, but for those whose bytes are all 0x20 or lower.
void cleanReply(std::string_view body, const std::function<void(std::string_view)>& emit);

// Drops a connection the client left open, fetches the reply to the URL and saves it as the
// reply file at the path.
void fetchReplyFile(HttpClient& client, const std::string& url, const std::string& path);
