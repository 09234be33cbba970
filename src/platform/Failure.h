#pragma once
// Failures carry the system's own message texts; whoever catches one either shows what() as it
// stands or reports the outcome through the result files. TransferFailure and XmlFailure only
// tell where a failure came from; every catcher in the query treats all failures alike.
#include <stdexcept>
#include <string>

class Failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TransferFailure : public Failure {
  public:
    using Failure::Failure;
};

class XmlFailure : public Failure {
  public:
    using Failure::Failure;
};
