/*
 * Loads the demo function and variable catalogues from the source tree's data/demo folder, and
 * each failed read fails the running test without stopping it.
 */
#include "tests/support/demo_catalogues.h"

#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

namespace vx::test {

Catalogues DemoCatalogues() {
    Catalogues catalogues;
    const auto demo = SourceDir() / "data" / "demo";
    EXPECT_TRUE(catalogues.functions.LoadFile(demo / "Function.VXf").read);
    EXPECT_TRUE(catalogues.variables.LoadFile(demo / "Var.VXv").read);
    return catalogues;
}

} // namespace vx::test
