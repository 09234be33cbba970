/*
 * Cuts a log at each CR LF and matches every piece against one pattern. Malformed lines become
 * test failures, not exceptions, so the well-formed ones still reach the caller.
 */
#include "RunLogLines.h"

#include <gtest/gtest.h>

#include <regex>

#include "CorvaneVersion.h"

std::vector<RunLogLine> runLogLines(const TempFolder& folder, const std::string& name) {
    // The duration stays outside the groups, so that fields can be compared between runs: "a=1
    // ms=12 exit=0" leaves "a=1 exit=0".
    const std::regex form(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d) pid=(\d+) )"
                          R"re(version="([^"]*)" )re"
                          R"((host="[^"]*" port=(?:\d+|"[^"]*") tls=[01]) (.*) ms=\d+(.*)$)");
    std::vector<RunLogLine> lines;
    const std::string text = folder.read(name);
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without CR LF: " << text.substr(at);
            break;
        }
        const std::string line = text.substr(at, end - at);
        std::smatch parts;
        if (std::regex_match(line, parts, form)) {
            lines.push_back({parts[1].str(), std::stoul(parts[2].str()), parts[3].str(),
                             parts[4].str(), parts[5].str() + parts[6].str()});
            EXPECT_EQ(lines.back().version, CORVANE_VERSION) << line;
        } else {
            ADD_FAILURE() << "not a log line: " << line;
        }
        at = end + 2;
    }
    return lines;
}

std::string quotedAsLogged(std::string text) {
    // The search resumes at the replacement, which holds no quote, so it ends: a"b becomes a%22b.
    for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at)) {
        text.replace(at, 1, "%22");
    }
    return text;
}
