// The results as Prometheus metrics, in the text exposition format node_exporter's textfile collector reads.
// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include "pattern/run_figures.h"

// The metrics of the figures, every sample labelled with the board number and serial (`board`,
// `serial`), the Li's with `li` too; no timestamps (the collector gives the scrape's).
std::string DemoResultsProm(const DemoRunFigures& figures);
