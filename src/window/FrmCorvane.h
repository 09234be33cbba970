#pragma once
// The main window: a view of one run. It lays out the controls, shows the run state and the
// report list, and hands its events (the first show, the button, a close, a person's edits) to
// the run, which owns every rule.
#include <QWidget>

#include "run/CorvaneRun.h"
#include "run/RunView.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QTreeView;
class ReportListModel;

class TFormCorvane : public QWidget, public RunView {
    Q_OBJECT
  public:
    // Builds the window from its layout over the run state as it stands; the run makes it.
    explicit TFormCorvane(CorvaneRun& run);
    ~TFormCorvane() override;

    void showState() override;
    void setScreenCursor(ScreenCursor cursor) override;
    bool personPresent() override;
    void showErrorBox(const std::string& title, const std::string& text) override;
    void endMessageLoop(int exitCode) override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildLayout();
    QLineEdit* edit(Field field) const;
    QLineEdit* editField(QWidget* parent, Field field, const char* name, QRect geometry);

    CorvaneRun& run_;
    QFrame* Panel5;
    QLabel* Labelamt;
    QLabel* Label7;
    QLabel* Label8;
    QLineEdit* Edhost;
    QLineEdit* EdPort;
    QLineEdit* Ed_pin;
    QPlainTextEdit* Memo1;
    QTreeView* lvView;
    QFrame* Panel1;
    QToolButton* SpeedButton1;
    QLineEdit* Ed_Sum;
    QLineEdit* ED_CARD;
    QLineEdit* Ed_Lastid;
    ReportListModel* lvModel;
};
