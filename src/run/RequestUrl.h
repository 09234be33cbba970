#pragma once
// The request URL, built from the run state as it stands, with the given PIN text.
#include <string>
#include <string_view>

#include "run/RunState.h"

// "http://host:port/crm/addcash.jsp?card_id=..&&last_id=..&&pin_code=<pin>&&mch_no=..", every
// value exactly as it stands: nothing trimmed, checked, escaped or dropped; "https://" when the
// run reaches its server over TLS.
std::string BuildRequestUrl(const RunState& state, std::string_view pin);
