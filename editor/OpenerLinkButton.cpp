/*
 * Opens the stored address through the platform opener on a click and hands a failure's error to
 * onOpenFailed, if set.
 */
#include "editor/OpenerLinkButton.h"

#include "platform/Opener.h"

OpenerLinkButton::OpenerLinkButton (const juce::String& linkText, const juce::String& webAddress)
    : juce::HyperlinkButton (linkText, juce::URL (webAddress)), address (webAddress)
{
}

void OpenerLinkButton::clicked()
{
    const auto result = platform::openWebAddress (address);
    if (! result.ok() && onOpenFailed)
        onOpenFailed (result.error);
}
