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

// A report as one line of printable text on standard error: the title, ": " and the message, its
// own line breaks turned into spaces and other control bytes escaped, so whoever logs standard
// error gets one line a report and no byte that acts on a console. A failed write is dropped.
void reportOnStandardError(std::string_view title, std::string_view message);

// The application's title: the program file's name (without its folder) up to its first full
// stop, every letter after the first in lower case; a double-byte character stays whole.
std::string applicationTitle(std::string_view programName,
                             const CodePage& codePage = CodePage::system());
