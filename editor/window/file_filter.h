#pragma once

#include <QString>

#include <string_view>

namespace vx {

// A filter of "Name|*.ext|Name|*.ext" pairs in the file dialog's form
// "Name (*.ext);;Name (*.ext)". A name without its pattern is dropped.
QString DialogFilter(std::string_view pairs);

} // namespace vx
