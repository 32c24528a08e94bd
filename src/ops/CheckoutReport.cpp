/*
 * Turns a recording and its header into one HTML string, appended piece by piece from top to
 * bottom. CheckoutHtml writes the facts, parameters and checklist, then embeds the SVG of
 * CheckoutTimelineSvg as it is. The timeline replays a channel's events from its first cycle,
 * because they hold changes and the state between two of them has to be carried along. AddSpan and
 * AddMark thin the drawing to about pixel resolution, and they need their input in rising cycle
 * order. Names, notes and translated words go through HtmlText before they reach the markup, while
 * the recording itself is only read.
 */
#include "ops/CheckoutReport.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "model/TextCodec.h"
#include "text/OpsMsg.h"

namespace {

// One decimal keeps the SVG short. The separator follows the process's numeric locale, and SVG
// numbers need a point, so that locale matters here.
std::string Num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// Spans [from, to) in pixels, merged when they touch.
struct Span {
    double from;
    double to;
};
// Spans must come in rising order, as only the last one is looked at. A span under one pixel is
// widened so that a short pulse stays visible, and a hole of up to half a pixel is closed.
// Example: [150, 150.2) becomes [150, 151); then [151.4, 151.6) is widened to 152.4, starts below
// 151.5 and is merged into [150, 152.4).
void AddSpan(std::vector<Span>& spans, double from, double to) {
    if (to - from < 1.0) to = from + 1.0;
    if (!spans.empty() && from <= spans.back().to + 0.5) {
        spans.back().to = std::max(spans.back().to, to);
        return;
    }
    spans.push_back({from, to});
}

// Marks at whole pixels, each once.
void AddMark(std::vector<int>& marks, double x) {
    // The cast cuts the fraction, so 150.1 and 150.9 are both pixel 150. Comparing with the last
    // mark alone is enough while x does not fall.
    const int px = static_cast<int>(x);
    if (marks.empty() || marks.back() != px) marks.push_back(px);
}

}  // namespace

std::string HtmlText(std::string_view text) {
    // Repaired first, so the loop can go byte by byte: the bytes of a multi-byte character match
    // none of the cases and are copied through unchanged.
    const std::string utf8 = ValidUtf8(text);
    std::string out;
    out.reserve(utf8.size() + 8);
    for (const char c : utf8) {
        // Plain char may be signed, and a byte from 0x80 up would then be negative and pass the
        // test for control characters below.
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    // The picture of control character b is U+2400 + b, whose UTF-8 is E2 90 and
                    // then 0x80 + b. A tab (0x09) gives E2 90 89, which is U+2409; DEL has its
                    // picture at U+2421, hence 0x21. Line breaks are replaced too, so a note stays
                    // on one line.
                    out += "\xE2\x90";
                    out += static_cast<char>(0x80 + (b == 0x7F ? 0x21 : b));
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string CheckoutTimelineSvg(const CheckoutRecording& r, int width) {
    constexpr int kLabel = 150;
    constexpr int kRow = 18;
    constexpr int kTop = 6;
    constexpr int kAxis = 22;
    // At the default width of 1000 this leaves 1000 - 150 - 10 = 840 pixels for the cycles.
    const int plot = std::max(100, width - kLabel - 10);
    const auto& checks = r.channels();
    const int height = kTop + static_cast<int>(checks.size()) * kRow + kAxis;
    // At least 1, because x() divides by it and an empty recording has no cycles.
    const std::uint32_t cycles = std::max<std::uint32_t>(1, r.recordedCycles());
    // Cycle c takes [x(c), x(c + 1)).
    const auto x = [&](std::uint32_t c) { return kLabel + (static_cast<double>(c) - 1.0) * plot / cycles; };

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                      "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) +
                      " " + std::to_string(height) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const ChannelCheck& c = checks[i];
        const int y = kTop + static_cast<int>(i) * kRow;
        if (i % 2 == 0)
            svg += "<rect x=\"" + std::to_string(kLabel) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
                   std::to_string(plot) + "\" height=\"" + std::to_string(kRow) + "\" fill=\"#f4f4f4\"/>\n";
        std::string label = CheckoutChannelName(c);
        if (c.chattering()) label += " \xE2\x9A\xA0 " + std::to_string(c.counterIncrements);  // ⚠ N
        svg += "<text x=\"4\" y=\"" + std::to_string(y + 13) + "\"" +
               (c.chattering() ? " fill=\"#c00000\"" : "") + ">" + HtmlText(label) + "</text>\n";

        // Unread cycles of the channel's side.
        std::vector<Span> gaps;
        // An unread side has one event per cycle, and AddSpan joins a run of them into one
        // rectangle. These are drawn before the ON bars and are 14 pixels high against the bar's
        // 10, so an ON state carried across a gap still shows grey above and below.
        for (const CheckoutEvent& e : r.gaps(c.input ? 0 : 1)) AddSpan(gaps, x(e.cycle), x(e.cycle + 1));
        for (const Span& s : gaps)
            svg += "<rect x=\"" + Num(s.from) + "\" y=\"" + std::to_string(y + 2) + "\" width=\"" +
                   Num(s.to - s.from) + "\" height=\"" + std::to_string(kRow - 4) + "\" fill=\"#bbbbbb\"/>\n";

        std::vector<Span> on;
        std::vector<int> ticks;
        std::vector<int> switches;
        // OFF until a read says otherwise: a first read of ON opens a span at that cycle, a first
        // read of OFF draws nothing.
        bool state = false;
        std::uint32_t onSince = 0;
        // The first counter read is the starting value and gets no tick, whatever it is.
        bool counterKnown = false;
        std::uint16_t counter = 0;
        for (const CheckoutEvent& e : r.events(i)) {
            // What the person asked for is kept apart from what was read back: a switch adds a
            // triangle and leaves the ON state alone.
            if (e.mark == CheckoutMark::SwitchOn || e.mark == CheckoutMark::SwitchOff) {
                AddMark(switches, x(e.cycle));
                continue;
            }
            if (e.mark != CheckoutMark::On && e.mark != CheckoutMark::Off) continue;
            const bool now = e.mark == CheckoutMark::On;
            // An input that stays ON while its counter moves yields further On events, so the
            // start is taken at the change from OFF alone. ON at cycle 3 and OFF at cycle 7 gives
            // the bar x(3) to x(7), which covers cycles 3 to 6.
            if (now && !state) onSince = e.cycle;
            if (!now && state) AddSpan(on, x(onSince), x(e.cycle));
            state = now;
            if (c.input) {
                // Any difference makes a tick, a drop after a reset included, and one event makes
                // one tick however far the counter moved.
                if (counterKnown && e.counter != counter) AddMark(ticks, x(e.cycle));
                counterKnown = true;
                counter = e.counter;
            }
        }
        // No OFF event closes a channel that was still ON at the end, so its bar runs to the right
        // edge.
        if (state) AddSpan(on, x(onSince), x(cycles + 1));
        const std::string fill = c.input ? (c.chattering() ? "#d04040" : "#2f7d32") : "#1f5fbf";
        for (const Span& s : on)
            svg += "<rect x=\"" + Num(s.from) + "\" y=\"" + std::to_string(y + 5) + "\" width=\"" +
                   Num(s.to - s.from) + "\" height=\"" + std::to_string(kRow - 8) + "\" fill=\"" + fill +
                   "\"/>\n";
        // The half pixel puts a one-pixel line on the centre of its pixel, which keeps it sharp at
        // full scale. Ticks end at y + 5, where the ON bar begins.
        for (const int t : ticks)
            svg += "<line x1=\"" + std::to_string(t) + ".5\" y1=\"" + std::to_string(y + 1) + "\" x2=\"" +
                   std::to_string(t) + ".5\" y2=\"" + std::to_string(y + 5) + "\" stroke=\"#000\"/>\n";
        // The tip is at the switch's pixel; the path goes 4 right and 6 down, then 8 left, and
        // closes.
        for (const int s : switches)
            svg += "<path d=\"M" + std::to_string(s) + " " + std::to_string(y + 1) +
                   " l4 6 l-8 0 z\" fill=\"#e08000\"/>\n";
    }
    // The time axis: about ten ticks at whole seconds.
    const int axisY = kTop + static_cast<int>(checks.size()) * kRow;
    svg += "<line x1=\"" + std::to_string(kLabel) + "\" y1=\"" + std::to_string(axisY) + "\" x2=\"" +
           std::to_string(kLabel + plot) + "\" y2=\"" + std::to_string(axisY) + "\" stroke=\"#000\"/>\n";
    // Integer division, kept at 1 or more so that the loop moves on. 100 cycles give step 10 and
    // ticks at 1, 11, ... 91; 19 cycles give step 1 and a tick per cycle.
    const std::uint32_t step = std::max<std::uint32_t>(1, cycles / 10);
    for (std::uint32_t c = 1; c <= cycles; c += step) {
        const double px = x(c);
        // The place comes from the cycle's number but the label from its recorded time, so cycles
        // that took longer show as larger jumps between labels. The fraction is cut: 1999 ms reads
        // as 1.
        const std::uint32_t s = r.cycleMs(c) / 1000;
        svg += "<line x1=\"" + Num(px) + "\" y1=\"" + std::to_string(axisY) + "\" x2=\"" + Num(px) +
               "\" y2=\"" + std::to_string(axisY + 4) + "\" stroke=\"#000\"/>\n";
        svg += "<text x=\"" + Num(px) + "\" y=\"" + std::to_string(axisY + 15) + "\">" +
               HtmlText(Text(OpsMsg::CheckoutSeconds, s)) + "</text>\n";
    }
    svg += "</svg>\n";
    return svg;
}

std::string CheckoutHtml(const CheckoutHeader& h, const CheckoutRecording& r, std::string_view reportDate) {
    // Escapes the value itself, so callers hand over raw text; escaping it before would show the
    // entities on the page.
    const auto fact = [](OpsMsg label, std::string_view value) {
        return "<tr><th>" + HtmlText(Text(label)) + "</th><td>" + HtmlText(value) + "</td></tr>\n";
    };
    // The type's description names its designation ("KVR-H16I2O-485 Модуль ..."); a code outside
    // the six is said to be unknown, with its number.
    const std::string typeText =
        FindModuleType(h.type) ? std::string(ModuleTypeText(h.type))
                               : std::string(ModuleTypeText(h.type)) + " (" + std::to_string(h.type) + ")";

    // The style rules are for paper: table rows are not split between pages, and the SVG shrinks
    // to the page's width, which works because it carries a viewBox.
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"" + std::string(CurrentLang() == Lang::En ? "en" : "ru") +
        "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + HtmlText(Text(OpsMsg::CheckoutTitle)) + " - " +
        HtmlText(h.name) +
        "</title>\n<style>\n"
        "@page { size: A4; margin: 15mm; }\n"
        "body { font-family: sans-serif; font-size: 10pt; color: #000; }\n"
        "h1 { font-size: 15pt; } h2 { font-size: 12pt; margin-top: 14pt; }\n"
        "table { border-collapse: collapse; }\n"
        "th, td { border: 1px solid #888; padding: 2px 5px; text-align: left; vertical-align: top; }\n"
        "tr { page-break-inside: avoid; }\n"
        ".chatter td { background: #fde0e0; }\n"
        ".proven { color: #1b5e20; }\n"
        ".box { display: inline-block; width: 9pt; height: 9pt; border: 1px solid #000; vertical-align: "
        "middle; }\n"
        ".timeline svg { max-width: 100%; height: auto; }\n"
        ".sign td { border: none; padding: 12pt 8pt 0 0; }\n"
        ".line { display: inline-block; min-width: 60mm; border-bottom: 1px solid #000; }\n"
        "</style>\n</head>\n<body>\n<h1>" +
        HtmlText(Text(OpsMsg::CheckoutTitle)) + "</h1>\n<table class=\"facts\">\n";
    html += fact(OpsMsg::CheckoutModule, h.name);
    html += fact(OpsMsg::CheckoutType, typeText);
    html += fact(OpsMsg::CheckoutFirmware, h.firmware);
    html += fact(OpsMsg::CheckoutAddress, std::to_string(h.address));
    html += fact(OpsMsg::CheckoutSpeed, std::to_string(h.speed));
    if (!h.protocol.empty()) html += fact(OpsMsg::CheckoutProtocol, h.protocol);
    html += fact(OpsMsg::CheckoutStarted, h.started);
    // A header read back from a CSV knows the cycles polled, and a full recording replayed from it
    // holds fewer; a live run has them in the recording, with polledCycles still 0. The larger
    // number is the right one in both cases.
    html += fact(OpsMsg::CheckoutCycles, std::to_string(std::max(h.polledCycles, r.cycles())));
    html += fact(OpsMsg::CheckoutReportDate, reportDate);
    html += fact(OpsMsg::CheckoutComputer, h.computer);
    html += "</table>\n<p><b>" + HtmlText(CheckoutProgressText(r)) + "</b></p>\n";
    // Either flag may carry it: the header's for a run read from a file, the recording's own for a
    // live one.
    if (h.recordingFull || r.full())
        html += "<p>" + HtmlText(Text(OpsMsg::CheckoutFull, r.recordedCycles())) + "</p>\n";

    if (!h.params.empty()) {
        html += "<h2>" + HtmlText(Text(OpsMsg::CheckoutParams)) + "</h2>\n<table class=\"params\">\n";
        for (const auto& [name, value] : h.params)
            html += "<tr><th>" + HtmlText(name) + "</th><td>" + HtmlText(value) + "</td></tr>\n";
        html += "</table>\n";
    }

    html += "<h2>" + HtmlText(Text(OpsMsg::CheckoutChannels)) +
            "</h2>\n<table class=\"channels\">\n<tr><th>" + HtmlText(Text(OpsMsg::CheckoutChannel)) +
            "</th><th>" + HtmlText(Text(OpsMsg::CheckoutResult)) + "</th><th>" +
            HtmlText(Text(OpsMsg::CheckoutTimesOn)) + "</th><th>" + HtmlText(Text(OpsMsg::CheckoutCounter)) +
            "</th><th>" + HtmlText(Text(OpsMsg::CheckoutNote)) + "</th></tr>\n";
    for (const ChannelCheck& c : r.channels()) {
        std::string result = "<span" + std::string(c.proven() ? " class=\"proven\"" : "") + ">" +
                             HtmlText(CheckoutResultText(c)) + "</span>";
        // An output the person has not ticked gets a box to tick on paper.
        if (!c.input && !c.confirmed)
            result += " <span class=\"box\"></span> " + HtmlText(Text(OpsMsg::CheckoutConfirmedMark));
        // Outputs have no counter, so their cell is left empty rather than showing a 0 that looks
        // like a reading.
        html += std::string("<tr") + (c.chattering() ? " class=\"chatter\"" : "") + "><td>" +
                HtmlText(CheckoutChannelName(c)) + "</td><td>" + result + "</td><td>" +
                std::to_string(c.timesOn) + "</td><td>" +
                (c.input ? std::to_string(c.counter) : std::string()) + "</td><td>" + HtmlText(c.note) +
                "</td></tr>\n";
    }
    html += "</table>\n";

    // Not passed through HtmlText, since this is markup; its labels were escaped when it was
    // built.
    html += "<h2>" + HtmlText(Text(OpsMsg::CheckoutTimeline)) + "</h2>\n<div class=\"timeline\">\n" +
            CheckoutTimelineSvg(r) + "</div>\n";

    // The engineer's name and the date are filled in from the data, while the signature line is
    // left blank for the pen.
    html += "<table class=\"sign\">\n<tr><td>" + HtmlText(Text(OpsMsg::CheckoutEngineer)) +
            ":</td><td><span class=\"line\">" + HtmlText(h.engineer) + "</span></td></tr>\n<tr><td>" +
            HtmlText(Text(OpsMsg::CheckoutSignature)) +
            ":</td><td><span class=\"line\"></span></td></tr>\n<tr><td>" +
            HtmlText(Text(OpsMsg::CheckoutReportDate)) + ":</td><td><span class=\"line\">" +
            HtmlText(reportDate) + "</span></td></tr>\n</table>\n</body>\n</html>\n";
    return html;
}
