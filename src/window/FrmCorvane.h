#pragma once
// The main window: a view of one run. It lays out the controls, shows the run state and the
// report list, and hands its events (the first show, the button, a close, a person's edits) to
// the run, which owns every rule.
#include <QWidget>
#include <array>

#include "run/CorvaneRun.h"
#include "run/RunView.h"
#include "window/WindowLayout.h"

class QLabel;
class QLineEdit;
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
    bool showErrorBox(const std::string& title, const std::string& text) override;
    void endMessageLoop() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildLayout();
    QWidget* create(const layout::Control& control, QWidget* parent);
    QLineEdit* editField(QWidget* parent, Field field);
    QTreeView* reportList(QWidget* parent);
    void showLabelamt();

    CorvaneRun& run_;
    QLabel* Labelamt = nullptr;
    QTreeView* lv = nullptr;
    ReportListModel* lvModel = nullptr;
    std::array<QLineEdit*, std::size(kFields)> edits_{};
};
