#include "MainView.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "ComGrid.h"
#include "DialogUnits.h"
#include "FrameLink.h"
#include "MessageSeam.h"
#include "PropertyGridCtrls.h"
#include "SearchPanel.h"

CMainView::CMainView(QWidget* parent)
    : QWidget(parent),
      line_(std::make_unique<ModuleLine>()),
      operator_([this](const QString& text) { setStatusText(text); }),
      typeDialog_(this) {
    setObjectName(QStringLiteral("dlg101"));
    QFont f(QStringLiteral("Segoe UI"), 9);
    setFont(f);
    createControls();
    if (!line_->hasExchanges())
        ShowMessage(QStringLiteral("Не удалось инициировать память для данных приложения"));
}

CMainView::~CMainView() {
    // The scan's worker uses the line and posts to the panel: both must still be whole when it ends.
    delete searchPanel_;
}

void CMainView::createControls() {
    const DialogUnits du(font());
    setFixedSize(du.x(483), du.y(223));

    // Group boxes first, so the controls they frame lie above them.
    auto* moduleFrame = new QGroupBox(QStringLiteral("Параметры модуля"), this);
    moduleFrame->setGeometry(du.rect(3, 25, 325, 195));
    auto* comFrame = new QGroupBox(QStringLiteral("Параметры COM порта"), this);
    comFrame->setGeometry(du.rect(332, 25, 148, 113));

    factoryModuleBox_ = new QCheckBox(QStringLiteral("Заводские параметры модуля"), this);
    factoryModuleBox_->setObjectName(QStringLiteral("ctl1036"));
    factoryModuleBox_->setGeometry(du.rect(8, 32, 142, 10));

    moduleGrid_ = new CPropertyGridCtrlOption(this);
    moduleGrid_->setObjectName(QStringLiteral("ctl312"));
    moduleGrid_->setGeometry(du.rect(7, 43, 317, 173));

    comGrid_ = new ComGrid(this, du);
    searchPanel_ = new SearchPanel(this, du, *line_, record_, operator_, *comGrid_);

    infoList_ = new QTreeWidget(this);
    infoList_->setObjectName(QStringLiteral("ctl1005"));
    infoList_->setGeometry(du.rect(3, 1, 477, 20));
    infoList_->setRootIsDecorated(false);
    infoList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infoList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infoList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    infoList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    infoList_->setAllColumnsShowFocus(true);

    const SearchPanel& search = *searchPanel_;
    QWidget* order[] = {factoryModuleBox_,  moduleGrid_,           comGrid_->factoryBox(),
                        comGrid_->grid(),   search.modeBox(),      search.progressLine(),
                        infoList_,          search.searchButton(), search.cancelButton(),
                        search.statusLine()};
    for (QWidget* w : order) w->setFocusPolicy(Qt::StrongFocus);
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(factoryModuleBox_, &QCheckBox::clicked, this, &CMainView::onFactoryModuleClicked);
    connect(moduleGrid_, &CPropertyGrid::propertyChanged, this, &CMainView::onModulePropertyChanged);
    connect(searchPanel_, &SearchPanel::lineTaken, this, &CMainView::onSearchTookLine);
    connect(searchPanel_, &SearchPanel::statusText, this, &CMainView::setStatusText);
    connect(comGrid_, &ComGrid::statusText, this, &CMainView::setStatusText);
    connect(searchPanel_, &SearchPanel::scanStateChanged, this, [this] {
        if (frame_) frame_->updateCommands();
    });
}

void CMainView::onInitialUpdate() {
    if (initialised_) return;
    initialised_ = true;

    // Information list: three centred columns sharing the width 70/15/15.
    // The viewport is laid out only when shown; the list has no scroll bars, so its
    // client width is the frame's inside.
    infoList_->ensurePolished();
    const int w = infoList_->width() - 2 * infoList_->frameWidth();
    infoList_->setColumnCount(3);
    infoList_->setHeaderLabels(
        {QStringLiteral("Наименование модуля"), QStringLiteral("Состояние"), QStringLiteral("Версия ПО")});
    const int widths[3] = {static_cast<int>(w * 0.7), static_cast<int>(w * 0.15), static_cast<int>(w * 0.15)};
    infoList_->header()->setStretchLastSection(false);
    for (int c = 0; c < 3; ++c) {
        infoList_->header()->resizeSection(c, widths[c]);
        infoList_->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    }
    auto* row = new QTreeWidgetItem(infoList_);
    for (int c = 0; c < 3; ++c) row->setTextAlignment(c, Qt::AlignCenter);
    row->setText(0, QStringLiteral("Модуль не определен"));
    row->setText(1, QStringLiteral("Нет соединения"));

    comGrid_->build(record_);

    moduleGrid_->setNameColumnShare(0.83);
    moduleGrid_->setHeaderCaptions(QStringLiteral("Параметры модуля"), QStringLiteral("Значение"));
    moduleGrid_->setMarkModified(true);

    factoryModuleBox_->setEnabled(false);

    // A scan must not outlive the window that shows it.
    if (window() != this) window()->installEventFilter(this);
}

bool CMainView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Close) searchPanel_->abandon();
    return QWidget::eventFilter(watched, event);
}

void CMainView::onSearchTookLine() {
    emptyModuleGrid();
    setParamsOpen(false);
    setConnected(false);
}

// --- Information list and the frame

void CMainView::setInfoText(int column, const QString& text) {
    if (QTreeWidgetItem* row = infoList_->topLevelItem(0)) row->setText(column, text);
}

QString CMainView::infoText(int column) const {
    const QTreeWidgetItem* row = infoList_->topLevelItem(0);
    return row ? row->text(column) : QString();
}

void CMainView::setStatusText(const QString& text) {
    if (frame_) frame_->setStatusText(text);
}

void CMainView::setConnected(bool connected) {
    if (frame_) frame_->setConnected(connected);
}

void CMainView::setParamsOpen(bool open) {
    if (frame_) frame_->setParamsOpen(open);
}
