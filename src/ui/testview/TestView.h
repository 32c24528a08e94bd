// The test dialog: a connected module's inputs with their pulse counters and its outputs,
// polled once a second on a worker thread; counters are reset and outputs switched with
// the buttons in the lists.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

#include "CListCtrlBtn.h"
#include "CheckoutView.h"
#include "ops/Checkout.h"
#include "ops/ModuleLine.h"
#include "ops/TestPoll.h"

class QLabel;
class QPushButton;
class QTimer;
struct Dlu;

// The status text of the Testing command; it stays after the dialog closes. A source text of
// the "CTestView" context, shown through CTestView::tr().
inline constexpr const char* kTestingStatusText =
    QT_TRANSLATE_NOOP("CTestView", "Выполняется тестирование модуля");

class CTestView : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kTimerId = 325;
    static constexpr int kTimerPeriodMs = 1000;

    // For one run: the line of the current connection and the record's module type. The
    // line must outlive the dialog; nothing else may use it while the dialog is open.
    CTestView(ModuleLine& line, int moduleType, QWidget* parent = nullptr);
    ~CTestView() override;

    // Closing stops the timer and waits for a running poll cycle.
    void done(int result) override;

    CListCtrlBtn* inputsList() const { return inputs_; }
    CListCtrlBtn* outputsList() const { return outputs_; }
    QTimer* pollTimer() const { return timer_; }
    TestPoll& poll() { return poll_; }
    int moduleType() const { return poll_.type(); }
    int inputCount() const { return inputCount_; }
    int outputCount() const { return outputCount_; }
    int inputHotRow() const { return inputHotRow_; }
    int outputHotRow() const { return outputHotRow_; }

    // The I/O checkout: every cycle shown is recorded (the cycle where the person switched an
    // output marked), and the button beside the caption opens the timeline and checklist.
    const CheckoutRecording& recording() const { return recording_; }
    // What the report says of the module (name, firmware, link, parameters), from the main view.
    void setCheckoutHeader(CheckoutHeader header) { header_ = std::move(header); }
    QPushButton* checkoutButton() const { return checkoutButton_; }
    // Opens (or raises) the checkout window; it lives as long as this dialog.
    CCheckoutDialog* openCheckout();
    CCheckoutDialog* checkoutDialog() const { return checkout_; }

  signals:
    // The port's device went away under a poll cycle; polling has stopped for good. The text
    // names the port, for the person to be told.
    void portLost(const QString& text);
    // A cycle lost its replies while other programs hold the port (the line's SharedNote, looked
    // up at the first lost cycle of the dialog): the likely cause, for the status bar.
    void repliesLostOnSharedPort(const QString& note);

  protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void fitRows(const Dlu& du);
    void fillInputs();
    void fillOutputs();
    void onTick();
    void onButton(int mode, int row);
    void showSample(const TestSample& s);
    void setCell(CListCtrlBtn* list, int row, int column, const QString& text);

    const ModuleLine& line_;
    TestPoll poll_;
    CListCtrlBtn* inputs_;
    CListCtrlBtn* outputs_;
    QTimer* timer_;
    QLabel* outLabel_ = nullptr;
    int inputCount_ = 0;
    int outputCount_ = 0;
    int inputHotRow_ = 0;
    int outputHotRow_ = 0;
    bool started_ = false;
    bool lost_ = false;
    bool sharedTold_ = false;
    CheckoutRecording recording_;
    CheckoutHeader header_;
    QElapsedTimer clock_;
    QPushButton* checkoutButton_ = nullptr;
    QPointer<CCheckoutDialog> checkout_;
};
