#include "platform/XmlEncodings.h"

// On POSIX systems the parser reaches every encoding through iconv.
void registerXmlEncodings() {}
