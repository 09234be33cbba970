#pragma once
// The start-up inputs of a run, read into the window's run state: the merchant number from
// MCH_NO.TXT, the server from FormSaveCard.ini, the three arguments, and the sum "0".
#include <string>

#include "shell/CommandLine.h"
#include "shell/RunWindow.h"

// The merchant number: the first line of MCH_NO.TXT trimmed, "NONE" when that is empty, the
// empty text when the file is missing. Fails with "Cannot open file "%s". %s".
std::string readMerchantNo(const std::string& path);

// Fills the run state in the order the window's creation does. An unreadable MCH_NO.TXT leaves
// the merchant number empty and fails after the rest is filled.
void readStartupInputs(RunWindow& window, const Arguments& arguments);
