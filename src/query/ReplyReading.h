#pragma once
// Reading the reply file: the item test, then one list row per top-up record and their sum in
// the window's Total. A failure leaves the rows and the sum as far as they got.
#include "shell/RunWindow.h"

enum class ReadingEnd { RecordsWalked, NoRecords };

ReadingEnd readReply(RunWindow& window, char decimalSymbol);

// Adds an amount at extended precision and stores the sum back as a double. Fails when the sum
// leaves the range of a double.
double addAmount(double total, long double amount);
