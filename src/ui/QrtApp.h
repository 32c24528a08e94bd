// The application's own commands (About, Exit) at the end of the command route, the name
// under which the workspace state is kept, and the language of the run.
#pragma once

#include <QString>
#include <optional>

#include "text/Lang.h"

class QWidget;

namespace app {
inline constexpr const char* kOrganization = "QRT Soft";
inline constexpr const char* kApplication = "MFCApp6";

// Qt's own dialogs and buttons speak Russian, as the program does: Qt's translations from
// where this Qt keeps them. False when they are not installed (the texts stay English).
bool LoadQtTranslations();

// The language the person chose in the menu, as kept in the settings; none before the first choice.
std::optional<Lang> SavedLanguage();
void SaveLanguage(Lang lang);
// The language of a run: `--lang` when given, else the one chosen last in the menu, else the
// system's.
Lang StartLanguage(std::optional<Lang> fromCommandLine);
// Sets the core's language (its messages, grid names, register names) and installs the
// application's translation for it: the English texts in English, Qt's Russian texts for its
// own dialogs in Russian. What Qt formats by itself follows: English in English, the system's
// locale in Russian. Switching back and forth is allowed (the tests do). False when a
// translation that belongs to the language could not be loaded.
bool ApplyLanguage(Lang lang);
// A text of the application in a given language, whatever the language of the run: the
// source text itself in Russian, its translation in English.
QString TextIn(Lang lang, const char* context, const char* source);

bool HandlesCommand(int id);
// Runs an application command for the frame; false when it is not one.
bool OnCmdMsg(int id, QWidget* frame);
}  // namespace app
