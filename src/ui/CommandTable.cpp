/*
 * Describes the menus, the toolbar and the keys as constant tables joined by command id. The menu
 * and toolbar tables hold ids only; FindCommand() leads from an id to its texts and image in
 * Commands(). The texts are stored untranslated, with QT_TRANSLATE_NOOP merely marking them for
 * the translation tools, and CommandText() looks up the translation when a text is to be shown.
 */
#include "CommandTable.h"

#include <QCoreApplication>

#include "CommandIds.h"

QString CommandText(const char* source) {
    // An empty text means the command has none and gives an empty QString without a lookup. The
    // pointer is read at once, so it must not be null; the tables use "" for a missing text.
    return *source ? QCoreApplication::translate("Commands", source) : QString();
}

const std::vector<CommandSpec>& Commands() {
    using namespace cmd;
    // Built on the first call and kept until the program ends, so the pointers FindCommand()
    // returns stay valid. The part of a menu text after the tab is the shortcut shown beside it;
    // Accelerators() does not repeat those keys. The image numbers run from 0 to 10, which has to
    // agree with kToolbarImageCount, 11. The two search commands have no menu text and stand only
    // on the toolbar.
    static const std::vector<CommandSpec> table = {
        {kFileNew, QT_TRANSLATE_NOOP("Commands", "&Создать\tCtrl+N"),
         QT_TRANSLATE_NOOP("Commands", "Создать новый файл параметров "),
         QT_TRANSLATE_NOOP("Commands", "Создать"), 0},
        {kFileOpen, QT_TRANSLATE_NOOP("Commands", "&Открыть\tCtrl+O"),
         QT_TRANSLATE_NOOP("Commands", "Открыть существующий файл параметров "),
         QT_TRANSLATE_NOOP("Commands", "Открыть"), 1},
        {kFileSave, QT_TRANSLATE_NOOP("Commands", "&Сохранить\tCtrl+S"),
         QT_TRANSLATE_NOOP("Commands", "Сохранить файл параметров "),
         QT_TRANSLATE_NOOP("Commands", "Сохранить"), 2},
        {kFileClose, QT_TRANSLATE_NOOP("Commands", "&Закрыть\tCtrl+W"),
         QT_TRANSLATE_NOOP("Commands", "Закрыть файл параметров "), QT_TRANSLATE_NOOP("Commands", "Закрыть"),
         3},
        {kAppExit, QT_TRANSLATE_NOOP("Commands", "В&ыход"),
         QT_TRANSLATE_NOOP("Commands", "Завершение работы приложения с запросом на сохранение документов"),
         QT_TRANSLATE_NOOP("Commands", "Выход"), -1},
        {kSearch, "", QT_TRANSLATE_NOOP("Commands", "Поиск модуля в сети RS485 при отсутствии настроек "),
         QT_TRANSLATE_NOOP("Commands", "Поиск модуля"), 4},
        {kCancelSearch, "", QT_TRANSLATE_NOOP("Commands", "Остановить поиск модуля по сети RS-485 "),
         QT_TRANSLATE_NOOP("Commands", "Остановить поиск"), 5},
        // The first letter is a Latin C.
        {kConnect, QT_TRANSLATE_NOOP("Commands", "&Cоединить\tCtrl+E"),
         QT_TRANSLATE_NOOP("Commands", "Установить соединение по сети RS485 с модулем "),
         QT_TRANSLATE_NOOP("Commands", "Соединение"), 6},
        {kRead, QT_TRANSLATE_NOOP("Commands", "&Прочитать\tCtrl+R"),
         QT_TRANSLATE_NOOP("Commands", "Прочитать параметры из модуля "),
         QT_TRANSLATE_NOOP("Commands", "Прочитать"), 7},
        {kWrite, QT_TRANSLATE_NOOP("Commands", "&Записать\tCtrl+W"),
         QT_TRANSLATE_NOOP("Commands", "Записать параметры в модуль "),
         QT_TRANSLATE_NOOP("Commands", "Записать"), 8},
        {kCompareFile, QT_TRANSLATE_NOOP("Commands", "Сравнить с &файлом..."),
         QT_TRANSLATE_NOOP("Commands", "Сравнить параметры модуля с файлом параметров и отметить различия "),
         QT_TRANSLATE_NOOP("Commands", "Сравнить с файлом"), -1},
        {kTesting, QT_TRANSLATE_NOOP("Commands", "&Тестирование\tCtrl+T"),
         QT_TRANSLATE_NOOP("Commands", "Тестирование сбора данных и управления модулем"), "", 9},
        {kBusInventory, QT_TRANSLATE_NOOP("Commands", "Модули на &линии..."),
         QT_TRANSLATE_NOOP("Commands", "Опросить все адреса линии и показать найденные модули "),
         QT_TRANSLATE_NOOP("Commands", "Модули на линии"), -1},
        {kCommissioning, QT_TRANSLATE_NOOP("Commands", "Пакетная &настройка..."),
         QT_TRANSLATE_NOOP("Commands",
                           "Настроить новые модули по одному по файлу параметров с очередными адресами "),
         QT_TRANSLATE_NOOP("Commands", "Пакетная настройка"), -1},
        {kViewToolbar, QT_TRANSLATE_NOOP("Commands", "&Панель инструментов"),
         QT_TRANSLATE_NOOP("Commands", "Показать или скрыть панель инструментов"), "", -1},
        {kViewStatusBar, QT_TRANSLATE_NOOP("Commands", "&Строка состояния"),
         QT_TRANSLATE_NOOP("Commands", "Показать или скрыть строку состояния"), "", -1},
        {kHelpContents, QT_TRANSLATE_NOOP("Commands", "С&правочное руководство"), "", "", -1},
        {kAppAbout, QT_TRANSLATE_NOOP("Commands", "&О программе"),
         QT_TRANSLATE_NOOP("Commands", "Вывод сведений о программе, ее версии и авторских правах"),
         QT_TRANSLATE_NOOP("Commands", "О программе"), 10},
    };
    return table;
}

// Returns nullptr for an id without an entry. That covers the separator 0 and the ids that only a
// key uses, such as kEditCopy, so a caller walking a menu or the toolbar has to deal with 0 first.
const CommandSpec* FindCommand(int id) {
    for (const auto& c : Commands())
        if (c.id == id) return &c;
    return nullptr;
}

// Every id here other than 0 has its entry in Commands(). A command added to a menu needs one
// there too, or FindCommand() finds no text for it.
const std::vector<MenuSpec>& MenuBar() {
    using namespace cmd;
    static const std::vector<MenuSpec> menus = {
        {QT_TRANSLATE_NOOP("Commands", "&Файл"), {kFileNew, kFileOpen, kFileSave, kFileClose, 0, kAppExit}},
        {QT_TRANSLATE_NOOP("Commands", "М&одуль"),
         {kConnect, kRead, kWrite, 0, kTesting, 0, kBusInventory, kCommissioning, 0, kCompareFile}},
        {QT_TRANSLATE_NOOP("Commands", "&Вид"), {kViewToolbar, kViewStatusBar}},
        {QT_TRANSLATE_NOOP("Commands", "&Справка"), {kHelpContents, 0, kAppAbout}},
    };
    return menus;
}

const std::vector<int>& ToolbarButtons() {
    using namespace cmd;
    // Each button's command has an image in Commands(), and leaving out the separators the buttons
    // follow the image numbers from 0 to 10. A command whose image is -1 would have no picture to
    // show here.
    static const std::vector<int> buttons = {kFileNew,      kFileOpen, kFileSave, kFileClose, 0,      kSearch,
                                             kCancelSearch, 0,         kConnect,  kRead,      kWrite, 0,
                                             kTesting,      0,         kAppAbout};
    return buttons;
}

const std::vector<AcceleratorSpec>& Accelerators() {
    using namespace cmd;
    // Several keys may lead to one command: both Ctrl+C and Ctrl+Insert copy. The editing and pane
    // commands have no entry in Commands(), so they carry no menu text, prompt or tooltip.
    static const std::vector<AcceleratorSpec> keys = {
        {QKeySequence(Qt::CTRL | Qt::Key_C), kEditCopy},
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), kEditCopy},
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), kEditCut},
        {QKeySequence(Qt::CTRL | Qt::Key_X), kEditCut},
        {QKeySequence(Qt::CTRL | Qt::Key_V), kEditPaste},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), kEditPaste},
        {QKeySequence(Qt::ALT | Qt::Key_Backspace), kEditUndo},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), kEditUndo},
        {QKeySequence(Qt::Key_F6), kNextPane},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), kPrevPane},
    };
    return keys;
}
