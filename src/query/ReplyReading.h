#pragma once
// Reading the reply file: the item test, then one list row per top-up record and their sum in
// the total. A failure leaves the rows and the sum as far as they got.
#include <chrono>
#include <string>

#include "query/ReportList.h"
#include "query/XmlDocument.h"

enum class ReadingEnd { RecordsWalked, NoRecords };

// Clears the list, loads the file into the document, sets the total to zero, then walks the
// records into the list and the total, unless the document holds no "item" at all. A reading not
// done within the time limit fails with message::tookLongerThan for kReading, checked as the parser
// reads the file, between the steps and at each record.
ReadingEnd readReply(const std::string& path, XmlDocument& document, ReportList& list,
                     double& total, char decimalSymbol, std::chrono::seconds timeLimit);

// Adds an amount at extended precision and stores the sum back as a double. Fails when the sum
// leaves the range of a double.
double addAmount(double total, long double amount);
