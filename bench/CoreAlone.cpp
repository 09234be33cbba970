// The least a run must do, as a reference: the start-up inputs, one query into the result files
// and END.TXT, with no window and no toolkit at all.
#include <cstdlib>
#include <string>
#include <vector>

// TLS as each program reaches it: Windows' TLS libraries, or the module beside the program.
#ifdef _WIN32
#include "query/SystemTlsWin32.h"
#else
#include "query/TlsModule.h"
#endif

#include "files/Files.h"
#include "query/SocketConnection.h"
#include "run/CorvaneRun.h"

namespace {

#ifdef _WIN32
constexpr TlsLayer kTlsLayer = &systemTlsLayer;
#else
constexpr TlsLayer kTlsLayer = &tlsModuleLayer;
#endif

class NoView : public RunView {
  public:
    void showState() override {}
    void setScreenCursor(ScreenCursor) override {}
    bool personPresent() override { return false; }
    bool showErrorBox(const std::string&, const std::string&) override { return false; }
    void endMessageLoop() override {}
};

}  // namespace

int main(int argc, char** argv) {
    NoView view;
    CorvaneRun run(extractFilePath(applicationPath(argv[0])), "Corvane",
                   [&view](CorvaneRun&) -> RunView& { return view; },
                   {socketConnector(kTransferLimits, kTlsLayer), kReadingTimeLimit});
    run.FormCreate(argumentsFrom(std::vector<std::string>(argv + 1, argv + argc)));
    run.FormShow();
    std::_Exit(run.exitCode().value_or(1));
}
