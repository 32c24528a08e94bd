// Command ids of the menus, the toolbar and the accelerators.
#pragma once

namespace cmd {
// Numbers that tie a menu item, a toolbar button or a key to one command; the tables of
// CommandTable.cpp refer to commands by these constants. Each value has to be unique, because
// FindCommand() returns the first match, and 0 has to stay unused, because the menus and the
// toolbar take it for a separator.
inline constexpr int kFileSave = 317;
inline constexpr int kFileOpen = 318;
inline constexpr int kCustomize = 320;
inline constexpr int kFileNew = 321;
inline constexpr int kFileClose = 322;
inline constexpr int kSearch = 1007;
inline constexpr int kCancelSearch = 1008;
inline constexpr int kRead = 32778;
inline constexpr int kWrite = 32779;
inline constexpr int kConnect = 32780;
inline constexpr int kTesting = 32782;
inline constexpr int kHelpContents = 32785;
inline constexpr int kBusInventory = 32786;
inline constexpr int kCommissioning = 32787;
inline constexpr int kCompareFile = 32788;
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditPaste = 57637;
inline constexpr int kEditUndo = 57643;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;
inline constexpr int kNextPane = 57680;
inline constexpr int kPrevPane = 57681;
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;
}  // namespace cmd
