/*
 * Measures the advance and glyph of single characters and remembers them, so that drawing spaced
 * text does not shape the same characters again and again. A lookup hashes text and font into a
 * key, searches the cache and, on a miss, measures and inserts. The cache has no lock, so
 * glyphMetrics and singleCharacterText first check the thread and, away from the message thread,
 * do the work directly without touching it.
 */
#include "GlowLayer.h"
#include "GlyphMetrics.h"

#include <juce_events/juce_events.h>

#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
// Per-character widths and glyphs of the message thread, and shared one-character texts so that drawing
// a spaced text makes no string. Deleted with JUCE's other singletons when the module shuts down.
class GlyphWidthCache : private juce::DeletedAtShutdown
{
public:
    GlyphWidthCache()
    {
        for (juce::juce_wchar c = 0; c < (juce::juce_wchar)ascii.size(); ++c)
            ascii[(size_t)c] = juce::String::charToString (c);
    }

    // Resets the singleton's static pointer, which would otherwise point at a deleted object.
    ~GlyphWidthCache() override { clearSingletonInstance(); }

    // The key is a hash, so text and font are compared as well and a collision can't return
    // another character's metrics. The pointer holds until the next insert, which may move or drop
    // entries.
    const GlyphMetrics* find (std::uint64_t key, const juce::Font& font, const juce::String& text) const
    {
        if (const auto* node = findNode (key))
            for (const auto& entry : node->entries)
                if (entry.text == text && entry.font == font)
                    return &entry.metrics;
        return nullptr;
    }

    // Call this after find has failed; it does not look for an equal entry itself.
    void insert (std::uint64_t key, const juce::Font& font, const juce::String& text, GlyphMetrics metrics)
    {
        // Tested before adding, so the count can reach 4097; the insert after that empties the
        // cache and starts again.
        if (nodes > maxNodes)
            clear();

        auto* node = findNode (key);
        if (node == nullptr)
        {
            // Keeps the average at 1.5 nodes per bucket or less: with 101 buckets the 152nd node
            // doubles them to 202. This has to come before bucketOf, whose result depends on the
            // number of buckets.
            if ((double)(nodes + 1) > 1.5 * (double)buckets.size())
                rehash (buckets.size() * 2);

            auto& bucket = buckets[bucketOf (key)];
            bucket.push_back ({key, {}});
            node = &bucket.back();
            ++nodes;
        }

        node->entries.push_back ({font, text, metrics});
    }

    std::size_t nodeCount() const noexcept { return nodes; }

    juce::String characterText (juce::juce_wchar c)
    {
        if (c >= 0 && c < (juce::juce_wchar)ascii.size())
            return ascii[(size_t)c];

        if (auto found = others.find (c); found != others.end())
            return found->second;

        auto text = juce::String::charToString (c);
        // Once 4096 texts are held, further characters get a new string on each call; nothing is
        // evicted.
        if (others.size() < maxNodes)
            others.emplace (c, text);
        return text;
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (GlyphWidthCache)

private:
    struct Entry
    {
        juce::Font font;
        juce::String text;
        GlyphMetrics metrics;
    };

    struct Node
    {
        std::uint64_t key;
        std::vector<Entry> entries;
    };

    static constexpr std::size_t initialBuckets = 101;
    static constexpr std::size_t maxNodes = 4096;

    std::size_t bucketOf (std::uint64_t key) const noexcept { return (std::size_t) (key % buckets.size()); }

    const Node* findNode (std::uint64_t key) const
    {
        for (const auto& node : buckets[bucketOf (key)])
            if (node.key == key)
                return &node;
        return nullptr;
    }

    Node* findNode (std::uint64_t key) { return const_cast<Node*> (std::as_const (*this).findNode (key)); }

    void rehash (std::size_t bucketCount)
    {
        std::vector<std::vector<Node>> grown (bucketCount);
        // The new bucket count is used directly, as bucketOf would still divide by the old one.
        for (auto& bucket : buckets)
            for (auto& node : bucket)
                grown[(std::size_t) (node.key % bucketCount)].push_back (std::move (node));
        buckets = std::move (grown);
    }

    void clear()
    {
        buckets = std::vector<std::vector<Node>> (initialBuckets);
        nodes = 0;
    }

    std::vector<std::vector<Node>> buckets = std::vector<std::vector<Node>> (initialBuckets);
    // Counts distinct keys, not entries; colliding entries share a node.
    std::size_t nodes = 0;
    std::array<juce::String, 128> ascii;
    std::unordered_map<juce::juce_wchar, juce::String> others;
};

JUCE_IMPLEMENT_SINGLETON (GlyphWidthCache)

bool onMessageThread()
{
    // Asking must not create the message manager. Without one the answer is false and callers
    // measure directly.
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// The width is the pen position after the text: a bar laid out behind it, so that trailing spaces count.
GlyphMetrics measureDirectly (const juce::Font& font, const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions (text + "|", glyphs, offsets);
    const auto count = glyphs.size();
    // Without a glyph besides the bar, the defaults apply: no width, glyph -1, nothing to draw.
    if (count < 2)
        return {};

    // The last glyph is the bar, so its offset is the width of the text before it. For a single
    // space there are two glyphs, and offsets[1] is the space's advance. Just the first glyph is
    // kept, which suits one-character texts.
    return {offsets[count - 1], glyphs[0], juce::CharacterFunctions::isWhitespace (text[0])};
}

// A font property left out here merely makes fonts share a node, since find compares the whole
// font.
std::uint64_t fontHash (const juce::Font& font)
{
    const auto style = (font.isUnderlined() ? 4 : 0) | (font.isItalic() ? 2 : 0) | (font.isBold() ? 1 : 0);
    return (std::uint64_t)GlowKeyMix()
        .add ((std::uint64_t)font.getTypefaceName().hashCode64())
        .add ((std::uint64_t)font.getTypefaceStyle().hashCode64())
        .add (style)
        .add (font.getHeight())
        .value();
}
} // namespace

GlyphMetrics glyphMetrics (const juce::Font& font, const juce::String& text)
{
    if (! onMessageThread())
        return measureDirectly (font, text);

    const auto key =
        (std::uint64_t)GlowKeyMix().add ((std::uint64_t)text.hashCode64()).add (font.getHeight()).add (fontHash (font)).value();

    auto& cache = *GlyphWidthCache::getInstance();
    if (const auto* metrics = cache.find (key, font, text))
        return *metrics;

    const auto metrics = measureDirectly (font, text);
    cache.insert (key, font, text, metrics);
    return metrics;
}

float measureGlyphWidth (const juce::Font& font, const juce::String& text)
{
    return glyphMetrics (font, text).width;
}

juce::String singleCharacterText (juce::juce_wchar character)
{
    if (! onMessageThread())
        return juce::String::charToString (character);
    return GlyphWidthCache::getInstance()->characterText (character);
}

std::size_t glyphWidthCacheNodes()
{
    // Reading the count does not create the cache; before its first use the answer is 0.
    if (auto* cache = GlyphWidthCache::getInstanceWithoutCreating())
        return cache->nodeCount();
    return 0;
}
