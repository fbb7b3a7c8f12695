// The twelve constant conversion tables, generated into code_page_tables.cpp.
#pragma once

#include <cstdint>

#include "text/code_page.h"

namespace velqo {

// kCodePageTables[source][target]: entry b is the byte that replaces b; null
// where source and target are the same code page.
extern const uint8_t* const kCodePageTables[kCodePageCount][kCodePageCount];

}  // namespace velqo
