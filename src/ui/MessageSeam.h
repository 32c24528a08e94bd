// Every message box of the application goes through here, so tests answer them
// without a window system.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// SaveDiscardCancel: the question before work that is not saved would be lost.
enum class MessageButtons { Ok, OkCancel, SaveDiscardCancel };
enum class MessageAnswer { Ok, Cancel, Save, Discard };

using MessageHandler = std::function<MessageAnswer(const QString& text, MessageButtons buttons)>;

// Modal box with the application title; returns the button pressed.
MessageAnswer ShowMessageBox(const QString& text, MessageButtons buttons = MessageButtons::Ok);
inline void ShowMessage(const QString& text) {
    ShowMessageBox(text, MessageButtons::Ok);
}

// Replaces the real box (an empty handler restores it); returns the previous handler.
MessageHandler SetMessageHandler(MessageHandler handler);
