#include "text/SystemReason.h"

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <locale.h>

#include <clocale>
#endif

#include "text/LinkMsg.h"

namespace {
#ifndef _WIN32
// The C library's text for `error` untranslated, as the C locale has it.
std::string UntranslatedText(int error) {
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (c == static_cast<locale_t>(nullptr)) return std::strerror(error);
    std::string text = strerror_l(error, c);
    freelocale(c);
    return text;
}
#endif
}  // namespace

std::string SystemReasonText(int error) {
    switch (error) {
        case ENOENT:
            return Text(LinkMsg::SysNoSuchFile);
        case EACCES:
        case EPERM:
            return Text(LinkMsg::SysAccessDenied);
        case EBUSY:
            return Text(LinkMsg::SysBusy);
        case ENODEV:
            return Text(LinkMsg::SysNoDevice);
        case ENXIO:
            return Text(LinkMsg::SysNoDeviceOrAddress);
        default:
            break;
    }
    std::string text = std::strerror(error);
#ifndef _WIN32
    // An English run says it in the C library's own words, whatever language the system speaks.
    if (CurrentLang() == Lang::En) return UntranslatedText(error);
#endif
    return text;
}
