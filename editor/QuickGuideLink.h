#pragma once

#include <string_view>

// The one-page summary on the maker's site; set with -DTIDEWELL_QUICK_GUIDE_ADDRESS=... at build time.
#ifndef TIDEWELL_QUICK_GUIDE_ADDRESS
#define TIDEWELL_QUICK_GUIDE_ADDRESS "https://norvik.example/k4748-tidewell/quick-guide"
#endif

namespace quickguide
{
inline constexpr std::string_view webAddress{TIDEWELL_QUICK_GUIDE_ADDRESS};
static_assert (webAddress.starts_with ("https://") && webAddress.size() > 8,
               "the quick guide's address must be an https address");
} // namespace quickguide
