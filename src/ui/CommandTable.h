// The command set: one table of commands (menu text, prompt, tooltip, image) from
// which the menus, the toolbar, the status-bar prompts and the tooltips are built,
// and the accelerator table. The texts are the Russian source texts of the "Commands"
// translation context; they are shown through CommandText().
#pragma once

#include <QKeySequence>
#include <QString>
#include <vector>

struct CommandSpec {
    int id;
    const char* menuText;  // "" for a command without a menu item
    const char* prompt;    // status bar pane 0 while the item is under the mouse
    const char* tooltip;
    int image;  // index of the toolbar image, -1 for none
};

struct MenuSpec {
    const char* title;
    std::vector<int> commands;  // 0 is a separator
};

struct AcceleratorSpec {
    QKeySequence keys;
    int command;
};

// A text of the tables in the language of the run; "" stays "".
QString CommandText(const char* source);

const std::vector<CommandSpec>& Commands();
const CommandSpec* FindCommand(int id);
const std::vector<MenuSpec>& MenuBar();
const std::vector<int>& ToolbarButtons();  // 0 is a separator
const std::vector<AcceleratorSpec>& Accelerators();

inline constexpr int kToolbarImageCount = 11;
