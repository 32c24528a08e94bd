#include "MainView.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "CNumberComProp.h"
#include "CommandIds.h"
#include "DialogUnits.h"
#include "FrameLink.h"
#include "MessageSeam.h"
#include "PropertyGridCtrls.h"
#include "ValueText.h"

namespace {
constexpr int kComPort = 0, kComSpeed = 1, kComDataBits = 2, kComParity = 3, kComStopBits = 4,
              kComAddress = 5, kComProtocol = 6, kComChecksum = 7;

QLineEdit* ReadOnlyLine(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFrame(false);
    // Read-only lines look like the form, not like an input field.
    QPalette palette = e->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    e->setPalette(palette);
    return e;
}
}  // namespace

CMainView::CMainView(QWidget* parent)
    : QWidget(parent),
      line_(std::make_unique<ModuleLine>()),
      search_(std::make_unique<ModuleSearch>(*line_)),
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
    // The worker posts to this form: it must have ended while the form is still whole.
    search_.reset();
}

void CMainView::createControls() {
    const DialogUnits du(font());
    setFixedSize(du.x(483), du.y(223));

    // Group boxes first, so the controls they frame lie above them.
    auto* moduleFrame = new QGroupBox(QStringLiteral("Параметры модуля"), this);
    moduleFrame->setGeometry(du.rect(3, 25, 325, 195));
    auto* comFrame = new QGroupBox(QStringLiteral("Параметры COM порта"), this);
    comFrame->setGeometry(du.rect(332, 25, 148, 113));
    auto* searchFrame = new QGroupBox(QStringLiteral("Поиск модуля"), this);
    searchFrame->setGeometry(du.rect(332, 153, 148, 67));

    box1036_ = new QCheckBox(QStringLiteral("Заводские параметры модуля"), this);
    box1036_->setObjectName(QStringLiteral("ctl1036"));
    box1036_->setGeometry(du.rect(8, 32, 142, 10));

    moduleGrid_ = new CPropertyGridCtrlOption(this);
    moduleGrid_->setObjectName(QStringLiteral("ctl312"));
    moduleGrid_->setGeometry(du.rect(7, 43, 317, 173));

    box1037_ = new QCheckBox(QStringLiteral("Заводские настройки COM порта"), this);
    box1037_->setObjectName(QStringLiteral("ctl1037"));
    box1037_->setGeometry(du.rect(337, 33, 133, 10));

    comGrid_ = new CPropertyGridCtrlCom(this);
    comGrid_->setObjectName(QStringLiteral("ctl311"));
    comGrid_->setGeometry(du.rect(336, 45, 140, 87));

    box1041_ = new QCheckBox(QStringLiteral("Режим поиска модуля"), this);
    box1041_->setObjectName(QStringLiteral("ctl1041"));
    box1041_->setGeometry(du.rect(337, 143, 138, 10));

    edit1002_ = ReadOnlyLine(this);
    edit1002_->setObjectName(QStringLiteral("ctl1002"));
    edit1002_->setGeometry(du.rect(335, 192, 138, 12));

    infoList_ = new QTreeWidget(this);
    infoList_->setObjectName(QStringLiteral("ctl1005"));
    infoList_->setGeometry(du.rect(3, 1, 477, 20));
    infoList_->setRootIsDecorated(false);
    infoList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infoList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infoList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    infoList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    infoList_->setAllColumnsShowFocus(true);

    button1007_ = new QPushButton(QStringLiteral("Поиск"), this);
    button1007_->setObjectName(QStringLiteral("ctl1007"));
    button1007_->setGeometry(du.rect(339, 164, 50, 14));
    button1007_->setEnabled(false);

    button1008_ = new QPushButton(QStringLiteral("Отмена"), this);
    button1008_->setObjectName(QStringLiteral("ctl1008"));
    button1008_->setGeometry(du.rect(401, 164, 50, 14));
    button1008_->setEnabled(false);

    edit1001_ = ReadOnlyLine(this);
    edit1001_->setObjectName(QStringLiteral("ctl1001"));
    edit1001_->setGeometry(du.rect(335, 182, 138, 12));

    for (QWidget* w :
         std::initializer_list<QWidget*>{box1036_, moduleGrid_, box1037_, comGrid_, box1041_, edit1002_,
                                         infoList_, button1007_, button1008_, edit1001_})
        w->setFocusPolicy(Qt::StrongFocus);
    QWidget* order[] = {box1036_,  moduleGrid_, box1037_,    comGrid_,    box1041_,
                        edit1002_, infoList_,   button1007_, button1008_, edit1001_};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(box1036_, &QCheckBox::clicked, this, &CMainView::onFactoryModuleClicked);
    connect(box1037_, &QCheckBox::clicked, this, &CMainView::onFactoryComClicked);
    connect(box1041_, &QCheckBox::clicked, this, &CMainView::onSearchModeClicked);
    connect(button1007_, &QPushButton::clicked, this, &CMainView::onSearch);
    connect(button1008_, &QPushButton::clicked, this, &CMainView::onCancelSearch);
    connect(comGrid_, &CPropertyGrid::propertyChanged, this, &CMainView::onComPropertyChanged);
    connect(moduleGrid_, &CPropertyGrid::propertyChanged, this, &CMainView::onModulePropertyChanged);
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

    comGrid_->setNameColumnShare(0.65);
    comGrid_->setHeaderCaptions(QStringLiteral("Параметры COM порта"), QStringLiteral("Значение"));
    comGrid_->setRootIsDecorated(false);
    comGrid_->setIndentation(0);
    comGrid_->setMarkModified(true);
    buildComGrid();

    moduleGrid_->setNameColumnShare(0.83);
    moduleGrid_->setHeaderCaptions(QStringLiteral("Параметры модуля"), QStringLiteral("Значение"));
    moduleGrid_->setMarkModified(true);

    box1036_->setEnabled(false);

    // A scan must not outlive the window that shows it.
    if (window() != this) window()->installEventFilter(this);
}

void CMainView::buildComGrid() {
    auto list = [](const QString& name, const ParamValue& value, const std::vector<std::string>& options) {
        auto* item = new CPropertyItem(name, value, false);
        for (const auto& o : options) item->addOption(o);
        return item;
    };
    comPortItem_ = new CNumberComProp(QStringLiteral("COM порт"), QStringLiteral("Нет портов"));
    comGrid_->addProperty(comPortItem_);
    comPortItem_->setNotice([this](const QString& text) { setStatusText(text); });
    comPortItem_->RefreshPorts();
    comGrid_->addProperty(list(QStringLiteral("Скорость"), record_.at(field::speed), opt::kSpeeds));
    comGrid_->addProperty(list(QStringLiteral("Длина символа"), record_.at(field::dataBits), {"8", "7"}));
    comGrid_->addProperty(list(QStringLiteral("Четность"), record_.at(field::parity), opt::kParities));
    comGrid_->addProperty(
        list(QStringLiteral("Количество стоп-бит"), record_.at(field::stopBits), opt::kStopBits));
    comGrid_->addProperty(new CPropertyItem(QStringLiteral("Адрес"), record_.at(field::address), true));
    comGrid_->addProperty(list(QStringLiteral("Протокол"), record_.at(field::protocol), opt::kProtocols));
    auto* checksum =
        list(QStringLiteral("Контрольная сумма DCON"), record_.at(field::dconChecksum), opt::kOnOff);
    comGrid_->addProperty(checksum);
    checksum->enable(false);
    // Building is not an edit: the values start as their own reference.
    comGrid_->makeValuesReference();
}

// --- Command routing

bool CMainView::handlesCommand(int id) {
    switch (id) {
        case cmd::kFileNew:
        case cmd::kFileOpen:
        case cmd::kFileSave:
        case cmd::kFileClose:
        case cmd::kConnect:
        case cmd::kRead:
        case cmd::kWrite:
        case cmd::kTesting:
        case cmd::kSearch:
        case cmd::kCancelSearch:
            return true;
        default:
            return false;
    }
}

bool CMainView::onCmdMsg(int id) {
    switch (id) {
        case cmd::kFileNew:
            onFileNew();
            return true;
        case cmd::kFileOpen:
            onFileOpen();
            return true;
        case cmd::kFileSave:
            onFileSave();
            return true;
        case cmd::kFileClose:
            onFileClose();
            return true;
        case cmd::kConnect:
            onConnect();
            return true;
        case cmd::kRead:
            onRead();
            return true;
        case cmd::kWrite:
            onWrite();
            return true;
        case cmd::kTesting:
            onTesting();
            return true;
        case cmd::kSearch:
            onSearch();
            return true;
        case cmd::kCancelSearch:
            onCancelSearch();
            return true;
        default:
            return false;
    }
}

bool CMainView::commandAvailable(int id) const {
    if (!scanActive_) return true;
    switch (id) {
        case cmd::kFileNew:
        case cmd::kFileOpen:
        case cmd::kFileSave:
        case cmd::kFileClose:
        case cmd::kConnect:
        case cmd::kRead:
        case cmd::kWrite:
        case cmd::kTesting:
        case cmd::kSearch:
            return false;
        default:
            return true;
    }
}

bool CMainView::event(QEvent* event) {
    if (searchEvent(event)) return true;
    return QWidget::event(event);
}

bool CMainView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Close) abandonSearch();
    return QWidget::eventFilter(watched, event);
}

// --- The COM link grid

CPropertyItem* CMainView::comItem(int index) const {
    return (index >= 0 && index < comGrid_->propertyCount()) ? comGrid_->property(index) : nullptr;
}

QString CMainView::comItemText(int index) const {
    const CPropertyItem* item = comItem(index);
    return item ? item->formatProperty() : QString();
}

int CMainView::comAddress() const {
    const CPropertyItem* item = comItem(kComAddress);
    if (!item) return 0;
    if (const auto* i = std::get_if<std::int32_t>(&item->value())) return *i;
    return LeadingInteger(item->formatProperty());
}

ComLinkSettings CMainView::comLinkSettings() {
    comGrid_->endEditWithUpdate();
    ComLinkSettings s;
    s.port = ToStd(comItemText(kComPort));
    s.speed = ToStd(comItemText(kComSpeed));
    s.dataBits = ToStd(comItemText(kComDataBits));
    s.parity = ToStd(comItemText(kComParity));
    s.stopBits = ToStd(comItemText(kComStopBits));
    s.address = comAddress();
    s.protocol = ToStd(comItemText(kComProtocol));
    s.dconChecksum = ToStd(comItemText(kComChecksum));
    return s;
}

void CMainView::setComItemValue(int index, const ParamValue& value) {
    if (CPropertyItem* item = comItem(index)) item->setValue(value);
}

void CMainView::setComItemEnabled(int index, bool enabled) {
    if (CPropertyItem* item = comItem(index)) item->enable(enabled);
}

void CMainView::makeComValuesReference() {
    comGrid_->makeValuesReference();
}

void CMainView::onComPropertyChanged(CPropertyItem*) {
    if (box1037_->isChecked()) box1037_->setChecked(false);
    setComItemEnabled(kComChecksum, comItemText(kComProtocol) == QLatin1String("DCON"));
}

void CMainView::onFactoryComClicked() {
    const ModuleParamRecord defaults = ModuleParamRecord::makeDefaults();
    setComItemValue(kComSpeed, defaults.at(field::speed));
    setComItemValue(kComDataBits, defaults.at(field::dataBits));
    setComItemValue(kComParity, defaults.at(field::parity));
    setComItemValue(kComStopBits, defaults.at(field::stopBits));
    setComItemValue(kComAddress, defaults.at(field::address));
}

void CMainView::onSearchModeClicked() {
    const bool on = box1041_->isChecked();
    setComItemEnabled(kComAddress, !on);
    setComItemEnabled(kComSpeed, !on);
    button1007_->setEnabled(on);
    button1008_->setEnabled(on);
    setStatusText(
        on ? QStringLiteral("Выполнить поиск модуля в дипазоне адресов 1-255 и скоростей 230400 - 1200 бит/с")
           : QStringLiteral("Поиск модуля не будет выполнен"));
}

// --- Information list, boxes and the frame

void CMainView::setInfoText(int column, const QString& text) {
    if (QTreeWidgetItem* row = infoList_->topLevelItem(0)) row->setText(column, text);
}

QString CMainView::infoText(int column) const {
    const QTreeWidgetItem* row = infoList_->topLevelItem(0);
    return row ? row->text(column) : QString();
}

void CMainView::setFactoryModuleBoxChecked(bool checked) {
    box1036_->setChecked(checked);
}

void CMainView::enableFactoryModuleBox(bool enabled) {
    box1036_->setEnabled(enabled);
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
