// The application's own commands (About, Exit) at the end of the command route, and
// the name under which the workspace state is kept.
#pragma once

class QWidget;

namespace app {
inline constexpr const char* kOrganization = "QRT Soft";
inline constexpr const char* kApplication = "MFCApp6";

// Qt's own dialogs and buttons speak Russian, as the program does: Qt's translations from
// where this Qt keeps them. False when they are not installed (the texts stay English).
bool LoadQtTranslations();

bool HandlesCommand(int id);
// Runs an application command for the frame; false when it is not one.
bool OnCmdMsg(int id, QWidget* frame);
}  // namespace app
