/*
 * Loads a VST 3 module from a bundle with dlopen and builds its component and edit controller by
 * hand, so that a test can call the raw interfaces. The constructor works in steps that rely on
 * one another and stops at the first failure with a message in error. What it obtained stays in
 * Impl, whose destructor takes it down from the connection back to the library. The query and
 * processing methods share those pointers and return a default or failure value when the one they
 * need is null.
 */
#include "RawVst3Probe.h"

#include <dlfcn.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wunused-parameter", "-Wextra-semi")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pslextensions/ipslgainreduction.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

using namespace Steinberg;

// Every pointer starts null and is filled in by the constructor, so the destructor can tell from
// null how far the set-up got.
struct RawVst3Probe::Impl
{
    void* library = nullptr;
    // Stays set only once ModuleEntry has succeeded, because the destructor calls it whenever it
    // is not null.
    bool (*moduleExit)() = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::HostApplication* host = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    // These come from queryInterface and hold references of their own, released separately from
    // component and controller.
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    // Tells the destructor that setActive (false) is due before the component is terminated.
    bool active = false;

    ~Impl()
    {
        if (active && component != nullptr)
            component->setActive (false);
        // Each side is handed the other's pointer, so both must still be alive here; the releases
        // come afterwards.
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        if (componentPoint != nullptr)
            componentPoint->release();
        if (controllerPoint != nullptr)
            controllerPoint->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (host != nullptr)
            host->release();
        // ModuleExit and the release calls above run code inside the library, so the order is
        // releases, module exit, dlclose.
        if (moduleExit != nullptr)
            moduleExit();
        if (library != nullptr)
            dlclose (library);
    }
};

RawVst3Probe::RawVst3Probe (const juce::String& bundlePath) : impl (std::make_unique<Impl>())
{
    const auto bundle = juce::File (bundlePath);
    // The binary carries the bundle's name: Foo.vst3 leads to
    // Foo.vst3/Contents/x86_64-linux/Foo.so.
    const auto so = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");

    // RTLD_NOW resolves the functions here, so a missing symbol shows up as a dlopen error and not
    // in the middle of a test. RTLD_LOCAL keeps the module's symbols out of later lookups by other
    // libraries.
    impl->library = dlopen (so.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (impl->library == nullptr)
    {
        error = "dlopen failed: " + juce::String (dlerror());
        return;
    }

    using EntryFn = bool (*) (void*);
    using FactoryFn = IPluginFactory* (*) ();
    auto entry = reinterpret_cast<EntryFn> (dlsym (impl->library, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFn> (dlsym (impl->library, "GetPluginFactory"));
    impl->moduleExit = reinterpret_cast<bool (*)()> (dlsym (impl->library, "ModuleExit"));
    if (entry == nullptr || getFactory == nullptr || impl->moduleExit == nullptr)
    {
        error = "The module lacks its entry points";
        // ModuleEntry has not run, so the destructor must close the library without calling
        // ModuleExit.
        impl->moduleExit = nullptr;
        return;
    }
    if (! entry (impl->library))
    {
        error = "ModuleEntry failed";
        impl->moduleExit = nullptr;
        return;
    }

    impl->factory = getFactory();
    if (impl->factory == nullptr)
    {
        error = "No factory";
        return;
    }

    impl->host = new Vst::HostApplication();

    // Takes the first class in the audio effect category. A factory can list other classes too,
    // such as the edit controller, and these are passed over.
    for (int32 i = 0; i < impl->factory->countClasses(); ++i)
    {
        PClassInfo info {};
        if (impl->factory->getClassInfo (i, &info) == kResultOk && juce::String (info.category) == kVstAudioEffectClass)
        {
            impl->factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&impl->component));
            break;
        }
    }
    if (impl->component == nullptr || impl->component->initialize (impl->host) != kResultOk)
    {
        error = "The audio component could not be created";
        return;
    }

    TUID controllerId {};
    // The component names its controller class. The chain stops at the first failure, so the
    // controller is tested for null before it is initialised.
    if (impl->component->getControllerClassId (controllerId) != kResultOk
        || impl->factory->createInstance (controllerId, Vst::IEditController_iid, reinterpret_cast<void**> (&impl->controller)) != kResultOk
        || impl->controller == nullptr || impl->controller->initialize (impl->host) != kResultOk)
    {
        error = "The edit controller could not be created";
        return;
    }

    // connect informs only the side it is called on, so it is made once in each direction. An
    // object without a connection point counts as an error.
    impl->component->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&impl->componentPoint));
    impl->controller->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&impl->controllerPoint));
    if (impl->componentPoint == nullptr || impl->controllerPoint == nullptr
        || impl->componentPoint->connect (impl->controllerPoint) != kResultOk
        || impl->controllerPoint->connect (impl->componentPoint) != kResultOk)
    {
        error = "Component and controller could not be connected";
    }
}

RawVst3Probe::~RawVst3Probe() = default;

// A found of true with 0 dB means the interface answered with no reduction; found stays false when
// there is no controller or no such interface.
RawVst3Probe::GainReductionQuery RawVst3Probe::queryGainReduction()
{
    GainReductionQuery result;
    if (impl->controller == nullptr)
        return result;

    Presonus::IGainReductionInfo* info = nullptr;
    if (impl->controller->queryInterface (Presonus::IGainReductionInfo_iid, reinterpret_cast<void**> (&info)) == kResultOk && info != nullptr)
    {
        result.found = true;
        result.valueDb = info->getGainReductionValueInDb();
        info->release();
    }
    return result;
}

int32_t RawVst3Probe::queryOtherInterface (bool& pointerCleared)
{
    // An interface id nobody implements.
    static const TUID unknownId = INLINE_UID (0x12345678, 0x9abcdef0, 0x0fedcba9, 0x87654321);
    // Starts as a non-null marker that is never dereferenced. Starting from null, a controller
    // that left the pointer untouched would look as if it had cleared it.
    void* obj = reinterpret_cast<void*> (0x1);
    const auto result = impl->controller != nullptr ? impl->controller->queryInterface (unknownId, &obj) : kInvalidArgument;
    pointerCleared = obj == nullptr;
    return result;
}

// With blocks at 0 the result tells only whether set-up and activation succeeded.
bool RawVst3Probe::processLoudNoise (int blocks)
{
    if (impl->component == nullptr)
        return false;

    Vst::IAudioProcessor* processor = nullptr;
    impl->component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor));
    if (processor == nullptr)
        return false;

    constexpr int blockSize = 512;
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, 48000.0 };
    impl->component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    impl->component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    // VST 3 expects the processing setup while the component is inactive, so setActive comes
    // second and is skipped if the setup is refused.
    bool ok = processor->setupProcessing (setup) == kResultOk && impl->component->setActive (true) == kResultOk;
    processor->setProcessing (true);

    std::vector<float> left (blockSize), right (blockSize), outLeft (blockSize), outRight (blockSize);
    float* ins[] = { left.data(), right.data() };
    float* outs[] = { outLeft.data(), outRight.data() };
    // The fixed seed gives the same noise on every run.
    juce::Random random (5);

    for (int b = 0; ok && b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // Maps 0..1 to -1..1, so 0.25 becomes -0.5. Each channel draws its own number, which
            // makes left and right differ.
            left[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
            right[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
        }

        // Zeroing also clears the silence flags, so the noise is not announced to the processor as
        // silence.
        Vst::AudioBusBuffers in {}, out {};
        in.numChannels = out.numChannels = 2;
        in.channelBuffers32 = ins;
        out.channelBuffers32 = outs;

        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        ok = processor->process (data) == kResultOk;
    }

    impl->active = true;
    processor->release();
    return ok;
}
