#pragma once

// Marks the names that VX_0 exports; everything else stays hidden in the library.
#if defined(VX0_BUILD)
#define VX0_API __attribute__((visibility("default")))
#else
#define VX0_API
#endif
