#pragma once
// Reading the reply file: the item test, then one list row per top-up record and their sum in
// the total. A failure leaves the rows and the sum as far as they got.
#include <string>

#include "query/ReportList.h"
#include "query/XmlDocument.h"

enum class ReadingEnd { RecordsWalked, NoRecords };

// Clears the list, loads the file into the document, sets the total to zero, then walks the
// records into the list and the total, unless the document holds no "item" at all.
ReadingEnd readReply(const std::string& path, XmlDocument& document, ReportList& list,
                     double& total, char decimalSymbol);

// Adds an amount at extended precision and stores the sum back as a double. Fails when the sum
// leaves the range of a double.
double addAmount(double total, long double amount);
