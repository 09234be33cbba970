#pragma once
// The reports of failures that leave a handler: the PIN masked in them, their text and line on
// standard error, and the application's title they carry.
#include <exception>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "text/Failure.h"

// Reports hide the PIN whatever a server echoes of it (a status line, an error page, a parser's
// quote of the reply): a PIN of kPinMaskedEverywhere bytes or more is masked wherever its text
// stands; a shorter one only where it stands alone, with no ASCII letter or digit next to it, so
// that a one-digit PIN does not blank out every digit of a reason.
// The quotes of the text are cut to their limits only after that, so no cut leaves the start
// of a PIN; at the end of a quote the system cut already, the start of a PIN of
// kPinMaskedEverywhere bytes or more (two bytes of it or more) is masked too.
inline constexpr size_t kPinMaskedEverywhere = 4;
inline constexpr std::string_view kPinMask = "***";
std::string withPinMasked(std::string_view text, std::string_view pin, const Quotes& quotes = {});

// The standard error report's text: the message, with a full stop added when its last character
// comes after "." in the character code.
std::string errorReportText(std::string_view message);

// A failure's reason as standard error adds it to the message: " (reason)", or nothing where
// the failure has none or its message already ends with it.
std::string reasonInBrackets(const std::exception& failure);

// The text with every byte or character that could act on a console or end a line for a reader
// as "%" and two upper-case hexadecimal digits a byte, and the bytes of `alsoEncoded` so too: C0
// controls and DEL; C1 controls and the line and paragraph separators U+2028 and U+2029 in their
// UTF-8 forms, whatever the code page (the parser's texts are UTF-8 on every system); a byte of
// 0x80 to 0x9F that is no part of a UTF-8 sequence where the code page is UTF-8; under another
// code page, a byte that stands alone for a C1 control there (all of 0x80 to 0x9F in ISO 8859-1,
// none of Windows-1252's letters such as "..." at 0x85), or for no character in C1's range. A
// double-byte character of the code page stays whole whatever its bytes are.
std::string percentEncodeControlCharacters(std::string_view text, std::string_view alsoEncoded = {},
                                           const CodePage& codePage = CodePage::system());

// One line of printable text for a report: line breaks become spaces, every other control
// encoded as above.
std::string printableLine(std::string_view text);

// A report as one line of printable text on standard error: the title, ": " and the message, its
// own line breaks turned into spaces and other control bytes escaped, so whoever logs standard
// error gets one line a report and no byte that acts on a console. A failed write is dropped.
void reportOnStandardError(std::string_view title, std::string_view message);

// The application's title: the program file's name (without its folder) up to its first full
// stop, every letter after the first in lower case; a double-byte character stays whole.
std::string applicationTitle(std::string_view programName,
                             const CodePage& codePage = CodePage::system());
