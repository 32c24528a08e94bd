// The I/O checkout beside the test dialog: the timeline of what the poll recorded, drawn with
// QPainter (one row per channel, ON spans as bars, counter increments as ticks, the person's
// switches as triangles, unread cycles grey, a chattering input's name red with its count),
// zoomed by the mouse wheel and scrolled by dragging; and the checklist with its progress, the
// outputs' confirmations and the notes; and the report saved as PDF (A4) with its CSV, and the
// timeline as PNG.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include "ops/Checkout.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class CTimelineView : public QWidget {
    Q_OBJECT
  public:
    explicit CTimelineView(const CheckoutRecording& recording, QWidget* parent = nullptr);

    // The cycles shown: the first one and how many cycles a pixel holds. Until the person zooms
    // or scrolls, the whole recording is shown.
    double firstCycle() const { return first_; }
    double cyclesPerPixel() const { return perPixel_; }
    bool following() const { return following_; }
    void showAll();
    // Zooms by `factor` (> 1: closer) about the pixel `x` of the plot.
    void zoom(double factor, int x);
    void scrollByPixels(int dx);
    int labelWidth() const { return labelWidth_; }
    int rowHeight() const;
    QSize sizeHint() const override;

    // Called after the recording has grown.
    void recordingChanged();

    // Draws the timeline as the view shows it, `size` pixels.
    void render(QPainter& p, const QSize& size) const;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    int plotWidth() const;
    void clamp();

    const CheckoutRecording& r_;
    double first_ = 1;
    double perPixel_ = 1;
    bool following_ = true;
    int labelWidth_ = 0;
    bool dragging_ = false;
    int dragX_ = 0;
};

class CCheckoutDialog : public QDialog {
    Q_OBJECT
  public:
    CCheckoutDialog(CheckoutRecording& recording, CheckoutHeader header, QWidget* parent = nullptr);

    CTimelineView* timeline() const { return timeline_; }
    QTableWidget* checklist() const { return table_; }
    QLabel* progressLabel() const { return progress_; }
    QLineEdit* engineerEdit() const { return engineer_; }
    QPushButton* saveReportButton() const { return saveReport_; }
    QPushButton* savePngButton() const { return savePng_; }

    // After every cycle the test dialog records.
    void refresh();

    // The report: PDF at `pdfPath`, the recording's CSV at `csvPath`. False with the reason.
    bool saveReport(const QString& pdfPath, const QString& csvPath, QString& error);
    bool savePdf(const QString& path, QString& error);
    bool saveCsv(const QString& path, QString& error);
    bool savePng(const QString& path, QString& error);
    CheckoutHeader header() const;

  private:
    void fillChecklist();
    void onItemChanged(int row, int column);
    void onSaveReport();
    void onSavePng();

    CheckoutRecording& r_;
    CheckoutHeader header_;
    CTimelineView* timeline_;
    QTableWidget* table_;
    QLabel* progress_;
    QLineEdit* engineer_;
    QPushButton* saveReport_;
    QPushButton* savePng_;
    bool filling_ = false;
};

// The checklist's columns.
enum CheckoutColumn {
    kColChannel,
    kColSeenOn,
    kColSeenOff,
    kColSwitched,
    kColConfirmed,
    kColCounter,
    kColResult,
    kColNote,
    kColCount
};
