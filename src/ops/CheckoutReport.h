// The checkout report as one self-contained, printable HTML file (qrt-cli checkout-report): the
// module and the run, the parameter set, the checklist per channel, the timeline as inline SVG,
// and the fields the engineer fills in by hand. Every text that came from the line or a file is
// escaped (HtmlText); the page loads nothing from anywhere.
#pragma once

#include <string>
#include <string_view>

#include "ops/Checkout.h"

// `text` made valid UTF-8, with & < > " ' as entities and control characters as their visible
// pictures (U+2400..U+241F, U+2421): safe in an element's text and in a quoted attribute.
std::string HtmlText(std::string_view text);

// The timeline: one row per channel, ON spans as bars, counter increments as ticks above them,
// the person's switches as triangles, unread cycles grey, a chattering input's name in red with
// its count. At most `width` pixels wide; marks closer than a pixel are drawn once, so the size
// does not grow with the length of the recording.
std::string CheckoutTimelineSvg(const CheckoutRecording& r, int width = 1000);

// The whole page, in the current language; `reportDate` is when it is made.
std::string CheckoutHtml(const CheckoutHeader& header, const CheckoutRecording& r,
                         std::string_view reportDate);
