#include "MainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "ComGrid.h"
#include "CommandIds.h"
#include "CommandTable.h"
#include "DeviceWatcher.h"
#include "MainView.h"
#include "MessageSeam.h"
#include "QrtApp.h"
#include "ToolbarIcons.h"
#include "TracePane.h"

namespace {
const char* const kIdleText = QT_TRANSLATE_NOOP("CMainFrame", "Готово");

// Holds the fixed-size form at the top left; the frame may grow around it, the form never scrolls.
class FormHost : public QWidget {
  public:
    explicit FormHost(QWidget* form) : form_(form) { form->setParent(this); }
    QSize sizeHint() const override { return form_->size(); }
    QSize minimumSizeHint() const override { return {0, 0}; }

  private:
    QWidget* form_;
};
// A command without a tooltip text shows none: the toolkit would offer the action's text.
class NoToolTip : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip) return true;
        return QObject::eventFilter(watched, event);
    }
};
}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("QRT Utility"));
    setWindowIcon(ApplicationIcon());
    createCommands();
    createStatusBar();

    mainView_ = new CMainView;
    setCentralWidget(new FormHost(mainView_));
    mainView_->setFrame(this);
    mainView_->onInitialUpdate();
    setFocusProxy(mainView_);
    createTracePane();

    updateCommandUI();
    // The client area fits the form exactly (adjustSize would cap it at part of the screen).
    resize(sizeHint());
    loadWorkspace();
    watchDevices();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::createCommands() {
    for (const CommandSpec& c : Commands()) {
        auto* a = new QAction(this);
        a->setObjectName(QStringLiteral("cmd%1").arg(c.id));
        a->setText(CommandText(*c.menuText ? c.menuText : c.tooltip));
        a->setStatusTip(CommandText(c.prompt));
        if (*c.tooltip) a->setToolTip(CommandText(c.tooltip));
        if (c.image >= 0) a->setIcon(ToolbarIcon(c.image));
        a->setIconVisibleInMenu(false);
        a->setShortcutContext(Qt::WindowShortcut);
        const int id = c.id;
        connect(a, &QAction::triggered, this, [this, id] { routeCommand(id); });
        actions_[id] = a;
    }
    actions_[cmd::kViewToolbar]->setCheckable(true);
    actions_[cmd::kViewStatusBar]->setCheckable(true);

    for (const MenuSpec& m : MenuBar()) {
        QMenu* menu = menuBar()->addMenu(CommandText(m.title));
        if (std::find(m.commands.begin(), m.commands.end(), cmd::kViewStatusBar) != m.commands.end())
            viewMenu_ = menu;
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::updateCommandUI);
        for (int id : m.commands) {
            if (id == 0)
                menu->addSeparator();
            else
                menu->addAction(actions_.at(id));
        }
    }

    toolbar_ = new QToolBar(tr("Стандартный"), this);
    toolbar_->setObjectName(QStringLiteral("toolbar128"));
    toolbar_->setMovable(true);
    toolbar_->setIconSize(QSize(16, 16));
    auto* noToolTip = new NoToolTip(this);
    for (int id : ToolbarButtons()) {
        if (id == 0) {
            toolbar_->addSeparator();
            continue;
        }
        toolbar_->addAction(actions_.at(id));
        const CommandSpec* spec = FindCommand(id);
        if (spec && !*spec->tooltip)
            if (QWidget* button = toolbar_->widgetForAction(actions_.at(id)))
                button->installEventFilter(noToolTip);
    }
    addToolBar(Qt::TopToolBarArea, toolbar_);

    // Only these keys are bound, and to commands nobody handles: they do nothing.
    for (const AcceleratorSpec& acc : Accelerators()) {
        auto* a = new QAction(this);
        a->setShortcut(acc.keys);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setObjectName(QStringLiteral("acc%1").arg(acc.command));
        const int id = acc.command;
        connect(a, &QAction::triggered, this, [this, id] { routeCommand(id); });
        addAction(a);
        actions_.emplace(acc.command, a);
    }
}

void CMainFrame::createTracePane() {
    // Made after the form, so that it is deleted after it: the form's search and test workers
    // have ended by then and nothing reports to the pane's queue any more.
    tracePane_ = new TracePane(this);
    tracePane_->setAllowedAreas(Qt::AllDockWidgetAreas);
    addDockWidget(Qt::BottomDockWidgetArea, tracePane_);
    tracePane_->hide();
    QAction* toggle = tracePane_->toggleViewAction();
    toggle->setObjectName(QStringLiteral("viewTrace"));
    toggle->setText(tr("&Журнал обмена"));
    toggle->setStatusTip(tr("Показать или скрыть журнал обмена с модулем"));
    if (viewMenu_) viewMenu_->addAction(toggle);
    createLanguageMenu();
    // The form has a fixed size and never scrolls: a pane docked beside it makes room by
    // growing the window, not by cutting the form, and a pane hidden or floated gives its room back.
    connect(tracePane_, &QDockWidget::visibilityChanged, this,
            [this] { QTimer::singleShot(0, this, &CMainFrame::fitToForm); });
    connect(tracePane_, &QDockWidget::topLevelChanged, this,
            [this] { QTimer::singleShot(0, this, &CMainFrame::fitToForm); });
    mainView_->line().SetObserver(tracePane_->observer());
}

void CMainFrame::createLanguageMenu() {
    if (!viewMenu_) return;
    viewMenu_->addSeparator();
    QMenu* menu = viewMenu_->addMenu(tr("&Язык"));
    menu->setObjectName(QStringLiteral("languageMenu"));
    auto* group = new QActionGroup(menu);
    // Each language is named in its own words, whatever the language of the run: the person
    // who cannot read the one shown finds their own.
    const std::pair<Lang, QString> languages[] = {{Lang::Ru, QStringLiteral("Русский")},
                                                  {Lang::En, QStringLiteral("English")}};
    for (const auto& [lang, name] : languages) {
        QAction* a = menu->addAction(name);
        a->setObjectName(QStringLiteral("lang_%1").arg(QLatin1String(LangCode(lang).data())));
        a->setCheckable(true);
        a->setChecked(lang == CurrentLang());
        a->setStatusTip(tr("Язык программы; изменение действует со следующего запуска"));
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, lang = lang] { chooseLanguage(lang); });
    }
}

void CMainFrame::chooseLanguage(Lang lang) {
    app::SaveLanguage(lang);
    if (QAction* a = findChild<QAction*>(QStringLiteral("lang_%1").arg(QLatin1String(LangCode(lang).data()))))
        a->setChecked(true);
    // The windows keep the texts they were made with: the chosen language takes over at the next
    // start, and the person is told so in both languages, the run's first.
    if (lang != CurrentLang()) {
        const char* notice =
            QT_TRANSLATE_NOOP("CMainFrame", "Язык программы будет изменен при следующем запуске");
        ShowMessage(app::TextIn(CurrentLang(), "CMainFrame", notice) + QStringLiteral("\n\n") +
                    app::TextIn(lang, "CMainFrame", notice));
    }
}

void CMainFrame::createStatusBar() {
    QStatusBar* bar = statusBar();
    panes_[0] = new QLabel(tr(kIdleText));
    panes_[0]->setObjectName(QStringLiteral("pane0"));
    // 500 pixels at the least; the pane takes what the indicators leave, so that the longer
    // messages are not cut at the window's default size.
    panes_[0]->setMinimumWidth(500);
    bar->addWidget(panes_[0], 1);
    const char* indicators[] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        panes_[i + 1] = new QLabel(QString::fromLatin1(indicators[i]));
        panes_[i + 1]->setObjectName(QStringLiteral("pane%1").arg(i + 1));
        panes_[i + 1]->setAlignment(Qt::AlignCenter);
        panes_[i + 1]->setFrameShape(QFrame::Panel);
        panes_[i + 1]->setFrameShadow(QFrame::Sunken);
        // The lock keys' states are not known to the toolkit: the indicators stay greyed.
        panes_[i + 1]->setEnabled(false);
        bar->addPermanentWidget(panes_[i + 1]);
    }
}

QAction* CMainFrame::action(int id) const {
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

QLabel* CMainFrame::statusPane(int index) const {
    return (index >= 0 && index < 4) ? panes_[index] : nullptr;
}

QString CMainFrame::statusText() const {
    return panes_[0]->text();
}

bool CMainFrame::frameHandles(int id) const {
    return id == cmd::kViewToolbar || id == cmd::kViewStatusBar;
}

void CMainFrame::routeCommand(int id) {
    if (!isCommandEnabled(id)) return;
    if (mainView_ && mainView_->onCmdMsg(id)) return;
    if (frameHandles(id)) {
        if (id == cmd::kViewToolbar)
            toolbar_->setVisible(!toolbar_->isVisible());
        else
            statusBar()->setVisible(!statusBar()->isVisible());
        updateCommandUI();
    } else {
        app::OnCmdMsg(id, this);
    }
}

bool CMainFrame::isCommandEnabled(int id) const {
    if (const CMainView::Command* command = mainView_ ? CMainView::findCommand(id) : nullptr) {
        // While a scan owns the line the form withholds what would use the port or the record.
        if (!mainView_->commandAvailable(id)) return false;
        switch (command->needs) {
            case CMainView::CommandNeeds::Connection:
                return connected_;
            case CMainView::CommandNeeds::ParamSet:
                return paramSetOpen_;
            case CMainView::CommandNeeds::Nothing:
                break;
        }
        return true;
    }
    return frameHandles(id) || app::HandlesCommand(id);
}

void CMainFrame::updateCommandUI() {
    for (auto& [id, a] : actions_) a->setEnabled(isCommandEnabled(id));
    actions_.at(cmd::kViewToolbar)->setChecked(!toolbar_->isHidden());
    actions_.at(cmd::kViewStatusBar)->setChecked(!statusBar()->isHidden());
}

void CMainFrame::setConnected(bool connected) {
    connected_ = connected;
    updateCommandUI();
}

void CMainFrame::setParamsOpen(bool open) {
    paramSetOpen_ = open;
    updateCommandUI();
}

void CMainFrame::setStatusText(const QString& text) {
    if (panes_[0]->text() != text) panes_[0]->setText(text);
}

bool CMainFrame::event(QEvent* event) {
    // The prompt of the command under the mouse goes to pane 0; the idle text when it leaves.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        setStatusText(tip.isEmpty() ? tr(kIdleText) : tip);
        return true;
    }
    // Shown the first time: the window manager has had its say, the form is shown whole and alone.
    if (event->type() == QEvent::Show && !shownOnce_) {
        shownOnce_ = true;
        QTimer::singleShot(0, this, &CMainFrame::fitToForm);
    }
    return QMainWindow::event(event);
}

void CMainFrame::onDeviceChange() {
    if (mainView_) mainView_->comGrid().refreshPorts();
}

void CMainFrame::fitToForm() {
    if (isMaximized() || isFullScreen() || isMinimized()) return;
    // The layout as it stands now, also before the window is first shown.
    layout()->invalidate();
    layout()->activate();
    const QSize host = centralWidget()->size();
    const QSize form = mainView_->size();
    const QSize wanted = size() + (form - host);
    if (wanted != size()) resize(wanted.expandedTo(minimumSizeHint()));
}

void CMainFrame::watchDevices() {
    deviceWatcher_ = new DeviceWatcher(this);
    connect(deviceWatcher_, &DeviceWatcher::devicesChanged, this, &CMainFrame::onDeviceChange);
}

void CMainFrame::loadWorkspace() {
    QSettings settings(QString::fromLatin1(app::kOrganization), QString::fromLatin1(app::kApplication));
    settings.beginGroup(QStringLiteral("Workspace"));
    const QByteArray geometry = settings.value(QStringLiteral("Geometry")).toByteArray();
    const QByteArray state = settings.value(QStringLiteral("State")).toByteArray();
    settings.endGroup();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    if (!state.isEmpty()) restoreState(state);
    // A size kept from another form (the other language, another font) would cut the form or
    // leave empty strips beside it: the window takes the form's size, where it was.
    fitToForm();
    updateCommandUI();
}

void CMainFrame::saveWorkspace() const {
    QSettings settings(QString::fromLatin1(app::kOrganization), QString::fromLatin1(app::kApplication));
    settings.beginGroup(QStringLiteral("Workspace"));
    settings.setValue(QStringLiteral("Geometry"), saveGeometry());
    settings.setValue(QStringLiteral("State"), saveState());
    settings.endGroup();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    saveWorkspace();
    QMainWindow::closeEvent(event);
}
