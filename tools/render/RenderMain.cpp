/*
 * Turns the command line into options, runs one render and prints its result as JSON on standard
 * output. The exit code is 0 for success, 1 for a failed render and 2 for bad arguments.
 */
#include "RenderSession.h"

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = render::parseArguments (args, error);
    if (! options)
    {
        std::cerr << error << "\n"
                  << "usage: tidewell_render --in IN.wav --out OUT.wav [--bundle PATH] [--block N] [--realtime]\n"
                     "                       [--start-seconds S] [parameter_id=plain_value ...]\n";
        return 2;
    }

    const auto result = render::run (*options);
    std::cout << result.toJson() << std::endl;
    return result.error.isEmpty() ? 0 : 1;
}
