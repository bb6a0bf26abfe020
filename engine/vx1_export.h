#pragma once

// Marks the names that VX_1 exports; everything else stays hidden in the library.
#if defined(VX1_BUILD)
#define VX1_API __attribute__((visibility("default")))
#else
#define VX1_API
#endif
