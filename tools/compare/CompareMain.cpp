/*
 * Picks render cases from the command line, then renders them through a plug-in bundle into a
 * folder or compares two folders rendered earlier. Each case is stored as a pair of files, its
 * samples and its reported latencies, and diff finds them again through the same name helpers that
 * render used. Errors travel in a string passed by reference: main prints the usage text and stops
 * when it is not empty.
 */
#include "RenderCases.h"
#include "RenderComparison.h"
#include "WavFiles.h"

#include <cmath>
#include <iostream>

// Renders the fixed case set through one bundle into a folder, or compares two such folders.
namespace
{
// Every time in a case shrinks to a quarter: 8 s renders as 2 s, and a step at 4.5 s comes at
// 1.125 s.
constexpr double quickFactor = 0.25;
// Ordered by severity, because diffAll keeps the larger one: a missing render outranks a
// difference, whichever comes first.
constexpr int exitDifferent = 1, exitTrouble = 2;

struct CommandLine
{
    juce::String command, bundle;
    juce::File out;
    juce::StringArray folders, only;
    bool quick = false;
    // Absent, any differing sample counts. That is stricter than 0 dB, which lets differences
    // below full scale pass.
    std::optional<double> toleranceDb;
};

const char* usage = "usage: tidewell_compare render --bundle PATH --out DIR [--quick] [--case NAME ...]\n"
                    "       tidewell_compare diff DIR_A DIR_B [--tolerance-db DB] [--quick] [--case NAME ...]\n"
                    "       tidewell_compare list [--quick]\n";

// Takes the first argument as the command and the others in any order. The first error ends the
// loop, and the later checks run only while error is empty, so the earliest message is the one
// shown.
std::optional<CommandLine> parse (const juce::StringArray& args, juce::String& error)
{
    CommandLine c;
    c.command = args[0];
    for (int i = 1; i < args.size() && error.isEmpty(); ++i)
    {
        const auto& a = args[i];
        auto next = [&]
        {
            // Moves i past the value so that the loop does not read it again as an argument. A
            // value may start with a dash, as -120 does.
            if (i + 1 < args.size())
                return args[++i];
            error = a + " needs a value";
            return juce::String();
        };

        if (a == "--bundle")
            c.bundle = next();
        else if (a == "--out")
            c.out = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--case")
            c.only.add (next());
        else if (a == "--quick")
            c.quick = true;
        else if (a == "--tolerance-db")
        {
            const auto v = next();
            c.toleranceDb = v.getDoubleValue();
            // Text without a number converts to 0, which would pass as a real tolerance, hence the
            // search for a digit. Testing error first keeps the message about a missing value.
            if (error.isEmpty() && (! v.containsAnyOf ("0123456789") || ! std::isfinite (*c.toleranceDb)))
                error = "--tolerance-db needs a finite number of dB, such as -120";
        }
        else if (! a.startsWith ("-"))
            c.folders.add (a);
        else
            error = "Unknown argument: " + a;
    }

    // An empty File means that --out was not given. Loose folder arguments are refused too, since
    // render writes only to --out.
    if (error.isEmpty() && c.command == "render" && (c.bundle.isEmpty() || c.out == juce::File() || ! c.folders.isEmpty()))
        error = "render needs --bundle and --out";
    else if (error.isEmpty() && c.command == "diff" && c.folders.size() != 2)
        error = "diff needs two folders";
    else if (error.isEmpty() && c.command != "render" && c.command != "diff" && c.command != "list")
        error = "Unknown command: " + c.command;

    if (error.isNotEmpty())
        return std::nullopt;
    return c;
}

/** The cases the command line asks for, shortened for a quick run; empty with an error for an unknown name. */
std::vector<compare::Case> selectedCases (const CommandLine& c, juce::String& error)
{
    std::vector<compare::Case> cases;
    for (const auto& name : c.only)
    {
        // Names are looked up in the full set, so a case outside the quick set can still be asked
        // for.
        const auto& all = compare::allCases();
        if (std::none_of (all.begin(), all.end(), [&] (const compare::Case& k) { return k.name == name; }))
            error = "No case named " + name;
    }

    for (const auto& k : compare::allCases())
    {
        // Names take precedence over the quick set, but --quick still shortens what they pick.
        // Walking the full list instead of the names keeps its order and runs a name given twice
        // only once.
        if (! c.only.isEmpty() ? c.only.contains (k.name) : (! c.quick || k.inQuickSet))
            cases.push_back (c.quick ? compare::scaled (k, quickFactor) : k);
    }
    return error.isEmpty() ? cases : std::vector<compare::Case>();
}

juce::File renderFile (const juce::File& folder, const compare::Case& k)
{
    // The extension is appended, not replaced, so the dots in 9.1.6-flavour-0 survive. Case names
    // must therefore be unique and usable as file names.
    return folder.getChildFile (k.name + ".wav");
}
juce::File latencyFile (const juce::File& folder, const compare::Case& k)
{
    return folder.getChildFile (k.name + ".latency");
}

// Stops at the first failure; files of the cases already done stay in the folder.
int renderAll (const CommandLine& c, const std::vector<compare::Case>& cases)
{
    if (! c.out.createDirectory())
    {
        std::cerr << "Cannot make the folder " << c.out.getFullPathName() << "\n";
        return exitTrouble;
    }

    for (const auto& k : cases)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        juce::String error;
        const auto render = compare::renderCase (k, c.bundle, error);
        juce::StringArray latencies;
        // A failed render gives an empty list here, so the null result is not dereferenced before
        // the check below.
        for (int l : render ? render->latencies : std::vector<int>())
            latencies.add (juce::String (l));

        if (! render || ! render::writeWav (renderFile (c.out, k), render->audio, k.sampleRate)
            || ! latencyFile (c.out, k).replaceWithText (latencies.joinIntoString (" ")))
        {
            // Only renderCase fills error, so an empty one is reported as a failed write.
            std::cerr << k.name << ": " << (error.isNotEmpty() ? error : "cannot write into " + c.out.getFullPathName()) << "\n";
            return exitTrouble;
        }
        std::cout << "rendered " << k.name << " in "
                  << juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 2) << " s" << std::endl;
    }
    return 0;
}

/** One line per case; the worst outcome decides the exit code. */
int diffAll (const CommandLine& c, const std::vector<compare::Case>& cases)
{
    const juce::File a (juce::File::getCurrentWorkingDirectory().getChildFile (c.folders[0]));
    const juce::File b (juce::File::getCurrentWorkingDirectory().getChildFile (c.folders[1]));
    int result = 0, different = 0;

    for (const auto& k : cases)
    {
        const auto x = render::readWav (renderFile (a, k)), y = render::readWav (renderFile (b, k));
        if (! x || ! y)
        {
            // Names the second folder if the first has its file; when both lack it, the first is
            // named.
            std::cout << k.name << ": MISSING render in " << (x ? b : a).getFullPathName() << std::endl;
            result = exitTrouble;
            continue;
        }

        const auto la = latencyFile (a, k).loadFileAsString().trim(), lb = latencyFile (b, k).loadFileAsString().trim();
        const auto d = compare::compareRenders (x->audio, y->audio);
        juce::String line = k.name + ": ";
        // The tolerance covers samples only: any change in a latency makes the case different.
        if (d.exceeds (c.toleranceDb) || la != lb)
        {
            // describe speaks for the samples alone, so a case that differs only in latency prints
            // "DIFFERENT, identical, latency ...".
            line += "DIFFERENT, " + d.describe (k.sampleRate);
            if (la != lb)
                line += ", latency " + la + " against " + lb + " samples";
            ++different;
            result = juce::jmax (result, exitDifferent);
        }
        else
        {
            line += d.identical ? "identical" : "within tolerance, " + d.describe (k.sampleRate);
        }
        std::cout << line << std::endl;
    }

    std::cout << (int) cases.size() - different << " alike, " << different << " different" << std::endl;
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    // Must outlive all JUCE objects below, as it shuts JUCE's message system down when main
    // returns. Its name does not hide the namespace, because lookup before :: ignores variables.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    // parse expects at least one argument. Without any, error stays empty and only the usage text
    // is printed.
    const auto commandLine = args.isEmpty() ? std::nullopt : parse (args, error);
    const auto cases = commandLine ? selectedCases (*commandLine, error) : std::vector<compare::Case>();
    if (! commandLine || error.isNotEmpty())
    {
        std::cerr << error << (error.isEmpty() ? "" : "\n") << usage;
        return exitTrouble;
    }

    if (commandLine->command == "list")
    {
        // The cases are already scaled, so --quick lists the shortened durations.
        for (const auto& k : cases)
            std::cout << k.name << "  " << k.channels << " ch, " << k.sampleRate << " Hz, block " << k.blockSize << ", "
                      << k.seconds << " s\n";
        return 0;
    }
    // parse lets only three commands through, so what is not render here is diff.
    return commandLine->command == "render" ? renderAll (*commandLine, cases) : diffAll (*commandLine, cases);
}
