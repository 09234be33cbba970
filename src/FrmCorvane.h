#pragma once
// The main window: the run state in its edit fields, the report list, the total, and the handlers
// that run one query when the window is first shown and end the run when it closes.
#include <QWidget>

#include "shell/CommandLine.h"
#include "shell/RunWindow.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QTreeView;
class ReportListModel;

class TFormCorvane : public QWidget, public RunWindow {
    Q_OBJECT
  public:
    // Builds the window from its layout, then runs FormCreate with the arguments.
    TFormCorvane(const std::string& folder, const Arguments& arguments);
    ~TFormCorvane() override;

    std::string text(Field field) const override;
    void setText(Field field, const std::string& text) override;
    void setLabelamt(const std::string& caption) override;
    void setScreenCursor(ScreenCursor cursor) override;
    void closeWindow() override;

    void FormCreate(const Arguments& arguments);
    void FormShow();
    void SpeedButton1Click();
    void FormClose();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildLayout();
    QLineEdit* edit(Field field) const;
    // The toolkit's standard error report: a modal box, and a line on standard error.
    void reportFailure(const std::string& message);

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
