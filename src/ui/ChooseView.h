// The module type dialog of New: six types in a list, "OK" takes the selected row.
#pragma once

#include <QDialog>

class QTreeWidget;
class QPushButton;

class CChooseView : public QDialog {
    Q_OBJECT
  public:
    explicit CChooseView(QWidget* parent = nullptr);

    // Shows the rows anew with none selected and runs the dialog.
    int exec() override;

    // The type code of the last choice made with "OK" (0 before any).
    int chosenType() const { return chosenType_; }

    QTreeWidget* list() const { return list_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Row order of the list and the code each row yields.
    static constexpr int kRowTypes[] = {0, 10, 20, 1, 11, 21};

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void fillRows();
    void onOk();
    QTreeWidget* list_;
    QPushButton* ok_;
    QPushButton* cancel_;
    int chosenType_ = 0;
};
