#pragma once

class PluginProcessor;

/** The processor of the browser pages, over the gallery's own small bank (made on first use). */
PluginProcessor& browserGalleryProcessor();
