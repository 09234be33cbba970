#include "query/ReplyFile.h"

#include "files/Files.h"
#include "files/TextList.h"
#include "text/AsciiText.h"

namespace {

// A line of nothing but codes 0 to 32 carries nothing for the reading.
bool isBlank(std::string_view line) {
    return trim(line).empty();
}

}  // namespace

void cleanReply(std::string_view body, const std::function<void(std::string_view)>& emit) {
    // Kept lines that already end in CR LF go out as they came, a stretch of them at a time.
    const char* const end = body.data() + body.size();
    const char* unchangedBegin = body.data();
    const char* unchangedEnd = body.data();
    const auto emitUnchanged = [&] {
        if (unchangedBegin != unchangedEnd)
            emit({unchangedBegin, static_cast<size_t>(unchangedEnd - unchangedBegin)});
        unchangedBegin = unchangedEnd;
    };
    TextList::ForEachLine(body, [&](std::string_view line) {
        const char* after = line.data() + line.size();
        const bool endsInCrLf = end - after >= 2 && after[0] == '\r' && after[1] == '\n';
        if (endsInCrLf && !isBlank(line)) {
            if (unchangedBegin == unchangedEnd) unchangedBegin = line.data();
            unchangedEnd = after + 2;
            return;
        }
        emitUnchanged();
        if (isBlank(line)) return;
        emit(line);
        emit("\r\n");
    });
    emitUnchanged();
}

void fetchReplyFile(HttpClient& client, const std::string& url, const std::string& path) {
    client.DisconnectSocket();
    const std::string body = client.Get(url);
    FileWriter file(path);
    cleanReply(body, [&](std::string_view piece) { file.write(piece); });
    file.close();
}
