#include "MainView.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "CNumberComProp.h"
#include "ComGrid.h"
#include "DialogUnits.h"
#include "FrameLink.h"
#include "MessageSeam.h"
#include "PropertyGridCtrls.h"
#include "SearchPanel.h"
#include "ValueText.h"
#include "text/OpsMsg.h"

namespace {
// The widest name and value a property grid has to show, in pixels of text.
struct GridTexts {
    int name = 0;
    int value = 0;
};

int Width(const QFontMetrics& fm, const std::string& text) {
    return fm.horizontalAdvance(ToQ(text));
}

// Every item of every layout: the grid is laid out once, for whichever type it shows later.
GridTexts ModuleGridTexts(const QFont& font) {
    QFont bold = font;
    bold.setBold(true);  // a modified value is shown in bold
    const QFontMetrics fm(font), fmBold(bold);
    GridTexts t;
    for (int type : {0, 10, 20}) {
        for (const GridGroupSpec& group : *GridLayoutFor(type)) {
            for (const GridItemSpec& item : group.items) {
                t.name = std::max(t.name, Width(fm, item.name));
                for (const std::string& o : item.options)
                    t.value = std::max(t.value, Width(fmBold, std::string(ShownValue(o))));
                if (item.kind == GridItemKind::Number)
                    t.value = std::max(t.value, Width(fmBold, item.format.find('f') != std::string::npos
                                                                  ? "25.5"
                                                                  : std::to_string(item.maxValue)));
            }
        }
    }
    return t;
}

GridTexts ComGridTexts(const QFont& font) {
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics fm(font), fmBold(bold);
    GridTexts t;
    for (const QString& name : ComGrid::ItemNames()) t.name = std::max(t.name, fm.horizontalAdvance(name));
    for (const auto* options :
         {&opt::kSpeeds, &opt::kParities, &opt::kStopBits, &opt::kProtocols, &opt::kOnOff})
        for (const std::string& o : *options)
            t.value = std::max(t.value, Width(fmBold, std::string(ShownValue(o))));
    t.value = std::max(
        {t.value, fmBold.horizontalAdvance(CNumberComProp::NoPortsText()), Width(fmBold, "/dev/ttyUSB0")});
    return t;
}

// What a grid needs around its texts: cell margins, the drop-down button of a list item's
// editor, the indentation of items inside groups, the frame and a vertical scroll bar.
int GridChrome(const QWidget* w, int indentation) {
    const QStyle* st = w->style();
    const int cellMargin = 2 * (st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1);
    const int scrollBar = st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
    const int frame = 2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
    return indentation + 2 * cellMargin + scrollBar + frame + scrollBar;
}
}  // namespace

CMainView::CMainView(QWidget* parent)
    : QWidget(parent),
      line_(std::make_unique<ModuleLine>()),
      operator_([this](const QString& text) { setStatusText(text); }),
      typeDialog_(this) {
    setObjectName(QStringLiteral("dlg101"));
#ifdef Q_OS_WIN
    setFont(QFont(QStringLiteral("Segoe UI"), 9));
#endif
    createControls();
    lineWatch_ = new QTimer(this);
    connect(lineWatch_, &QTimer::timeout, this, &CMainView::watchLine);
    if (!line_->hasExchanges()) ShowMessage(ToQ(Text(OpsMsg::NoExchanges)));
}

CMainView::~CMainView() {
    // The scan's worker uses the line and posts to the panel: both must still be whole when it ends.
    delete searchPanel_;
}

namespace {
// The layout's frame lines run through the middle of their titles, as the check boxes just
// below the titles expect; a style that draws the title above its frame would put the line
// through them. These frames draw the title on the line whatever the style.
void PlaceGroupFrame(QGroupBox* box, const QRect& r) {
    box->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.5em; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px;"
        " padding: 0 2px; }"));
    box->setGeometry(r);
}
}  // namespace

void CMainView::createControls() {
    // The form is laid out in dialog units of its font; where the longest item name and
    // value of a grid would not fit its width with the system's font, every horizontal
    // size grows by the same factor, so nothing is cut and the layout keeps its proportions.
    const DialogUnits base(font());
    const int chrome = GridChrome(this, QTreeWidget().indentation());
    const GridTexts module = ModuleGridTexts(font());
    const GridTexts com = ComGridTexts(font());
    moduleTexts_ = {module.name, module.value};
    comTexts_ = {com.name, com.value};
    const double moduleNeed = module.name + module.value + chrome;
    const double comNeed = com.name + com.value + GridChrome(this, 0);
    const DialogUnits du = base.widened(std::max(moduleNeed / base.x(317), comNeed / base.x(140)));
    setFixedSize(du.x(483), du.y(223));

    // Group boxes first, so the controls they frame lie above them.
    auto* moduleFrame = new QGroupBox(tr("Параметры модуля"), this);
    PlaceGroupFrame(moduleFrame, du.rect(3, 25, 325, 195));
    auto* comFrame = new QGroupBox(tr("Параметры COM порта"), this);
    PlaceGroupFrame(comFrame, du.rect(332, 25, 148, 113));

    factoryModuleBox_ = new QCheckBox(tr("Заводские параметры модуля"), this);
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
    connect(searchPanel_, &SearchPanel::moduleFound, this, &CMainView::onSearchFoundModule);
    connect(searchPanel_, &SearchPanel::statusText, this, &CMainView::setStatusText);
    connect(comGrid_, &ComGrid::statusText, this, &CMainView::setStatusText);
    connect(searchPanel_, &SearchPanel::scanStateChanged, this, [this] {
        if (frame_) frame_->updateCommands();
    });
}

double CMainView::NameShare(const QTreeWidget* grid, std::pair<int, int> texts, double preferred) {
    const QStyle* st = grid->style();
    const int cellMargin = 2 * (st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    const int scrollBar = st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    // The viewport as it is with the vertical scroll bar shown (a long layout shows it).
    const int view = grid->width() - 2 * grid->frameWidth() - scrollBar;
    if (view <= 0) return preferred;
    const int name = texts.first + cellMargin + grid->indentation();
    const int value = texts.second + cellMargin + scrollBar;
    const double least = static_cast<double>(name) / view;
    const double most = 1.0 - static_cast<double>(value) / view;
    return std::clamp(preferred, std::min(least, most), std::max(least, most));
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
    infoList_->setHeaderLabels({tr("Наименование модуля"), tr("Состояние"), tr("Версия ПО")});
    const int widths[3] = {static_cast<int>(w * 0.7), static_cast<int>(w * 0.15), static_cast<int>(w * 0.15)};
    infoList_->header()->setStretchLastSection(false);
    for (int c = 0; c < 3; ++c) {
        infoList_->header()->resizeSection(c, widths[c]);
        infoList_->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    }
    auto* row = new QTreeWidgetItem(infoList_);
    for (int c = 0; c < 3; ++c) row->setTextAlignment(c, Qt::AlignCenter);
    row->setText(0, tr("Модуль не определен"));
    row->setText(1, tr("Нет соединения"));

    comGrid_->build(record_);
    comGrid_->grid()->setNameColumnShare(NameShare(comGrid_->grid(), comTexts_, 0.65));

    moduleGrid_->setNameColumnShare(NameShare(moduleGrid_, moduleTexts_, 0.83));
    moduleGrid_->setHeaderCaptions(tr("Параметры модуля"), tr("Значение"));
    moduleGrid_->setMarkModified(true);

    factoryModuleBox_->setEnabled(false);

    // A scan must not outlive the window that shows it; unsaved work is asked about first.
    if (window() != this) window()->installEventFilter(this);
}

bool CMainView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Close) {
        // Exit and the window's close box both end here: modified values are asked about
        // first, and a cancelled question keeps the window and whatever runs in it.
        if (!querySaveModified()) {
            event->ignore();
            return true;
        }
        searchPanel_->abandon();
    }
    return QWidget::eventFilter(watched, event);
}

void CMainView::onSearchTookLine() {
    emptyModuleGrid();
    setParamsOpen(false);
    setConnected(false);
    // While the scan runs no module is known, and none is connected.
    setInfoText(0, tr("Модуль не определен"));
    setInfoText(1, tr("Нет соединения"));
    setInfoText(2, QString());
}

void CMainView::onSearchFoundModule(int address, int speed) {
    // What the scan knows of the module: where it answers. Connect identifies it.
    setInfoText(0, tr("Найден модуль: адрес %1, %2 бит/с").arg(address).arg(speed));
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
    connected_ = connected;
    // A lost line is noticed within this time while the window is idle.
    if (connected)
        lineWatch_->start(250);
    else
        lineWatch_->stop();
    if (frame_) frame_->setConnected(connected);
}

void CMainView::setParamsOpen(bool open) {
    if (frame_) frame_->setParamsOpen(open);
}
