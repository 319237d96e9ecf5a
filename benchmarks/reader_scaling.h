#pragma once

// capscout-report's commands on reports shaped to find quadratic work: many adapter lines for
// compare, many distinct capability sets in one device type for summary, many device groups for
// the page, many candidate lines for json; each at n, 2n, 4n and 8n lines, with the time's growth
// per doubling and the heap the command held.

namespace reader_scaling {

void PrintScaling();

}  // namespace reader_scaling
