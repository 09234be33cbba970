#pragma once
// What the application folder of a test's run holds to reach a loopback server, and the reply
// that most runs with records get from it.
#include <string>

// FormSaveCard.ini naming the server's port, with further lines of its [SET] section after it.
inline std::string settingsFor(unsigned short port, const std::string& more = "") {
    return "[SET]\r\nRPCPORT=" + std::to_string(port) + "\r\n" + more;
}

// Two records of 200 and 300, the body ending where the server closes the connection.
inline const std::string kRecordsReply =
    "HTTP/1.1 200 OK\r\n\r\n<r><l><item><ADD_CASH>200</ADD_CASH></item>"
    "<item><ADD_CASH>300</ADD_CASH></item></l></r>";
