/*
 * Gives the host a gain-reduction interface and turns the processor's positive dB of reduction
 * into the sign the host expects. The edit controller query and queryInterface both hand out this
 * same object, whose reference counts do nothing, while the processor query refuses every id.
 */
#include "processor/HostGainReductionExtension.h"

int32_t HostGainReductionExtension::queryIEditController (const Steinberg::TUID interfaceId, void** obj)
{
    if (Steinberg::FUnknownPrivate::iidEqual (interfaceId, Presonus::IGainReductionInfo_iid))
    {
        auto* info = static_cast<Presonus::IGainReductionInfo*> (this);
        info->addRef();
        *obj = info;
        return Steinberg::kResultOk;
    }

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

int32_t HostGainReductionExtension::queryIAudioProcessor (const Steinberg::TUID, void** obj)
{
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::tresult PLUGIN_API HostGainReductionExtension::queryInterface (const Steinberg::TUID interfaceId, void** obj)
{
    if (Steinberg::FUnknownPrivate::iidEqual (interfaceId, Presonus::IGainReductionInfo_iid)
        || Steinberg::FUnknownPrivate::iidEqual (interfaceId, Steinberg::FUnknown_iid))
    {
        auto* info = static_cast<Presonus::IGainReductionInfo*> (this);
        info->addRef();
        *obj = info;
        return Steinberg::kResultOk;
    }

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

double PLUGIN_API HostGainReductionExtension::getGainReductionValueInDb()
{
    // The live callback wins over the stored value when one is set. 3.5 dB of reduction is
    // reported as -3.5; zero, negative and NaN readings all give 0.0.
    const float reduction = liveReduction ? liveReduction() : gainReductionDb.load (std::memory_order_relaxed);
    return reduction > 0.0f ? -(double) reduction : 0.0;
}
