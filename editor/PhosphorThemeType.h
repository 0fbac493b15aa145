#pragma once

// The hue family of a display theme. The first engine's page is amber or green, the second gold.
// Stored values outside 0..2 may arrive from old settings; the theme keeps its colours for them.
enum class PhosphorThemeType : int
{
    amber = 0,
    green = 1,
    gold = 2
};
