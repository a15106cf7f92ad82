// Text made safe for the results files: as a JSON string, as XML and HTML text, as a Prometheus label value.
// SPDX-License-Identifier: MIT
#pragma once
#include <string>

// A JSON string of the text: quotes, backslashes and control characters escaped, well-formed UTF-8 kept,
// and every other byte (not UTF-8, e.g. Latin-1) written as \u00XX, the character of its value.
std::string DemoJsonString(const std::string& text);
// Text made safe for XML and HTML, in element content and in quoted attributes alike: & < > " ' as
// references; bytes that are not UTF-8, and control characters XML does not allow, as U+FFFD.
std::string DemoMarkupText(const std::string& text);
// A Prometheus label value, as written between its quotes: '\\', '"' and a line end escaped; bytes that
// are not UTF-8, and other control characters, as U+FFFD.
std::string DemoPromLabelValue(const std::string& text);
