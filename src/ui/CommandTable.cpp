#include "CommandTable.h"

#include "CommandIds.h"

const std::vector<CommandSpec>& Commands() {
    using namespace cmd;
    static const std::vector<CommandSpec> table = {
        {kFileNew, "&Создать\tCtrl+N", "Создать новый файл параметров ", "Создать", 0},
        {kFileOpen, "&Открыть\tCtrl+O", "Открыть существующий файл параметров ", "Открыть", 1},
        {kFileSave, "&Сохранить\tCtrl+S", "Сохранить файл параметров ", "Сохранить", 2},
        {kFileClose, "&Закрыть\tCtrl+W", "Закрыть файл параметров ", "Закрыть", 3},
        {kAppExit, "В&ыход", "Завершение работы приложения с запросом на сохранение документов", "Выход", -1},
        {kSearch, "", "Поиск модуля в сети RS485 при отсутствии настроек ", "Поиск модуля", 4},
        {kCancelSearch, "", "Остановить поиск модуля по сети RS-485 ", "Остановить поиск", 5},
        // The first letter is a Latin C.
        {kConnect, "&Cоединить\tCtrl+E", "Установить соединение по сети RS485 с модулем ", "Соединение", 6},
        {kRead, "&Прочитать\tCtrl+R", "Прочитать параметры из модуля ", "Прочитать", 7},
        {kWrite, "&Записать\tCtrl+W", "Записать параметры в модуль ", "Записать", 8},
        {kCompareFile, "Сравнить с &файлом...",
         "Сравнить параметры модуля с файлом параметров и отметить различия ", "Сравнить с файлом", -1},
        {kTesting, "&Тестирование\tCtrl+T", "Тестирование сбора данных и управления модулем", "", 9},
        {kBusInventory, "Модули на &линии...", "Опросить все адреса линии и показать найденные модули ",
         "Модули на линии", -1},
        {kCommissioning, "Пакетная &настройка...",
         "Настроить новые модули по одному по файлу параметров с очередными адресами ", "Пакетная настройка",
         -1},
        {kViewToolbar, "&Панель инструментов", "Показать или скрыть панель инструментов", "", -1},
        {kViewStatusBar, "&Строка состояния", "Показать или скрыть строку состояния", "", -1},
        {kHelpContents, "С&правочное руководство", "", "", -1},
        {kAppAbout, "&О программе", "Вывод сведений о программе, ее версии и авторских правах", "О программе",
         10},
    };
    return table;
}

const CommandSpec* FindCommand(int id) {
    for (const auto& c : Commands())
        if (c.id == id) return &c;
    return nullptr;
}

const std::vector<MenuSpec>& MenuBar() {
    using namespace cmd;
    static const std::vector<MenuSpec> menus = {
        {"&Файл", {kFileNew, kFileOpen, kFileSave, kFileClose, 0, kAppExit}},
        {"М&одуль", {kConnect, kRead, kWrite, 0, kTesting, 0, kBusInventory, kCommissioning, 0, kCompareFile}},
        {"&Вид", {kViewToolbar, kViewStatusBar}},
        {"&Справка", {kHelpContents, 0, kAppAbout}},
    };
    return menus;
}

const std::vector<int>& ToolbarButtons() {
    using namespace cmd;
    static const std::vector<int> buttons = {kFileNew,      kFileOpen, kFileSave, kFileClose, 0,      kSearch,
                                             kCancelSearch, 0,         kConnect,  kRead,      kWrite, 0,
                                             kTesting,      0,         kAppAbout};
    return buttons;
}

const std::vector<AcceleratorSpec>& Accelerators() {
    using namespace cmd;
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
