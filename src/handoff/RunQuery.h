#pragma once
// One query from the request URL to final result files, and the query button's frame around it.
#include <string>

#include "shell/RunWindow.h"

// Writes url.txt, then fetches, reads and hands over the outcome. Every failure from the transfer
// on ends in the result files; only a failure to write url.txt, or one of the failure step's
// own writes, leaves it.
void RunQuery(RunWindow& window, const std::string& url);

// The query button: one query with the fields as they stand, then the window's close. A close
// the query asked for waits until the query has ended, also when a failure leaves it.
void runQueryThenClose(RunWindow& window);
