<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>BusInventoryDlg</name>
    <message>
        <source>Модули на линии</source>
        <translation>Modules on the line</translation>
    </message>
    <message>
        <source>Параметры опроса</source>
        <translation>Scan settings</translation>
    </message>
    <message>
        <source>Протокол</source>
        <translation>Protocol</translation>
    </message>
    <message>
        <source>Контрольная сумма DCON</source>
        <translation>DCON checksum</translation>
    </message>
    <message>
        <source>Скорости, бит/с</source>
        <translation>Speeds, bit/s</translation>
    </message>
    <message>
        <source>Тщательный опрос (каждый адрес с тайм-аутами поиска модуля)</source>
        <translation>Thorough scan (every address with the module search time-outs)</translation>
    </message>
    <message>
        <source>Без отметки адрес без ответа ждет только первый байт ответа, а любой признак ответа проверяется с тайм-аутами поиска: опрос всех скоростей занимает около минуты вместо 160 с</source>
        <translation>Unticked, a silent address waits only for the first byte of a reply, and any sign of a reply is checked with the search time-outs: a scan of all speeds takes about a minute instead of 160 s</translation>
    </message>
    <message>
        <source>Начать опрос</source>
        <translation>Start scan</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Скорость</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>Наименование</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Описание</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Версия ПО</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>Соединить</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Сохранить параметры всех модулей...</source>
        <translation>Save the parameters of all modules...</translation>
    </message>
    <message>
        <source>Опросить линию и сохранить параметры каждого найденного модуля Modbus в выбранную папку: по файлу на модуль и указатель index.csv, index.json</source>
        <translation>Scan the line and save the parameters of every Modbus module found into a chosen folder: a file per module and the index files index.csv, index.json</translation>
    </message>
    <message>
        <source>Папка «%1» уже содержит резервную копию или файлы параметров. Перезаписать их?</source>
        <translation>The folder &quot;%1&quot; already holds a backup or parameter files. Overwrite them?</translation>
    </message>
    <message>
        <source>Сохранение параметров всех модулей в папку %1...</source>
        <translation>Saving the parameters of all modules to the folder %1...</translation>
    </message>
    <message>
        <source>Адрес %1, %2 бит/с: %3</source>
        <translation>Address %1, %2 bit/s: %3</translation>
    </message>
    <message>
        <source>Сохранено модулей: %1 из %2, папка %3</source>
        <translation>Modules saved: %1 of %2, folder %3</translation>
    </message>
    <message>
        <source>Сохранение завершено</source>
        <translation>Saving finished</translation>
    </message>
    <message>
        <source>Не сохранены параметры модулей:</source>
        <translation>The parameters of these modules were not saved:</translation>
    </message>
    <message>
        <source>Опрос завершен за %1</source>
        <translation>Scan finished in %1</translation>
    </message>
    <message>
        <source>До прерывания модули не найдены</source>
        <translation>No modules found before the interruption</translation>
    </message>
    <message>
        <source>; сохраненные файлы остаются, указатель папки прежний</source>
        <translation>; the files saved stay, the folder&apos;s index is as it was</translation>
    </message>
    <message>
        <source>; сохраненные файлы остаются и внесены в указатель папки</source>
        <translation>; the files saved stay and are in the folder&apos;s index</translation>
    </message>
    <message>
        <source>; указатель папки прежний</source>
        <translation>; the folder&apos;s index is as it was</translation>
    </message>
    <message>
        <source>Сохранение прервано: %1</source>
        <translation>Saving interrupted: %1</translation>
    </message>
    <message>
        <source>остановлен</source>
        <translation>stopped</translation>
    </message>
    <message>
        <source>ошибка порта</source>
        <translation>port failure</translation>
    </message>
    <message>
        <source>прервано</source>
        <translation>interrupted</translation>
    </message>
    <message>
        <source>%1 до прерывания; они остаются в списке</source>
        <translation>%1 before the interruption; they stay in the list</translation>
    </message>
    <message>
        <source>Опрос прерван через %1: %2</source>
        <translation>Scan interrupted after %1: %2</translation>
    </message>
</context>
<context>
    <name>CAboutDlg</name>
    <message>
        <source>О QRT Utility</source>
        <translation>About QRT Utility</translation>
    </message>
    <message>
        <source>QRT Utility, версия</source>
        <translation>QRT Utility, version</translation>
    </message>
    <message>
        <source>ОК</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CCheckoutDialog</name>
    <message>
        <source>Сохранить протокол...</source>
        <translation>Save report...</translation>
    </message>
    <message>
        <source>Сохранить диаграмму...</source>
        <translation>Save timeline...</translation>
    </message>
    <message>
        <source>Проверка входов и выходов</source>
        <translation>I/O checkout</translation>
    </message>
    <message>
        <source>Канал</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>Видно ВКЛ</source>
        <translation>Seen ON</translation>
    </message>
    <message>
        <source>Видно ВЫКЛ</source>
        <translation>Seen OFF</translation>
    </message>
    <message>
        <source>Переключен</source>
        <translation>Switched</translation>
    </message>
    <message>
        <source>Подтвержден</source>
        <translation>Confirmed</translation>
    </message>
    <message>
        <source>Счетчик</source>
        <translation>Counter</translation>
    </message>
    <message>
        <source>Результат</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Примечание</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Весь интервал</source>
        <translation>Show all</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Инженер:</source>
        <translation>Engineer:</translation>
    </message>
    <message>
        <source>Не удалось записать файл %1</source>
        <translation>Could not write the file %1</translation>
    </message>
    <message>
        <source>Сохранить протокол</source>
        <translation>Save report</translation>
    </message>
    <message>
        <source>Протокол PDF (*.pdf)</source>
        <translation>PDF report (*.pdf)</translation>
    </message>
    <message>
        <source>Сохранить диаграмму</source>
        <translation>Save timeline</translation>
    </message>
    <message>
        <source>Изображение PNG (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
</context>
<context>
    <name>CChooseView</name>
    <message>
        <source>Выбор типа модуля</source>
        <translation>Module type</translation>
    </message>
    <message>
        <source>Выберите тип модуля</source>
        <translation>Choose the module type</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Краткое описание</source>
        <translation>Short description</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Выберите модуль</source>
        <translation>Choose a module</translation>
    </message>
</context>
<context>
    <name>CMainFrame</name>
    <message>
        <source>Готово</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>Стандартный</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>&amp;Журнал обмена</source>
        <translation>Traffic &amp;monitor</translation>
    </message>
    <message>
        <source>Показать или скрыть журнал обмена с модулем</source>
        <translation>Show or hide the traffic monitor: every exchange with the module</translation>
    </message>
    <message>
        <source>&amp;Язык</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>Язык программы; изменение действует со следующего запуска</source>
        <translation>The program&apos;s language; a change takes effect at the next start</translation>
    </message>
    <message>
        <source>Язык программы будет изменен при следующем запуске</source>
        <translation>The program&apos;s language will change at the next start</translation>
    </message>
</context>
<context>
    <name>CMainView</name>
    <message>
        <source>Параметры модуля</source>
        <translation>Module parameters</translation>
    </message>
    <message>
        <source>Параметры COM порта</source>
        <translation>COM port settings</translation>
    </message>
    <message>
        <source>Заводские параметры модуля</source>
        <translation>Factory module parameters</translation>
    </message>
    <message>
        <source>Наименование модуля</source>
        <translation>Module name</translation>
    </message>
    <message>
        <source>Состояние</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Версия ПО</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>Модуль не определен</source>
        <translation>Module not identified</translation>
    </message>
    <message>
        <source>Нет соединения</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>Значение</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Параметры модуля не показаны: создайте набор параметров командой &quot;Создать&quot; или откройте файл параметров</source>
        <translation>No module parameters are shown: create a parameter set with the &quot;New&quot; command or open a parameter file</translation>
    </message>
    <message>
        <source>Параметры модуля изменены и не сохранены. Сохранить их в файл?</source>
        <translation>The module parameters have been changed and not saved. Save them to a file?</translation>
    </message>
    <message>
        <source>Сохранить файл</source>
        <translation>Save the file?</translation>
    </message>
    <message>
        <source>Соединен</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>Найден модуль: адрес %1, %2 бит/с</source>
        <translation>Module found: address %1, %2 bit/s</translation>
    </message>
</context>
<context>
    <name>CNumberComProp</name>
    <message>
        <source>Нет портов</source>
        <translation>No ports</translation>
    </message>
    <message>
        <source>COM порт %1 отключен, других портов нет</source>
        <translation>COM port %1 was disconnected, there are no other ports</translation>
    </message>
    <message>
        <source>COM порт %1 отключен, выбран %2</source>
        <translation>COM port %1 was disconnected, %2 is chosen</translation>
    </message>
    <message>
        <source>Адрес линии не понят: ожидается tcp://УЗЕЛ:ПОРТ, rfc2217://УЗЕЛ:ПОРТ или modbus-tcp://УЗЕЛ:ПОРТ</source>
        <translation>Line address not understood: expected tcp://HOST:PORT, rfc2217://HOST:PORT or modbus-tcp://HOST:PORT</translation>
    </message>
    <message>
        <source>Порт %1 не найден: выберите порт из списка или введите адрес линии</source>
        <translation>Port %1 not found: choose a port from the list or type a line address</translation>
    </message>
    <message>
        <source>Сервер последовательных портов: скорость линии задана на сервере</source>
        <translation>Serial device server: the line&apos;s speed is set on the server</translation>
    </message>
    <message>
        <source>Сервер RFC 2217: скорость и формат линии задает программа</source>
        <translation>RFC 2217 server: the program sets the line&apos;s speed and framing</translation>
    </message>
    <message>
        <source>Шлюз Modbus TCP: только Modbus, адрес модуля - идентификатор устройства</source>
        <translation>Modbus TCP gateway: Modbus only, the module&apos;s address is the unit id</translation>
    </message>
    <message>
        <source>, серийный номер %1</source>
        <translation>, serial number %1</translation>
    </message>
</context>
<context>
    <name>CPropertyItem</name>
    <message>
        <source>Значение в файле: %1</source>
        <translation>Value in the file: %1</translation>
    </message>
</context>
<context>
    <name>CTestView</name>
    <message>
        <source>Нет данных</source>
        <translation>No data</translation>
    </message>
    <message>
        <source>Включен</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Отключен</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>№ входа</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>Состояние</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Счетчик</source>
        <translation>Counter</translation>
    </message>
    <message>
        <source>Сброс счетчика</source>
        <translation>Reset counter</translation>
    </message>
    <message>
        <source>№ выхода</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>Команда</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>Сброс сч.</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Вкл/Откл вых.</source>
        <translation>Toggle</translation>
    </message>
    <message>
        <source>Тестирование модуля</source>
        <translation>Module test</translation>
    </message>
    <message>
        <source>Дискретные входы</source>
        <translation>Digital inputs</translation>
    </message>
    <message>
        <source>Дискретные выходы</source>
        <translation>Digital outputs</translation>
    </message>
    <message>
        <source>Вход %1</source>
        <translation>Input %1</translation>
    </message>
    <message>
        <source>Выход %1</source>
        <translation>Output %1</translation>
    </message>
    <message>
        <source>Выполняется тестирование модуля</source>
        <translation>Testing the module</translation>
    </message>
    <message>
        <source>Проверка входов и выходов...</source>
        <translation>I/O checkout...</translation>
    </message>
</context>
<context>
    <name>ComGrid</name>
    <message>
        <source>Заводские настройки COM порта</source>
        <translation>Factory COM port settings</translation>
    </message>
    <message>
        <source>COM порт</source>
        <translation>COM port</translation>
    </message>
    <message>
        <source>Скорость</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>Длина символа</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>Четность</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>Количество стоп-бит</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Протокол</source>
        <translation>Protocol</translation>
    </message>
    <message>
        <source>Контрольная сумма DCON</source>
        <translation>DCON checksum</translation>
    </message>
    <message>
        <source>Параметры COM порта</source>
        <translation>COM port settings</translation>
    </message>
    <message>
        <source>Значение</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Скорость линии задана на шлюзе и из программы не меняется: укажите ее, по ней рассчитываются тайм-ауты ответа</source>
        <translation>The line&apos;s speed is set on the gateway and is not changed from here: enter it, the reply time-outs are reckoned from it</translation>
    </message>
    <message>
        <source>Скорость линии задана на сервере и из программы не меняется: укажите ее, по ней рассчитываются тайм-ауты ответа</source>
        <translation>The line&apos;s speed is set on the server and is not changed from here: enter it, the reply time-outs are reckoned from it</translation>
    </message>
    <message>
        <source>Шлюз Modbus TCP передает только Modbus: протокол DCON через него недоступен</source>
        <translation>A Modbus TCP gateway carries Modbus only: DCON cannot be used through it</translation>
    </message>
</context>
<context>
    <name>Commands</name>
    <message>
        <source>&amp;Создать	Ctrl+N</source>
        <translation>&amp;New	Ctrl+N</translation>
    </message>
    <message>
        <source>Создать новый файл параметров </source>
        <translation>Create a new parameter file</translation>
    </message>
    <message>
        <source>Создать</source>
        <translation>New</translation>
    </message>
    <message>
        <source>&amp;Открыть	Ctrl+O</source>
        <translation>&amp;Open	Ctrl+O</translation>
    </message>
    <message>
        <source>Открыть существующий файл параметров </source>
        <translation>Open an existing parameter file</translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>&amp;Сохранить	Ctrl+S</source>
        <translation>&amp;Save	Ctrl+S</translation>
    </message>
    <message>
        <source>Сохранить файл параметров </source>
        <translation>Save the parameter file</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>&amp;Закрыть	Ctrl+W</source>
        <translation>&amp;Close	Ctrl+W</translation>
    </message>
    <message>
        <source>Закрыть файл параметров </source>
        <translation>Close the parameter file</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>В&amp;ыход</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Завершение работы приложения с запросом на сохранение документов</source>
        <translation>Quit the application; unsaved parameters are asked about</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Поиск модуля в сети RS485 при отсутствии настроек </source>
        <translation>Search for the module on the RS485 line when its settings are not known</translation>
    </message>
    <message>
        <source>Поиск модуля</source>
        <translation>Search for the module</translation>
    </message>
    <message>
        <source>Остановить поиск модуля по сети RS-485 </source>
        <translation>Stop searching for the module on the RS-485 line</translation>
    </message>
    <message>
        <source>Остановить поиск</source>
        <translation>Stop the search</translation>
    </message>
    <message>
        <source>&amp;Cоединить	Ctrl+E</source>
        <translation>&amp;Connect	Ctrl+E</translation>
    </message>
    <message>
        <source>Установить соединение по сети RS485 с модулем </source>
        <translation>Connect to the module over the RS485 line</translation>
    </message>
    <message>
        <source>Соединение</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>&amp;Прочитать	Ctrl+R</source>
        <translation>&amp;Read	Ctrl+R</translation>
    </message>
    <message>
        <source>Прочитать параметры из модуля </source>
        <translation>Read the parameters from the module</translation>
    </message>
    <message>
        <source>Прочитать</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>&amp;Записать	Ctrl+W</source>
        <translation>&amp;Write	Ctrl+W</translation>
    </message>
    <message>
        <source>Записать параметры в модуль </source>
        <translation>Write the parameters to the module</translation>
    </message>
    <message>
        <source>Записать</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Сравнить с &amp;файлом...</source>
        <translation>Compare with &amp;File...</translation>
    </message>
    <message>
        <source>Сравнить параметры модуля с файлом параметров и отметить различия </source>
        <translation>Compare the module&apos;s parameters with a parameter file and mark the differences</translation>
    </message>
    <message>
        <source>Сравнить с файлом</source>
        <translation>Compare with file</translation>
    </message>
    <message>
        <source>&amp;Тестирование	Ctrl+T</source>
        <translation>&amp;Test	Ctrl+T</translation>
    </message>
    <message>
        <source>Тестирование сбора данных и управления модулем</source>
        <translation>Test the module&apos;s inputs and outputs</translation>
    </message>
    <message>
        <source>Модули на &amp;линии...</source>
        <translation>Modules on the &amp;Line...</translation>
    </message>
    <message>
        <source>Опросить все адреса линии и показать найденные модули </source>
        <translation>Scan every address of the line and list the modules found</translation>
    </message>
    <message>
        <source>Модули на линии</source>
        <translation>Modules on the line</translation>
    </message>
    <message>
        <source>Пакетная &amp;настройка...</source>
        <translation>&amp;Batch Commissioning...</translation>
    </message>
    <message>
        <source>Настроить новые модули по одному по файлу параметров с очередными адресами </source>
        <translation>Set up new modules one by one from a parameter file, at consecutive addresses</translation>
    </message>
    <message>
        <source>Пакетная настройка</source>
        <translation>Batch commissioning</translation>
    </message>
    <message>
        <source>&amp;Панель инструментов</source>
        <translation>&amp;Toolbar</translation>
    </message>
    <message>
        <source>Показать или скрыть панель инструментов</source>
        <translation>Show or hide the toolbar</translation>
    </message>
    <message>
        <source>&amp;Строка состояния</source>
        <translation>&amp;Status Bar</translation>
    </message>
    <message>
        <source>Показать или скрыть строку состояния</source>
        <translation>Show or hide the status bar</translation>
    </message>
    <message>
        <source>С&amp;правочное руководство</source>
        <translation>&amp;Help Topics</translation>
    </message>
    <message>
        <source>&amp;О программе</source>
        <translation>&amp;About QRT Utility</translation>
    </message>
    <message>
        <source>Вывод сведений о программе, ее версии и авторских правах</source>
        <translation>Show the program&apos;s information, version and copyright</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>&amp;Файл</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>М&amp;одуль</source>
        <translation>&amp;Module</translation>
    </message>
    <message>
        <source>&amp;Вид</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>&amp;Справка</source>
        <translation>&amp;Help</translation>
    </message>
</context>
<context>
    <name>CommissionDlg</name>
    <message>
        <source>Пакетная настройка</source>
        <translation>Batch commissioning</translation>
    </message>
    <message>
        <source>Параметры настройки</source>
        <translation>Commissioning settings</translation>
    </message>
    <message>
        <source>Файл не выбран</source>
        <translation>No file chosen</translation>
    </message>
    <message>
        <source>Выбрать...</source>
        <translation>Choose...</translation>
    </message>
    <message>
        <source>без ограничения</source>
        <translation>no limit</translation>
    </message>
    <message>
        <source>Файл параметров</source>
        <translation>Parameter file</translation>
    </message>
    <message>
        <source>Первый адрес</source>
        <translation>First address</translation>
    </message>
    <message>
        <source>Количество модулей</source>
        <translation>Number of modules</translation>
    </message>
    <message>
        <source>по резервной копии</source>
        <translation>from a backup</translation>
    </message>
    <message>
        <source>Замена модуля: новый модуль получает параметры модуля с выбранным адресом из резервной копии, включая сетевые</source>
        <translation>Module replacement: the new module gets the parameters the module with the chosen address had in the backup, network settings included</translation>
    </message>
    <message>
        <source>Папка не выбрана</source>
        <translation>No folder chosen</translation>
    </message>
    <message>
        <source>Папка...</source>
        <translation>Folder...</translation>
    </message>
    <message>
        <source>Адрес модуля в копии</source>
        <translation>Module address in the backup</translation>
    </message>
    <message>
        <source>Новый модуль на линии</source>
        <translation>New module on the line</translation>
    </message>
    <message>
        <source>Начать</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Остановить</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Наименование</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Версия ПО</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>Был адрес</source>
        <translation>Old address</translation>
    </message>
    <message>
        <source>Была скорость</source>
        <translation>Old speed</translation>
    </message>
    <message>
        <source>Новый адрес</source>
        <translation>New address</translation>
    </message>
    <message>
        <source>Новая скорость</source>
        <translation>New speed</translation>
    </message>
    <message>
        <source>Результат</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Сохранить отчет...</source>
        <translation>Save Report...</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>%1, %2 бит/с, адрес %3, %4</source>
        <translation>%1, %2 bit/s, address %3, %4</translation>
    </message>
    <message>
        <source>нет порта</source>
        <translation>no port</translation>
    </message>
    <message>
        <source>Настроен</source>
        <translation>Configured</translation>
    </message>
    <message>
        <source>Тип модуля не совпадает с типом набора параметров</source>
        <translation>The module&apos;s type is not the type of the parameter set</translation>
    </message>
    <message>
        <source>Не прочитан</source>
        <translation>Not read</translation>
    </message>
    <message>
        <source>Ошибка записи</source>
        <translation>Write error</translation>
    </message>
    <message>
        <source>Не подтвержден</source>
        <translation>Not confirmed</translation>
    </message>
    <message>
        <source>Состояние неизвестно</source>
        <translation>State unknown</translation>
    </message>
    <message>
        <source>Настроено модулей: %1</source>
        <translation>Modules configured: %1</translation>
    </message>
    <message>
        <source>, не настроено: %1</source>
        <translation>, not configured: %1</translation>
    </message>
    <message>
        <source>Настройка завершена</source>
        <translation>Commissioning finished</translation>
    </message>
    <message>
        <source>Не удалось сохранить отчет в файл «%1»: %2</source>
        <translation>Could not save the report to the file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>Отчет о настройке модулей не сохранен. Сохранить его?</source>
        <translation>The commissioning report has not been saved. Save it?</translation>
    </message>
    <message>
        <source>Выберите файл параметров для настройки модулей</source>
        <translation>Choose the parameter file to set the modules up with</translation>
    </message>
    <message>
        <source>; строки до прерывания остаются в таблице</source>
        <translation>; the rows up to the interruption stay in the table</translation>
    </message>
    <message>
        <source>остановлена</source>
        <translation>stopped</translation>
    </message>
    <message>
        <source>модуль не ответил</source>
        <translation>no module answered</translation>
    </message>
    <message>
        <source>настройка невозможна на этой линии</source>
        <translation>not possible on this line</translation>
    </message>
    <message>
        <source>ошибка порта</source>
        <translation>port failure</translation>
    </message>
    <message>
        <source>Настройка прервана: %1</source>
        <translation>Commissioning interrupted: %1</translation>
    </message>
</context>
<context>
    <name>FileDialogSeam</name>
    <message>
        <source>Папка резервной копии</source>
        <translation>Backup folder</translation>
    </message>
    <message>
        <source>Папка</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>Все файлы (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
</context>
<context>
    <name>MessageSeam</name>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Не сохранять</source>
        <translation>Don&apos;t Save</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>PropertyGrid1Digits</name>
    <message>
        <source>Значение должно быть от %1 до %2.</source>
        <translation>The value must be from %1 to %2.</translation>
    </message>
</context>
<context>
    <name>SearchPanel</name>
    <message>
        <source>Поиск модуля</source>
        <translation>Module search</translation>
    </message>
    <message>
        <source>Режим поиска модуля</source>
        <translation>Module search mode</translation>
    </message>
    <message>
        <source>Поиск</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Выполнить поиск модуля в дипазоне адресов 1-255 и скоростей 230400 - 1200 бит/с</source>
        <translation>Search for the module at addresses 1-255 and speeds 230400 - 1200 bit/s</translation>
    </message>
    <message>
        <source>Поиск модуля не будет выполнен</source>
        <translation>The module will not be searched for</translation>
    </message>
    <message>
        <source>Модуль не найден</source>
        <translation>Module not found</translation>
    </message>
    <message>
        <source>Модуль не найден, измените протокол Modbus/DCON или проверьте подключение модуля</source>
        <translation>Module not found: change the protocol (Modbus/DCON) or check the module&apos;s connection</translation>
    </message>
    <message>
        <source>Модуль найден, параметры COM</source>
        <translation>Module found, COM port</translation>
    </message>
    <message>
        <source>порта обновлены</source>
        <translation>settings updated</translation>
    </message>
</context>
<context>
    <name>TraceModel</name>
    <message>
        <source>Время, мс</source>
        <translation>Time, ms</translation>
    </message>
    <message>
        <source>Итог</source>
        <translation>Outcome</translation>
    </message>
    <message>
        <source>Ответ, мс</source>
        <translation>Reply, ms</translation>
    </message>
    <message>
        <source>Байты</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>Расшифровка</source>
        <translation>Meaning</translation>
    </message>
    <message>
        <source>норма</source>
        <translation>ok</translation>
    </message>
</context>
<context>
    <name>TracePane</name>
    <message>
        <source>Журнал обмена</source>
        <translation>Traffic monitor</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Только ошибки</source>
        <translation>Errors only</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Сохранить...</source>
        <translation>Save...</translation>
    </message>
    <message>
        <source>Текст (*.txt)</source>
        <translation>Text (*.txt)</translation>
    </message>
    <message>
        <source>Сохранить журнал обмена</source>
        <translation>Save the traffic log</translation>
    </message>
    <message>
        <source>журнал.txt</source>
        <translation>traffic.txt</translation>
    </message>
    <message>
        <source>Не удалось сохранить журнал обмена в файл %1</source>
        <translation>Could not save the traffic log to the file %1</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Использование: %1 [параметры]</source>
        <translation>Usage: %1 [options]</translation>
    </message>
    <message>
        <source>QRT Utility: настройка и проверка модулей ввода-вывода KVR по линии RS-485.</source>
        <translation>QRT Utility: configures and tests KVR I/O modules over an RS-485 line.</translation>
    </message>
    <message>
        <source>Параметры:</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>Показать эту справку.</source>
        <translation>Displays this help.</translation>
    </message>
    <message>
        <source>Показать версию программы.</source>
        <translation>Displays the program&apos;s version.</translation>
    </message>
    <message>
        <source>ПУТЬ</source>
        <translation>PATH</translation>
    </message>
    <message>
        <source>Показывать ПУТЬ в списке последовательных портов (можно повторять).</source>
        <translation>List PATH as a serial port as well (repeatable).</translation>
    </message>
    <message>
        <source>Язык этого запуска: ru или en (вместо выбранного в меню или языка системы).</source>
        <translation>The language of this run: ru or en (instead of the one chosen in the menu or the system&apos;s).</translation>
    </message>
    <message>
        <source>qrt-utility: неизвестный язык «%1» для --lang: ru или en</source>
        <translation>qrt-utility: unknown language &apos;%1&apos; for --lang: ru or en</translation>
    </message>
</context>
</TS>
