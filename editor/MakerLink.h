#pragma once

#include <string_view>

// The maker's web site for the About window's link; set with -DTIDEWELL_MAKER_WEB_ADDRESS=...
#ifndef TIDEWELL_MAKER_WEB_ADDRESS
#define TIDEWELL_MAKER_WEB_ADDRESS "https://norvik.example/k4748-tidewell"
#endif

namespace makerlink
{
inline constexpr std::string_view webAddress{TIDEWELL_MAKER_WEB_ADDRESS};
static_assert (webAddress.starts_with ("https://") && webAddress.size() > 8, "the maker's address must be an https address");

/** The address as users read it: no scheme, no trailing slash. */
inline constexpr std::string_view shownAddress()
{
    auto shown = webAddress.substr (8);
    while (! shown.empty() && shown.back() == '/')
        shown.remove_suffix (1);
    return shown;
}
} // namespace makerlink
