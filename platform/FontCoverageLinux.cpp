/*
 * Answers whether a font held in memory has a glyph for a character, opening it with FreeType on
 * the first question and reusing that face afterwards. The buffer's address is the cache key, and
 * FreeType reads the buffer in place, so it must stay alive and unchanged.
 */
#include "FontCoverage.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <memory>

namespace
{
// One FreeType library and one face per font file, kept for the life of the process.
struct FaceCache
{
    FT_Library library = nullptr;
    std::map<const void*, FT_Face> faces;

    FaceCache() { FT_Init_FreeType (&library); }

    ~FaceCache()
    {
        // Faces go first: closing the library frees its remaining faces, and closing them again
        // would be a double free.
        for (auto& entry : faces)
            if (entry.second != nullptr)
                FT_Done_Face (entry.second);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    FT_Face faceFor (const void* data, std::size_t size)
    {
        auto found = faces.find (data);
        if (found != faces.end())
            return found->second;

        FT_Face face = nullptr;
        if (library == nullptr || FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long)size, 0, &face) != 0)
            face = nullptr;

        // A failed open is stored as null, so unreadable data is tried once.
        faces.emplace (data, face);
        return face;
    }
};

FaceCache& faceCache()
{
    static FaceCache cache;
    return cache;
}
} // namespace

namespace platform
{
bool fontDataMapsCharacter (const void* fontData, std::size_t size, juce::juce_wchar character)
{
    if (fontData == nullptr || size == 0)
        return false;

    auto face = faceCache().faceFor (fontData, size);
    return face != nullptr && FT_Get_Char_Index (face, (FT_ULong)character) != 0;
}
} // namespace platform
