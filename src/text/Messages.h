#pragma once
// Every text the program makes for a person, a log or a caller to read: its messages and the
// reasons it gives where the system gives none. Callers, support people and the integrators' page
// quote them as they stand, so changing a text here changes what they see; one table, so that it
// can be read against that page at once. A text with variable parts is a function of them. What
// stays at its place is what is no message: protocol bytes, file, key and element names, the log's
// field names, the window's captions (window/WindowLayout.cpp), the system's own words. A
// failure's reason stays apart from its message (Failure.h).
#include <string>
#include <string_view>

namespace message {

// Files

// Fixed by the callers, who match these words: the file layer's failures.
inline std::string cannotOpenFile(const std::string& path, const std::string& why) {
    return "Cannot open file \"" + path + "\". " + why;
}
inline std::string cannotCreateFile(const std::string& path, const std::string& why) {
    return "Cannot create file \"" + path + "\". " + why;
}
inline constexpr char kStreamWriteError[] = "Stream write error";
inline std::string unableToWriteTo(const std::string& path) {
    return "Unable to write to " + path;
}
// What a failed update of a file held open by another program left, after the system's reason.
inline constexpr char kEarlierContentBack[] = "the file holds its earlier content again";
inline constexpr char kEarlierContentNotBack[] =
    "its earlier content could not be written back either: the file may hold parts of both";

inline std::string cannotDeleteFile(const std::string& path, const std::string& why) {
    return "Cannot delete file \"" + path + "\". " + why;
}
inline std::string cannotFindOwnPath(const std::string& why) {
    return "Cannot find the program's own path. " + why;
}
// The reason a file read whole is refused.
inline std::string longerThan(unsigned long long bytes) {
    return "Longer than " + std::to_string(bytes) + " bytes";
}
inline std::string firstLineLongerThan(unsigned long long bytes) {
    return "First line longer than " + std::to_string(bytes) + " bytes";
}

// Platform

// The reason for a file refused for its kind (a folder, a device, a pipe), on every system.
inline constexpr char kNotRegularFile[] = "Not a regular file";
// The reason for a write that the system took but a read of the file does not give back.
inline constexpr char kReadBackDiffers[] = "The bytes read back differ from those written";
// The reason for a file refused for writing because another name leads to it too (a hard link).
inline constexpr char kLinkedFile[] = "Not a regular file of its own: another name links to it";
// Where Windows has no words for an error.
inline std::string systemError(long code) {
    return "System error " + std::to_string(code);
}
inline std::string cannotConvertText(const std::string& from, const std::string& to) {
    return "Cannot convert text from " + from + " to " + to;
}
// A module's loading: the loader's own words stand where it has them.
inline std::string ownFileUnknown(const std::string& why) {
    return "The program's own file is unknown. " + why;
}
inline std::string notAPath(const std::string& path) {
    return "Not a path: " + path;
}
inline std::string cannotLoadModule(const std::string& path) {
    return "Cannot load " + path;
}
inline std::string noEntryInModule(std::string_view entry) {
    return "No entry " + std::string(entry) + " in the module";
}

// Transfer

inline std::string notAValidInteger(const std::string& text) {
    return "'" + text + "' is not a valid integer value";
}
inline std::string httpStatus(int status) {
    return "HTTP/1.1 " + std::to_string(status);
}
inline constexpr char kConnectionClosed[] = "Connection closed gracefully";
inline constexpr char kLineTooLong[] = "Maximum line length exceeded";
inline constexpr char kConnectTimedOut[] = "Connect timed out";
inline constexpr char kWriteTimedOut[] = "Write timed out";
inline constexpr char kReadTimedOut[] = "Read timed out";
inline std::string hostNotFound(const std::string& host) {
    return "Host not found: " + host;
}
inline std::string hostLookupTimedOut(const std::string& host) {
    return "Host lookup timed out: " + host;
}
inline std::string invalidHostName(const std::string& host) {
    return "Invalid host name: " + host;
}
inline constexpr char kRedirectsNotFollowed[] = "Redirects are not followed";
inline constexpr char kInvalidStatusLine[] = "Invalid status line";
inline constexpr char kReplyHeadTooLong[] = "Reply head too long";
inline constexpr char kReplyBodyTooLong[] = "Reply body too long";

// TLS

inline std::string tlsHandshakeFailed(const std::string& why) {
    return "TLS handshake failed: " + why;
}
// Why a handshake failed that ran out of time: "TLS handshake failed: timed out".
inline constexpr char kTimedOut[] = "timed out";
inline std::string cannotLoadTlsModule(const std::string& why) {
    return "Cannot load the TLS module: " + why;
}
inline std::string cannotLoadWindowsTls(const std::string& what) {
    return "Cannot load Windows' TLS: " + what;
}
inline std::string systemFolderUnknown(const std::string& why) {
    return "the system's folder is unknown: " + why;
}
inline std::string libraryLacks(std::string_view library, std::string_view entry) {
    return std::string(library) + " has no " + std::string(entry);
}
inline std::string cannotUseTls(const std::string& why) {
    return "Cannot use TLS: " + why;
}
inline constexpr char kNoForwardSecretSuite[] = "no suite with forward secrecy";
inline std::string cannotCheckServerName(const std::string& host) {
    return "Cannot check the server's name: " + host;
}
inline constexpr char kCannotOpenCertificateStore[] = "Cannot open a certificate store";
inline std::string extraCertificates(const std::string& why) {
    return "Extra trusted certificates: " + why;
}
inline constexpr char kCertificateDamaged[] = "a certificate is damaged";
inline constexpr char kNoCertificateFound[] = "no certificate found";
inline constexpr char kCannotTrustAlone[] = "the system cannot trust them alone";
// After OpenSSL's words for the alert of a server that takes nothing the program offers.
inline constexpr char kNothingTaken[] =
    "the server takes none of what the program offers (TLS 1.3, or TLS 1.2 with an ECDHE suite)";
// Schannel's status for a server that takes nothing the program offers, in those words.
inline constexpr char kNoForwardSecrecyOffered[] =
    "the server offers no suite with forward secrecy (TLS 1.2 with ECDHE)";
// A status Windows has no words for.
inline std::string schannelStatus(const std::string& number) {
    return "Schannel status " + number;
}
inline constexpr char kSessionProtocolUnknown[] = "cannot tell the session's protocol";
inline constexpr char kNoForwardSecretExchange[] =
    "the server chose a key exchange without forward secrecy (TLS 1.2 with ECDHE is needed)";
inline constexpr char kClientCertificateAsked[] = "the server asks for a client certificate";
inline constexpr char kServerClosed[] = "the server closed the connection";
inline constexpr char kServerMessageTooLong[] = "the server's message is too long";
inline constexpr char kNoServerCertificate[] = "the server sent no certificate";
inline constexpr char kCannotBuildChain[] = "cannot build the certificate chain";
inline constexpr char kCannotCheckChain[] = "cannot check the certificate chain";
inline std::string chainNotTrusted(unsigned long errors) {
    return "certificate chain not trusted: " + std::to_string(errors);
}
inline constexpr char kServerCertificateIsCa[] = "the server's certificate is a CA certificate";

// The TLS verdict's refusals, alike on both programs: in OpenSSL's words where OpenSSL has a rule
// for the case (the Windows SSL policy's verdicts are worded so too).
inline constexpr char kSignatureFailure[] = "certificate signature failure";
inline constexpr char kCertificateExpired[] = "certificate has expired";
inline constexpr char kIssuerUnknown[] = "unable to get issuer certificate";
inline constexpr char kUntrustedRoot[] = "untrusted root certificate";
inline constexpr char kUnsupportedProtocol[] = "unsupported protocol";
inline constexpr char kHostnameMismatch[] = "hostname mismatch";
inline constexpr char kAddressMismatch[] = "IP address mismatch";
inline constexpr char kServerKeyTooWeak[] = "EE certificate key too weak";
inline constexpr char kCaKeyTooWeak[] = "CA certificate key too weak";
inline constexpr char kWeakSignatureDigest[] = "CA signature digest algorithm too weak";
inline constexpr char kUnsuitablePurpose[] = "unsuitable certificate purpose";
inline constexpr char kInvalidCa[] = "invalid CA certificate";
inline constexpr char kDamagedExtension[] = "invalid or inconsistent certificate extension";
inline constexpr char kPathLengthExceeded[] = "path length constraint exceeded";
inline constexpr char kNotYetValid[] = "certificate is not yet valid";
inline constexpr char kSelfSigned[] = "self-signed certificate";
inline constexpr char kSelfSignedInChain[] = "self-signed certificate in certificate chain";
// The policy's own, where OpenSSL has no words: a key or signature that its allow-list leaves out.
inline constexpr char kServerKeyNotAllowed[] = "EE certificate key type not allowed";
inline constexpr char kCaKeyNotAllowed[] = "CA certificate key type not allowed";
inline constexpr char kSignatureNotAllowed[] = "certificate signature algorithm not allowed";

// Reading

// Fixed by the callers: a missing reply file, a field that is not one text, and a parse failure,
// which is the parser's reason, this line head and the source line.
inline constexpr char kNoHeadlinesFile[] = "Can't locate the *headlines* file?!";
inline constexpr char kNotASingleTextNode[] = "Element does not contain a single text node";
inline std::string parseLineHead(int line) {
    return "\r\nLine: " + std::to_string(line) + "\r\n";
}

// Where the parser gives no reason of its own.
inline constexpr char kInvalidDocument[] = "Invalid document";
inline constexpr char kTooManyAttributes[] = "Too many attributes";
inline std::string attributesDeclared(int attributes) {
    return "the reply's document type declares more than " + std::to_string(attributes) +
           " attributes";
}
inline std::string attributeRoomExceeded(int attributes, int namespaces) {
    return "an element of the reply needs room for more than " + std::to_string(attributes) +
           " attributes or " + std::to_string(namespaces) + " namespaces in scope";
}
inline constexpr char kNodeCannotHaveChildren[] = "This node cannot have children";
inline constexpr char kNoRecordList[] = "The reply holds no record list with an item";
inline constexpr char kFloatingPointOverflow[] = "Floating point overflow";
// An allocation refused anywhere (messageOf), and the reading's own refusals with their reasons.
inline constexpr char kOutOfMemory[] = "Out of memory";
inline constexpr char kReplyNeedsTooMuchMemory[] =
    "the reply needs more memory than a run may take";
inline std::string tooManyRecords(unsigned long long records) {
    return "the reply holds more than " + std::to_string(records) + " records";
}
// Work past its time limit: "reading took longer than 30 s".
inline constexpr char kReading[] = "reading";
inline std::string tookLongerThan(const std::string& work, long long seconds) {
    return work + " took longer than " + std::to_string(seconds) + " s";
}

// Run

// Before a failure of the query in the report and the log; the result files say only "no".
inline constexpr char kQueryFailed[] = "query failed: ";
inline std::string givenMoreThanOnce(std::string_view file, std::string_view key,
                                     const std::string& inForce, const std::string& then) {
    return std::string(file) + " gives " + std::string(key) + " more than once: \"" + inForce +
           "\", then \"" + then + "\"";
}
inline std::string tlsSettingNotZeroOrOne(const std::string& value) {
    return "RPCTLS must be 0 or 1, not \"" + value + "\"";
}
inline constexpr char kCaFileWithoutTls[] = "RPCCAFILE is set but TLS is off: RPCTLS=1 turns it on";
inline std::string caFileOutsideFolder(const std::string& name) {
    return "RPCCAFILE names no file of the program's folder: " + name;
}

inline std::string cannotHoldFolder(const std::string& folder) {
    return "Cannot hold the folder " + folder + " for this run";
}
inline std::string cannotHoldFolder(const std::string& folder, const std::string& why) {
    return cannotHoldFolder(folder) + ". " + why;
}
inline std::string cannotHoldFolderWithin(const std::string& folder, long long seconds) {
    return cannotHoldFolder(folder) + " within " + std::to_string(seconds) + " s";
}
inline std::string cannotRemoveTemporary(const std::string& path, const std::string& why) {
    return "Cannot remove the temporary file " + path + ". " + why;
}
inline std::string cannotTellNewerRun(const std::string& folder, const std::string& why) {
    return "Cannot tell whether a newer run has started in the folder " + folder + ". " + why;
}
// The report of a run that leaves its folder, and END.TXT, to a newer one.
inline constexpr char kNewerRunTookOver[] = "a newer run took over the folder";

inline std::string cannotWriteLog(const std::string& path, const std::string& why) {
    return "Cannot write the log \"" + path + "\". " + why;
}
inline std::string cannotRenameLog(const std::string& path, const std::string& oldPath,
                                   const std::string& why) {
    return "Cannot rename the log \"" + path + "\" to \"" + oldPath +
           "\" (the line stays in it). " + why;
}
// The reason a line would take the log past its hard limit.
inline std::string logHasReached(unsigned long long bytes) {
    return "It has reached " + std::to_string(bytes) + " bytes";
}

// Window

inline std::string cannotLoadWindow(const std::string& why) {
    return "Cannot load the window: " + why;
}
inline constexpr char kNoDisplay[] = "no display to show the window on";
inline std::string cannotCreateWindow(const std::string& why) {
    return "cannot create the window (" + why + ")";
}
inline std::string cannotRegisterWindowClass(const std::string& why) {
    return cannotCreateWindow("its class: " + why);
}
inline std::string cannotCreateControl(const std::string& why) {
    return cannotCreateWindow("a control: " + why);
}
inline std::string goesOnWithoutWindow(const std::string& failure) {
    return failure + ": the run goes on without it";
}

}  // namespace message
