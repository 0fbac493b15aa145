#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Plain values of the parameters the chain reads, taken once per host block. */
struct ParameterSnapshot
{
    float gain = 0.0f, composure = 50.0f, grip = 50.0f, energy = 50.0f, foresight = 50.0f, ceiling = -1.0f;
    float trim = 0.0f, match = 0.0f, drive = 0.0f, flavor = 1.0f, quorTrim = 0.0f, quorMatch = 0.0f;
    float bypass = 0.0f, k47In = 1.0f, k48In = 1.0f;

    bool isMatchOn() const noexcept { return match > 0.5f; }
    bool isQuorMatchOn() const noexcept { return quorMatch > 0.5f; }
    bool isBypassed() const noexcept { return bypass > 0.5f; }
    bool isK47On() const noexcept { return k47In > 0.5f; }
    bool isK48On() const noexcept { return k48In > 0.5f; }
};

/** What the host tells the chain about one host block. */
struct HostTransport
{
    bool playing = false;
    bool hasPosition = false;
    juce::int64 position = 0; // samples, at the host block's start
    double bpm = 0.0;
    bool offline = false;
    int inputChannels = 0; // the host's input channel count now
};

/** The bus and host facts the chain is prepared for. */
struct EngineSetup
{
    juce::AudioChannelSet layout;
    int totalInputChannels = 0;
    int mainInputChannels = 0;
    bool offlineLookahead = false; // a host that renders offline with the link's look-ahead
    ParameterSnapshot parameters;
};
