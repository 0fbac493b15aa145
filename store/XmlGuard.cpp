/*
 * Keeps XML that nests too deep or declares a document type away from JUCE's recursive parser.
 * decodeBinaryXml unpacks the binary form and hands its text to parseXmlGuarded, which looks for a
 * doctype, then measures the nesting, and only then parses. The measuring walk moves a cursor
 * through the text as the parser would, and its methods share that cursor, an out-of-data flag and
 * a depth counter. The depth it reports is right only while it moves exactly like the parser, so a
 * change in the parser's flow has to be repeated here.
 */
#include "store/XmlGuard.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace k4748p
{
namespace
{
using CharPointer = juce::String::CharPointerType;

constexpr std::uint32_t binaryXmlMagic = 0x21324356; // "VC2!" read little-endian
constexpr std::size_t binaryHeaderBytes = 8;

// The identifier test of JUCE's parser, copied so the walk agrees with it on every character.
bool isIdentifierChar (juce::juce_wchar c) noexcept
{
    static const std::uint32_t legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

    // The five words hold one bit for each code from 0 to 159: c >> 5 picks the word and c & 31
    // the bit. 'A' is 65, so it is bit 1 of word 2. Higher codes take the general test below.
    if ((int) c < (int) std::size (legalChars) * 32)
        return (legalChars[c >> 5] & (std::uint32_t) (1 << (c & 31))) != 0;

    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

CharPointer findEndOfToken (CharPointer p) noexcept
{
    // The terminating zero is no identifier character, as the table's first word is 0, so the loop
    // cannot run past the end of the text.
    while (isIdentifierChar (*p))
        ++p;
    return p;
}

// Follows the control flow of juce::XmlDocument step by step, with the
// recursion replaced by a depth counter. Only the way the parser moves through
// the text matters here; what it would build is left out.
class NestingWalk
{
public:
    // The walk keeps a pointer into the caller's text and copies nothing, so the string must
    // outlive it. startDepth is the number of elements already open around the text.
    explicit NestingWalk (CharPointer text, int startDepth = 0) noexcept : input (text), depth (startDepth) {}

    int deepest() const noexcept { return maxDepth; }

    void walkDocument()
    {
        if (input.isEmpty())
            return;

        skipNextWhiteSpace();
        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            const auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));
            if (headerEnd.isEmpty())
                return;
            input = headerEnd + 2;
            skipNextWhiteSpace();
        }

        walkElements (false);
    }

    // The parser's loop over the elements of an entity's replacement text.
    void walkEntityText()
    {
        walkElements (true);
    }

private:
    enum class Head
    {
        none,   // the parser found no element here
        closed, // an element without children, or one it stopped reading
        opened  // the parser went on to read the element's children
    };

    // A document has one top-level element and the walk stops after it; entity text may hold
    // several in a row. walkChildrenUntil brings depth back to baseDepth, so each sibling starts
    // from the same level.
    void walkElements (bool manyTopLevel)
    {
        const int baseDepth = depth;

        for (;;)
        {
            const auto head = readElementHead();
            if (head == Head::none)
                return;

            if (head == Head::opened)
            {
                ++depth;
                walkChildrenUntil (baseDepth);
            }

            if (! manyTopLevel)
                return;
        }
    }

    // One loop of readChildElements per open element; returns when the
    // element at baseDepth + 1 has been left.
    void walkChildrenUntil (int baseDepth)
    {
        // depth stands in for the parser's call stack. In "<a><b/></a>" the head of a makes depth
        // 1, b is closed at once but raises maxDepth to 2, and "</a>" ends the step loop and
        // brings depth back to 0. Once the data has run out each step returns false, so all open
        // levels unwind.
        while (depth > baseDepth)
        {
            if (readChildStep())
                continue;
            --depth; // readChildElements returned
        }
    }

    // One pass of readChildElements' loop. False when that loop ends.
    bool readChildStep()
    {
        const auto preWhitespaceInput = input;
        skipNextWhiteSpace();

        if (outOfData)
            return false;

        if (*input == '<')
        {
            const auto c1 = input[1];

            if (c1 == '/')
            {
                // The name in the closing tag is not compared: any "</" closes the innermost open
                // element. Without a '>' the cursor stays where it is, so each outer element meets
                // the same "</" and is left in turn.
                const auto closeTag = input.indexOf ((juce::juce_wchar) '>');
                if (closeTag >= 0)
                    input += closeTag + 1;
                return false;
            }

            if (c1 == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
            {
                // Skips the nine characters of the opening mark. Markup inside the section is
                // plain text to the parser, so "<![CDATA[<a><b>]]>" adds no depth.
                input += 9;
                for (;;)
                {
                    const auto c0 = *input;
                    if (c0 == 0)
                    {
                        outOfData = true;
                        break;
                    }
                    if (c0 == ']' && input[1] == ']' && input[2] == '>')
                    {
                        input += 3;
                        break;
                    }
                    ++input;
                }
                return true;
            }

            const auto head = readElementHead();
            // A '<' with no name after it, as in "<(", ends the loop of the element being read.
            // The enclosing element then goes on from just behind that '<'.
            if (head == Head::none)
                return false;
            if (head == Head::opened)
                ++depth; // the child's own loop runs next, one level down
            return true;
        }

        input = preWhitespaceInput;
        return readCharacterBlock();
    }

    bool readCharacterBlock()
    {
        for (;;)
        {
            const auto c = *input;

            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    // A comment does not end the text around it, so the block simply goes on
                    // behind it. Elements written inside the comment are not counted.
                    input += 4;
                    const auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));
                    if (closeComment < 0)
                    {
                        outOfData = true;
                        return false;
                    }
                    input += closeComment + 3;
                    continue;
                }
                return true;
            }

            if (c == 0)
            {
                outOfData = true;
                return false;
            }

            if (c == '&')
            {
                juce::String entity;
                readEntity (entity);

                // The parser reads an entity that expands to markup as elements, in place.
                if (entity.startsWithChar ('<') && entity[1] != 0)
                {
                    // The inner walk starts at the current depth because its elements would become
                    // children of the open one: "<a>&<b><c>;</a>" gives 1 for a, 2 for b and 3 for
                    // c. This recursion stops one level down, since the replacement text was cut
                    // at the first ';' and no entity inside it can find one to yield markup again.
                    NestingWalk inner (entity.getCharPointer(), depth);
                    inner.walkEntityText();
                    maxDepth = std::max (maxDepth, inner.deepest());
                }
            }
            else
            {
                for (;; ++input)
                {
                    auto nextChar = *input;
                    if (nextChar == '\r')
                    {
                        nextChar = '\n';
                        if (input[1] == '\n')
                            continue;
                    }
                    if (nextChar == '<' || nextChar == '&')
                        break;
                    if (nextChar == 0)
                    {
                        outOfData = true;
                        return false;
                    }
                }
            }
        }
    }

    Head readElementHead()
    {
        skipNextWhiteSpace();
        if (outOfData || *input != '<')
            return Head::none;

        ++input;
        auto endOfToken = findEndOfToken (input);
        // Blanks between '<' and the name are tolerated, so "< a>" still opens an element. Without
        // this second try its depth would be missed.
        if (endOfToken == input)
        {
            skipNextWhiteSpace();
            endOfToken = findEndOfToken (input);
            if (endOfToken == input)
                return Head::none;
        }

        // An element exists from here on, one level below the current one.
        maxDepth = std::max (maxDepth, depth + 1);
        input = endOfToken;

        // Reads attributes until the head ends. Whichever way it ends, the element has already
        // been counted, because the parser keeps one whose head is broken.
        for (;;)
        {
            skipNextWhiteSpace();
            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Head::closed;
            }

            if (c == '>')
            {
                ++input;
                return Head::opened;
            }

            if (isIdentifierChar (c))
            {
                const auto attNameEnd = findEndOfToken (input);
                if (attNameEnd != input)
                {
                    input = attNameEnd;
                    skipNextWhiteSpace();

                    // The character is consumed even when it is not '='. In "<a b>" the '>' is
                    // used up here, the element counts as childless, and the walk goes on behind
                    // it one level up.
                    if (readNextChar() == '=')
                    {
                        skipNextWhiteSpace();
                        const auto nextChar = *input;
                        if (nextChar == '"' || nextChar == '\'')
                        {
                            readQuotedString();
                            continue;
                        }
                    }
                    else
                    {
                        return Head::closed;
                    }
                }
            }

            // Reached on whatever cannot continue the head, such as an unquoted value or a stray
            // '<'. The cursor stays on that character, and the enclosing element reads on from it.
            return Head::closed;
        }
    }

    juce::juce_wchar readNextChar() noexcept
    {
        const auto c = input.getAndAdvance();
        // At the end the step is taken back, so the cursor rests on the terminating zero and later
        // reads see the end again.
        if (c == 0)
        {
            outOfData = true;
            --input;
        }
        return c;
    }

    void skipNextWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                break;
            }

            if (*input == '<')
            {
                // Comments and processing instructions count as white space here. One that never
                // closes uses up the rest of the text, so the flag is set and the loop ends.
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    // The search for the end starts behind all four opening characters, so "<!-->"
                    // is not a complete comment.
                    input += 4;
                    const auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));
                    if (closeComment < 0)
                    {
                        outOfData = true;
                        break;
                    }
                    input += closeComment + 3;
                    continue;
                }

                if (input[1] == '?')
                {
                    input += 2;
                    const auto closeBracket = input.indexOf (juce::CharPointer_ASCII ("?>"));
                    if (closeBracket < 0)
                    {
                        outOfData = true;
                        break;
                    }
                    input += closeBracket + 2;
                    continue;
                }
            }

            break;
        }
    }

    void readQuotedString()
    {
        // Either kind of quote may open the value and only the same kind closes it. Tags inside it
        // are plain text: <a b="<c><d>"> has depth 1.
        const auto quote = readNextChar();

        while (! outOfData)
        {
            const auto c = readNextChar();
            if (c == quote)
                break;

            // Steps back onto the character just read, because readEntity expects the cursor on
            // the '&'.
            --input;

            if (c == '&')
            {
                // Attribute text never turns into elements, so only the distance the cursor moves
                // matters here.
                juce::String ignored;
                readEntity (ignored);
            }
            else
            {
                for (;;)
                {
                    const auto character = *input;
                    if (character == quote)
                    {
                        ++input;
                        return;
                    }
                    if (character == '&')
                        break;
                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }
                    ++input;
                }
            }
        }
    }

    // Moves over an entity as the parser does; result is only filled where its
    // text can matter (a name the parser does not know comes back as itself).
    void readEntity (juce::String& result)
    {
        ++input;

        if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("amp;"), 4) == 0)
        {
            input += 4;
            result += '&';
        }
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("quot;"), 5) == 0
                 || input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("apos;"), 5) == 0)
        {
            input += 5;
            result += '"';
        }
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("lt;"), 3) == 0
                 || input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("gt;"), 3) == 0)
        {
            input += 3;
            // '>' stands for both signs on purpose of the count: a lone character never starts
            // markup for the caller, which needs a '<' followed by something more.
            result += '>';
        }
        else if (*input == '#')
        {
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int numChars = 0;
                while (input[0] != ';')
                {
                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
                        break;
                    ++input;
                }
                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                int numChars = 0;
                for (;;)
                {
                    const auto firstChar = input[0];
                    // A text that ends inside the number leaves the cursor on the zero and result
                    // empty, so the caller's own loop meets the end.
                    if (firstChar == 0)
                        return;
                    if (firstChar == ';')
                        break;
                    if (++numChars > 12)
                        break;
                    ++input;
                }
                ++input;
            }
            else
            {
                result += '&';
                return;
            }

            result += '#'; // one character, whatever its code
        }
        else
        {
            // The name comes back unchanged, which is how markup can hide in an entity: "&<b><c>;"
            // yields "<b><c>", and readCharacterBlock walks that as elements.
            const auto entityNameStart = input;
            const auto closingSemiColon = input.indexOf ((juce::juce_wchar) ';');

            if (closingSemiColon < 0)
            {
                // With no ';' left the parser gives up on the whole text, so the flag ends all the
                // open loops as well.
                outOfData = true;
                result += '&';
            }
            else
            {
                input += closingSemiColon + 1;
                result += juce::String (entityNameStart, (size_t) closingSemiColon);
            }
        }
    }

    CharPointer input;
    // Set when the text runs out or something in it never closes, and not cleared again.
    bool outOfData = false;
    // Elements open at the cursor, including those counted in startDepth.
    int depth = 0;
    // Starts at 0 even when startDepth is higher, so an inner walk that meets no element leaves
    // the outer maximum as it was.
    int maxDepth = 0;
};
} // namespace

int xmlNestingDepth (const juce::String& xmlText)
{
    NestingWalk walk (xmlText.getCharPointer());
    walk.walkDocument();
    return walk.deepest();
}

bool holdsDoctype (const juce::String& xmlText)
{
    return xmlText.containsIgnoreCase ("<!DOCTYPE");
}

std::unique_ptr<juce::XmlElement> parseXmlGuarded (const juce::String& xmlText)
{
    // The doctype test must come before the depth is trusted: the walk knows no declared entities,
    // and their expansion could add levels it cannot see. A depth of exactly 64 still passes, 65
    // does not.
    if (xmlText.isEmpty() || holdsDoctype (xmlText) || xmlNestingDepth (xmlText) > maxXmlNesting)
        return nullptr;

    return juce::parseXML (xmlText);
}

std::unique_ptr<juce::XmlElement> decodeBinaryXml (const void* data, std::size_t numBytes)
{
    // Refusing 8 bytes or fewer also keeps the later numBytes - binaryHeaderBytes from wrapping
    // around below zero.
    if (data == nullptr || numBytes <= binaryHeaderBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return nullptr;

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // With the top bit clear the length fits a signed int, so the casts to int further down cannot
    // turn negative.
    if (length == 0 || (length & 0x80000000u) != 0)
        return nullptr;

    // A length past the end of the data means a cut-off file: refuse it rather than parse a part.
    if ((std::size_t) length > numBytes - binaryHeaderBytes)
        return nullptr;

    const auto textBytes = (std::size_t) length;
    const auto* textStart = bytes + binaryHeaderBytes;

    // The parser stops at a zero byte; so does the text it is given here.
    const auto* zero = static_cast<const char*> (std::memchr (textStart, 0, textBytes));
    const auto usedBytes = zero != nullptr ? (std::size_t) (zero - textStart) : textBytes;

    // A text that begins with a zero byte has no usable bytes. The encoding is checked before
    // fromUTF8 builds the string, which expects valid UTF-8.
    if (usedBytes == 0 || ! juce::CharPointer_UTF8::isValidString (textStart, (int) usedBytes))
        return nullptr;

    return parseXmlGuarded (juce::String::fromUTF8 (textStart, (int) usedBytes));
}

} // namespace k4748p
