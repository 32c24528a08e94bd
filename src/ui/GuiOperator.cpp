#include "GuiOperator.h"

#include <QString>

#include "MessageSeam.h"

namespace {
QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

void GuiOperator::message(std::string_view text) {
    ShowMessage(FromView(text));
}

void GuiOperator::status(std::string_view text) {
    if (statusSink_) statusSink_(FromView(text));
}
