// The floor for the whole run: a bare Qt program that creates one window with a five-column
// report list and a few edit fields, shows it and quits at the event loop's first turn.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* list = new QTreeWidget(&window);
    list->setHeaderLabels({"1", "2", "3", "4", "5"});
    layout->addWidget(list);
    for (int i = 0; i < 6; ++i) layout->addWidget(new QLineEdit("field", &window));
    window.resize(429, 290);
    window.show();
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
    return QApplication::exec();
}
