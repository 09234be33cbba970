#pragma once
// The parser's memory, counted against a budget: a reply of a few megabytes can describe a tree
// many times its size, and a run must end with its outcome rather than exhaust the machine.
#include <cstddef>

// Routes every allocation of the XML parser through the budget; to be called before the parser
// is first used. A request that would take the parser past `bytes` held at once is refused, as
// an exhausted heap would refuse it.
void limitXmlMemory(std::size_t bytes);
// How many requests have been refused so far, by the budget or by the system.
std::size_t xmlMemoryRefusals();
