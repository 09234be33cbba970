// The program: one window, one query for one card, exit code 0 whatever the outcome; the calling
// program learns the outcome from the result files and END.TXT.
#include <QApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "FrmCorvane.h"
#include "shell/Files.h"

namespace {

// A machine without a screen still runs the window, off screen, so the calling program gets its
// files; the first platform that starts serves.
void chooseDisplayPlatform() {
    if (std::getenv("QT_QPA_PLATFORM") != nullptr) return;
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    ::setenv("QT_QPA_PLATFORM", wayland ? "wayland;xcb;offscreen" : "xcb;offscreen", 1);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> given(argv + 1, argv + argc);
    chooseDisplayPlatform();
    // The toolkit sees no argument, so none of the card's can be taken for one of its options.
    int toolkitArgc = 1;
    QApplication application(toolkitArgc, argv);
    TFormCorvane FormCorvane(applicationFolder(), argumentsFrom(given));
    FormCorvane.show();
    QApplication::exec();
    // Every file is written and closed by now, END.TXT last. Taking apart the parsed reply and
    // the list, which can be large, would only delay the end the calling program waits for.
    std::_Exit(0);
}
